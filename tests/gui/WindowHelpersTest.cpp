// The window helpers, the dialog interface and the help opener.
#include "GuiWorld.h"

#include "gui/GuiPlatform.h"
#include "gui/Help.h"
#include "gui/HelpWindow.h"
#include "gui/WindowHelpers.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeView>
#include <QWidget>

using namespace ovalis;
using namespace ovalis::gui;
using ovalis::test::GuiWorld;

// Qt Test runs each private slot below as a test. A slot ending in _data fills a table that its
// twin reads with QFETCH, so the twin runs once per row, and the row name shows up in any failure.
class WindowHelpersTest : public QObject {
    Q_OBJECT
private slots:
    void placementTextHasTenIntegers_data();
    void placementTextHasTenIntegers();
    void findsWindowsByNameInAnyCase();
    void savesAndRestoresTheNormalRectangle();
    void keepsAMaximizedWindowsNormalRectangle();
    void restoresOnlyTheSizeOfARectangleNoScreenShows();
    void fitsWindowsWholeOnAScreen_data();
    void fitsWindowsWholeOnAScreen();
    void aNewWindowLargerThanTheScreenShrinks();
    void writesNothingWithoutIniOrForANeverShownWindow();
    void convertsFiltersAndMatchesInAnyCase();
    void suggestedNamesComeFromTheDataFile_data();
    void suggestedNamesComeFromTheDataFile();
    void fileDialogShowsExtensionsInAnyCase();
    void aPatternIsNoFileName();
    void fileDialogOpensWithItsColumnsWhole();
    void scriptedDialogsAnswerInOrderAndCancelWhenUnanswered();
    void errorBoxOfTheCoreGoesThroughTheDialogs();
    void displayTextFallsBackToWindows1252_data();
    void displayTextFallsBackToWindows1252();
    void helpOpensThePageOfEachContext_data();
    void helpOpensThePageOfEachContext();
};

// Each row gives a placement text, whether it should parse, and the tenth integer, which is read
// back as bottom. Any run of blanks may separate the numbers. Nine numbers, eleven numbers, a
// non-number or empty text all fail.
void WindowHelpersTest::placementTextHasTenIntegers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("bottom");
    QTest::newRow("written form") << "0 1 -1 -1 -1 -1 10 20 410 320" << true << 320;
    QTest::newRow("extra blanks") << "  0 3  -1 -1 -1 -1 10 20 410 321 " << true << 321;
    QTest::newRow("nine") << "0 1 -1 -1 -1 -1 10 20 410" << false << 0;
    QTest::newRow("eleven") << "0 1 -1 -1 -1 -1 10 20 410 320 5" << false << 0;
    QTest::newRow("not a number") << "0 1 -1 -1 -1 -1 10 20 410 x" << false << 0;
    QTest::newRow("empty") << "" << false << 0;
}

void WindowHelpersTest::placementTextHasTenIntegers()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, bottom);
    // The parsed text is then formatted and parsed again, and bottom must survive that round trip.
    // The padded "extra blanks" row therefore comes back as the single-spaced form with 321 kept.
    const auto p = ParseWindowPlacement(text.toStdString());
    QCOMPARE(p.has_value(), valid);
    if (p) {
        QCOMPARE(p->bottom, bottom);
        QCOMPARE(ParseWindowPlacement(FormatWindowPlacement(*p))->bottom, bottom);
    }
    // This check does not depend on the row. Formatting a known placement must give exactly one
    // blank between the ten numbers.
    QCOMPARE(FormatWindowPlacement(WindowPlacement{0, 1, -1, -1, -1, -1, 10, 20, 410, 320}),
             std::string("0 1 -1 -1 -1 -1 10 20 410 320"));
}

void WindowHelpersTest::findsWindowsByNameInAnyCase()
{
    // The widget is never shown, yet it still counts as open. Lookup ignores case. "lmkPlt" is a
    // prefix of the name and must not match it. Once the widget is deleted it is no longer found.
    auto* plot = new QWidget;
    plot->setObjectName(QStringLiteral("lmkPltF"));  // hidden: still open
    QVERIFY(IsFormOpen(QStringLiteral("LMKPLTF")));
    QCOMPARE(FindForm(QStringLiteral("lmkpltf")), plot);
    QVERIFY(!IsFormOpen(QStringLiteral("lmkPlt")));
    delete plot;
    QVERIFY(!IsFormOpen(QStringLiteral("lmkPltF")));
}

void WindowHelpersTest::savesAndRestoresTheNormalRectangle()
{
    GuiWorld world;
    {
        QWidget w;
        w.show();
        w.setGeometry(60, 70, 300, 200);
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The window is saved while it is still alive, because the block ends right after. The
        // stored rectangle holds right and bottom, not the size: 60+300=360 and 70+200=270.
        SaveWindowPlacement(&w, IniFile(), "lmkPlt");
    }
    QCOMPARE(IniReadString("WinPos", "lmkPlt", ""), std::string("0 1 -1 -1 -1 -1 60 70 360 270"));
    QWidget again;
    // The key is given here in another case than the one it was saved under, and the window still
    // gets its rectangle back.
    RestoreWindowPlacement(&again, IniFile(), "LMKPLT");
    QCOMPARE(again.geometry(), QRect(60, 70, 300, 200));
}

void WindowHelpersTest::keepsAMaximizedWindowsNormalRectangle()
{
    GuiWorld world;
    {
        QWidget w;
        // The geometry is set before maximizing, so 40,50,200,150 is the normal rectangle. The
        // saved text must keep it, along with show command 3. Restoring then brings back the
        // maximized state, not just the rectangle.
        w.setGeometry(40, 50, 200, 150);
        w.showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_VERIFY(w.isMaximized());
        SaveWindowPlacement(&w, IniFile(), "lmkLstF");
    }
    const auto p = ParseWindowPlacement(IniReadString("WinPos", "lmkLstF", ""));
    QVERIFY(p);
    QCOMPARE(p->showCmd, 3);
    QCOMPARE(QRect(p->left, p->top, p->right - p->left, p->bottom - p->top), QRect(40, 50, 200, 150));
    QWidget again;
    RestoreWindowPlacement(&again, IniFile(), "lmkLstF");
    QVERIFY(again.windowState() & Qt::WindowMaximized);
}

void WindowHelpersTest::restoresOnlyTheSizeOfARectangleNoScreenShows()
{
    // A rectangle no screen shows comes back whole on the nearest screen, its
    // size kept.
    GuiWorld world;
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // 9000..9300 by 9000..9200 is a 300 by 200 rectangle that lies on no screen. It must come back
    // with its size and lie whole inside the available area.
    IniWriteString("WinPos", "lmkPltOp", "0 1 -1 -1 -1 -1 9000 9000 9300 9200");
    QWidget w;
    w.move(10, 10);
    RestoreWindowPlacement(&w, IniFile(), "lmkPltOp");
    QCOMPARE(w.size(), QSize(300, 200));
    QVERIFY(screen.contains(w.geometry()));
    const QPoint placed = w.pos();

    // Text that does not parse must leave the window as it was.
    IniWriteString("WinPos", "lmkPltOp", "garbage");
    RestoreWindowPlacement(&w, IniFile(), "lmkPltOp");
    QCOMPARE(w.size(), QSize(300, 200));

    // Absurd values, as a hand-edited file may hold, change nothing.
    for (const char* absurd : {"0 1 0 0 0 0 -2147483648 0 2147483647 100", "0 1 0 0 0 0 0 0 100000 100000",
                               "0 1 0 0 0 0 10 10 10 300"}) {
        IniWriteString("WinPos", "lmkPltOp", absurd);
        RestoreWindowPlacement(&w, IniFile(), "lmkPltOp");
        QCOMPARE(w.size(), QSize(300, 200));
        QCOMPARE(w.pos(), placed);
    }
}

void WindowHelpersTest::fitsWindowsWholeOnAScreen_data()
{
    QTest::addColumn<QRect>("window");
    QTest::addColumn<QMargins>("frame");
    QTest::addColumn<QRect>("fitted");
    // The frame margins are left, top, right, bottom. "titled" adds a 30-pixel title bar above the
    // window, which must also fit on the screen.
    const QMargins none;
    const QMargins titled(2, 30, 2, 2);
    // Screens: 1920 x 1000 with a 40-pixel panel at the top, and a second one
    // of 1280 x 1024 to its right.
    QTest::newRow("inside") << QRect(100, 100, 640, 480) << titled << QRect(100, 100, 640, 480);
    // The frame bottom would be 600+560+2=1162, past the screen's 1000. So the window moves up to
    // 1000-2-560=438, and its title bar at 408 still clears the panel at 40.
    QTest::newRow("past the bottom") << QRect(100, 600, 640, 560) << titled << QRect(100, 438, 640, 560);
    // 1200 is taller than the screen, so the height becomes 960-30-2=928. The top is set to
    // 40+30=70, which puts the title bar right under the panel.
    QTest::newRow("taller than the screen") << QRect(100, 100, 640, 1200) << titled << QRect(100, 70, 640, 928);
    // The width shrinks to 1920-2-2=1916 with x=2, and the height is fitted as in the row above.
    QTest::newRow("larger than the screen, at 1.5") << QRect(-50, 20, 2400, 1500) << titled << QRect(2, 70, 1916, 928);
    QTest::newRow("title bar under the panel") << QRect(300, 45, 400, 300) << titled << QRect(300, 70, 400, 300);
    // Only 120 of the 800 pixels lie on the first screen. So the window goes whole onto the second
    // one, at x=1920. Its bottom is then pulled in to 1024-600=424.
    QTest::newRow("mostly on the second screen") << QRect(1800, 500, 800, 600) << none << QRect(1920, 424, 800, 600);
    // The window lies on no screen, so it lands on the nearest one, at its right and bottom edges:
    // 3200-300=2900 and 1024-200=824.
    QTest::newRow("on no screen, nearest the second")
        << QRect(5000, 3000, 300, 200) << none << QRect(2900, 824, 300, 200);
    QTest::newRow("left of every screen") << QRect(-900, 300, 300, 200) << titled << QRect(2, 300, 300, 200);
    QTest::newRow("whole on the second") << QRect(2000, 100, 800, 600) << titled << QRect(2000, 100, 800, 600);
}

void WindowHelpersTest::fitsWindowsWholeOnAScreen()
{
    QFETCH(QRect, window);
    QFETCH(QMargins, frame);
    QFETCH(QRect, fitted);
    // The first screen starts at y=40, which is the panel of the rows above.
    const std::vector<QRect> screens = {QRect(0, 40, 1920, 960), QRect(1920, 0, 1280, 1024)};
    const QRect got = FitOnScreen(window, frame, screens);
    QCOMPARE(got, fitted);
    // Whatever the row, the fitted window plus its frame must lie whole on a single screen.
    QVERIFY(screens[0].contains(got.marginsAdded(frame)) || screens[1].contains(got.marginsAdded(frame)));
    // With no screens at all, the rectangle is returned unchanged.
    QCOMPARE(FitOnScreen(window, frame, {}), window);
}

// A window about to open larger than the screen is shrunk to fit, frame
// included; the window system still chooses where it opens.
void WindowHelpersTest::aNewWindowLargerThanTheScreenShrinks()
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget w;
    w.resize(screen.width() + 300, screen.height() + 200);
    // Only the size may change. WA_Moved must stay unset, so that the window system still picks
    // the position. A window that already fits keeps its size.
    KeepOnScreen(&w);
    QVERIFY(w.width() < screen.width());
    QVERIFY(w.height() < screen.height() - 20); // room for a title bar
    QVERIFY(!w.testAttribute(Qt::WA_Moved));
    QWidget small;
    small.resize(200, 100);
    KeepOnScreen(&small);
    QCOMPARE(small.size(), QSize(200, 100));
}

void WindowHelpersTest::writesNothingWithoutIniOrForANeverShownWindow()
{
    GuiWorld world;
    QWidget never;
    never.setGeometry(1, 2, 30, 40);
    // A window that was never shown writes nothing, even though its geometry is set.
    SaveWindowPlacement(&never, IniFile(), "lmkPlt");
    QCOMPARE(IniReadString("WinPos", "lmkPlt", "none"), std::string("none"));
    QWidget shown;
    shown.show();
    // A null settings file makes both the save and the restore do nothing, even for a shown
    // window.
    SaveWindowPlacement(&shown, nullptr, "lmkPlt");
    RestoreWindowPlacement(&shown, nullptr, "lmkPlt");
    QCOMPARE(IniReadString("WinPos", "lmkPlt", "none"), std::string("none"));
}

void WindowHelpersTest::convertsFiltersAndMatchesInAnyCase()
{
    // A filter string alternates a description and its patterns, separated by "|". The patterns
    // within one entry are separated by ";".
    const QString save = QStringLiteral("KMX files|*.KMX|MATLAB files|*.M|CSV files|*.CSV;*.TXT");
    QCOMPARE(QtNameFilters(QStringLiteral("Data files|*.KMX;*.LMK")),
             QStringList{QStringLiteral("Data files (*.KMX *.LMK)")});
    QCOMPARE(QtNameFilters(save).size(), 3);
    // When a description already names its patterns in parentheses, those are replaced by the
    // entry's own patterns joined by blanks. So "(*.LMK,*.KMX)" becomes "(*.LMK *.KMX)".
    QCOMPARE(QtNameFilters(QStringLiteral("Data files (*.LMK,*.KMX)|*.LMK;*.KMX|MATLAB files (*.M)|*.M")),
             (QStringList{QStringLiteral("Data files (*.LMK *.KMX)"), QStringLiteral("MATLAB files (*.M)")}));
    // Entries are numbered from 1, and an entry's extension is its first pattern without the "*".
    // Entry 3 is *.CSV;*.TXT, so it gives ".CSV". Entry 4 does not exist and gives an empty
    // string.
    QCOMPARE(FilterEntryExtension(save, 2), QStringLiteral(".M"));
    QCOMPARE(FilterEntryExtension(save, 3), QStringLiteral(".CSV"));
    QCOMPARE(FilterEntryExtension(save, 4), QString());
    // Matching ignores the case of the extension. Every pattern of an entry counts, so "d.Txt"
    // matches entry 3 through *.TXT.
    QVERIFY(MatchesFilterEntry(save, 1, QStringLiteral("/data/skulls.kmx")));
    QVERIFY(MatchesFilterEntry(save, 3, QStringLiteral("d.Txt")));
    QVERIFY(!MatchesFilterEntry(save, 2, QStringLiteral("a.mat")));
}

// The expected name is the data file's name without its last extension, then "-", then the suffix,
// then an extension in lower case.
void WindowHelpersTest::suggestedNamesComeFromTheDataFile_data()
{
    QTest::addColumn<QString>("dataFile");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<int>("filterIndex");
    QTest::addColumn<QString>("defaultExt");
    QTest::addColumn<QString>("expected");
    const QString matrices = QStringLiteral("KMX files (*.KMX)|*.KMX|MATLAB files (*.M)|*.M|CSV files (*.CSV)|*.CSV");
    const QString data = QStringLiteral("Data files (*.LMK,*.KMX)|*.LMK;*.KMX|MATLAB files (*.M)|*.M");
    const QString pictures = QStringLiteral("Pictures|*.PNG;*.SVG|PNG pictures|*.PNG|SVG drawings|*.SVG");
    QTest::newRow("default extension") << "/data/wings.lmk" << matrices << 1 << ".KMX" << "wings-procrustes.kmx";
    // Entry 3 of the chosen filter is CSV, and it overrides the default KMX.
    QTest::newRow("the type in force") << "/data/wings.lmk" << matrices << 3 << ".KMX" << "wings-procrustes.csv";
    // Entry 1 holds both *.LMK and *.KMX. The default, given here without a dot, picks KMX from
    // among them.
    QTest::newRow("default among the type's") << "wings.lmk" << data << 1 << "KMX" << "wings-procrustes.kmx";
    QTest::newRow("no default extension") << "wings.lmk" << pictures << 1 << "" << "wings-procrustes.png";
    QTest::newRow("another type chosen") << "wings.lmk" << pictures << 3 << "" << "wings-procrustes.svg";
    // Only the last extension is cut off, so "wings.2024" stays whole.
    QTest::newRow("dots in the name") << "/d/wings.2024.kmx" << matrices << 2 << "KMX" << "wings.2024-procrustes.m";
    QTest::newRow("no extension of its own") << "/d/wings" << matrices << 1 << "" << "wings-procrustes.kmx";
    QTest::newRow("blanks kept") << "/d/left wings.lmk" << matrices << 1 << "" << "left wings-procrustes.kmx";
    // The pattern "*" carries no extension, so none is added.
    QTest::newRow("a type without extension") << "wings.lmk" << "All files|*" << 1 << "" << "wings-procrustes";
    // Without a data file, and with a path that names only a folder, there is no name to suggest.
    QTest::newRow("no data file") << "" << matrices << 1 << ".KMX" << "";
    QTest::newRow("a folder only") << "/data/" << matrices << 1 << ".KMX" << "";
}

void WindowHelpersTest::suggestedNamesComeFromTheDataFile()
{
    QFETCH(QString, dataFile);
    QFETCH(QString, filter);
    QFETCH(int, filterIndex);
    QFETCH(QString, defaultExt);
    QFETCH(QString, expected);
    FileDialogSetup setup;
    setup.filter = filter;
    setup.filterIndex = filterIndex;
    setup.defaultExt = defaultExt;
    QCOMPARE(SuggestedFileName(dataFile, QStringLiteral("procrustes"), setup), expected);
}

void WindowHelpersTest::fileDialogShowsExtensionsInAnyCase()
{
    GuiWorld world;
    // These are empty files. Only the case of their extensions differs, apart from d.txt, which
    // the filter leaves out.
    for (const char* name : {"a.KMX", "b.kmx", "c.Kmx", "d.txt"}) {
        QFile f(world.Path(QString::fromLatin1(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    FileDialogSetup setup;
    setup.title = QStringLiteral("Input data file");
    setup.filter = QStringLiteral("Data files|*.KMX;*.LMK");
    setup.folder = world.Folder();
    setup.defaultExt = QStringLiteral("KMX");
    setup.helpContext = kHelpOpenDialog;
    const auto dialog = CreateFileDialog(nullptr, setup, false);
    QCOMPARE(dialog->windowTitle(), setup.title);
    QCOMPARE(dialog->defaultSuffix(), QStringLiteral("KMX"));
    QCOMPARE(dialog->selectedNameFilter(), QStringLiteral("Data files (*.KMX *.LMK)"));
    auto* model = dialog->findChild<QFileSystemModel*>();
    QVERIFY(model);
    const QModelIndex root = model->index(world.Folder());
    // d.txt is left out; the data files show whatever the case of their extension.
    QTRY_COMPARE(model->rowCount(root), 3);
    QStringList shown;
    for (int i = 0; i < model->rowCount(root); ++i)
        shown << model->fileName(model->index(i, 0, root));
    shown.sort();
    QCOMPARE(shown, (QStringList{QStringLiteral("a.KMX"), QStringLiteral("b.kmx"), QStringLiteral("c.Kmx")}));

    // The Help button opens the page of the dialog's context.
    auto* box = dialog->findChild<QDialogButtonBox*>();
    QVERIFY(box && box->button(QDialogButtonBox::Help));
    // The Help button must open the program's own help window at the page for kHelpOpenDialog. No
    // OpenUrl request may be made.
    box->button(QDialogButtonBox::Help)->click();
    QVERIFY(OpenHelpWindow());
    QVERIFY(OpenHelpWindow()->CurrentPage().path().endsWith(QStringLiteral("/open-dialog.html")));
    QVERIFY(world.dialogs.RequestsOf(ScriptedDialogs::Kind::OpenUrl).empty());
    delete OpenHelpWindow();
}

// Every column of the list (name, size, type, date) shows its title and
// what it holds whole, and all of them fit beside the side bar.
void WindowHelpersTest::fileDialogOpensWithItsColumnsWhole()
{
    GuiWorld world;
    // Each file holds 123456 bytes, so the size column shows a real size. "data" has no extension,
    // which leaves 2 rows under the filter.
    for (const char* name : {"wings-small-variation.lmk", "skulls-large-variation.lmk", "data"}) {
        QFile f(world.Path(QString::fromLatin1(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(123456, 'x'));
    }
    FileDialogSetup setup;
    setup.filter = QStringLiteral("Data files|*.KMX;*.LMK");
    setup.folder = world.Folder();
    // The same checks run for the open dialog and for the save dialog.
    for (bool save : {false, true}) {
        const auto dialog = CreateFileDialog(nullptr, setup, save);
        auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        QVERIFY(view);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        auto* model = dialog->findChild<QFileSystemModel*>();
        QTRY_COMPARE(model->rowCount(model->index(world.Folder())), 2);
        QHeaderView* header = view->header();
        // Four columns must be visible: name, size, type and date.
        QCOMPARE(header->count() - header->hiddenSectionCount(), 4);
        for (int i = 0; i < header->count(); ++i) {
            // Each column must be at least as wide as its title and as the widest cell it shows.
            QVERIFY2(header->sectionSize(i) >= header->sectionSizeHint(i), qPrintable(QString::number(i)));
            const QAbstractItemView* rows = view; // what each column holds, from the rows shown
            QVERIFY2(header->sectionSize(i) >= rows->sizeHintForColumn(i), qPrintable(QString::number(i)));
        }
        // The columns together must fit in the viewport, so that no horizontal scroll bar appears.
        QVERIFY2(header->length() <= view->viewport()->width(),
                 qPrintable(QStringLiteral("%1 > %2").arg(header->length()).arg(view->viewport()->width())));
        QVERIFY(!view->horizontalScrollBar()->isVisible());
    }
}

void WindowHelpersTest::aPatternIsNoFileName()
{
    GuiWorld world;
    FileDialogSetup setup;
    setup.filter = QStringLiteral("KMX files (*.KMX)|*.KMX|CSV files (*.CSV)|*.CSV");
    setup.folder = world.Folder();
    setup.fileName = QStringLiteral("*.kmx");
    setup.defaultExt = QStringLiteral(".KMX");
    // Offered as the initial name, the pattern stays out of the name box.
    {
        // Passed in as the file name, the pattern must leave the name box empty. It must also
        // select the filter entry it matches.
        const auto dialog = CreateFileDialog(nullptr, setup, true);
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        QCOMPARE(name->text(), QString());
        QCOMPARE(dialog->selectedNameFilter(), QStringLiteral("KMX files (*.KMX)"));
    }
    // Typed and confirmed, it names no file: the dialog asks again.
    const QStringList typed = {QStringLiteral("*.kmx"), QStringLiteral("pd")};
    int shown = 0;
    QTimer poll;
    // The save dialog runs a modal loop, so a timer drives it. On each tick it types the next name
    // and accepts. After the last name it rejects, so that the test ends even if the dialog stays
    // open.
    connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        if (shown == typed.size()) {
            dialog->reject();
            return;
        }
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(typed[shown++]);
        QMetaObject::invokeMethod(dialog, "accept");
    });
    poll.start(10);
    QtDialogs qt;
    const auto chosen = qt.SaveFile(nullptr, setup);
    // Both names were typed, which shows that accepting "*.kmx" did not close the dialog. "pd" was
    // then accepted and given the default extension.
    QCOMPARE(shown, 2);
    QVERIFY(chosen);
    QCOMPARE(chosen->fileName, world.Path(QStringLiteral("pd.KMX")));
}

void WindowHelpersTest::scriptedDialogsAnswerInOrderAndCancelWhenUnanswered()
{
    ScriptedDialogs d;
    FileDialogSetup setup;
    setup.filter = QStringLiteral("TXT files|*.txt");
    setup.defaultExt = QStringLiteral("TXT");
    // Answers are queued in the order the dialogs will ask for them.
    d.AnswerSaveFile(QStringLiteral("/tmp/report"));
    d.AnswerColor(Qt::red);
    // The answer "/tmp/report" has no extension, so the default TXT is added to it. Filter index 1
    // is reported.
    const auto file = d.SaveFile(nullptr, setup);
    QVERIFY(file);
    QCOMPARE(file->fileName, QStringLiteral("/tmp/report.TXT"));  // the default extension, as the real dialog
    QCOMPARE(file->filterIndex, 1);
    QCOMPARE(d.ChooseColor(nullptr, Qt::black, QStringLiteral("Text color")), std::optional<QColor>(Qt::red));
    // The queue is empty at this point, so the open dialog is cancelled.
    QVERIFY(!d.OpenFile(nullptr, setup));  // nothing queued: cancelled
    d.AnswerColor(Qt::blue);
    // The queued colour does not fit an open dialog. It is used up anyway, and the dialog is
    // cancelled.
    QVERIFY(!d.OpenFile(nullptr, setup));  // an answer for another dialog: cancelled and spent
    QCOMPARE(d.PendingAnswers(), std::size_t(0));
    // Every call is recorded, answered or not: the save, the colour and the two opens, in that
    // order.
    const auto asked = d.Requests();
    QCOMPARE(asked.size(), std::size_t(4));
    QCOMPARE(asked[0].file.filter, setup.filter);
    QVERIFY(asked[0].answered);
    QVERIFY(!asked[2].answered);
    QVERIFY(!asked[3].answered);
}

void WindowHelpersTest::errorBoxOfTheCoreGoesThroughTheDialogs()
{
    ScriptedDialogs d;
    DialogsScope scope(d);
    GuiPlatform platform;
    // SetPlatform returns the previous platform. The previous platform is put back before any
    // check, so a failing check cannot leave this one installed.
    Platform* before = SetPlatform(&platform);
    // The core passes raw bytes. \xe9 is not valid UTF-8, so it must reach the dialog as é, by the
    // fallback tested further on.
    ovalis::ErrorBox("Fewer than 3 specimens\nin caf\xe9");
    SetPlatform(before);
    QCOMPARE(d.Requests().size(), std::size_t(1));
    QCOMPARE(d.Requests()[0].kind, ScriptedDialogs::Kind::ErrorBox);
    QCOMPARE(d.Requests()[0].text, QStringLiteral("Fewer than 3 specimens\nin café"));
}

// Valid UTF-8 is decoded as UTF-8. Any other bytes are read as Windows-1252, where 0x80 is € and
// 0x93/0x94 are curly quotes.
void WindowHelpersTest::displayTextFallsBackToWindows1252_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("ascii") << QByteArray("skull 12") << QStringLiteral("skull 12");
    QTest::newRow("utf-8") << QByteArray("caf\xc3\xa9 \xe2\x82\xac") << QStringLiteral("café €");
    QTest::newRow("latin") << QByteArray("caf\xe9") << QStringLiteral("café");
    QTest::newRow("1252 euro") << QByteArray("\x80 \x93x\x94") << QStringLiteral("€ “x”");
}

void WindowHelpersTest::displayTextFallsBackToWindows1252()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(DisplayText(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))), text);
}

void WindowHelpersTest::helpOpensThePageOfEachContext_data()
{
    QTest::addColumn<int>("context");
    QTest::addColumn<QString>("page");
    // The numbers are help contexts, each paired with the page it opens. 99 maps to no page and
    // falls back to contents.html.
    QTest::newRow("contents") << 1 << "contents.html";
    QTest::newRow("open dialog") << 4 << "open-dialog.html";
    QTest::newRow("main window") << 7 << "main-window.html";
    QTest::newRow("plot window") << 8 << "plot-window.html";
    QTest::newRow("report") << 10 << "report.html";
    QTest::newRow("plot options") << 32 << "plot-options.html";
    QTest::newRow("save listing") << 38 << "save-listing.html";
    QTest::newRow("unknown") << 99 << "contents.html";
}

void WindowHelpersTest::helpOpensThePageOfEachContext()
{
    QFETCH(int, context);
    QFETCH(QString, page);
    ScriptedDialogs d;
    DialogsScope scope(d);
    // An empty request list means the page did not go to a browser through the dialogs. It opened
    // in the program's own window, as a local file that exists and is not blank.
    QVERIFY(ShowHelp(context));
    // In the program's own window, not the browser.
    QVERIFY(d.Requests().empty());
    HelpWindow* help = OpenHelpWindow();
    QVERIFY(help && help->isVisible());
    const QUrl url = help->CurrentPage();
    QVERIFY(url.isLocalFile());
    QCOMPARE(QFileInfo(url.toLocalFile()).fileName(), page);
    QVERIFY(QFileInfo::exists(url.toLocalFile()));
    QVERIFY(!help->Browser()->toPlainText().isEmpty());
    // Deleting the window closes it, so each row starts without an open help window.
    delete help;
}

// QTEST_MAIN supplies a main that creates the application and runs every slot. The .moc include is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(WindowHelpersTest)
#include "WindowHelpersTest.moc"
