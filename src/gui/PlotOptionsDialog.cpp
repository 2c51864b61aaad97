#include "gui/PlotOptionsDialog.h"

#include "base/Errors.h"
#include "base/Settings.h"
#include "gui/Dialogs.h"
#include "gui/WindowHelpers.h"
#include "plotfiles/PainterCanvas.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

namespace ovalis::gui {

const char* const PlotOptionsDialog::kStyleNames[5] = {"Solid", "Dash", "Dot", "DashDot", "DashDotDot"};

namespace {

constexpr int kHelpContext = 32;

QSpinBox* spin(QWidget* parent, int min, int max, const char* hint, const QRect& place)
{
    auto* s = new QSpinBox(parent);
    s->setRange(min, max);
    s->setToolTip(QString::fromUtf8(hint));
    s->setGeometry(place);
    return s;
}

QLabel* label(QWidget* parent, const char* text, const QRect& place, QWidget* buddy)
{
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setGeometry(place);
    l->setBuddy(buddy);
    return l;
}

QPushButton* button(QWidget* parent, const char* text, const char* hint, const QRect& place)
{
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setToolTip(QString::fromUtf8(hint));
    b->setGeometry(place);
    return b;
}

QGroupBox* group(QWidget* parent, const char* title, const QRect& place)
{
    auto* g = new QGroupBox(QString::fromUtf8(title), parent);
    g->setGeometry(place);
    return g;
}

} // namespace

PlotOptionsDialog::PlotOptionsDialog(QWidget* owner, std::unique_ptr<TOptionsOrd>& options,
                       std::function<void()> repaint, std::function<void(int)> help)
    : QDialog(owner), options_(options), repaint_(std::move(repaint)), help_(std::move(help))
{
    setObjectName("lmkPltOpF");
    setWindowTitle("Plot options");
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setFont(QFont("Arial", 9));
    setFixedSize(328, 261);

    QGroupBox* margins = group(this, "Margins", QRect(8, 8, 100, 84));
    XMargSpin = spin(margins, 0, 99, "Change amount of space in X margins", QRect(36, 22, 52, 24));
    YMargSpin = spin(margins, 0, 99, "Change amount of space in Y margins", QRect(36, 52, 52, 24));
    label(margins, "X", QRect(12, 24, 20, 20), XMargSpin);
    label(margins, "Y", QRect(12, 54, 20, 20), YMargSpin);

    QGroupBox* points = group(this, "Points", QRect(116, 8, 204, 112));
    RadiusSpin = spin(points, 1, 99, "Radius of dot at landmark", QRect(56, 22, 52, 24));
    label(points, "Radius", QRect(8, 24, 46, 20), RadiusSpin);
    PointsColorBtn = button(points, "Color", "Color of landmark points", QRect(120, 22, 72, 26));
    LabelPointsCheck = new QCheckBox("Label points", points);
    LabelPointsCheck->setToolTip("Label the landmarks?");
    LabelPointsCheck->setGeometry(8, 54, 104, 22);
    LabelSizeSpin = spin(points, 3, 72, "Size of labels in points", QRect(140, 52, 52, 24));
    label(points, "Size", QRect(112, 54, 28, 20), LabelSizeSpin);
    PointFillCheck = new QCheckBox("Fill", points);
    PointFillCheck->setToolTip("Show landmarks as solid dots?");
    PointFillCheck->setGeometry(8, 82, 104, 22);

    QGroupBox* axes = group(this, "Axes", QRect(8, 124, 204, 104));
    AxesWidthSpin = spin(axes, 1, 9, "Width of line for axes", QRect(52, 20, 44, 24));
    label(axes, "Width", QRect(8, 22, 42, 20), AxesWidthSpin);
    AxesColorBtn = button(axes, "Color", "Color of axes", QRect(120, 18, 72, 26));
    AxesStyleCombo = new QComboBox(axes);
    AxesStyleCombo->setEditable(true);
    AxesStyleCombo->setInsertPolicy(QComboBox::NoInsert);
    for (const char* name : kStyleNames)
        AxesStyleCombo->addItem(QString::fromUtf8(name));
    AxesStyleCombo->setToolTip("Line style for axes");
    AxesStyleCombo->setGeometry(52, 48, 140, 24);
    label(axes, "Style", QRect(8, 50, 42, 20), AxesStyleCombo);
    AxisNumbersCheck = new QCheckBox("Axis numbers and titles", axes);
    AxisNumbersCheck->setToolTip("Numbers at the long ticks and titles along the axes");
    AxisNumbersCheck->setGeometry(8, 76, 188, 22);

    QGroupBox* background = group(this, "Background", QRect(220, 124, 100, 104));
    BackgroundColorBtn = button(background, "Color", "Color of background", QRect(14, 30, 72, 26));

    OKButton = button(this, "OK", "Save and then close this window", QRect(8, 232, 75, 25));
    CancelButton = button(this, "Cancel", "Close this window", QRect(124, 232, 75, 25));
    ApplyBtn = button(this, "Apply", "Save the changes to the plot", QRect(245, 232, 75, 25));
    OKButton->setDefault(true);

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
    WorkingBackgroundColor = o.BackgroundColor;
    WorkingPointColor = o.PointColor;
    WorkingAxesColor = o.AxesColor;
    if (o.AxesStyle < std::size(kStyleNames))
        AxesStyleCombo->setCurrentIndex(o.AxesStyle);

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
    if (const std::optional<QColor> chosen = CurrentDialogs().ChooseColor(this, ToQColor(working), QString()))
        working = FromQColor(*chosen);
}

void PlotOptionsDialog::ApplyBtnClick()
{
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
    const QString style = AxesStyleCombo->currentText();
    for (std::uint8_t k = 0; k < std::size(kStyleNames); ++k)
        if (style == QLatin1String(kStyleNames[k]))
            o.AxesStyle = k;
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
    ApplyBtnClick();
    close();
}

void PlotOptionsDialog::CancelButtonClick() { close(); }

void PlotOptionsDialog::closeEvent(QCloseEvent* event)
{
    SaveWindowPlacement(this, IniFile(), "lmkPltOp");
    QDialog::closeEvent(event);
}

void PlotOptionsDialog::keyPressEvent(QKeyEvent* event)
{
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
