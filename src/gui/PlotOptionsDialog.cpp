/*
 * The modeless "Plot options" dialog edits the owner's TOptionsOrd through a reference to the
 * owner's unique_ptr. The constructor builds four framed groups of controls and restores the
 * window's placement. It then copies the current options into the controls, keeping the three
 * colours in working fields until Apply. Apply writes the controls and colours back, saves them,
 * reports a save error in an error box and calls the repaint callback. OK applies and then closes,
 * while Cancel and Escape only close; closing saves the placement in closeEvent and, because of
 * WA_DeleteOnClose, deletes the dialog.
 */
#include "gui/PlotOptionsDialog.h"

#include "base/Errors.h"
#include "base/Settings.h"
#include "gui/Dialogs.h"
#include "gui/WindowHelpers.h"
#include "plotfiles/PainterCanvas.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <utility>

namespace ovalis::gui {

// The position of a name here is the number stored in AxesStyle, because the combo lists the names
// in this order and Apply maps the chosen text back to its index; reordering them changes what
// stored values mean. Index 0, "Solid", is the style a width other than 1 forces.
const char* const PlotOptionsDialog::kStyleNames[5] = {"Solid", "Dash", "Dot", "DashDot", "DashDotDot"};

namespace {

// The context number passed to the help callback when F1 is pressed.
constexpr int kHelpContext = 32;

// setValue on the returned box clamps to min..max, so a stored 120 shows as 99 in a 0..99 box and
// is written back as 99 on Apply.
QSpinBox* spin(QWidget* parent, int min, int max, const char* hint)
{
    auto* s = new QSpinBox(parent);
    s->setRange(min, max);
    s->setToolTip(QString::fromUtf8(hint));
    return s;
}

QLabel* label(QWidget* parent, const char* text, QWidget* buddy)
{
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setBuddy(buddy);
    return l;
}

// Each colour button gets the same minimum size so the swatch icon and text fit.
QPushButton* button(QWidget* parent, const char* text, const char* hint)
{
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setToolTip(QString::fromUtf8(hint));
    b->setMinimumSize(72, 26);
    return b;
}

// A frame whose controls sit on a grid.
std::pair<QGroupBox*, QGridLayout*> group(QWidget* parent, const char* title)
{
    auto* g = new QGroupBox(QString::fromUtf8(title), parent);
    auto* grid = new QGridLayout(g);
    grid->setContentsMargins(8, 2, 8, 4);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(2);
    return {g, grid};
}

} // namespace

// options_ refers to the owner's unique_ptr itself, so a later reset by the owner is seen here.
// The constructor dereferences it without a check, so it must hold options when the dialog is
// created.
PlotOptionsDialog::PlotOptionsDialog(QWidget* owner, std::unique_ptr<TOptionsOrd>& options,
                       std::function<void()> repaint, std::function<void(int)> help)
    : QDialog(owner), options_(options), repaint_(std::move(repaint)), help_(std::move(help))
{
    setObjectName("lmkPltOpF");
    setWindowTitle("Plot options");
    // The dialog frees itself when closed, so any pointer to it is stale after Cancel, OK or
    // Escape.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setFont(QFont("Arial", 9));

    // group returns the frame and its grid; each group's controls are parented to its frame.
    auto [margins, marginGrid] = group(this, "Margins");
    XMargSpin = spin(margins, 0, 99, "Change amount of space in X margins");
    YMargSpin = spin(margins, 0, 99, "Change amount of space in Y margins");
    marginGrid->addWidget(label(margins, "X", XMargSpin), 0, 0);
    marginGrid->addWidget(XMargSpin, 0, 1);
    marginGrid->addWidget(label(margins, "Y", YMargSpin), 1, 0);
    marginGrid->addWidget(YMargSpin, 1, 1);
    marginGrid->setRowStretch(2, 1);

    auto [points, pointGrid] = group(this, "Points");
    RadiusSpin = spin(points, 1, 99, "Radius of dot at landmark");
    PointsColorBtn = button(points, "Color", "Color of landmark points");
    LabelPointsCheck = new QCheckBox("Label points", points);
    LabelPointsCheck->setToolTip("Label the landmarks?");
    LabelSizeSpin = spin(points, 3, 72, "Size of labels in points");
    PointFillCheck = new QCheckBox("Fill", points);
    PointFillCheck->setToolTip("Show landmarks as solid dots?");
    pointGrid->addWidget(label(points, "Radius", RadiusSpin), 0, 0);
    pointGrid->addWidget(RadiusSpin, 0, 1);
    pointGrid->addWidget(PointsColorBtn, 0, 2, 1, 2, Qt::AlignRight);
    pointGrid->addWidget(LabelPointsCheck, 1, 0, 1, 2);
    pointGrid->addWidget(label(points, "Size", LabelSizeSpin), 1, 2, Qt::AlignRight);
    pointGrid->addWidget(LabelSizeSpin, 1, 3);
    pointGrid->addWidget(PointFillCheck, 2, 0, 1, 2);
    DensityColorsCheck = new QCheckBox("Density colors", points);
    DensityColorsCheck->setToolTip("Color each dot by how many dots share its pixel");
    pointGrid->addWidget(DensityColorsCheck, 2, 2, 1, 2);
    pointGrid->setColumnStretch(1, 1);

    auto [axes, axisGrid] = group(this, "Axes");
    AxesWidthSpin = spin(axes, 1, 9, "Width of line for axes");
    AxesColorBtn = button(axes, "Color", "Color of axes");
    AxesStyleCombo = new QComboBox(axes);
    // The style can be typed but is never added to the list. Apply keeps the old AxesStyle when
    // the text matches no name.
    AxesStyleCombo->setEditable(true);
    AxesStyleCombo->setInsertPolicy(QComboBox::NoInsert);
    for (const char* name : kStyleNames)
        AxesStyleCombo->addItem(QString::fromUtf8(name));
    AxesStyleCombo->setToolTip("Line style for axes");
    axisGrid->addWidget(label(axes, "Width", AxesWidthSpin), 0, 0);
    axisGrid->addWidget(AxesWidthSpin, 0, 1, Qt::AlignLeft);
    axisGrid->addWidget(AxesColorBtn, 0, 2, Qt::AlignRight);
    axisGrid->addWidget(label(axes, "Style", AxesStyleCombo), 1, 0);
    axisGrid->addWidget(AxesStyleCombo, 1, 1, 1, 2);
    AxisNumbersCheck = new QCheckBox("Axis numbers and titles", axes);
    AxisNumbersCheck->setToolTip("Numbers at the long ticks and titles along the axes");
    axisGrid->addWidget(AxisNumbersCheck, 2, 0, 1, 3);
    EqualAspectCheck = new QCheckBox("Equal aspect", axes);
    EqualAspectCheck->setToolTip("With equal scales a square plot, Y = X at 45 degrees");
    axisGrid->addWidget(EqualAspectCheck, 3, 0, 1, 3);
    axisGrid->setColumnStretch(1, 1);

    auto [background, backgroundGrid] = group(this, "Background");
    BackgroundColorBtn = button(background, "Color", "Color of background");
    backgroundGrid->addWidget(BackgroundColorBtn, 0, 0, Qt::AlignCenter);

    // The buttons in the desktop's order and place.
    auto* buttons
        = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
    OKButton = buttons->button(QDialogButtonBox::Ok);
    OKButton->setToolTip("Save and then close this window");
    CancelButton = buttons->button(QDialogButtonBox::Cancel);
    CancelButton->setToolTip("Close this window");
    ApplyBtn = buttons->button(QDialogButtonBox::Apply);
    ApplyBtn->setToolTip("Save the changes to the plot");
    OKButton->setDefault(true);
    for (QPushButton* b : {OKButton, CancelButton, ApplyBtn})
        b->setMinimumSize(75, 25);

    auto* top = new QHBoxLayout;
    top->addWidget(margins);
    top->addWidget(points, 1);
    auto* middle = new QHBoxLayout;
    middle->addWidget(axes, 1);
    middle->addWidget(background);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 6, 8, 8);
    column->setSpacing(4);
    column->addLayout(top);
    column->addLayout(middle);
    column->addStretch(1);
    column->addWidget(buttons);
    // 328 x 237 pixels, or more where the fonts need it.
    setFixedSize(sizeHint().expandedTo(QSize(328, 237)));

    // This uses the same "lmkPltOp" key that closeEvent writes, so the dialog reopens where it was
    // closed.
    RestoreWindowPlacement(this, IniFile(), "lmkPltOp");

    const TOptionsOrd& o = *options_;
    XMargSpin->setValue(o.xMargin);  // a stored value outside a range shows clamped
    YMargSpin->setValue(o.yMargin);
    RadiusSpin->setValue(o.radius);
    PointFillCheck->setChecked(o.PointFill);
    LabelPointsCheck->setChecked(o.LabelPoints);
    LabelSizeSpin->setValue(o.LabelSize);
    AxesWidthSpin->setValue(o.AxesWidth);
    AxisNumbersCheck->setChecked(o.AxisNumbers);
    EqualAspectCheck->setChecked(o.EqualAspect);
    DensityColorsCheck->setChecked(o.DensityColors);
    // The colours are edited in these copies, so a colour chosen and then cancelled with Cancel
    // never reaches the options.
    WorkingBackgroundColor = o.BackgroundColor;
    WorkingPointColor = o.PointColor;
    WorkingAxesColor = o.AxesColor;
    // An out-of-range stored style leaves the combo on its first item, "Solid", which Apply will
    // then store as 0.
    if (o.AxesStyle < std::size(kStyleNames))
        AxesStyleCombo->setCurrentIndex(o.AxesStyle);
    showColours();

    // Only a thin pen draws dashes and dots.
    connect(AxesWidthSpin, &QSpinBox::valueChanged, this, [this](int width) {
        if (width != 1)
            AxesStyleCombo->setCurrentText(kStyleNames[0]);
    });
    connect(PointsColorBtn, &QPushButton::clicked, this, [this] { chooseColor(WorkingPointColor); });
    connect(AxesColorBtn, &QPushButton::clicked, this, [this] { chooseColor(WorkingAxesColor); });
    connect(BackgroundColorBtn, &QPushButton::clicked, this, [this] { chooseColor(WorkingBackgroundColor); });
    connect(ApplyBtn, &QPushButton::clicked, this, &PlotOptionsDialog::ApplyBtnClick);
    connect(OKButton, &QPushButton::clicked, this, &PlotOptionsDialog::OKButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &PlotOptionsDialog::CancelButtonClick);

    show();
}

void PlotOptionsDialog::chooseColor(TColor& working)
{
    // On cancel the chooser yields nothing and the working colour stays. The swatches are redrawn
    // either way.
    if (const std::optional<QColor> chosen = CurrentDialogs().ChooseColor(this, ToQColor(working), QString()))
        working = FromQColor(*chosen);
    showColours();
}

void PlotOptionsDialog::showColours()
{
    // A swatch of the colour the button holds, framed in grey so that black
    // and white show on any window style.
    const auto swatch = [](TColor colour) {
        // The grey frame from 0 to 15 lies on the pixmap's outermost pixels, leaving a 14 by 14
        // fill inside.
        QPixmap pixmap(16, 16);
        pixmap.fill(ToQColor(colour));
        QPainter p(&pixmap);
        p.setPen(QColor(0x80, 0x80, 0x80));
        p.drawRect(0, 0, 15, 15);
        return QIcon(pixmap);
    };
    PointsColorBtn->setIcon(swatch(WorkingPointColor));
    AxesColorBtn->setIcon(swatch(WorkingAxesColor));
    BackgroundColorBtn->setIcon(swatch(WorkingBackgroundColor));
}

void PlotOptionsDialog::ApplyBtnClick()
{
    // The owner may have dropped its options since the dialog opened; then nothing is written and
    // no repaint happens.
    if (!options_)
        return;
    TOptionsOrd& o = *options_;
    o.xMargin = XMargSpin->value();
    o.yMargin = YMargSpin->value();
    o.radius = RadiusSpin->value();
    o.PointFill = PointFillCheck->isChecked();
    o.LabelPoints = LabelPointsCheck->isChecked();
    o.LabelSize = LabelSizeSpin->value();
    o.BackgroundColor = WorkingBackgroundColor;
    o.PointColor = WorkingPointColor;
    o.AxesColor = WorkingAxesColor;
    o.AxesWidth = AxesWidthSpin->value();
    o.AxisNumbers = AxisNumbersCheck->isChecked();
    o.EqualAspect = EqualAspectCheck->isChecked();
    o.DensityColors = DensityColorsCheck->isChecked();
    // The match is exact and case-sensitive, so typed "dash" matches none and the previous style
    // is kept.
    const QString style = AxesStyleCombo->currentText();
    for (std::uint8_t k = 0; k < std::size(kStyleNames); ++k)
        if (style == QLatin1String(kStyleNames[k]))
            o.AxesStyle = k;
    // A failed save only shows the error: the options in memory keep the new values and the plot
    // is still repainted with them.
    try {
        o.Save();
    } catch (const Error& e) {
        CurrentDialogs().ErrorBox(this, DisplayText(e.what()));
    }
    if (repaint_)
        repaint_();
}

void PlotOptionsDialog::OKButtonClick()
{
    // The dialog closes even when Apply wrote nothing because the options were gone.
    ApplyBtnClick();
    close();
}

void PlotOptionsDialog::CancelButtonClick() { close(); }

void PlotOptionsDialog::closeEvent(QCloseEvent* event)
{
    // The placement is saved before the base handler runs, while the geometry is still that of the
    // open window.
    SaveWindowPlacement(this, IniFile(), "lmkPltOp");
    QDialog::closeEvent(event);
}

void PlotOptionsDialog::keyPressEvent(QKeyEvent* event)
{
    // Without a help callback F1 falls through to the base handler.
    if (event->key() == Qt::Key_F1 && help_) {
        help_(kHelpContext);
        return;
    }
    // Escape closes through closeEvent like Cancel.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace ovalis::gui
