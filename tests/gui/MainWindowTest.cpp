// The main window and start-up, driven as a user would: every dialog is
// answered by the test, every data file is a real one.
#include "GuiWorld.h"
#include "TestSupport.h"

#include "base/Format.h"
#include "base/IniFile.h"
#include "base/ProgramInfo.h"
#include "base/SafeFile.h"
#include "gui/AboutDialog.h"
#include "gui/ElidedLabel.h"
#include "gui/GuiPlatform.h"
#include "gui/Help.h"
#include "gui/HelpWindow.h"
#include "gui/MainWindow.h"
#include "gui/PlotOptionsDialog.h"
#include "gui/PlotWindow.h"
#include "gui/ReportWindow.h"
#include "gui/Startup.h"
#include "gui/StyleChooserDialog.h"
#include "gui/WindowHelpers.h"
#include "gui/WindowStyles.h"
#include "plot/PlotOptions.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHash>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>

using namespace ovalis;
using namespace ovalis::gui;
using ovalis::test::GuiWorld;
using Kind = ScriptedDialogs::Kind;

namespace {

// OVALIS_EXAMPLES_DIR comes from the build as a string literal. The tests only read the example
// files there and write their own files into the temporary folder.
const QString kExamples = QStringLiteral(OVALIS_EXAMPLES_DIR);
// A landmark file and a matrix file used throughout. The assertions rely on their counts: 30 2D
// specimens with 12 landmarks, and 20 3D specimens with 10.
const QString kWings = kExamples + QStringLiteral("/wings-small-variation.lmk");
const QString kSkulls = kExamples + QStringLiteral("/skulls-small-variation.kmx");

// Installs a platform for its lifetime.
class PlatformScope {
public:
    // SetPlatform returns the platform it replaces, which the destructor puts back. Copying is
    // deleted so that this restore happens exactly once.
    explicit PlatformScope(Platform& p) : before_(SetPlatform(&p)) {}
    ~PlatformScope() { SetPlatform(before_); }
    PlatformScope(const PlatformScope&) = delete;
    PlatformScope& operator=(const PlatformScope&) = delete;

private:
    Platform* before_;
};

// One run of the program: a fresh configuration folder (the INI file lands
// in its "lmk" folder), scripted dialogs, the program's own platform (so the
// core's error boxes reach the dialogs too), and the main window.
class Session {
public:
    // ini: the INI file's text before start-up (none when empty).
    explicit Session(std::vector<std::string> args = {}, const QByteArray& ini = {}) : platformScope_(platform)
    {
        // Set before the window exists, so start-up looks for its INI under the test folder. The
        // variable is process-wide and stays set after the session ends; the next session
        // overwrites it.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(world.Folder()));
        // The text is written before the window is built so that start-up reads it. The lmk folder
        // is made first because nothing has created it yet.
        if (!ini.isEmpty()) {
            QDir(world.Folder()).mkpath(QStringLiteral("lmk"));
            QFile f(IniPath());
            if (f.open(QIODevice::WriteOnly))
                f.write(ini);
        }
        // Built last: by now the GuiPlatform is installed and the INI is in place. The program
        // path under bin need not exist, since only its folder and name are used.
        window = std::make_unique<MainWindow>(args, ProgramPath().toStdString());
    }

    // The path where start-up puts the INI, as the test expects it: lmk/Ovalis.ini under
    // XDG_CONFIG_HOME.
    QString IniPath() const { return world.Path(QStringLiteral("lmk/Ovalis.ini")); }
    QString ProgramPath() const { return world.Path(QStringLiteral("bin/ovalis")); }
    // A value as stored on disk now.
    QString Stored(const char* section, const char* key) const
    {
        return QString::fromStdString(TIniFile(IniPath().toStdString()).ReadString(section, key, "<none>"));
    }

    // The report, one entry per line.
    QStringList Report() const
    {
        QStringList out;
        // Each text block of the report editor is one paragraph, so the list holds the report's
        // lines in order, including empty ones.
        for (QTextBlock b = window->Report()->Editor()->document()->begin(); b.isValid(); b = b.next())
            out << b.text();
        return out;
    }
    bool Reported(const QString& line) const { return Report().contains(line); }

    // The answer is queued before the click because the click runs the open dialog at once, and
    // the dialog takes the next scripted answer.
    void Open(const QString& path)
    {
        world.dialogs.AnswerOpenFile(path);
        window->DataBtn->click();
    }
    void Compute() { window->ComputeBtn->click(); }

    // The names of the enabled commands, in menu order.
    QStringList Enabled() const
    {
        const MainWindow& w = *window;
        // The short names match the expected lists kNoData, kDataReady and so on. The order is
        // fixed, so QCOMPARE on the list checks both membership and order.
        const std::pair<const char*, bool> commands[] = {
            {"Compute", w.ComputeBtn->isEnabled()},
            {"View plot", w.ViewPlotBtn->isEnabled()},
            {"Aligned", w.mniAlignedspecimens->isEnabled()},
            {"Centroid", w.CentroidsizeMenu->isEnabled()},
            {"Consensus", w.SaveConsensusMenu->isEnabled()},
            {"ProcD", w.mniProcrustesdistances->isEnabled()},
            {"TanD", w.mniTangentdistances->isEnabled()},
            {"ProcRef", w.ProcrustesdtoreferenceMenu->isEnabled()},
            {"TanRef", w.TangentdtoreferenceMenu->isEnabled()},
        };
        QStringList on;
        for (const auto& [name, enabled] : commands)
            if (enabled)
                on << QString::fromLatin1(name);
        return on;
    }

    // The window shows exactly what the workspace enables.
    bool Mirrors() const
    {
        const MainWindow& w = *window;
        // Each widget must be enabled exactly when the workspace enables its command and the
        // window is not busy. For example, while a CommandScope is held, IsBusy is true and every
        // entry must be disabled.
        const std::pair<WorkspaceCommand, bool> shown[] = {
            {WorkspaceCommand::Compute, w.ComputeBtn->isEnabled()},
            {WorkspaceCommand::ViewPlot, w.ViewPlotBtn->isEnabled()},
            {WorkspaceCommand::SaveAlignedSpecimens, w.mniAlignedspecimens->isEnabled()},
            {WorkspaceCommand::SaveCentroidSize, w.CentroidsizeMenu->isEnabled()},
            {WorkspaceCommand::SaveConsensus, w.SaveConsensusMenu->isEnabled()},
            {WorkspaceCommand::SaveProcrustesDistances, w.mniProcrustesdistances->isEnabled()},
            {WorkspaceCommand::SaveTangentDistances, w.mniTangentdistances->isEnabled()},
            {WorkspaceCommand::SaveProcrustesDToReference, w.ProcrustesdtoreferenceMenu->isEnabled()},
            {WorkspaceCommand::SaveTangentDToReference, w.TangentdtoreferenceMenu->isEnabled()},
        };
        // Returns false at the first widget that disagrees, without saying which one.
        for (const auto& [command, enabled] : shown)
            if (enabled != (window->workspace().IsEnabled(command) && !w.IsBusy()))
                return false;
        return true;
    }

    // Members are built in declaration order: world installs its counting platform, platform is
    // made, and platformScope_ installs it over the counting one. Destruction runs in reverse, so
    // window goes first, then the GuiPlatform is removed, then world restores what was there
    // before.
    GuiWorld world;
    GuiPlatform platform;

private:
    PlatformScope platformScope_;

public:
    std::unique_ptr<MainWindow> window;
};

// The expected enabled commands for the four states. kResultsStale is what an option change
// leaves: the plot, the aligned specimens and the pairwise distance saves go, while the saves that
// use the data alone or the reference stay.
const QStringList kNoData;
const QStringList kDataReady = {"Compute", "Centroid"};
const QStringList kResultsExist = {"Compute", "View plot", "Aligned", "Centroid", "Consensus",
                                   "ProcD", "TanD", "ProcRef", "TanRef"};
const QStringList kResultsStale = {"Compute", "Centroid", "Consensus", "ProcRef", "TanRef"};

// A report heading is recognised by its first fragment's character format: the first font family
// is Courier New, 14 points, bold. The family comes from the FontFamilies property, not the font
// object.
bool isHeading(const QTextBlock& b)
{
    const QTextCharFormat f = b.begin().fragment().charFormat();
    return f.property(QTextFormat::FontFamilies).toStringList().value(0) == QStringLiteral("Courier New") &&
           f.fontPointSize() == 14 && f.fontWeight() == QFont::Bold;
}

// Needs an exact whole-line match. When none is found it returns an invalid block, which callers
// check with isValid.
QTextBlock findLine(const ReportWindow& report, const QString& text)
{
    for (QTextBlock b = report.Editor()->document()->begin(); b.isValid(); b = b.next())
        if (b.text() == text)
            return b;
    return {};
}

// Unlike the help test's helper, this one creates no folders, so callers make them first.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Runs check on the modal dialog that the next statement opens.
void onModal(std::function<void(QWidget*)> check)
{
    // The caller's next statement blocks in the dialog's exec(), so a heap timer polls every 10 ms
    // from inside that loop. The first time a modal widget is active, the timer stops, schedules
    // its own deletion and runs check on the dialog.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, check] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            poll->stop();
            poll->deleteLater();
            check(modal);
        }
    });
    poll->start(10);
}

// Closes the main window at the first yield of a running command, as a
// user's click on the window frame would arrive then.
struct ClosingPlatform : ovalis::test::RecordingPlatform {
    // Held as a QPointer so that a window already gone by the first yield is skipped rather than
    // dereferenced.
    QPointer<QWidget> target;
    void ProcessPendingEvents() override
    {
        // Only the first yield closes the window. Processing events afterwards delivers the close
        // while the compute is still on the stack, as a real click on the window frame would
        // arrive.
        if (++yields == 1 && target)
            target->close();
        QCoreApplication::processEvents();
    }
};

// Clicks "Cancel" at the first yield of the pair loops, where a user would
// click it while the gauge moves.
struct CancellingPlatform : ovalis::test::RecordingPlatform {
    QPointer<MainWindow> window;
    bool byKey = false;  // Esc instead of a click
    bool clicked = false;
    bool shown = false;  // the button stood beside the gauge
    void ProcessPendingEvents() override
    {
        // Counts every yield but acts once, at the first yield where the status reads "Computing
        // distances". It records whether the Cancel button and gauge were showing before it
        // presses, then clicks the button or sends Esc to the window.
        ++yields;
        if (window && !clicked && window->StatusLabel->text() == QStringLiteral("Computing distances")) {
            shown = window->CancelBtn->isVisible() && window->CancelBtn->isEnabled() && window->Gauge->isVisible();
            clicked = true;
            if (byKey)
                QTest::keyClick(window, Qt::Key_Escape);
            else
                window->CancelBtn->click();
        }
        // Events are processed on every yield, so the click or key press is handled during that
        // yield.
        QCoreApplication::processEvents();
    }
};

// A dot of the plot window's picture: the first pixel it names a pair at.
QPoint FirstDot(const PlotWindow& plot)
{
    // Samples every second pixel, row by row from the top, and returns the first point where
    // DotTextAt names a pair; (-1, -1) means no dot was found. Two runs that draw the same picture
    // therefore return the same point.
    for (int y = 0; y < plot.PlotPB->height(); y += 2)
        for (int x = 0; x < plot.PlotPB->width(); x += 2)
            if (!plot.DotTextAt(x, y).isEmpty())
                return {x, y};
    return {-1, -1};
}

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    // Keeps closing a main window, as several tests do, from ending the application between tests.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    // Runs before every test. SetStyle is global and several tests change the style, so each test
    // starts from the same one.
    void init() { SetStyle(QStringLiteral("Windows")); }
    void startUpWritesProgramSectionAndShowsTheInitialState();
    void startUpAppliesTheStoredSettings();
    void startUpGoesOnAfterFailedSteps();
    void settingsThatCannotBeKeptLeaveTheDefaults();
    void exeFolderFlagKeepsTheIniBesideTheProgram();
    void windowHasItsSizeCaptionsAndHints();
    void nothingIsClipped();
    void commandLineDataFileIsFormed();
    void commandLineFileIsOpened();
    void droppedFileIsOpened();
    void sessionFollowsTheFourStates();
    void reportCarriesTheSessionWithHeadings();
    void saveCommandsSetUpTheirDialogsAndReport();
    void everySaveSuggestsANameFromTheDataFile();
    void theVerdictShowsWhileTheResultsAreCurrent();
    void cancelledAndRefusedSaves();
    void savesNeverReplaceTheDataOrReferenceFile();
    void largeAndTooLargeMatrixSaves();
    void computeFailingPartWayKeepsItsStages();
    void errorBoxesSayWhereTheCauseLies();
    void decimalCommaReachesReportAndFiles();
    void altROnDataButtonTogglesReference();
    void keyboardReachesEveryCommand();
    void focusReturnsToTheButtonThatStartedACommand();
    void referenceFitUsesTheReferenceFile();
    void viewPlotReplacesThePlotWindow();
    void busyCommandDisablesWhatWouldStartAnother();
    void closingDuringAComputeStopsItCleanly();
    void cancelBesideTheGaugeLeavesTheResultsAsTheyWere();
    void cancelAfterSecondsOfWorkAsksFirst();
    void streamedPairsPlotHoverAndSaveAsWhenKept();
    void closeHandlerShutsEverythingDown();
    void styleChooserPreviewCancelAndIni();
    void helpAboutAndReportCommands();
    void everyFileDialogHasHelpAndF1();
    void examplesOpenInTheOpenDialog();
    void theChosenFileTypeNamesTheForm();
    void severalFilesOpenAsOneSampleInNameOrder();
};

// ---- start-up -------------------------------------------------------------------

void MainWindowTest::startUpWritesProgramSectionAndShowsTheInitialState()
{
    Session s;
    MainWindow& w = *s.window;
    QCOMPARE(s.Stored("Prog", "ProgName"), QStringLiteral("Ovalis"));
    QCOMPARE(s.Stored("Prog", "ProgVersion"), QString(kVersion));
    QCOMPARE(s.Stored("Prog", "CopyYear"), QStringLiteral("2021"));
    QCOMPARE(s.Stored("Prog", "Bits"), QString());
    // The expected title ends with a trailing space.
    QCOMPARE(w.windowTitle(), QStringLiteral("Ovalis ver. ") + kVersion + QStringLiteral(" "));
    QCOMPARE(ActiveStyleName(), QStringLiteral("Iceberg Classico"));
    QVERIFY(w.DecimalPeriodMnu->isChecked() && !w.DecimalCommaMnu->isChecked());
    QCOMPARE(DecimalChar(), '.');
    QVERIFY(w.N1Menu->isChecked() && !w.CosRhoMenu->isChecked());
    QVERIFY(w.OrthogonalMenu->isChecked() && !w.StereographicMenu->isChecked() && !w.NoneMenu->isChecked());

    // With no data no command is enabled, and the reference button and gauge stay hidden.
    QCOMPARE(s.Enabled(), kNoData);
    QVERIFY(w.ReferenceBtn->isHidden());
    QVERIFY(w.Gauge->isHidden());
    QCOMPARE(w.Data_lab->FullText(), QStringLiteral("<- select file"));
    QCOMPARE(w.StatusLabel->text(), QStringLiteral("status ..."));
    // These items need no data, so they are enabled from the first moment.
    for (QAction* a : {w.OpenDataMenu, w.ViewReportMenu, w.ExitMenu, w.DecimalPeriodMnu, w.DecimalCommaMnu,
                       w.CosRhoMenu, w.N1Menu, w.OrthogonalMenu, w.StereographicMenu, w.NoneMenu, w.WindowsStyleMenu,
                       w.ContentsMenu, w.WebSiteMenu, w.AboutMenu})
        QVERIFY2(a->isEnabled(), qPrintable(a->text()));
    QVERIFY(w.DataBtn->isEnabled() && w.CloseBtn->isEnabled());

    // The report exists, hidden, with its header; the companions exist.
    ReportWindow* report = w.Report();
    QVERIFY(report && report->isHidden());
    QCOMPARE(report->parentWidget(), &w);
    const QStringList lines = s.Report();
    QVERIFY(lines.value(0).startsWith(QStringLiteral("Ovalis   Copyright (c) 2021,")));
    QVERIFY2(QRegularExpression(QStringLiteral("^Program version: ") + QRegularExpression::escape(kVersion) +
                                QStringLiteral(", Date/time: \\S*\\d{4}\\S* "))
                 .match(lines.value(1))
                 .hasMatch(),
             qPrintable(lines.value(1)));
    QCOMPARE(lines.value(2), QString(74, QLatin1Char('-')));
    // The report's help context points F1 in that window to the report page.
    QCOMPARE(report->HelpContext(), int(kHelpReport));
    QVERIFY(w.AboutBox() && w.AboutBox()->parentWidget() == &w);
    QVERIFY(w.PlotOptions());
    QCOMPARE(w.PlotOptions()->radius, 3);
    QVERIFY(w.CommandLineFile().empty());
}

void MainWindowTest::startUpAppliesTheStoredSettings()
{
    // CRLF line ends, as the program writes them. A stored comma as the decimal character also
    // switches the list separator to a semicolon.
    Session s({}, "[Style]\r\nName=Windows10 Dark\r\n[Config]\r\nDecimalChar=,\r\n[Plt]\r\nRadius=7\r\n");
    QCOMPARE(ActiveStyleName(), QStringLiteral("Windows10 Dark"));
    QCOMPARE(DecimalChar(), ',');
    QCOMPARE(ListSeparator(), ';');
    QVERIFY(s.window->DecimalCommaMnu->isChecked() && !s.window->DecimalPeriodMnu->isChecked());
    QCOMPARE(s.window->PlotOptions()->radius, 7);
    QVERIFY(s.world.dialogs.RequestsOf(Kind::ErrorBox).empty());
    // The decimal character is global, so it is reset for the tests that follow.
    SetDecimalChar('.');
}

void MainWindowTest::startUpGoesOnAfterFailedSteps()
{
    // Setting a style first lets the test show that a stored style that cannot be found leaves the
    // active style alone.
    SetStyle(QStringLiteral("Sky"));
    // "big" is no integer and -1 is out of range. Both bad values are reported together in one
    // box, and the missing style gets a box of its own.
    Session s({}, "[Style]\r\nName=Nope\r\n[Plt]\r\nRadius=big\r\nAxesStyle=-1\r\n");
    const auto errors = s.world.dialogs.RequestsOf(Kind::ErrorBox);
    QCOMPARE(errors.size(), std::size_t(2));
    QCOMPARE(errors[0].text, QStringLiteral("Style 'Nope' not found"));
    // One box for the stored values not used, each naming its key and line.
    const QString ini = QString::fromStdString(IniFile()->FileName());
    QCOMPARE(errors[1].text,
             QStringLiteral("'big' is not a valid integer value for Radius (0 to 1000); the default 3 is used\n\n"
                            "Line 4 of ") + ini + QStringLiteral("\n\n'-1' is not a valid value for AxesStyle (0 to 4); "
                            "the default 0 is used\n\nLine 5 of ") + ini);
    QCOMPARE(ActiveStyleName(), QStringLiteral("Sky"));
    // Every later step ran: plot options at their defaults, the report sink
    // bound, Compute disabled.
    QVERIFY(s.window->PlotOptions());
    QCOMPARE(s.window->PlotOptions()->radius, 3);
    QCOMPARE(s.window->PlotOptions()->name, std::string("Plt"));
    // The report holds only its start-up lines, four in all, so the failed settings added nothing
    // to it.
    QCOMPARE(s.Report().size(), 4);
    s.Open(kWings);
    QVERIFY(s.Reported(QStringLiteral("There are 30 2D specimens with 12 landmarks.")));

    // Stored values are quoted in part, however long.
    Session again({}, "[Style]\r\nName=" + QByteArray(100000, 'N') + "\r\n[Plt]\r\nRadius=5000\r\n");
    const auto quoted = again.world.dialogs.RequestsOf(Kind::ErrorBox);
    QCOMPARE(quoted.size(), std::size_t(2));
    QCOMPARE(quoted[0].text, QStringLiteral("Style '") + QString(60, QLatin1Char('N')) + QChar(0x2026) +
                                 QStringLiteral("' not found"));
    // 5000 is a valid integer but lies outside 0 to 1000, so this message reads "not a valid
    // value", not "not a valid integer value".
    QCOMPARE(quoted[1].text,
             QStringLiteral("'5000' is not a valid value for Radius (0 to 1000); the default 3 is used\n\nLine 4 of ")
                 + QString::fromStdString(IniFile()->FileName()));
    QCOMPARE(again.window->PlotOptions()->radius, 3);
}

// A settings folder that cannot be created and a settings file of binary
// garbage: the program starts without an error box, works with the
// defaults, says so once in its status line and leaves the file alone.
void MainWindowTest::settingsThatCannotBeKeptLeaveTheDefaults()
{
    static const char kGarbage[] = "[Style]\r\nName=Windows10 Dark\r\n[Plt]\r\nRadius=7\r\n\x01\x00\x7f";
    // sizeof minus one drops only the literal's closing terminator. The length-taking constructor
    // keeps the embedded NUL, where the plain char-pointer constructor would stop at it.
    const QByteArray garbage(kGarbage, sizeof kGarbage - 1);
    // false puts the configuration folder under a regular file, so the folder cannot be made; true
    // leaves a binary INI where the program would read it.
    for (const bool binaryFile : {false, true}) {
        GuiWorld world;
        GuiPlatform platform;
        // The GuiPlatform is installed so that any error box start-up raises would reach the
        // scripted dialogs and be counted.
        PlatformScope platformScope(platform);
        const QString ini = world.Path(QStringLiteral("lmk/Ovalis.ini"));
        QString reason;
        if (binaryFile) {
            QDir(world.Folder()).mkpath(QStringLiteral("lmk"));
            writeFile(ini, garbage);
            qputenv("XDG_CONFIG_HOME", QFile::encodeName(world.Folder()));
            reason = ini + QStringLiteral(" is not a text file (byte 0 at line 5)");
        } else {
            writeFile(world.Path(QStringLiteral("plain")), "a file, not a folder");
            qputenv("XDG_CONFIG_HOME", QFile::encodeName(world.Path(QStringLiteral("plain/config"))));
        }
        MainWindow w({}, world.Path(QStringLiteral("bin/ovalis")).toStdString());
        QVERIFY(world.dialogs.RequestsOf(Kind::ErrorBox).empty());
        QCOMPARE(w.StatusLabel->text(), QStringLiteral("Settings will not be kept"));
        // The status label's hint gives the reason. The exact text is known only for the binary
        // file; for the unmakeable folder the test checks only that some reason is there.
        QVERIFY(binaryFile ? w.StatusLabel->toolTip() == reason : !w.StatusLabel->toolTip().isEmpty());
        QCOMPARE(ActiveStyleName(), QStringLiteral("Iceberg Classico"));
        QCOMPARE(w.PlotOptions()->radius, 3);

        // Everything works for this run, with nothing written.
        world.dialogs.AnswerOpenFile(kWings);
        w.DataBtn->click();
        w.ComputeBtn->click();
        QVERIFY(w.ViewPlotBtn->isEnabled());
        // Settings still work within the run: the saved radius reads back as 5 even though nothing
        // reaches the disk.
        w.PlotOptions()->radius = 5;
        w.PlotOptions()->Save();
        QCOMPARE(IniReadInt("Plt", "Radius", 3), 5);
        QVERIFY(world.dialogs.RequestsOf(Kind::ErrorBox).empty());
        // The binary file must be byte-for-byte unchanged, and the impossible configuration folder
        // must never have been created.
        if (binaryFile)
            QCOMPARE(GuiWorld::Read(ini), garbage);
        else
            QVERIFY(!QFileInfo::exists(world.Path(QStringLiteral("plain/config"))));
    }
}

void MainWindowTest::exeFolderFlagKeepsTheIniBesideTheProgram()
{
    GuiWorld world;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(world.Path(QStringLiteral("config"))));
    QDir(world.Folder()).mkpath(QStringLiteral("bin"));
    // The -e flag places the INI beside the program path (bin/Ovalis.ini), and the configuration
    // folder stays empty.
    MainWindow w({"-e"}, world.Path(QStringLiteral("bin/ovalis")).toStdString());
    QVERIFY(QFile::exists(world.Path(QStringLiteral("bin/Ovalis.ini"))));
    QVERIFY(!QFile::exists(world.Path(QStringLiteral("config/lmk/Ovalis.ini"))));
    QVERIFY(w.CommandLineFile().empty());  // the flag is no file name
}

void MainWindowTest::windowHasItsSizeCaptionsAndHints()
{
    Session s;
    MainWindow& w = *s.window;
    QCOMPARE(w.objectName(), QStringLiteral("OvalisF"));
    // The central area has a fixed size, and the minimum equals the maximum, so the window cannot
    // be resized.
    QCOMPARE(w.centralWidget()->size(), QSize(339, 158));
    QCOMPARE(w.minimumSize(), w.maximumSize());
    QCOMPARE(w.font().family(), QStringLiteral("Arial"));
    QCOMPARE(w.font().pointSize(), 9);
    QCOMPARE(w.GroupBox1->title(), QStringLiteral("Data"));
    QCOMPARE(w.GroupBox1->geometry(), QRect(-3, 0, 209, 101));
    QCOMPARE(w.GroupBox2->title(), QStringLiteral("Compute"));
    QCOMPARE(w.GroupBox2->geometry(), QRect(212, 0, 125, 89));
    // The geometry is in each button's parent coordinates. An empty hint means the button has no
    // tooltip.
    const struct {
        QPushButton* button;
        const char* caption;
        const char* hint;
        QRect geometry;
    } buttons[] = {
        {w.DataBtn, "&Data", "Select data file", {8, 24, 73, 25}},
        {w.ReferenceBtn, "R&eference", "", {8, 56, 75, 25}},
        {w.ComputeBtn, "&Compute", "Align data and compute distances", {16, 25, 89, 25}},
        {w.ViewPlotBtn, "View &plot", "Plot tangent vs. Procrustes d", {16, 56, 89, 25}},
        {w.CloseBtn, "C&lose", "Exit this program", {256, 6, 81, 25}},
        {w.CancelBtn, "Cancel", "Stop the computation; the results stay as they were (Esc)", {198, 6, 53, 25}},
    };
    for (const auto& b : buttons) {
        QCOMPARE(b.button->text(), QString::fromLatin1(b.caption)); // "&": the letter of its Alt key
        QCOMPARE(b.button->toolTip(), QString::fromLatin1(b.hint));
        QCOMPARE(b.button->geometry(), b.geometry);
    }
    QVERIFY(!w.CloseBtn->icon().isNull());
    QCOMPARE(w.StatusPanel->geometry(), QRect(0, 124, 339, 34));
    // Above it the verdict's own line, across the window.
    QCOMPARE(w.VerdictLabel->geometry(), QRect(5, 102, 329, 18));
    // Beside the gauge, the button that cancels a compute.
    QCOMPARE(w.Gauge->geometry(), QRect(140, 4, 55, 28));
    // The Cancel button stays hidden until a compute shows the gauge.
    QVERIFY(w.CancelBtn->isHidden());
    QCOMPARE(w.Gauge->palette().color(QPalette::Highlight), QColor(0, 255, 0));

    QStringList menus;
    for (QAction* a : w.menuBar()->actions())
        menus << a->text();
    QCOMPARE(menus, QStringList({"&File", "&Options", "&Help"}));
    QStringList save;
    for (QAction* a : w.SaveMenu->actions())
        save << a->text();
    QCOMPARE(save, QStringList({"Aligned specimens...", "Centroid size...", "Consensus...", "Procrustes distances...",
                                "Tangent distances...", "Procrustes d to reference ...",
                                "Tangent d to reference ..."}));
    QCOMPARE(w.ExitMenu->text(), QStringLiteral("e&Xit"));
    QCOMPARE(w.WindowsStyleMenu->text(), QStringLiteral("Windows style ..."));
    QCOMPARE(w.WebSiteMenu->text(), QStringLiteral("ZQ www site"));
}

void MainWindowTest::nothingIsClipped()
{
    Session s;
    MainWindow& w = *s.window;
    // The longest texts the labels get.
    w.SetStatusText("Computing statistics");
    w.SetDataSummary("n = 10000 for 999 3D landmarks");
    w.VerdictLabel->SetFullText(QStringLiteral("Slope 0.999999, uncentered r 0.999999, RMS error 0.000000"));
    for (const char* name : {"Iceberg Classico", "Windows", "Windows10 Dark"}) {
        SetStyle(QString::fromLatin1(name));
        QCoreApplication::processEvents();
        for (QPushButton* b : w.findChildren<QPushButton*>()) {
            // An icon adds its width plus 4 pixels. The 12 pixels leave room for the button's
            // frame and padding, so the drawn text plus the icon must fit within the width in
            // every style tried.
            const int icon = b->icon().isNull() ? 0 : b->iconSize().width() + 4;
            const QString shown = QString(b->text()).remove(QLatin1Char('&')); // the Alt key's letter is underlined
            QVERIFY2(b->fontMetrics().horizontalAdvance(shown) + icon + 12 <= b->width(), qPrintable(shown));
            QVERIFY(b->fontMetrics().height() + 6 <= b->height());
        }
        for (QGroupBox* g : w.findChildren<QGroupBox*>())
            QVERIFY(g->fontMetrics().horizontalAdvance(g->title()) + 20 <= g->width());
        // The status text stops short of the gauge; the summary inside its frame.
        QVERIFY(w.StatusLabel->fontMetrics().horizontalAdvance(w.StatusLabel->text()) <= w.Gauge->x() - 5 - 2);
        QVERIFY(w.StatusLabel->fontMetrics().height() <= w.StatusLabel->height());
        QVERIFY(w.Data_lab2->fontMetrics().horizontalAdvance(w.Data_lab2->text()) <= w.Data_lab2->width());
        QVERIFY(w.Data_lab2->geometry().bottom() < w.GroupBox1->height() - 1);
        QVERIFY(w.Data_lab2->y() >= w.ReferenceBtn->geometry().bottom());
        QVERIFY(!w.VerdictLabel->Elided());
        QVERIFY(w.VerdictLabel->fontMetrics().height() <= w.VerdictLabel->height());
        QVERIFY(w.VerdictLabel->y() >= w.GroupBox1->geometry().bottom());
        QVERIFY(w.VerdictLabel->geometry().bottom() < w.StatusPanel->y());
        QVERIFY(w.menuBar()->sizeHint().width() <= w.width());
        // The "Data" frame's caption shows whole: its first ink stands clear of
        // the window's left edge, where the frame's own edge is cut off.
        const QImage client = w.centralWidget()->grab().toImage();
        const int band = w.GroupBox1->fontMetrics().height();
        QHash<QRgb, int> counts;
        for (int y = 0; y < band; ++y)
            for (int x = 0; x < 40; ++x)
                ++counts[client.pixel(x, y)];
        // max_element over a QHash compares the counts (the values), and key() gives the colour
        // that occurs most.
        const QRgb background = std::max_element(counts.cbegin(), counts.cend()).key();
        int firstInk = 40;
        for (int y = 0; y < band; ++y)
            for (int x = 0; x < 40; ++x)
                if (std::abs(qGray(client.pixel(x, y)) - qGray(background)) > 60)
                    firstInk = std::min(firstInk, x);
        // At least 2 means the caption starts clear of the cut-off left edge. Below 40 means some
        // ink was found at all, since 40 is the starting value when none is.
        QVERIFY2(firstInk >= 2 && firstInk < 40, qPrintable(QString::number(firstInk)));
    }
    // A long file name is cut in the middle and shown whole as a hint.
    w.SetDataLabel("a-data-file-with-a-very-long-name-indeed.lmk");
    QVERIFY(w.Data_lab->Elided());
    QVERIFY(w.Data_lab->text().startsWith(QStringLiteral("a-data")));
    QVERIFY(w.Data_lab->text().endsWith(QStringLiteral(".lmk")));
    QCOMPARE(w.Data_lab->toolTip(), QStringLiteral("a-data-file-with-a-very-long-name-indeed.lmk"));
    // Pointing at the label shows it.
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QPoint inside = w.Data_lab->rect().center();
    // A ToolTip help event is sent straight to the label. QTRY_COMPARE waits because the tooltip
    // appears through the event loop.
    QHelpEvent help(QEvent::ToolTip, inside, w.Data_lab->mapToGlobal(inside));
    QApplication::sendEvent(w.Data_lab, &help);
    QTRY_COMPARE(QToolTip::text(), QStringLiteral("a-data-file-with-a-very-long-name-indeed.lmk"));
    QToolTip::hideText();
    w.SetDataLabel("wings.lmk");
    QVERIFY(!w.Data_lab->Elided());
    QVERIFY(w.Data_lab->toolTip().isEmpty());
}

void MainWindowTest::commandLineDataFileIsFormed()
{
    GuiWorld world;
    writeFile(world.Path(QStringLiteral("here.lmk")), "LM=3\r\n");
    // The current folder is moved to the test folder so that relative names resolve there, and it
    // is put back at the end.
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(world.Folder()));
    const std::string cwd = std::filesystem::current_path().string();
    const std::string program = "/opt/ovalis/bin/ovalis";
    // No arguments, or only a flag, give no file. After -e, a bare name resolves against the
    // program folder. Several arguments are joined with spaces into one name ("my wings.lmk"),
    // which does not exist in the current folder, so it resolves against the program folder.
    // Absolute paths are normalised, so "/data/../data" becomes "/data". A relative path with a
    // folder part, or a bare name that exists in the current folder, resolves against the current
    // folder.
    const struct {
        std::vector<std::string> args;
        std::string expected;
    } cases[] = {
        {{}, ""},
        {{"-E"}, ""},
        {{"-e", "wings.lmk"}, "/opt/ovalis/bin/wings.lmk"},
        {{"my", "wings.lmk"}, "/opt/ovalis/bin/my wings.lmk"},
        {{"/data/skulls.kmx"}, "/data/skulls.kmx"},
        {{"/data/../data/skulls.kmx"}, "/data/skulls.kmx"},
        {{"sub/skulls.kmx"}, cwd + "/sub/skulls.kmx"},
        {{"here.lmk"}, cwd + "/here.lmk"},  // a bare name found in the current folder
    };
    for (const auto& c : cases)
        QCOMPARE(CommandLineDataFile(c.args, program), c.expected);
    QDir::setCurrent(before);
}

void MainWindowTest::commandLineFileIsOpened()
{
    // The command-line file opens after the constructor has returned, so the label is waited for
    // through the event loop.
    Session s({kSkulls.toStdString()});
    QCOMPARE(s.window->CommandLineFile(), kSkulls.toStdString());
    QTRY_COMPARE(s.window->Data_lab->FullText(), QStringLiteral("skulls-small-variation.kmx"));
    QCOMPARE(s.window->Data_lab2->text(), QStringLiteral("n = 20 for 10 3D landmarks"));
    QCOMPARE(s.Enabled(), kDataReady);
    // The remembered folder is stored with a trailing slash.
    QCOMPARE(s.Stored("Files", "Directory"), kExamples + QLatin1Char('/'));
}

void MainWindowTest::droppedFileIsOpened()
{
    Session s;
    MainWindow& w = *s.window;
    // Sends a drag-enter event and sends the drop only when the enter was accepted. The result
    // tells whether the window would take the drag at all.
    const auto drag = [&w](const QList<QUrl>& urls) {
        QMimeData mime;
        mime.setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &enter);
        if (enter.isAccepted()) {
            QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&w, &drop);
        }
        return enter.isAccepted();
    };
    // Refused: two files at once, a folder, and a URL that is no local file. The label keeps its
    // start-up text.
    QVERIFY(!drag({QUrl::fromLocalFile(kWings), QUrl::fromLocalFile(kSkulls)}));
    QVERIFY(!drag({QUrl::fromLocalFile(kExamples)}));
    QVERIFY(!drag({QUrl(QStringLiteral("https://example.org/wings.lmk"))}));
    QCOMPARE(w.Data_lab->FullText(), QStringLiteral("<- select file"));

    QVERIFY(drag({QUrl::fromLocalFile(kWings)}));
    QTRY_COMPARE(w.Data_lab->FullText(), QStringLiteral("wings-small-variation.lmk"));
    QCOMPARE(s.Enabled(), kDataReady);

    // Not while a command runs.
    Workspace::CommandScope running(w.workspace());
    QVERIFY(!drag({QUrl::fromLocalFile(kSkulls)}));
}

// ---- the session --------------------------------------------------------------------

void MainWindowTest::sessionFollowsTheFourStates()
{
    Session s;
    MainWindow& w = *s.window;
    QCOMPARE(s.Enabled(), kNoData);
    // An option before any data leaves Compute disabled.
    w.CosRhoMenu->trigger();
    QCOMPARE(s.Enabled(), kNoData);
    QVERIFY(w.CosRhoMenu->isChecked() && !w.N1Menu->isChecked());
    w.N1Menu->trigger();

    s.Open(kWings);
    const auto open = s.world.dialogs.RequestsOf(Kind::OpenFile);
    QCOMPARE(open.size(), std::size_t(1));
    QCOMPARE(open[0].file.title, QStringLiteral("Input data file"));
    // The filter is a list of description|pattern pairs, with ';' between patterns. filterIndex 1
    // is the first pair, so all landmark forms are offered first.
    QCOMPARE(open[0].file.filter,
             QStringLiteral("All landmark files|*.LMK;*.KMX;*.CSV;*.TSV;*.JSON;*.FCSV;*.TXT|Data files|*.KMX;*.LMK|"
                            "Landmark files|*.LMK|Matrix files|*.KMX|Table files|*.CSV;*.TSV|"
                            "Markups files|*.JSON;*.FCSV|Morphologika files|*.TXT|All files|*"));
    QCOMPARE(open[0].file.filterIndex, 1);
    QVERIFY(open[0].file.severalFiles);
    QCOMPARE(open[0].file.defaultExt, QStringLiteral("KMX"));
    QCOMPARE(open[0].file.helpContext, int(kHelpOpenDialog));
    QCOMPARE(w.Data_lab->FullText(), QStringLiteral("wings-small-variation.lmk"));
    QCOMPARE(w.Data_lab2->text(), QStringLiteral("n = 30 for 12 2D landmarks"));
    QCOMPARE(w.StatusLabel->text(), QStringLiteral("Data ready"));
    QCOMPARE(s.Enabled(), kDataReady);

    s.Compute();
    QVERIFY(s.world.dialogs.RequestsOf(Kind::ErrorBox).empty());
    QCOMPARE(w.StatusLabel->text(), QStringLiteral("Results exist"));
    QVERIFY(w.Gauge->isHidden());
    QCOMPARE(s.Enabled(), kResultsExist);

    // Selecting the marked item changes nothing, not even the status.
    w.SetStatusText("unchanged");
    w.OrthogonalMenu->trigger();
    QVERIFY(w.OrthogonalMenu->isChecked());
    QCOMPARE(w.StatusLabel->text(), QStringLiteral("unchanged"));
    QCOMPARE(s.Enabled(), kResultsExist);

    // A different projection makes the results stale: the status falls back to "Data ready" and
    // only the commands in kResultsStale remain.
    w.StereographicMenu->trigger();
    QVERIFY(w.StereographicMenu->isChecked() && !w.OrthogonalMenu->isChecked());
    QCOMPARE(w.StatusLabel->text(), QStringLiteral("Data ready"));
    QCOMPARE(s.Enabled(), kResultsStale);

    s.Compute();
    QCOMPARE(s.Enabled(), kResultsExist);
    QVERIFY(s.Reported(QStringLiteral("Alignment projection method = stereographic")));

    // A cancelled open changes nothing: the file, its summary, the status
    // and the results stay.
    s.world.dialogs.AnswerCancel();
    w.DataBtn->click();
    QCOMPARE(s.world.dialogs.RequestsOf(Kind::OpenFile).size(), std::size_t(2));
    QCOMPARE(w.Data_lab->FullText(), QStringLiteral("wings-small-variation.lmk"));
    QCOMPARE(w.Data_lab2->text(), QStringLiteral("n = 30 for 12 2D landmarks"));
    QCOMPARE(w.StatusLabel->text(), QStringLiteral("Results exist"));
    QCOMPARE(s.Enabled(), kResultsExist);

    // A rejected file: back to "no data", with nothing to save (the sizes
    // kept are the last complete read's).
    const QString two = s.world.Path(QStringLiteral("two.lmk"));
    // Two specimens of three landmarks. The file is read, and its counts reported, before it is
    // rejected for having fewer than three specimens.
    writeFile(two, "LM=3\r\n0 0\r\n1 0\r\n0 1\r\nID=a\r\nLM=3\r\n0 0\r\n2 0\r\n0 1\r\nID=b\r\n");
    s.Open(two);
    const auto errors = s.world.dialogs.RequestsOf(Kind::ErrorBox);
    QCOMPARE(errors.size(), std::size_t(1));
    QCOMPARE(errors[0].text, QStringLiteral("Need at least three specimens. Ver. ") + kVersion + QStringLiteral("\n\n") + two);
    QVERIFY(s.Reported(QStringLiteral("There are 2 2D specimens with 3 landmarks.")));
    QCOMPARE(s.Enabled(), QStringList());
    QVERIFY(s.Mirrors());
    // After a rejected file the label reads "<--select file", which differs from the start-up text
    // "<- select file".
    QCOMPARE(w.Data_lab->FullText(), QStringLiteral("<--select file"));

    s.Open(kSkulls);
    QCOMPARE(s.Enabled(), kDataReady);
}

void MainWindowTest::reportCarriesTheSessionWithHeadings()
{
    Session s;
    s.Open(kWings);
    s.Compute();
    ReportWindow& report = *s.window->Report();
    // The data file's line is a heading with an empty line before it. The count line after it is
    // plain text.
    const QTextBlock data = findLine(report, QStringLiteral("Data file: ") + kWings);
    QVERIFY(data.isValid());
    QVERIFY(isHeading(data));
    QCOMPARE(data.previous().text(), QString());
    QCOMPARE(data.next().text(), QStringLiteral("There are 30 2D specimens with 12 landmarks."));
    const QTextBlock regressions = findLine(report, QStringLiteral("----- Regressions ....."));
    QVERIFY(regressions.isValid() && isHeading(regressions));
    QVERIFY(!isHeading(data.next()));
    const QStringList lines = s.Report();
    // The scaling method line must exist, and the projection line must come right after it.
    const qsizetype scaling = lines.indexOf(QStringLiteral("Alignment scaling method = unit centroid size"));
    QVERIFY(scaling > 0);
    QCOMPARE(lines.value(scaling + 1), QStringLiteral("Alignment projection method = orthogonal"));
    QVERIFY(lines.contains(QStringLiteral("Largest possible Procrustes d = 1.570796")));
    QVERIFY(lines.contains(QStringLiteral("Statistics for distance to reference:")));

    // The session's report as a file: RTF and back, and a PDF.
    const QString rtf = s.world.Path(QStringLiteral("session.rtf"));
    // Saving to RTF and loading it back keeps both the plain text and the heading formats.
    report.SaveRichText(rtf);
    const QString before = report.Editor()->toPlainText();
    report.LoadRichText(rtf);
    QCOMPARE(report.Editor()->toPlainText(), before);
    QVERIFY(isHeading(findLine(report, QStringLiteral("----- Regressions ....."))));
    const QString pdf = s.world.Path(QStringLiteral("session.pdf"));
    report.WritePdf(pdf);
    const QByteArray bytes = GuiWorld::Read(pdf);
    // The PDF starts with its version header and, once trailing whitespace is trimmed, ends with
    // the end-of-file marker.
    QVERIFY(bytes.startsWith("%PDF-1."));
    QVERIFY(bytes.trimmed().endsWith("%%EOF"));
}

void MainWindowTest::saveCommandsSetUpTheirDialogsAndReport()
{
    Session s;
    MainWindow& w = *s.window;
    s.Open(kWings);
    s.Compute();
    ScriptedDialogs& d = s.world.dialogs;
    d.Clear();
    const QString folder = s.world.Folder();
    // For "consensus", answered without an extension, the written file is consensus.KMX, so the
    // dialog's default extension was appended. The last two rows show what a command inherits from
    // the one before it.
    const struct {
        QAction* item;
        QString file;     // answered in the dialog
        QString written;  // the file that must exist afterwards
        QString filter;
        QString fileName; // offered by the dialog: from the data file's name, with the extension it would append
        QString title;
        QString defaultExt;
        QString line;  // the report line before the path ("" for none)
    } saves[] = {
        {w.mniAlignedspecimens, "aligned.lmk", "aligned.lmk", kFilterAligned, "wings-small-variation-aligned.kmx",
         "Save as", ".KMX", "Aligned data written to file: "},
        {w.CentroidsizeMenu, "sizes.KMX", "sizes.KMX", kFilterCentroidSize, "wings-small-variation-centroid-sizes.kmx",
         "Save as", ".KMX", "Centroid sizes written to file: "},
        {w.mniProcrustesdistances, "pd.csv", "pd.csv", kFilterDistances, "wings-small-variation-procrustes.kmx",
         "Save as", ".KMX", "Procrustes distance (radians) written to file: "},
        {w.mniTangentdistances, "td.m", "td.m", kFilterDistances, "wings-small-variation-tangent.kmx", "Save as",
         ".KMX", "Matrix of tangent distances written to file: "},
        {w.ProcrustesdtoreferenceMenu, "pref.kmx", "pref.kmx", kFilterDistances,
         "wings-small-variation-procrustes-to-reference.kmx", "Save as", ".KMX", " written to file: "},
        {w.TangentdtoreferenceMenu, "tref.CSV", "tref.CSV", kFilterDistances,
         "wings-small-variation-tangent-to-reference.kmx", "Save as", ".KMX", " written to file: "},
        // Folder and file name as the last command left them.
        {w.SaveConsensusMenu, "consensus", "consensus.KMX", kFilterConsensus, folder + "/tref.CSV",
         "Save consensus configuration", "KMX", ""},
        // The consensus command's title and extension stay.
        {w.CentroidsizeMenu, "sizes.m", "sizes.m", kFilterCentroidSize, "wings-small-variation-centroid-sizes.kmx",
         "Save consensus configuration", "KMX", "Centroid sizes written to file: "},
    };
    // The first save dialog opens in the folder the open dialog last used. After each save that
    // writes a report line, the expected folder becomes the test folder.
    QString expectedFolder = kExamples;  // remembered from the open dialog
    for (const auto& save : saves) {
        const QString path = folder + QLatin1Char('/') + save.file;
        const QString written = folder + QLatin1Char('/') + save.written;
        const auto linesBefore = s.Report().size();
        d.AnswerSaveFile(path);
        save.item->trigger();
        const ScriptedDialogs::Request r = d.Requests().back();
        QCOMPARE(r.kind, Kind::SaveFile);
        QCOMPARE(r.file.filter, save.filter);
        QCOMPARE(r.file.fileName, save.fileName);
        QCOMPARE(r.file.title, save.title);
        QCOMPARE(r.file.defaultExt, save.defaultExt);
        QCOMPARE(r.file.helpContext, int(kHelpMainWindow));
        // The consensus dialog's folder is skipped here, because its folder and name come from the
        // previous command's answer.
        if (save.item != w.SaveConsensusMenu)
            QCOMPARE(r.file.folder, expectedFolder);
        QVERIFY2(QFileInfo(written).size() > 0, qPrintable(written));
        // The lines since, without the empty line the report keeps open.
        const QStringList after = s.Report();
        // The report always ends with an empty line, so new lines start where that empty line
        // stood. For example, with 40 lines before (the 40th empty) and one line written plus a
        // new empty one, there are 41 after, and mid(39, 1) is the written line.
        const QStringList added = after.mid(linesBefore - 1, after.size() - linesBefore);
        if (save.line.isEmpty()) {
            QVERIFY(added.isEmpty());
        } else {
            QCOMPARE(added, QStringList({save.line + written}));
            expectedFolder = folder;
        }
    }
    QVERIFY(d.RequestsOf(Kind::ErrorBox).empty());
    QCOMPARE(s.Stored("Files", "Directory"), folder + QLatin1Char('/'));
    // The file type chosen last is offered again where the filter has it.
    d.AnswerSaveFile(folder + QStringLiteral("/pd2.csv"), 3);
    w.mniProcrustesdistances->trigger();
    d.AnswerCancel();
    w.mniTangentdistances->trigger();
    QCOMPARE(d.Requests().back().file.filterIndex, 3);
    QCOMPARE(d.Requests().back().file.fileName, QStringLiteral("wings-small-variation-tangent.csv"));
    d.AnswerCancel();
    w.mniAlignedspecimens->trigger();
    QCOMPARE(d.Requests().back().file.filterIndex, 1);
    // The consensus as a matrix file; the MATLAB form of a matrix.
    QVERIFY(GuiWorld::Read(folder + QStringLiteral("/td.m")).startsWith("td.mMx = ["));
}

// The report, plot and consensus dialogs offer names of their own too;
// without data there is no name to offer.
void MainWindowTest::everySaveSuggestsANameFromTheDataFile()
{
    Session s;
    MainWindow& w = *s.window;
    ScriptedDialogs& d = s.world.dialogs;
    ReportWindow& report = *w.Report();
    // Triggers the command and returns the name that its save dialog suggested, taken from the
    // last save request.
    const auto offered = [&d](QAction* item) {
        item->trigger();
        return d.RequestsOf(Kind::SaveFile).back().file.fileName;
    };
    // Before any data is loaded the report dialog suggests no name.
    QCOMPARE(offered(report.SaveRtMnu), QString());
    s.Open(kWings);
    s.Compute();
    const struct {
        QAction* item;
        QString name;
    } saves[] = {
        {w.SaveConsensusMenu, "wings-small-variation-consensus.kmx"}, // the first save of the run
        {report.SaveRtMnu, "wings-small-variation-report.rtf"},
        {report.SaveTxtMnu, "wings-small-variation-report.txt"},
        {report.PdfMnu, "wings-small-variation-report.pdf"},
    };
    for (const auto& save : saves)
        QCOMPARE(offered(save.item), save.name);
    w.ViewPlotBtn->click();
    // The plot window is found by its object name, lmkPltF.
    auto* plot = qobject_cast<PlotWindow*>(FindForm(QStringLiteral("lmkPltF")));
    QVERIFY(plot);
    plot->SavePlotClick();
    QCOMPARE(d.RequestsOf(Kind::SaveFile).back().file.fileName, QStringLiteral("wings-small-variation-plot.png"));
    // A data file that does not load leaves no name.
    writeFile(s.world.Path(QStringLiteral("broken.lmk")), "LM=3\r\n");
    s.Open(s.world.Path(QStringLiteral("broken.lmk")));
    QCOMPARE(offered(report.SaveRtMnu), QString());
}

// Beside the status text, which stays as it is, a line of its own says how
// well the tangent distances follow the Procrustes ones: the pairs'
// regression with the report's numbers, while those results are current.
void MainWindowTest::theVerdictShowsWhileTheResultsAreCurrent()
{
    Session s;
    MainWindow& w = *s.window;
    // The numbers of the report's pair regression, its first one.
    const auto reported = [&s](const char* label) {
        for (const QString& line : s.Report())
            if (line.startsWith(QLatin1String(label)))
                return line.mid(static_cast<int>(std::strlen(label))).trimmed();
        return QString();
    };
    // Built from the report's own numbers, so the verdict must match the report character for
    // character.
    const auto expected = [&] {
        return QStringLiteral("Slope %1, uncentered r %2, RMS error %3")
            .arg(reported("Slope:"), reported("Correlation (uncentered):"), reported("root MS error:"));
    };
    QCOMPARE(w.VerdictLabel->FullText(), QString());
    s.Open(kWings);
    QCOMPARE(w.VerdictLabel->FullText(), QString());
    s.Compute();
    QCOMPARE(w.StatusLabel->text(), QStringLiteral("Results exist"));
    QVERIFY(!reported("Slope:").isEmpty());
    QCOMPARE(w.VerdictLabel->FullText(), expected());
    QVERIFY(!w.VerdictLabel->Elided());
    QVERIFY(w.VerdictLabel->toolTip().startsWith(QStringLiteral("Regression through the origin")));
    // Results that are no longer current have no verdict.
    w.CosRhoMenu->trigger();
    QCOMPARE(w.StatusLabel->text(), QStringLiteral("Data ready"));
    QCOMPARE(w.VerdictLabel->FullText(), QString());
    w.N1Menu->trigger();
    s.Compute();
    QCOMPARE(w.VerdictLabel->FullText(), expected());
    // In the decimal character in force, as the report writes numbers.
    w.DecimalCommaMnu->trigger();
    QVERIFY(w.VerdictLabel->FullText().contains(QStringLiteral("Slope 0,")));
    QCOMPARE(w.VerdictLabel->FullText(), expected().replace(QLatin1Char('.'), QLatin1Char(',')));
    w.DecimalPeriodMnu->trigger();
    s.Open(kSkulls);
    QCOMPARE(w.VerdictLabel->FullText(), QString());
}

// A large matrix save says its size and asks; one larger than the free
// space is refused with both sizes, without asking, and writes nothing.
void MainWindowTest::largeAndTooLargeMatrixSaves()
{
    Session s;
    MainWindow& w = *s.window;
    s.Open(kWings);
    s.Compute();
    ScriptedDialogs& d = s.world.dialogs;
    const QString path = s.world.Path(QStringLiteral("pd.kmx"));
    // The size the file would have on disk; the dereference takes the optional's value. The
    // threshold is set one byte below it, so this save counts as large.
    const std::uint64_t size = *w.workspace().DistanceFileSize(path.toStdString(), true);
    w.LargeSaveBytes = size - 1;
    // The question gives the size as text and as a byte count in the system locale's grouping.
    const QString question
        = QStringLiteral("The file will take %1 (%2 bytes). Save it?")
              .arg(QString::fromStdString(SizeText(size)), QLocale::system().toString(qulonglong{size}));

    // Two answers are queued: the path for the save dialog, then a cancel for the question.
    // Nothing is written.
    d.AnswerSaveFile(path);
    d.AnswerCancel();
    w.mniProcrustesdistances->trigger();
    QCOMPARE(d.RequestsOf(Kind::Confirm).size(), std::size_t{1});
    QCOMPARE(d.Requests().back().text, question);
    QVERIFY(!QFileInfo::exists(path));

    d.AnswerSaveFile(path);
    d.AnswerConfirm();
    w.mniProcrustesdistances->trigger();
    QCOMPARE(std::uint64_t(QFileInfo(path).size()), size);
    QVERIFY(QFile::remove(path));

    // Below the threshold nothing is asked.
    w.LargeSaveBytes = size;
    d.Clear();
    d.AnswerSaveFile(path);
    w.mniProcrustesdistances->trigger();
    QVERIFY(d.RequestsOf(Kind::Confirm).empty());
    QVERIFY(QFile::remove(path));

    // FreeSpace makes the disk report one byte less than the file needs. The threshold of 1 would
    // normally ask, yet no question comes, so the space check decides first.
    w.LargeSaveBytes = 1;
    ovalis::test::FreeSpace full(size - 1);
    d.Clear();
    d.AnswerSaveFile(path);
    w.mniProcrustesdistances->trigger();
    QVERIFY(d.RequestsOf(Kind::Confirm).empty());
    const auto boxes = d.RequestsOf(Kind::ErrorBox);
    QCOMPARE(boxes.size(), std::size_t{1});
    QVERIFY2(boxes[0].text.contains(QString::fromStdString(", but the disk has only " + SizeText(size - 1) + " free.")),
             qPrintable(boxes[0].text));
    QVERIFY(!QFileInfo::exists(path));
}

void MainWindowTest::cancelledAndRefusedSaves()
{
    Session s;
    MainWindow& w = *s.window;
    s.Open(kWings);
    s.Compute();
    ScriptedDialogs& d = s.world.dialogs;
    const auto lines = s.Report().size();
    d.AnswerCancel();
    w.CentroidsizeMenu->trigger();
    QCOMPARE(s.Report().size(), lines);
    // No file whose name contains ".KMX" in any letter case was written by the cancelled save.
    QVERIFY(QDir(s.world.Folder()).entryList(QDir::Files).filter(QStringLiteral(".KMX"), Qt::CaseInsensitive).isEmpty());

    // An extension the writer does not know: the error box; the writer
    // decides before it creates anything, so an existing file stays.
    const QString txt = s.world.Path(QStringLiteral("aligned.txt"));
    writeFile(txt, "keep me");
    d.AnswerSaveFile(txt);
    w.mniAlignedspecimens->trigger();
    const auto errors = d.RequestsOf(Kind::ErrorBox);
    QCOMPARE(errors.size(), std::size_t(1));
    QCOMPARE(errors[0].text, QStringLiteral("Unknown file type: .TXT (must be LMK, KMX, or M"));
    QCOMPARE(GuiWorld::Read(txt), QByteArray("keep me"));
    QCOMPARE(s.Report().size(), lines);
    QCOMPARE(s.Enabled(), kResultsExist);  // the window goes on
}

// The data and reference files, by any name, are refused by every save
// dialog of the program with a box that says why; they stay as they were.
void MainWindowTest::savesNeverReplaceTheDataOrReferenceFile()
{
    Session s;
    MainWindow& w = *s.window;
    ScriptedDialogs& d = s.world.dialogs;
    const QString data = s.world.Path(QStringLiteral("copy.lmk"));
    const QString reference = s.world.Path(QStringLiteral("ref.lmk"));
    const QByteArray wings = GuiWorld::Read(kWings);
    const QByteArray mean = GuiWorld::Read(kExamples + QStringLiteral("/wing-reference.lmk"));
    writeFile(data, wings);
    writeFile(reference, mean);
    // A symbolic link and the "/./" path name the same data file under other names, and both must
    // be refused like the plain path.
    QVERIFY(QFile::link(data, s.world.Path(QStringLiteral("link.lmk"))));
    s.Open(data);
    // Alt+R on Data shows the Reference button. That button's open dialog then loads the reference
    // file.
    QTest::keyClick(w.DataBtn, Qt::Key_R, Qt::AltModifier);
    d.AnswerOpenFile(reference);
    w.ReferenceBtn->click();
    s.Compute();
    QCOMPARE(s.Enabled(), kResultsExist);
    const auto lines = s.Report().size();

    const QString dataRefused = QStringLiteral("Not saved: \"%1\" is the data file, which a save never replaces.");
    const QString referenceRefused
        = QStringLiteral("Not saved: \"%1\" is the reference file, which a save never replaces.");
    const struct {
        QAction* item;
        QString path;
        QString message;
    } saves[] = {
        {w.mniAlignedspecimens, data, dataRefused.arg(data)},
        {w.CentroidsizeMenu, s.world.Path(QStringLiteral("link.lmk")),
         dataRefused.arg(s.world.Path(QStringLiteral("link.lmk")))},
        {w.SaveConsensusMenu, reference, referenceRefused.arg(reference)},
        {w.mniProcrustesdistances, s.world.Folder() + QStringLiteral("/./copy.lmk"),
         dataRefused.arg(s.world.Folder() + QStringLiteral("/./copy.lmk"))},
        {w.Report()->SaveTxtMnu, data, dataRefused.arg(data)},
        {w.Report()->SaveRtMnu, reference, referenceRefused.arg(reference)},
    };
    for (const auto& save : saves) {
        // Counts the boxes before each save, so that each save must add exactly one box with its
        // own message.
        const std::size_t boxes = d.RequestsOf(Kind::ErrorBox).size();
        d.AnswerSaveFile(save.path);
        save.item->trigger();
        const auto errors = d.RequestsOf(Kind::ErrorBox);
        QCOMPARE(errors.size(), boxes + 1);
        QCOMPARE(errors.back().text, save.message);
    }
    QCOMPARE(GuiWorld::Read(data), wings);
    QCOMPARE(GuiWorld::Read(reference), mean);
    QCOMPARE(s.Report().size(), lines);
    QCOMPARE(s.Enabled(), kResultsExist);
}

void MainWindowTest::computeFailingPartWayKeepsItsStages()
{
    Session s;
    MainWindow& w = *s.window;
    // Identical specimens: every pairwise Procrustes distance is 0, so the
    // regression divides by zero.
    QByteArray same;
    // Four copies of one four-landmark shape, with IDs s1 to s4.
    for (int i = 1; i <= 4; ++i)
        same += "LM=4\r\n0 0\r\n2 0\r\n2 1\r\n0 1.5\r\nID=s" + QByteArray::number(i) + "\r\n";
    const QString path = s.world.Path(QStringLiteral("identical.lmk"));
    writeFile(path, same);
    s.Open(path);
    QCOMPARE(s.Enabled(), kDataReady);
    s.Compute();
    const auto errors = s.world.dialogs.RequestsOf(Kind::ErrorBox);
    QCOMPARE(errors.size(), std::size_t(1));
    QCOMPARE(errors[0].text,
             QStringLiteral("Invalid floating point operation\nall specimens have the same shape\n\n") + path);
    // The stages finished before the failure stay: aligned specimens, centroid sizes, consensus
    // and both distance matrices. The plot and the saves to a reference do not.
    QCOMPARE(s.Enabled(), QStringList({"Compute", "Aligned", "Centroid", "Consensus", "ProcD", "TanD"}));
    QVERIFY(s.Mirrors());
    // The status keeps the text of the stage that failed.
    QCOMPARE(w.StatusLabel->text(), QStringLiteral("Computing statistics"));
    QVERIFY(w.Gauge->isHidden());
    QVERIFY(!w.IsBusy());
    QVERIFY(w.DataBtn->isEnabled() && w.OpenDataMenu->isEnabled() && w.NoneMenu->isEnabled());
    // An option change now: the stages that show the results as current go.
    w.NoneMenu->trigger();
    // After the option change the aligned specimens and both distance matrices go too, leaving
    // Compute, Centroid and Consensus.
    QCOMPARE(s.Enabled(), QStringList({"Compute", "Centroid", "Consensus"}));
}

// The error box names the line of the file, or the specimen, that caused
// the error below its unchanged message.
void MainWindowTest::errorBoxesSayWhereTheCauseLies()
{
    Session s;
    MainWindow& w = *s.window;
    const QString bad = s.world.Path(QStringLiteral("bad.kmx"));
    // A matrix file whose third line holds "six" where row 2, column 6 needs a number.
    writeFile(bad, "1 3 6 0\r\n1 2 3 4 5 6\r\n1 2 3 4 5 six\r\n");
    s.Open(bad);
    QByteArray onePoint;
    // Four three-landmark specimens; the third has all its points at one spot. Each ID number is
    // the count of "LM" already written plus one, which gives w1 to w4.
    for (const char* points : {"0 0\r\n10 0\r\n10 6\r\n", "1 1\r\n11 2\r\n10 8\r\n", "5 5\r\n5 5\r\n5 5\r\n",
                               "0 0\r\n9 -1\r\n4 9\r\n"})
        onePoint += QByteArray("LM=3\r\n") + points + "ID=w" + QByteArray::number(onePoint.count("LM") + 1) + "\r\n";
    const QString data = s.world.Path(QStringLiteral("one-point.lmk"));
    writeFile(data, onePoint);
    s.Open(data);
    s.Compute();
    const QString ref = s.world.Path(QStringLiteral("ref.lmk"));
    writeFile(ref, "LM=3\r\n0 0\r\n1 0\r\n0 one\r\n");
    QTest::keyClick(w.DataBtn, Qt::Key_R, Qt::AltModifier);
    s.world.dialogs.AnswerOpenFile(ref);
    w.ReferenceBtn->click();

    const auto errors = s.world.dialogs.RequestsOf(Kind::ErrorBox);
    QCOMPARE(errors.size(), std::size_t(3));
    QCOMPARE(errors[0].text, QStringLiteral("Invalid data value (six) for row 2, column 6\n\nLine 3 of ") + bad);
    QCOMPARE(errors[1].text, QStringLiteral("Invalid floating point operation\n"
                                            "its landmarks all coincide: its centroid size is 0\n\n"
                                            "Specimen 3 (ID=w3) of ") + data);
    QCOMPARE(errors[2].text, QStringLiteral("'one' is not a valid floating point value\n"
                                            "Bad decimal character in coordinates?\n\nLine 4 of ") + ref);
}

void MainWindowTest::decimalCommaReachesReportAndFiles()
{
    Session s;
    MainWindow& w = *s.window;
    s.Open(kWings);
    w.DecimalCommaMnu->trigger();
    QVERIFY(w.DecimalCommaMnu->isChecked() && !w.DecimalPeriodMnu->isChecked());
    QCOMPARE(DecimalChar(), ',');
    QCOMPARE(s.Enabled(), kDataReady);  // invalidates nothing
    s.Compute();
    // The report writes numbers with a comma. The CSV file uses a semicolon between fields and a
    // comma in numbers; its second line holds a zero distance.
    QVERIFY(s.Reported(QStringLiteral("Largest possible Procrustes d = 1,570796")));
    const QString csv = s.world.Path(QStringLiteral("pd.csv"));
    s.world.dialogs.AnswerSaveFile(csv);
    w.mniProcrustesdistances->trigger();
    const QList<QByteArray> rows = GuiWorld::Read(csv).split('\n');
    QVERIFY(rows.size() > 2);
    QVERIFY(rows[1].contains(';'));
    QVERIFY(rows[1].contains("0,00000000000000E+000"));
    w.DecimalPeriodMnu->trigger();
    QCOMPARE(DecimalChar(), '.');
    QCOMPARE(ListSeparator(), ',');
    QVERIFY(w.DecimalPeriodMnu->isChecked() && !w.DecimalCommaMnu->isChecked());
}

void MainWindowTest::altROnDataButtonTogglesReference()
{
    Session s;
    MainWindow& w = *s.window;
    QTest::keyClick(w.DataBtn, Qt::Key_R, Qt::AltModifier);
    QVERIFY(!w.ReferenceBtn->isHidden());
    QVERIFY(w.workspace().ReferenceMode);
    // Other keys, and Alt+R elsewhere, do nothing.
    QTest::keyClick(w.DataBtn, Qt::Key_R);
    QTest::keyClick(w.DataBtn, Qt::Key_T, Qt::AltModifier);
    QTest::keyClick(w.CloseBtn, Qt::Key_R, Qt::AltModifier);
    QTest::keyClick(&w, Qt::Key_R, Qt::AltModifier);
    QVERIFY(!w.ReferenceBtn->isHidden());
    QTest::keyClick(w.DataBtn, Qt::Key_R, Qt::AltModifier);
    QVERIFY(w.ReferenceBtn->isHidden());
    QVERIFY(!w.workspace().ReferenceMode);
    // With no data loaded, toggling the reference mode back leaves the no-data state.
    QCOMPARE(s.Enabled(), kNoData);
}

// Keys go where the keyboard focus is, as a user's do.
void pressOnFocus(MainWindow& w, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // A failing QVERIFY returns only from this helper.
    QWidget* target = w.focusWidget();
    QVERIFY(target);
    QTest::keyClick(target, key, modifiers);
}

// Every button has its own Alt key (none of them Alt+R, the reference toggle
// of "Data", nor a menu's), Ctrl+O opens data, the menus show their keys, and
// "Fit to a reference" does what Alt+R on "Data" does.
void MainWindowTest::keyboardReachesEveryCommand()
{
    Session s;
    MainWindow& w = *s.window;
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));

    const std::pair<QPushButton*, const char*> buttons[] = {
        {w.DataBtn, "Alt+D"},     {w.ReferenceBtn, "Alt+E"}, {w.ComputeBtn, "Alt+C"},
        {w.ViewPlotBtn, "Alt+P"}, {w.CloseBtn, "Alt+L"},
    };
    // Starts with Alt+R and the menus' Alt keys. Each button's mnemonic must be new and is then
    // added, so two buttons sharing a key would fail too.
    QList<QKeySequence> keys = {QKeySequence(QStringLiteral("Alt+R"))};
    for (QAction* menu : w.menuBar()->actions())
        keys << QKeySequence::mnemonic(menu->text());
    for (const auto& [button, key] : buttons) {
        const QKeySequence mnemonic = QKeySequence::mnemonic(button->text());
        QCOMPARE(mnemonic, QKeySequence(QString::fromLatin1(key)));
        QVERIFY2(!keys.contains(mnemonic), key);
        keys << mnemonic;
    }
    const std::pair<QAction*, QKeySequence> shown[] = {
        {w.OpenDataMenu, QKeySequence(QStringLiteral("Ctrl+O"))},
        {w.ExitMenu, QKeySequence(QStringLiteral("Ctrl+Q"))},
        {w.WindowHelpMenu, QKeySequence(QStringLiteral("F1"))},
    };
    for (const auto& [action, key] : shown)
        QCOMPARE(action->shortcut(), key);

    s.world.dialogs.AnswerOpenFile(kWings);
    // Ctrl+O sent to the window triggers the menu item's shortcut, and Alt+C then clicks Compute
    // through its mnemonic.
    QTest::keyClick(&w, Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(s.world.dialogs.RequestsOf(Kind::OpenFile).size(), std::size_t(1));
    QCOMPARE(w.Data_lab->FullText(), QStringLiteral("wings-small-variation.lmk"));
    QTest::keyClick(&w, Qt::Key_C, Qt::AltModifier);
    QTRY_COMPARE(w.StatusLabel->text(), QStringLiteral("Results exist"));

    QVERIFY(!w.ReferenceModeMenu->isChecked());
    // The menu item and Alt+R on Data change the same state, and the item's check mark follows
    // whichever was used last.
    w.ReferenceModeMenu->trigger();
    QVERIFY(w.workspace().ReferenceMode && !w.ReferenceBtn->isHidden());
    QVERIFY(w.ReferenceModeMenu->isChecked());
    QTest::keyClick(w.DataBtn, Qt::Key_R, Qt::AltModifier); // the key and the item agree
    QVERIFY(!w.workspace().ReferenceMode && w.ReferenceBtn->isHidden());
    QVERIFY(!w.ReferenceModeMenu->isChecked());
}

void MainWindowTest::focusReturnsToTheButtonThatStartedACommand()
{
    Session s;
    MainWindow& w = *s.window;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    ScriptedDialogs& d = s.world.dialogs;

    // Data with a cancelled dialog, then with a file: focus stays on Data,
    // so Alt+R there shows and hides the "Reference" button.
    w.DataBtn->setFocus();
    d.AnswerCancel();
    // Space on a focused push button clicks it.
    pressOnFocus(w, Qt::Key_Space);
    QCOMPARE(d.RequestsOf(Kind::OpenFile).size(), std::size_t(1));
    QCOMPARE(w.focusWidget(), w.DataBtn);
    d.AnswerOpenFile(kWings);
    pressOnFocus(w, Qt::Key_Space);
    QCOMPARE(w.Data_lab->FullText(), QStringLiteral("wings-small-variation.lmk"));
    QCOMPARE(w.focusWidget(), w.DataBtn);
    pressOnFocus(w, Qt::Key_R, Qt::AltModifier);
    QVERIFY(!w.ReferenceBtn->isHidden());
    QCOMPARE(w.focusWidget(), w.DataBtn);
    pressOnFocus(w, Qt::Key_R, Qt::AltModifier);
    QVERIFY(w.ReferenceBtn->isHidden());
    pressOnFocus(w, Qt::Key_R, Qt::AltModifier);
    QVERIFY(!w.ReferenceBtn->isHidden());

    // Reference: the focus comes back to it.
    w.ReferenceBtn->setFocus();
    d.AnswerOpenFile(kExamples + QStringLiteral("/wing-reference.lmk"));
    pressOnFocus(w, Qt::Key_Space);
    QVERIFY(w.workspace().Reference);
    QCOMPARE(w.focusWidget(), w.ReferenceBtn);

    // Space twice on Compute computes twice and never reaches Close.
    w.ComputeBtn->setFocus();
    // Each Space computes once and adds exactly one statistics line. The window staying visible
    // shows that the focus never moved to Close.
    for (int round = 1; round <= 2; ++round) {
        const auto before = s.Report().count(QStringLiteral("Statistics for distance to reference:"));
        pressOnFocus(w, Qt::Key_Space);
        QCOMPARE(s.Report().count(QStringLiteral("Statistics for distance to reference:")), before + 1);
        QCOMPARE(w.focusWidget(), w.ComputeBtn);
        QVERIFY(w.isVisible());
    }
    QCOMPARE(s.Enabled(), kResultsExist);
    QVERIFY(d.RequestsOf(Kind::ErrorBox).empty());
}

void MainWindowTest::referenceFitUsesTheReferenceFile()
{
    Session s;
    MainWindow& w = *s.window;
    s.Open(kWings);
    QTest::keyClick(w.DataBtn, Qt::Key_R, Qt::AltModifier);
    s.world.dialogs.AnswerOpenFile(kExamples + QStringLiteral("/wing-reference.lmk"));
    w.ReferenceBtn->click();
    QCOMPARE(s.world.dialogs.RequestsOf(Kind::OpenFile).back().file.title, QStringLiteral("Input data file"));
    QVERIFY(s.Reported(QStringLiteral("Reference file: ") + kExamples + QStringLiteral("/wing-reference.lmk")));
    QVERIFY(w.workspace().Reference);
    s.Compute();
    QVERIFY(s.world.dialogs.RequestsOf(Kind::ErrorBox).empty());
    QCOMPARE(s.Enabled(), kResultsExist);
}

void MainWindowTest::viewPlotReplacesThePlotWindow()
{
    Session s;
    MainWindow& w = *s.window;
    s.Open(kWings);
    s.Compute();
    w.ViewPlotBtn->click();
    QPointer<QWidget> first = FindForm(QStringLiteral("lmkPltF"));
    QVERIFY(first && first->isVisible());
    // The plot window is a top-level window with no parent. A second View plot click deletes it,
    // which nulls the guarded pointer.
    QVERIFY(!first->parentWidget());
    w.ViewPlotBtn->click();
    QPointer<QWidget> second = FindForm(QStringLiteral("lmkPltF"));
    QVERIFY(!first);
    QVERIFY(second && second->isVisible());
    // An option change takes the plot of the old results away.
    w.CosRhoMenu->trigger();
    QVERIFY(!second);
    QVERIFY(!IsFormOpen(QStringLiteral("lmkPltF")));
}

void MainWindowTest::busyCommandDisablesWhatWouldStartAnother()
{
    Session s;
    MainWindow& w = *s.window;
    s.Open(kWings);
    s.Compute();
    QTest::keyClick(w.DataBtn, Qt::Key_R, Qt::AltModifier);
    {
        // Busy only inside these braces, while the scope object lives.
        Workspace::CommandScope running(w.workspace());
        QVERIFY(w.IsBusy());
        QCOMPARE(s.Enabled(), QStringList());
        QVERIFY(s.Mirrors());
        for (QWidget* b : {static_cast<QWidget*>(w.DataBtn), static_cast<QWidget*>(w.ReferenceBtn)})
            QVERIFY(!b->isEnabled());
        for (QAction* a : {w.OpenDataMenu, w.DecimalPeriodMnu, w.DecimalCommaMnu, w.CosRhoMenu, w.N1Menu,
                           w.OrthogonalMenu, w.StereographicMenu, w.NoneMenu, w.ReferenceModeMenu})
            QVERIFY2(!a->isEnabled(), qPrintable(a->text()));
        // What does not start a workspace command stays.
        for (QAction* a : {w.ViewReportMenu, w.ExitMenu, w.WindowsStyleMenu, w.ContentsMenu, w.AboutMenu})
            QVERIFY(a->isEnabled());
        QVERIFY(w.CloseBtn->isEnabled());
        // A command reached another way does not start either.
        w.NoneMenu->trigger();
        QVERIFY(w.OrthogonalMenu->isChecked() && !w.NoneMenu->isChecked());
        w.DataBtnClick();
        QVERIFY(s.world.dialogs.RequestsOf(Kind::OpenFile).size() == 1);
    }
    QVERIFY(!w.IsBusy());
    QCOMPARE(s.Enabled(), kResultsExist);
    QVERIFY(w.DataBtn->isEnabled() && w.ReferenceBtn->isEnabled() && w.NoneMenu->isEnabled());
}

void MainWindowTest::closingDuringAComputeStopsItCleanly()
{
    GuiWorld world;
    // No Session here: the closing platform is installed by hand, and the window opens the wings
    // file from its command line.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(world.Folder()));
    ClosingPlatform closing;
    Platform* before = SetPlatform(&closing);
    {
        MainWindow w({kWings.toStdString()}, world.Path(QStringLiteral("bin/ovalis")).toStdString());
        w.show();
        QTRY_COMPARE(w.Data_lab->FullText(), QStringLiteral("wings-small-variation.lmk"));
        closing.target = &w;
        // Reset so that only this compute's yields count.
        closing.yields = 0;
        w.ComputeBtn->click();
        // The click returns once the compute has stopped.
        QVERIFY(closing.yields >= 1);
        // The compute stopped at that yield, then the window closed.
        QVERIFY(!w.Report()->Editor()->toPlainText().contains(QStringLiteral("Statistics for distance")));
        QTRY_VERIFY(!w.isVisible());
        QVERIFY(world.dialogs.RequestsOf(Kind::ErrorBox).empty());
        // After the close the workspace data, the plot options and the INI file are all released.
        QVERIFY(!w.workspace().DataSet && !w.workspace().ProcrustesD && !w.workspace().TangentDToRef);
        QVERIFY(!w.PlotOptions());
        QVERIFY(!IniFile());
        QVERIFY(!w.IsBusy());
    }
    SetPlatform(before);
}

void MainWindowTest::cancelBesideTheGaugeLeavesTheResultsAsTheyWere()
{
    GuiWorld world;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(world.Folder()));
    CancellingPlatform cancelling;
    Platform* before = SetPlatform(&cancelling);
    {
        MainWindow w({kWings.toStdString()}, world.Path(QStringLiteral("bin/ovalis")).toStdString());
        w.show();
        QTRY_COMPARE(w.Data_lab->FullText(), QStringLiteral("wings-small-variation.lmk"));
        // Defaults: matrices kept when they fit, and results restored on cancel.
        QCOMPARE(w.workspace().Matrices, MatrixKeeping::WhenTheyFit);
        QVERIFY(w.workspace().RestoreOnCancel);
        // A stereographic compute gives the results, and their Procrustes matrix is saved as the
        // baseline.
        w.StereographicMenu->trigger();
        w.ComputeBtn->click();
        QCOMPARE(w.StatusLabel->text(), QStringLiteral("Results exist"));
        const std::string saved = world.Path(QStringLiteral("before.kmx")).toStdString();
        w.workspace().SaveProcrustesDistances(saved);
        const QByteArray matrix = GuiWorld::Read(QString::fromStdString(saved));
        // Results of other options, made stale; then a compute cancelled.
        w.OrthogonalMenu->trigger();
        QCOMPARE(w.StatusLabel->text(), QStringLiteral("Data ready"));
        const QStringList enabled = {"Compute", "Centroid", "Consensus", "ProcRef", "TanRef"};
        // A click on the button, then Esc.
        for (const bool byKey : {false, true}) {
            cancelling.window = &w;
            cancelling.byKey = byKey;
            cancelling.clicked = false;
            w.ComputeBtn->click();
            QVERIFY(cancelling.clicked);
            QVERIFY(cancelling.shown);
            QVERIFY(!w.IsBusy());
            QVERIFY(world.dialogs.RequestsOf(Kind::ErrorBox).empty());
            QVERIFY(w.Gauge->isHidden() && w.CancelBtn->isHidden());
            QCOMPARE(w.StatusLabel->text(), QStringLiteral("Data ready"));
            QStringList on;
            // The same check as Session::Enabled, built inline. The expected list equals
            // kResultsStale.
            for (const auto& [name, a] : {std::pair{"Compute", w.ComputeBtn->isEnabled()},
                                          {"View plot", w.ViewPlotBtn->isEnabled()},
                                          {"Aligned", w.mniAlignedspecimens->isEnabled()},
                                          {"Centroid", w.CentroidsizeMenu->isEnabled()},
                                          {"Consensus", w.SaveConsensusMenu->isEnabled()},
                                          {"ProcD", w.mniProcrustesdistances->isEnabled()},
                                          {"TanD", w.mniTangentdistances->isEnabled()},
                                          {"ProcRef", w.ProcrustesdtoreferenceMenu->isEnabled()},
                                          {"TanRef", w.TangentdtoreferenceMenu->isEnabled()}})
                if (a)
                    on << QString::fromLatin1(name);
            QCOMPARE(on, enabled);
            // The results of the earlier compute are still there.
            w.workspace().SaveProcrustesDistances(saved);
            QCOMPARE(GuiWorld::Read(QString::fromStdString(saved)), matrix);
        }
        // With no window to cancel, the compute runs to the end.
        cancelling.window = nullptr;
        w.ComputeBtn->click();
        QCOMPARE(w.StatusLabel->text(), QStringLiteral("Results exist"));
    }
    SetPlatform(before);
}

void MainWindowTest::cancelAfterSecondsOfWorkAsksFirst()
{
    using namespace std::chrono_literals;
    // worked is how far the clock moves once Cancel or Esc comes. answer is the reply queued for
    // the question, or nothing when no question should be asked.
    const struct {
        const char* what;
        std::chrono::milliseconds worked; // since the gauge appeared, when Cancel or Esc comes
        bool byKey;
        std::optional<bool> answer; // the question's answer; nothing: no question expected
    } cases[] = {
        {"at once, Cancel", 0ms, false, std::nullopt},
        {"just under the threshold, Esc", 2999ms, true, std::nullopt},
        {"at the threshold, Esc, stopped", 3000ms, true, true},
        {"after a minute, Cancel, stopped", 60s, false, true},
        {"after a minute, Esc, kept", 60s, true, false},
        {"after a minute, Cancel, kept", 60s, false, false},
    };
    GuiWorld world;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(world.Folder()));
    CancellingPlatform cancelling;
    Platform* before = SetPlatform(&cancelling);
    {
        MainWindow w({kWings.toStdString()}, world.Path(QStringLiteral("bin/ovalis")).toStdString());
        w.show();
        QTRY_COMPARE(w.Data_lab->FullText(), QStringLiteral("wings-small-variation.lmk"));
        QCOMPARE(w.AskBeforeCancelAfter, std::chrono::milliseconds(3000));
        // A fixed local time, so the cancel line in the report has a known text.
        std::tm at{};
        at.tm_hour = 9;
        at.tm_min = 41;
        at.tm_sec = 5;
        w.workspace().LocalTime = [&at] { return at; };
        const QString cancelledLine = QStringLiteral("Computation cancelled by the user at 09:41:05.");
        // The clock stands at each command's start until Cancel or Esc comes;
        // every command starts an hour after the one before, which must not
        // count for it.
        std::chrono::steady_clock::time_point start{};
        std::chrono::milliseconds worked{};
        // Until the cancel, the clock stands at start; afterwards it reads start plus worked. So
        // the elapsed time seen at the cancel is exactly worked.
        w.Clock = [&] { return cancelling.clicked ? start + worked : start; };
        for (const auto& c : cases) {
            // Each case starts an hour later. If the elapsed time were measured from an earlier
            // command's start, every case would pass the 3-second threshold.
            start += 1h;
            world.dialogs.Clear();
            // true queues a confirm, false queues a cancel, and nothing queues no reply.
            if (c.answer.value_or(false))
                world.dialogs.AnswerConfirm();
            else if (c.answer)
                world.dialogs.AnswerCancel();
            worked = c.worked;
            w.Report()->Editor()->clear();
            cancelling.window = &w;
            cancelling.byKey = c.byKey;
            cancelling.clicked = false;
            w.ComputeBtn->click();
            QVERIFY2(cancelling.clicked && cancelling.shown, c.what);
            QVERIFY2(!w.IsBusy(), c.what);
            const auto asked = world.dialogs.RequestsOf(Kind::Confirm);
            // A question is expected only when an answer was given, that is for 3000 ms or more.
            QCOMPARE(asked.size(), std::size_t(c.answer ? 1 : 0));
            for (const auto& r : asked) {
                QCOMPARE(r.text, QStringLiteral("Stop the computation?"));
                QCOMPARE(r.title, QStringLiteral("Stop"));
            }
            // No reply was left unused, so the question was asked exactly as often as expected.
            QCOMPARE(world.dialogs.PendingAnswers(), std::size_t(0));
            // The compute stops when no question was asked or the question was confirmed. A kept
            // compute runs to the end.
            const bool stopped = c.answer.value_or(true);
            QVERIFY2(w.Report()->Editor()->toPlainText().contains(cancelledLine) == stopped, c.what);
            QCOMPARE(w.StatusLabel->text(), stopped ? QStringLiteral("Data ready") : QStringLiteral("Results exist"));
            QVERIFY2(world.dialogs.RequestsOf(Kind::ErrorBox).empty(), c.what);
            cancelling.window = nullptr;
            // Toggling the projection makes the results stale, so the next case starts from "Data
            // ready" again.
            w.OrthogonalMenu->trigger();
            w.StereographicMenu->trigger();
        }
    }
    SetPlatform(before);
}

namespace {

// What a session shows of its results: the status, the plot window's
// picture and what it says over its first dot, and a saved matrix.
struct Shown {
    QString status;
    QImage picture;
    QPoint dot;
    QStringList hover;
    QString stepped; // the status line after End: the last pair
    QPoint steppedAt;
    QByteArray saved;
};

// Runs a whole session with one way of keeping matrices and stores what it shows in seen. A
// failing QVERIFY returns from here, leaving the rest of seen empty.
void ShowResults(MatrixKeeping keeping, Shown& seen)
{
    Session s;
    MainWindow& w = *s.window;
    w.workspace().Matrices = keeping;
    w.show();
    s.Open(kSkulls);
    s.Compute();
    seen.status = w.StatusLabel->text();
    w.ViewPlotBtn->click();
    auto* plot = qobject_cast<PlotWindow*>(FindForm(QStringLiteral("lmkPltF")));
    QVERIFY(plot);
    // A fixed size makes the pictures of the two runs comparable pixel for pixel.
    plot->resize(420, 360);
    // Streamed, the dots come from a pass after the first paint.
    QTRY_VERIFY(FirstDot(*plot).x() >= 0);
    seen.picture = plot->ScreenImage();
    seen.dot = FirstDot(*plot);
    seen.hover = plot->DotTextAt(seen.dot.x(), seen.dot.y());
    // End steps to the last pair. The status line and the marked dot record where that step ended.
    QTest::keyClick(plot->PlotPB, Qt::Key_End);
    seen.stepped = plot->StatusLine->FullText();
    if (const auto named = plot->NamedDot())
        seen.steppedAt = QPoint(named->x, named->y);
    s.world.dialogs.AnswerSaveFile(s.world.Path(QStringLiteral("d.csv")));
    w.mniProcrustesdistances->trigger();
    seen.saved = GuiWorld::Read(s.world.Path(QStringLiteral("d.csv")));
}

} // namespace

void MainWindowTest::streamedPairsPlotHoverAndSaveAsWhenKept()
{
    // The same session twice: the matrices kept, then the pairs streamed.
    Shown kept, streamed;
    // Both runs open the skulls file and compute in separate sessions. Everything they show must
    // match, except that the status says the pairs were streamed.
    ShowResults(MatrixKeeping::Keep, kept);
    ShowResults(MatrixKeeping::Stream, streamed);
    QCOMPARE(kept.status, QStringLiteral("Results exist"));
    QCOMPARE(streamed.status, QStringLiteral("Results exist (streamed)"));
    QVERIFY(!kept.hover.isEmpty());
    QCOMPARE(streamed.dot, kept.dot);
    QCOMPARE(streamed.hover, kept.hover);
    QVERIFY2(kept.stepped.startsWith(QStringLiteral("Specimens 19 (")), qPrintable(kept.stepped));
    QCOMPARE(streamed.stepped, kept.stepped);
    QCOMPARE(streamed.steppedAt, kept.steppedAt);
    QVERIFY(streamed.picture == kept.picture);
    QVERIFY(!kept.saved.isEmpty());
    QCOMPARE(streamed.saved, kept.saved);
}

void MainWindowTest::closeHandlerShutsEverythingDown()
{
    Session s;
    MainWindow& w = *s.window;
    w.show();
    s.Open(kWings);
    s.Compute();
    w.ViewReportClick();
    QVERIFY(w.Report()->isVisible());
    w.ViewPlotBtn->click();
    QVERIFY(IsFormOpen(QStringLiteral("lmkPltF")));
    w.ContentsMenu->trigger();
    QVERIFY(OpenHelpWindow());
    // Exit must close the report, the plot and the help window, release every result and close the
    // INI.
    w.ExitMenu->trigger();
    QVERIFY(!w.isVisible());
    QVERIFY(!w.workspace().DataSet && !w.workspace().AlignedSet && !w.workspace().CentroidSizes &&
            !w.workspace().Reference && !w.workspace().ProcrustesD && !w.workspace().TangentD &&
            !w.workspace().ProcrustesDToRef && !w.workspace().TangentDToRef);
    QVERIFY(w.Report()->isHidden());
    QVERIFY(!w.PlotOptions());
    QTRY_VERIFY(!IsFormOpen(QStringLiteral("lmkPltF")));
    // The help window is deleted through the event loop, so the test waits for it.
    QTRY_VERIFY(!OpenHelpWindow());  // it would keep the program running
    QVERIFY(!IniFile());
    // The report and the plot window left their placements.
    QCOMPARE(s.Stored("WinPos", "lmkLstF").split(' ').size(), 10);
    QCOMPARE(s.Stored("WinPos", "lmkPlt").split(' ').size(), 10);
}

void MainWindowTest::styleChooserPreviewCancelAndIni()
{
    Session s;
    MainWindow& w = *s.window;
    w.show();
    bool previewDisabledMain = false;
    // Set up before the trigger, because the trigger blocks in the dialog's exec().
    onModal([&](QWidget* modal) {
        auto* chooser = qobject_cast<StyleChooserDialog*>(modal);
        QVERIFY(chooser);
        QCOMPARE(chooser->CurrentStyleEdit->text(), QStringLiteral("Iceberg Classico"));
        chooser->AvailableStylesCombo->setCurrentIndex(
            chooser->AvailableStylesCombo->findText(QStringLiteral("Windows10 Dark")));
        chooser->PreviewBtn->click();
        // Preview applies the style at once and keeps the main window disabled while the dialog is
        // open. Cancel restores the style and leaves the INI alone.
        previewDisabledMain = !w.isEnabled() && ActiveStyleName() == QStringLiteral("Windows10 Dark");
        chooser->CancelBitBtn->click();
    });
    w.WindowsStyleMenu->trigger();
    QVERIFY(previewDisabledMain);
    QCOMPARE(ActiveStyleName(), QStringLiteral("Iceberg Classico"));
    QVERIFY(w.isEnabled());
    QCOMPARE(s.Stored("Style", "Name"), QStringLiteral("Iceberg Classico"));

    onModal([](QWidget* modal) {
        auto* chooser = qobject_cast<StyleChooserDialog*>(modal);
        QVERIFY(chooser);
        chooser->AvailableStylesCombo->setCurrentIndex(
            chooser->AvailableStylesCombo->findText(QStringLiteral("Aqua Graphite")));
        chooser->OKBitBtn->click();
    });
    w.WindowsStyleMenu->trigger();
    QCOMPARE(ActiveStyleName(), QStringLiteral("Aqua Graphite"));
    QCOMPARE(s.Stored("Style", "Name"), QStringLiteral("Aqua Graphite"));

    // The next start comes up in it.
    s.window.reset();
    SetStyle(QStringLiteral("Windows"));
    MainWindow again({}, s.ProgramPath().toStdString());
    QCOMPARE(ActiveStyleName(), QStringLiteral("Aqua Graphite"));
}

void MainWindowTest::helpAboutAndReportCommands()
{
    Session s;
    MainWindow& w = *s.window;
    ScriptedDialogs& d = s.world.dialogs;
    // The help pages in the program's own window: the contents, and with F1
    // the page of the window.
    w.ContentsMenu->trigger();
    QVERIFY(OpenHelpWindow() && OpenHelpWindow()->isVisible());
    QCOMPARE(QFileInfo(OpenHelpWindow()->CurrentPage().toLocalFile()).fileName(), QStringLiteral("contents.html"));
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // F1 on the main window shows its own page in the same help window.
    QTest::keyClick(&w, Qt::Key_F1);
    QCOMPARE(QFileInfo(OpenHelpWindow()->CurrentPage().toLocalFile()).fileName(), QStringLiteral("main-window.html"));
    QVERIFY(d.RequestsOf(Kind::OpenUrl).empty());
    // The web site in the browser.
    w.WebSiteMenu->trigger();
    const auto urls = d.RequestsOf(Kind::OpenUrl);
    QCOMPARE(urls.size(), std::size_t(1));
    for (const auto& r : urls) {
        QVERIFY(r.url.isLocalFile());
        QCOMPARE(QFileInfo(r.url.toLocalFile()).fileName(), QStringLiteral("contents.html"));
        QVERIFY(QFileInfo::exists(r.url.toLocalFile()));
    }
    // A browser that does not start is no error for the web site.
    d.SetOpenUrlResult(false);
    w.WebSiteMenu->trigger();
    QVERIFY(d.RequestsOf(Kind::ErrorBox).empty());

    QString version;
    // Reads the version and presses OK from inside the modal About dialog.
    onModal([&version](QWidget* modal) {
        auto* about = qobject_cast<AboutDialog*>(modal);
        QVERIFY(about);
        version = about->VersionLab->text();
        about->OKButton->click();
    });
    w.AboutMenu->trigger();
    QCOMPARE(version, QStringLiteral("Version: ") + kVersion);
    // Hidden after OK, but kept rather than deleted.
    QVERIFY(w.AboutBox()->isHidden());  // kept for the next showing

    w.ViewReportMenu->trigger();
    QVERIFY(w.Report()->isVisible());
    w.Report()->close();
    QVERIFY(w.Report()->isHidden());
    QVERIFY(w.Report()->Editor()->toPlainText().startsWith(QStringLiteral("Ovalis")));
}

// Every file dialog of every window, as its command sets it up and Qt shows
// it: a Help button, and F1 in its name field opens the page of the dialog.
void MainWindowTest::everyFileDialogHasHelpAndF1()
{
    Session s({kWings.toStdString()});
    MainWindow& w = *s.window;
    ScriptedDialogs& d = s.world.dialogs;
    QTRY_COMPARE(w.Data_lab->FullText(), QStringLiteral("wings-small-variation.lmk"));
    w.ReferenceModeMenu->trigger();
    s.Compute();
    w.ViewPlotBtn->click();
    auto* plot = qobject_cast<PlotWindow*>(FindForm(QStringLiteral("lmkPltF")));
    QVERIFY(plot);
    ReportWindow* report = w.Report();
    const struct {
        const char* command;
        std::function<void()> run; // shows the dialog, which is cancelled
        const char* page;
    } dialogs[] = {
        {"Data", [&] { w.DataBtn->click(); }, "open-dialog.html"},
        {"Reference",
         [&] {
             d.AnswerOpenFile(kExamples + QStringLiteral("/wing-reference.lmk"));
             w.ReferenceBtn->click();
         },
         "open-dialog.html"},
        {"Aligned specimens", [&] { w.mniAlignedspecimens->trigger(); }, "main-window.html"},
        {"Centroid size", [&] { w.CentroidsizeMenu->trigger(); }, "main-window.html"},
        {"Consensus", [&] { w.SaveConsensusMenu->trigger(); }, "main-window.html"},
        {"Procrustes distances", [&] { w.mniProcrustesdistances->trigger(); }, "main-window.html"},
        {"Tangent distances", [&] { w.mniTangentdistances->trigger(); }, "main-window.html"},
        {"Save plot", [&] { plot->SavePlotClick(); }, "plot-window.html"},
        {"Save plot at size",
         [&] {
             d.AnswerText(QStringLiteral("400x300"));
             plot->SavePlotAtSizeClick();
         },
         "plot-window.html"},
        {"Open TXT file", [&] { report->OpenTxtMnu->trigger(); }, "save-listing.html"},
        {"Open RT file", [&] { report->OpenRtMnu->trigger(); }, "save-listing.html"},
        {"Open (toolbar)", [&] { report->OpenBtn->trigger(); }, "save-listing.html"},
        {"Save TXT file", [&] { report->SaveTxtMnu->trigger(); }, "save-listing.html"},
        {"Save RT file", [&] { report->SaveRtMnu->trigger(); }, "save-listing.html"},
        {"Export to PDF", [&] { report->PdfMnu->trigger(); }, "save-listing.html"},
        {"Insert picture", [&] { report->PictureBtn->trigger(); }, "report.html"},
    };
    for (const auto& c : dialogs) {
        const std::size_t before = d.Requests().size();
        c.run();
        QVERIFY2(d.Requests().size() > before, c.command);
        const ScriptedDialogs::Request r = d.Requests().back();
        QVERIFY2(r.kind == Kind::OpenFile || r.kind == Kind::SaveFile, c.command);
        // Builds the real Qt file dialog from the recorded request, because the scripted dialogs
        // never show one.
        const auto dialog = CreateFileDialog(&w, r.file, r.kind == Kind::SaveFile);
        auto* box = dialog->findChild<QDialogButtonBox*>();
        // A Help button must exist in the dialog and be visible within it.
        QVERIFY2(box && box->button(QDialogButtonBox::Help)
                     && box->button(QDialogButtonBox::Help)->isVisibleTo(dialog.get()),
                 c.command);
        dialog->show();
        dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY2(name, c.command);
        name->setFocus();
        // Any help window is deleted first, so that the check sees one opened by this F1 press.
        delete OpenHelpWindow();
        QTest::keyClick(name, Qt::Key_F1);
        QVERIFY2(OpenHelpWindow(), c.command);
        QCOMPARE(QFileInfo(OpenHelpWindow()->CurrentPage().toLocalFile()).fileName(), QString::fromLatin1(c.page));
        delete OpenHelpWindow();
        // The Help button shows the same page.
        box->button(QDialogButtonBox::Help)->click();
        QVERIFY2(OpenHelpWindow(), c.command);
        QCOMPARE(QFileInfo(OpenHelpWindow()->CurrentPage().toLocalFile()).fileName(), QString::fromLatin1(c.page));
        delete OpenHelpWindow();
    }
    QVERIFY(d.RequestsOf(Kind::ErrorBox).empty());
}

// Help > Examples: the open dialog in the example data's folder, as a build
// and an installation put it beside the program; a file chosen there is
// opened, a cancel leaves what was open.
void MainWindowTest::examplesOpenInTheOpenDialog()
{
    Session s;
    MainWindow& w = *s.window;
    ScriptedDialogs& d = s.world.dialogs;
    // The examples folder beside the test program itself.
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/examples");
    QCOMPARE(ExamplesFolder(), folder);
    QCOMPARE(w.ExamplesMenu->text(), QStringLiteral("Examples..."));
    QVERIFY(w.ExamplesMenu->isEnabled());
    d.AnswerOpenFile(folder + QStringLiteral("/skulls-small-variation.kmx"));
    w.ExamplesMenu->trigger();
    const auto asked = d.RequestsOf(Kind::OpenFile);
    QCOMPARE(asked.size(), std::size_t(1));
    QCOMPARE(asked[0].file.folder, folder);
    QCOMPARE(asked[0].file.helpContext, int(kHelpOpenDialog));
    QCOMPARE(w.Data_lab->FullText(), QStringLiteral("skulls-small-variation.kmx"));
    QCOMPARE(w.StatusLabel->text(), QStringLiteral("Data ready"));
    // Cancelled, the dialog leaves the data as they were.
    w.ExamplesMenu->trigger();
    QCOMPARE(d.RequestsOf(Kind::OpenFile).size(), std::size_t(2));
    QCOMPARE(w.Data_lab->FullText(), QStringLiteral("skulls-small-variation.kmx"));
    QCOMPARE(w.StatusLabel->text(), QStringLiteral("Data ready"));
    QVERIFY(d.RequestsOf(Kind::ErrorBox).empty());
}

namespace {

// Three specimens of three landmarks in each form, and one markups file per
// specimen.
const QByteArray kTable = "ID,x1,y1,x2,y2,x3,y3\na,0,0,1,0,0,1\nb,0,0,1.1,0,0,1\nc,0,0,1,0.1,0,1.2\n";
// Three 2D specimens of three landmarks in Morphologika's bracketed sections.
const QByteArray kMorphologika = "[individuals]\n3\n[landmarks]\n3\n[dimensions]\n2\n[names]\na\nb\nc\n[rawpoints]\n"
                                 "'#1\n0 0\n1 0\n0 1\n'#2\n0 0\n1.1 0\n0 1\n'#3\n0 0\n1 0.1\n0 1.2\n";

// One specimen with three control points. The second point's x is the argument, and the third has
// z 0.5, so the data are 3D. Points after the first are preceded by ", ".
QByteArray markups(double x)
{
    QByteArray points;
    const double at[3][3] = {{0, 0, 0}, {x, 0, 0}, {0, 1, 0.5}};
    for (int k = 0; k < 3; ++k)
        points += QStringLiteral("%1{\"label\": \"F-%2\", \"position\": [%3, %4, %5], \"positionStatus\": \"defined\"}")
                      .arg(k ? QStringLiteral(", ") : QString())
                      .arg(k + 1)
                      .arg(at[k][0])
                      .arg(at[k][1])
                      .arg(at[k][2])
                      .toLatin1();
    return "{\"markups\": [{\"type\": \"Fiducial\", \"coordinateSystem\": \"LPS\", \"controlPoints\": [" + points
           + "]}]}\n";
}

} // namespace

void MainWindowTest::theChosenFileTypeNamesTheForm()
{
    Session s;
    MainWindow& w = *s.window;
    ScriptedDialogs& d = s.world.dialogs;
    const QString folder = s.world.Folder();
    const QByteArray wings = GuiWorld::Read(kWings);
    const QByteArray skulls = GuiWorld::Read(kSkulls);
    // The same contents under .dat names, so that only the chosen file type decides the form, plus
    // copies with their proper extensions.
    const std::pair<const char*, QByteArray> files[] = {
        {"wings.dat", wings},        {"skulls.dat", skulls},        {"table.dat", kTable},
        {"table.csv", kTable},       {"shapes.txt", kMorphologika}, {"shapes.dat", kMorphologika},
        {"s1.dat", markups(1)},      {"s2.dat", markups(1.1)},      {"s3.dat", markups(0.9)},
        {"s1.mrk.json", markups(1)}, {"s2.mrk.json", markups(1.1)}, {"s3.mrk.json", markups(0.9)},
    };
    for (const auto& [name, bytes] : files)
        writeFile(folder + QLatin1Char('/') + QLatin1String(name), bytes);
    const auto in = [&](std::initializer_list<const char*> names) {
        QStringList paths;
        for (const char* name : names)
            paths << folder + QLatin1Char('/') + QLatin1String(name);
        return paths;
    };
    // The types in the dialog's order.
    enum { AllLandmark = 1, Data, Landmark, Matrix, Table, Markups, Morphologika, All };
    const QString twoD = QStringLiteral("n = 3 for 3 2D landmarks");
    const struct {
        QStringList chosen;
        int type;
        QString summary; // empty: refused with the message
        QString message;
    } cases[] = {
        {in({"wings.dat"}), Landmark, QStringLiteral("n = 30 for 12 2D landmarks"), {}},
        {in({"skulls.dat"}), Matrix, QStringLiteral("n = 20 for 10 3D landmarks"), {}},
        {in({"table.dat"}), Table, twoD, {}},
        {in({"shapes.dat"}), Morphologika, twoD, {}},
        {in({"s1.dat", "s2.dat", "s3.dat"}), Markups, QStringLiteral("n = 3 for 3 3D landmarks"), {}},
        // By extension under the types of no form, .txt included where listed.
        {in({"table.csv"}), AllLandmark, twoD, {}},
        {in({"shapes.txt"}), AllLandmark, twoD, {}},
        {in({"s1.mrk.json", "s2.mrk.json", "s3.mrk.json"}),
         AllLandmark,
         QStringLiteral("n = 3 for 3 3D landmarks"),
         {}},
        {in({"wings.dat"}), AllLandmark, {}, QStringLiteral("Unknown file extension: .DAT")},
        {in({"wings.dat"}), All, {}, QStringLiteral("Unknown file extension: .DAT")},
        {in({"shapes.txt"}), All, {}, QStringLiteral("Unknown file extension: .TXT")},
        // A form named is the form of every file, whatever its extension.
        {in({"table.csv"}), Landmark, {}, QStringLiteral("")},
    };
    for (const auto& c : cases) {
        const QString what = c.chosen.join(QLatin1Char(' ')) + QStringLiteral(" as type ") + QString::number(c.type);
        d.Clear();
        // Queues the chosen files together with the file type picked in the dialog.
        d.AnswerOpenFiles(c.chosen, c.type);
        w.DataBtn->click();
        const auto errors = d.RequestsOf(Kind::ErrorBox);
        if (c.summary.isEmpty()) {
            QVERIFY2(errors.size() == 1, qPrintable(what));
            QVERIFY2(errors[0].text.startsWith(c.message), qPrintable(what));
            // After a refusal the status shows two spaces and no data set is kept.
            QCOMPARE(w.StatusLabel->text(), QStringLiteral("  "));
            QVERIFY2(!w.workspace().DataSet, qPrintable(what));
        } else {
            QVERIFY2(errors.empty(),
                     qPrintable(what + QStringLiteral(": ") + (errors.empty() ? QString() : errors[0].text)));
            QVERIFY2(w.Data_lab2->text() == c.summary, qPrintable(what + QStringLiteral(": ") + w.Data_lab2->text()));
        }
    }

    // A file dropped afterwards is read by its extension again.
    d.Clear();
    d.AnswerOpenFiles(in({"wings.dat"}), Landmark);
    w.DataBtn->click();
    QCOMPARE(w.Data_lab2->text(), QStringLiteral("n = 30 for 12 2D landmarks"));
    // A direct open, as a drop makes, is read by its extension, not by the type chosen in the
    // dialog last.
    w.OpenDataFile(kSkulls.toStdString());
    QVERIFY(d.RequestsOf(Kind::ErrorBox).empty());
    QCOMPARE(w.Data_lab->FullText(), QStringLiteral("skulls-small-variation.kmx"));

    // The reference dialog: one file, in the form its type names.
    d.Clear();
    d.AnswerOpenFiles(in({"wings.dat"}), Landmark);
    w.DataBtn->click();
    writeFile(folder + QStringLiteral("/mean.dat"), GuiWorld::Read(kExamples + QStringLiteral("/wing-reference.lmk")));
    QTest::keyClick(w.DataBtn, Qt::Key_R, Qt::AltModifier);
    // With two files and the All type, the .dat extension is refused and no reference is set. With
    // the Landmark type, the first file, mean.dat, becomes the reference and no new box appears.
    d.AnswerOpenFiles(in({"mean.dat", "wings.dat"}), All);
    w.ReferenceBtn->click();
    QCOMPARE(d.RequestsOf(Kind::ErrorBox).size(), std::size_t(1));
    QVERIFY(!w.workspace().Reference);
    d.AnswerOpenFiles(in({"mean.dat", "wings.dat"}), Landmark);
    w.ReferenceBtn->click();
    const auto asked = d.RequestsOf(Kind::OpenFile);
    QCOMPARE(asked.size(), std::size_t(3));
    // Only the data dialog lets several files be chosen.
    QVERIFY(asked[0].file.severalFiles && !asked[1].file.severalFiles && !asked[2].file.severalFiles);
    QCOMPARE(d.RequestsOf(Kind::ErrorBox).size(), std::size_t(1));
    QVERIFY(w.workspace().Reference);
    QCOMPARE(w.workspace().ReferenceFileName, (folder + QStringLiteral("/mean.dat")).toStdString());
}

void MainWindowTest::severalFilesOpenAsOneSampleInNameOrder()
{
    Session s;
    MainWindow& w = *s.window;
    ScriptedDialogs& d = s.world.dialogs;
    const QString a = s.world.Path(QStringLiteral("a.lmk"));
    const QString b = s.world.Path(QStringLiteral("b.lmk"));
    writeFile(a, "LM=3\n0 0\n1 0\n0 1\nID=first\n");
    writeFile(b, GuiWorld::Read(kWings));
    // The dialog gives them in the order they were clicked.
    d.AnswerOpenFiles({b, a});
    w.DataBtn->click();
    QVERIFY(d.RequestsOf(Kind::ErrorBox).size() == 1);
    // The first file sets the counts: the second is the one that differs.
    QVERIFY(d.RequestsOf(Kind::ErrorBox)[0].text.contains(b));

    // One specimen in a, thirty in b and c, each file's first renamed.
    const QString c = s.world.Path(QStringLiteral("c.lmk"));
    const QByteArray wings = GuiWorld::Read(kWings);
    // The second "LM=" searched from offset 10 marks where the first specimen ends, so a holds
    // only that specimen, renamed from-a.
    writeFile(a, wings.left(wings.indexOf("LM=", 10)).replace("ID=wing01", "ID=from-a"));
    writeFile(c, QByteArray(wings).replace("ID=wing01", "ID=from-c"));
    d.Clear();
    d.AnswerOpenFiles({c, b, a});
    w.DataBtn->click();
    QVERIFY(d.RequestsOf(Kind::ErrorBox).empty());
    // 61 is 1 from a plus 30 from b plus 30 from c. Index 0 is from-a, 1 to 30 are b's, and 31 is
    // c's first.
    QCOMPARE(w.Data_lab->FullText(), QStringLiteral("a.lmk and 2 more"));
    QCOMPARE(w.Data_lab2->text(), QStringLiteral("n = 61 for 12 2D landmarks"));
    QVERIFY(s.Reported(QStringLiteral("Data file: ") + a + QStringLiteral(" and 2 more")));
    const TdataList& data = *w.workspace().DataSet;
    QCOMPARE(QString::fromStdString(data.Items(0).ID()).trimmed(), QStringLiteral("from-a"));
    QCOMPARE(QString::fromStdString(data.Items(1).ID()).trimmed(), QStringLiteral("wing01"));
    QCOMPARE(QString::fromStdString(data.Items(31).ID()).trimmed(), QStringLiteral("from-c"));
}

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
