#include "gui/AboutDialog.h"

#include "base/Settings.h"
#include "gui/Branding.h"
#include "gui/Dialogs.h"
#include "gui/WindowHelpers.h"
#include "report/ReportHeader.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace ovalis::gui {

namespace {

QFont sized(const QFont& base, int points, bool bold = false)
{
    QFont f = base;
    f.setPointSize(points);
    f.setBold(bold);
    return f;
}

QLabel* label(QWidget* parent, int x, int y, const QFont& font)
{
    auto* l = new QLabel(parent);
    l->setFont(font);
    l->move(x, y);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, Qt::black);
    l->setPalette(p);
    return l;
}

} // namespace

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
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    const QFont system = sized(QApplication::font(), 12);
    setFont(system);
    setFixedSize(373, 266);

    // The panel keeps its light face in every window style, like the logo.
    Panel = new QFrame(this);
    Panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel->setLineWidth(2);
    Panel->setGeometry(8, 8, 351, 217);
    Panel->setAutoFillBackground(true);
    QPalette face = Panel->palette();
    face.setColor(QPalette::Window, QColor(0xf4, 0xf6, 0xf8));
    Panel->setPalette(face);

    ProgramLogo = new QLabel(Panel);
    ProgramLogo->setGeometry(10, 10, 150, 150);
    ProgramLogo->setScaledContents(true);
    SetLogo(gui::ProgramLogo(150));

    ProgNameLab = label(Panel, 174, 15, sized(system, 16, true));
    VersionLab = label(Panel, 174, 46, system);
    BitsLab = label(Panel, 174, 72, system);
    RightsLab = label(Panel, 174, 110, sized(system, 10));
    Label2 = label(Panel, 174, 128, sized(system, 11));
    Label2->setText(QString::fromLatin1(kRightsHolder));
    Label1 = label(Panel, 86, 175, sized(system, 11));
    Label1->setGeometry(86, 175, 251, 32);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setWordWrap(true);
    Label1->setText(QString::fromLatin1(kMakerOrganisation));

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setGeometry(147, 231, 96, 33);
    OKButton->setFont(sized(system, 11, true));
    OKButton->setDefault(true);
    OKButton->setFocus();
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    EnsureIniFile(INIname);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    RestoreWindowPlacement(this, IniFile(), "AboutF");

    ProgNameLab->setText(DisplayText(IniReadString("Prog", "ProgName", "")));
    MyVersion = IniReadString("Prog", "ProgVersion", "");
    VersionLab->setText(QStringLiteral("Version: ") + DisplayText(MyVersion));
    copyyear = IniReadString("Prog", "CopyYear", "");
    bits = IniReadString("Prog", "bits", "");
    BitsLab->setText(DisplayText(bits));
    RightsLab->setText(DisplayText(RightsNotice(copyyear)));
    for (QLabel* l : {ProgNameLab, VersionLab, BitsLab, RightsLab, Label2})
        l->adjustSize();
}

void AboutDialog::SetLogo(const QPixmap& logo)
{
    ProgramLogo->setPixmap(logo);
}

} // namespace ovalis::gui
