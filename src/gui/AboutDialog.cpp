/*
 * Builds the About box: a raised panel with the program logo beside the name, version, word size
 * and rights lines, the maker's organisation below them, and an OK button. The texts come from the
 * Prog section of the settings file, which EnsureIniFile opens first when none is open yet. The
 * box then fixes its size to fit its texts, centres itself on the primary screen, and finally
 * hands itself to RestoreWindowPlacement under the key AboutF.
 */
#include "gui/AboutDialog.h"

#include "base/Settings.h"
#include "gui/Branding.h"
#include "gui/Dialogs.h"
#include "gui/WindowHelpers.h"
#include "report/ReportHeader.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace ovalis::gui {

namespace {

// Works on a copy of base, so the family stays while size and weight change.
QFont sized(const QFont& base, int points, bool bold = false)
{
    QFont f = base;
    f.setPointSize(points);
    f.setBold(bold);
    return f;
}

// Plain text format shows the texts from the settings file literally, never as rich-text markup.
QLabel* label(QWidget* parent, const QFont& font)
{
    auto* l = new QLabel(parent);
    l->setFont(font);
    l->setTextFormat(Qt::PlainText);
    return l;
}

} // namespace

// A settings file already open is kept; a given name opens that file; otherwise the program's
// arguments (index 0, the program itself, skipped) and the executable's path choose the file.
void EnsureIniFile(const std::string& iniName)
{
    if (IniFile())
        return;
    if (!iniName.empty()) {
        OpenIniFileAt(iniName);
        return;
    }
    std::vector<std::string> args;
    const QStringList arguments = QCoreApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i)
        args.push_back(arguments[i].toStdString());
    OpenIniFile(args, QCoreApplication::applicationFilePath().toStdString());
}

AboutDialog::AboutDialog(QWidget* parent, const std::string& iniName) : QDialog(parent), INIname(iniName)
{
    setObjectName(QStringLiteral("AboutF"));
    setWindowTitle(QStringLiteral("About"));
    // Removes the title-bar help button that some platforms add to dialogs.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    const QFont system = sized(QApplication::font(), 12);
    setFont(system);

    // The panel holds the logo and, beside it, name, version, word size and
    // rights; the maker below. The box is 373 x 266 pixels, or more where its
    // fonts need it.
    Panel = new QFrame(this);
    Panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel->setLineWidth(2);

    ProgramLogo = new QLabel(Panel);
    ProgramLogo->setFixedSize(150, 150);
    ProgramLogo->setScaledContents(true);
    // The logo is asked for at 150 pixels to match the label's fixed size; scaled contents fit any
    // other size.
    SetLogo(gui::ProgramLogo(150));

    ProgNameLab = label(Panel, sized(system, 16, true));
    VersionLab = label(Panel, system);
    BitsLab = label(Panel, system);
    RightsLab = label(Panel, sized(system, 10));
    Label2 = label(Panel, sized(system, 11));
    Label2->setText(QString::fromLatin1(kRightsHolder));
    Label1 = label(Panel, sized(system, 11));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setWordWrap(true);
    Label1->setText(QString::fromLatin1(kMakerOrganisation));

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(ProgNameLab);
    texts->addSpacing(6);
    texts->addWidget(VersionLab);
    texts->addWidget(BitsLab);
    texts->addStretch(1);
    texts->addWidget(RightsLab);
    texts->addWidget(Label2);
    auto* panelGrid = new QGridLayout(Panel);
    panelGrid->setContentsMargins(10, 10, 12, 10);
    panelGrid->setHorizontalSpacing(14);
    panelGrid->addWidget(ProgramLogo, 0, 0, Qt::AlignTop);
    panelGrid->addLayout(texts, 0, 1);
    // Label1 spans both columns beneath the logo and the texts, and column 1 takes any spare
    // width.
    panelGrid->addWidget(Label1, 1, 0, 1, 2);
    panelGrid->setColumnStretch(1, 1);

    // OK where the desktop puts a dialog's buttons.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    OKButton = buttons->button(QDialogButtonBox::Ok);
    OKButton->setFont(sized(system, 11, true));
    OKButton->setMinimumSize(96, 33);
    OKButton->setDefault(true);
    // OK is the default button, so Enter closes the box.
    OKButton->setFocus();
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 4);
    column->setSpacing(6);
    column->addWidget(Panel, 1);
    column->addWidget(buttons);

    // The settings are opened after the widgets exist and before their texts are read; the empty
    // defaults leave a label blank when its key is missing.
    EnsureIniFile(INIname);
    ProgNameLab->setText(DisplayText(IniReadString("Prog", "ProgName", "")));
    MyVersion = IniReadString("Prog", "ProgVersion", "");
    VersionLab->setText(QStringLiteral("Version: ") + DisplayText(MyVersion));
    copyyear = IniReadString("Prog", "CopyYear", "");
    bits = IniReadString("Prog", "bits", "");
    BitsLab->setText(DisplayText(bits));
    RightsLab->setText(DisplayText(RightsNotice(copyyear)));
    // Wide enough for the longest text, then tall enough for the wrapped
    // maker's line at that width.
    QSize size = sizeHint().expandedTo(QSize(373, 266));
    // The label's height is asked for at the box width less 40 pixels of margins, twice 8 plus 12;
    // at the minimum width of 373 that is 333 pixels.
    Label1->setMinimumHeight(Label1->heightForWidth(size.width() - 2 * (8 + 12)));
    // The hint is taken again after the minimum height changed, and the fixed size is never below
    // the width and height found above.
    setFixedSize(sizeHint().expandedTo(size));
    // The places now, not only when the box is first shown.
    layout()->activate();
    Panel->layout()->activate();

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // Runs after the centring, so a placement applied from the settings wins over the centre.
    RestoreWindowPlacement(this, IniFile(), "AboutF");
}

void AboutDialog::SetLogo(const QPixmap& logo)
{
    ProgramLogo->setPixmap(logo);
}

} // namespace ovalis::gui
