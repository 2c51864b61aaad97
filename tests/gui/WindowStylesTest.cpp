// Window styles, the style chooser and the About box.
#include "GuiWorld.h"

#include "base/Errors.h"
#include "base/ProgramInfo.h"
#include "gui/AboutDialog.h"
#include "gui/StyleChooserDialog.h"
#include "gui/WindowStyles.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

using namespace ovalis;
using namespace ovalis::gui;
using ovalis::test::GuiWorld;
using Kind = ScriptedDialogs::Kind;

namespace {

// Selects a style in the chooser's list by its exact, case-sensitive text, since findText matches
// that way by default. A failed QVERIFY here returns only from this helper, so the calling test
// goes on with the old selection.
void choose(StyleChooserDialog& chooser, const QString& name)
{
    const int index = chooser.AvailableStylesCombo->findText(name);
    QVERIFY(index >= 0);
    chooser.AvailableStylesCombo->setCurrentIndex(index);
}

QString stored()
{
    return QString::fromStdString(IniReadString("Style", "Name", "<none>"));
}

} // namespace

// Each private slot is one Qt Test case, run in declaration order. init is the exception: it runs
// before every case.
class WindowStylesTest : public QObject {
    Q_OBJECT
private slots:
    // Resets the style before every case, so no test depends on the style a previous case left
    // active.
    void init() { SetStyle(QStringLiteral("Iceberg Classico")); }
    void offersTheNamedStyles();
    void appliesAStyleByNameInAnyCase();
    void refusesAnUnknownStyle();
    void chooserShowsTheCurrentStyleInASortedList();
    void previewThenCancelRestoresTheStyle();
    void previewColoursTheListLikeTheRest();
    void lastChoiceWinsOnOk();
    void buttonsSitInTheDesktopsButtonBox();
    void closingTheFrameAfterAPreviewRestoresAndEnables();
    void styleMenuStoresTheActiveNameWhateverTheOutcome();
    void aboutBoxShowsSectionProg();
    void aboutBoxWithoutProgShowsEmptyLabels();
};

// Needs seven known names, at least ten in all, and no name twice. removeDuplicates returns the
// number of entries it dropped, so 0 means the list was already unique.
void WindowStylesTest::offersTheNamedStyles()
{
    QStringList names = StyleNames();
    for (const char* required : {"Windows", "Aqua Graphite", "Iceberg Classico", "Windows10 Dark", "Amethyst Kamri",
                                 "Cyan Dusk", "Sapphire Kamri"})
        QVERIFY2(names.contains(QString::fromLatin1(required)), required);
    QVERIFY(names.size() >= 10);
    QCOMPARE(names.removeDuplicates(), 0);
}

void WindowStylesTest::appliesAStyleByNameInAnyCase()
{
    // A lowercase name is accepted, and the active name comes back in its listed spelling.
    QVERIFY(TrySetStyle(QStringLiteral("windows10 dark")));
    QCOMPARE(ActiveStyleName(), QStringLiteral("Windows10 Dark"));
    // Each named style carries its own palette; the dark one gives the window colour 0x2b2b2b.
    QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(0x2b, 0x2b, 0x2b));
    // Fusion under the frames of our own.
    const auto* framed = qobject_cast<QProxyStyle*>(QApplication::style());
    QVERIFY(framed && framed->baseStyle());
    QCOMPARE(framed->baseStyle()->name().toLower(), QStringLiteral("fusion"));
    SetStyle(QStringLiteral("Iceberg Classico"));
    QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(0xe8, 0xee, 0xf4));
    SetStyle(QStringLiteral("Windows"));
    QCOMPARE(ActiveStyleName(), QStringLiteral("Windows"));
    // Unlike the themed styles, "Windows" leaves the application palette equal to the style's
    // standard palette.
    QCOMPARE(QApplication::palette(), QApplication::style()->standardPalette());
}

void WindowStylesTest::refusesAnUnknownStyle()
{
    // The world records the error boxes that TrySetStyle asks for, checked below.
    GuiWorld world;
    const QColor window = QApplication::palette().color(QPalette::Window);
    try {
        // SetStyle reports an unknown name by throwing Error. TrySetStyle, by contrast, shows an
        // error box and returns false.
        SetStyle(QStringLiteral("Nope"));
        QFAIL("no error for an unknown style");
    } catch (const Error& e) {
        QCOMPARE(QString::fromLatin1(e.what()), QStringLiteral("Style 'Nope' not found"));
    }
    QVERIFY(!TrySetStyle(QStringLiteral("Aqua Nope")));
    QCOMPARE(world.dialogs.RequestsOf(Kind::ErrorBox).size(), std::size_t(1));
    QCOMPARE(world.dialogs.Requests()[0].text, QStringLiteral("Style 'Aqua Nope' not found"));
    // Neither failed attempt may change the active style or the window colour.
    QCOMPARE(ActiveStyleName(), QStringLiteral("Iceberg Classico"));
    QCOMPARE(QApplication::palette().color(QPalette::Window), window);
}

void WindowStylesTest::chooserShowsTheCurrentStyleInASortedList()
{
    GuiWorld world;
    StyleChooserDialog chooser;
    QCOMPARE(chooser.windowTitle(), QStringLiteral("Window styles"));
    QCOMPARE(chooser.CurrentStyleEdit->text(), QStringLiteral("Iceberg Classico"));
    QVERIFY(chooser.CurrentStyleEdit->isReadOnly());
    QCOMPARE(chooser.AvailableStylesCombo->currentText(), QStringLiteral("Iceberg Classico"));
    QStringList listed;
    for (int i = 0; i < chooser.AvailableStylesCombo->count(); ++i)
        listed << chooser.AvailableStylesCombo->itemText(i);
    QStringList sorted = StyleNames();
    sorted.sort(Qt::CaseInsensitive);
    // If the facility's order were already sorted, the comparison below would pass without the
    // chooser doing any sorting.
    QVERIFY(StyleNames() != sorted);  // the facility's own order is not alphabetical
    QCOMPARE(listed, sorted);
    QCOMPARE(chooser.PreviewBtn->toolTip(), QStringLiteral("Preview style"));
    QCOMPARE(chooser.CancelBitBtn->toolTip(), QStringLiteral("Restore original style"));
    // Open, the list shows ten rows and scrolls to the others.
    chooser.show();
    chooser.AvailableStylesCombo->showPopup();
    QAbstractItemView* rows = chooser.AvailableStylesCombo->view();
    QVERIFY(rows->isVisible());
    // Eleven row heights leave room for the popup frame around ten rows. On failure, the actual
    // height is printed.
    QVERIFY2(rows->height() <= 11 * rows->sizeHintForRow(0), qPrintable(QString::number(rows->height())));
    QVERIFY(rows->verticalScrollBar()->isVisible());
    chooser.AvailableStylesCombo->hidePopup();
    // Choosing in the list applies nothing.
    choose(chooser, QStringLiteral("Carbon"));
    QCOMPARE(ActiveStyleName(), QStringLiteral("Iceberg Classico"));
}

void WindowStylesTest::previewThenCancelRestoresTheStyle()
{
    GuiWorld world;
    QWidget mainWindow;
    // The chooser gets a parent because previewing disables that parent until the chooser ends.
    StyleChooserDialog chooser(&mainWindow);
    choose(chooser, QStringLiteral("Windows10 Dark"));
    chooser.PreviewBtn->click();
    QCOMPARE(ActiveStyleName(), QStringLiteral("Windows10 Dark"));
    QVERIFY(!mainWindow.isEnabled());
    chooser.CancelBitBtn->click();
    QCOMPARE(chooser.result(), int(QDialog::Rejected));
    QCOMPARE(ActiveStyleName(), QStringLiteral("Iceberg Classico"));
    QVERIFY(mainWindow.isEnabled());
    QCOMPARE(stored(), QStringLiteral("<none>"));  // the chooser's Cancel writes nothing itself
}

// The list, open or closed, takes the previewed style's colours as the
// other controls of the chooser do.
void WindowStylesTest::previewColoursTheListLikeTheRest()
{
    GuiWorld world;
    StyleChooserDialog chooser;
    chooser.show();
    QComboBox* list = chooser.AvailableStylesCombo;
    const auto colours = [](const QWidget* w) {
        return std::pair(w->palette().color(QPalette::Base), w->palette().color(QPalette::Text));
    };
    for (const char* name : {"Windows10 Dark", "Sky", "Aqua Graphite"}) {
        choose(chooser, QString::fromLatin1(name));
        chooser.PreviewBtn->click();
        // Lets the palette-change events reach the chooser's widgets before their colours are
        // read.
        QCoreApplication::processEvents();
        const auto expected
            = std::pair(QApplication::palette().color(QPalette::Base), QApplication::palette().color(QPalette::Text));
        QCOMPARE(colours(chooser.CurrentStyleEdit), expected);
        QCOMPARE(colours(list), expected);
        list->showPopup();
        // The open popup's view is a widget of its own, so its colours are checked apart from the
        // closed combo.
        QCOMPARE(colours(list->view()), expected);
        QCOMPARE(list->view()->palette().color(QPalette::Highlight),
                 QApplication::palette().color(QPalette::Highlight));
        list->hidePopup();
    }
}

void WindowStylesTest::lastChoiceWinsOnOk()
{
    GuiWorld world;
    QWidget mainWindow;
    StyleChooserDialog chooser(&mainWindow);
    choose(chooser, QStringLiteral("Windows10 Dark"));
    chooser.PreviewBtn->click();
    choose(chooser, QStringLiteral("Aqua Graphite"));
    // OK applies and stores whatever the list shows at that moment, not the style last previewed.
    chooser.OKBitBtn->click();
    QCOMPARE(chooser.result(), int(QDialog::Accepted));
    QCOMPARE(ActiveStyleName(), QStringLiteral("Aqua Graphite"));
    QCOMPARE(stored(), QStringLiteral("Aqua Graphite"));
    QVERIFY(mainWindow.isEnabled());
}

// The chooser's and the About box's buttons are a standard button box's, so
// the desktop orders and places them; each keeps its role.
void WindowStylesTest::buttonsSitInTheDesktopsButtonBox()
{
    GuiWorld world;
    const auto roleOf = [](QPushButton* b) {
        // A button outside a QDialogButtonBox yields InvalidRole, so the comparison fails instead
        // of dereferencing null.
        auto* box = qobject_cast<QDialogButtonBox*>(b->parentWidget());
        return box ? box->buttonRole(b) : QDialogButtonBox::InvalidRole;
    };
    StyleChooserDialog chooser;
    QCOMPARE(roleOf(chooser.OKBitBtn), QDialogButtonBox::AcceptRole);
    QCOMPARE(roleOf(chooser.CancelBitBtn), QDialogButtonBox::RejectRole);
    QCOMPARE(roleOf(chooser.PreviewBtn), QDialogButtonBox::ApplyRole);
    // OK and Preview must share one box, so the desktop lays out all three buttons together.
    QCOMPARE(chooser.OKBitBtn->parentWidget(), chooser.PreviewBtn->parentWidget());
    QVERIFY(chooser.OKBitBtn->isDefault());
    AboutDialog about;
    QCOMPARE(roleOf(about.OKButton), QDialogButtonBox::AcceptRole);
}

void WindowStylesTest::closingTheFrameAfterAPreviewRestoresAndEnables()
{
    GuiWorld world;
    QWidget mainWindow;
    StyleChooserDialog chooser(&mainWindow);
    chooser.show();
    choose(chooser, QStringLiteral("Cyan Night"));
    chooser.PreviewBtn->click();
    QVERIFY(!mainWindow.isEnabled());
    // Closing the frame takes the same path as Cancel: the original style returns and the parent
    // is enabled again.
    chooser.close();
    QCOMPARE(ActiveStyleName(), QStringLiteral("Iceberg Classico"));
    QVERIFY(mainWindow.isEnabled());
}

void WindowStylesTest::styleMenuStoresTheActiveNameWhateverTheOutcome()
{
    GuiWorld world;
    QWidget mainWindow;
    const auto answer = [](const QString& style, bool ok) {
        // ExecStyleChooser blocks in the dialog's event loop, so the answer is queued on a zero
        // timer. It fires inside that loop, where the chooser is the active modal widget.
        QTimer::singleShot(0, [style, ok] {
            auto* chooser = qobject_cast<StyleChooserDialog*>(QApplication::activeModalWidget());
            QVERIFY(chooser);
            QVERIFY(chooser->isModal());
            choose(*chooser, style);
            chooser->PreviewBtn->click();
            (ok ? chooser->OKBitBtn : chooser->CancelBitBtn)->click();
        });
    };
    answer(QStringLiteral("Windows10 Dark"), false);
    ExecStyleChooser(&mainWindow);
    QCOMPARE(ActiveStyleName(), QStringLiteral("Iceberg Classico"));
    // Even after Cancel, the name is stored. It is the restored active name, unlike the bare
    // chooser's Cancel, which writes nothing.
    QCOMPARE(stored(), QStringLiteral("Iceberg Classico"));
    QVERIFY(mainWindow.isEnabled());

    answer(QStringLiteral("Windows10 Dark"), true);
    ExecStyleChooser(&mainWindow);
    QCOMPARE(stored(), QStringLiteral("Windows10 Dark"));
    // After OK, no modal dialog is left open.
    QVERIFY(!QApplication::activeModalWidget());
}

void WindowStylesTest::aboutBoxShowsSectionProg()
{
    GuiWorld world;
    {
        // Overwrites the ini file on disk with CRLF lines. The file is reopened below so the
        // in-memory copy picks up these values.
        QFile f(QString::fromStdString(IniFile()->FileName()));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The AboutF entry supplies the position 30,40 checked below. The same string must come
        // back unchanged when the box closes.
        f.write("[WinPos]\r\nAboutF=0 1 -1 -1 -1 -1 30 40 403 306\r\n[PROG]\r\nprogname=Ovalis\r\nPROGVERSION=1.36\r\n"
                "CopyYear=2021\r\nBits=64-bit\r\n");
    }
    OpenIniFileAt(IniFile()->FileName());
    AboutDialog about;
    // The object name is the key the box's position is kept under in the WinPos section.
    QCOMPARE(about.objectName(), QStringLiteral("AboutF"));
    QCOMPARE(about.windowTitle(), QStringLiteral("About"));
    QCOMPARE(about.ProgNameLab->text(), QStringLiteral("Ovalis"));
    QCOMPARE(about.VersionLab->text(), QStringLiteral("Version: 1.36"));
    QCOMPARE(about.BitsLab->text(), QStringLiteral("64-bit"));
    QCOMPARE(about.RightsLab->text(), QStringLiteral("Copyright (c) 2021,"));
    QCOMPARE(about.Label2->text(), QStringLiteral("Ovalis developers"));
    QCOMPARE(about.MyVersion, std::string("1.36"));
    QCOMPARE(about.copyyear, std::string("2021"));
    QCOMPARE(about.bits, std::string("64-bit"));
    QCOMPARE(about.pos(), QPoint(30, 40));
    QVERIFY(!about.ProgramLogo->pixmap().isNull());
    QCOMPARE(about.ProgramLogo->pixmap().size(), QSize(150, 150));
    // Every text fits the box (also at larger fonts: tests/gui/CMakeLists.txt).
    for (QLabel* l : {about.ProgNameLab, about.VersionLab, about.RightsLab, about.Label2})
        QVERIFY(l->geometry().right() < about.Panel->width());
    // Each label must be at least as wide as its minimum hint and tall enough for its text wrapped
    // at its width. Its bottom must also lie inside the panel. On failure, all the sizes are
    // printed.
    for (QLabel* l : {about.ProgNameLab, about.VersionLab, about.BitsLab, about.RightsLab, about.Label2, about.Label1})
        QVERIFY2(l->width() >= l->minimumSizeHint().width() && l->height() >= l->heightForWidth(l->width()) &&
                     l->geometry().bottom() < about.Panel->height(),
                 qPrintable(QStringLiteral("%1: %2x%3 in %4x%5, needs %6x%7")
                                .arg(l->text())
                                .arg(l->width())
                                .arg(l->height())
                                .arg(about.Panel->width())
                                .arg(about.Panel->height())
                                .arg(l->minimumSizeHint().width())
                                .arg(l->heightForWidth(l->width()))));
    // The box and its OK button must keep at least these sizes at any font.
    QVERIFY(about.width() >= 373 && about.height() >= 266);
    QVERIFY(about.OKButton->width() >= 96 && about.OKButton->height() >= 33);
    about.show();
    about.OKButton->click();
    QVERIFY(about.isHidden());
    // Clicking OK writes the box's position back under WinPos/AboutF. Since the box was not moved,
    // the string is the one read in.
    QCOMPARE(IniReadString("WinPos", "AboutF", ""), std::string("0 1 -1 -1 -1 -1 30 40 403 306"));
}

void WindowStylesTest::aboutBoxWithoutProgShowsEmptyLabels()
{
    GuiWorld world;
    AboutDialog about;
    // Without a PROG section, only the fixed parts of the labels remain.
    QCOMPARE(about.ProgNameLab->text(), QString());
    QCOMPARE(about.VersionLab->text(), QStringLiteral("Version: "));
    QCOMPARE(about.RightsLab->text(), QStringLiteral("Copyright (c) ,"));
    // Writes the program's name and kVersion into the ini file, but no bits entry, so BitsLab
    // stays empty.
    WriteProgramSection();
    AboutDialog written;
    QCOMPARE(written.ProgNameLab->text(), QStringLiteral("Ovalis"));
    QCOMPARE(written.VersionLab->text(), QStringLiteral("Version: ") + kVersion);
    QCOMPARE(written.BitsLab->text(), QString());
}

// Creates the QApplication and runs every slot. The moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_MAIN(WindowStylesTest)
#include "WindowStylesTest.moc"
