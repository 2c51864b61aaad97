// The help window: pages of the help folder in the program's own browser,
// outside addresses in the desktop's.
#include "GuiWorld.h"

#include "gui/Help.h"
#include "gui/HelpWindow.h"
#include "gui/WindowStyles.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTimer>

using namespace ovalis;
using namespace ovalis::gui;
using ovalis::test::GuiWorld;
using Kind = ScriptedDialogs::Kind;

namespace {

// Returns only the file name of the page the help window shows, taken from its URL as a local
// path, so a check does not depend on which folder the help was found in; a page that is no local
// file gives an empty name.
QString pageName(const HelpWindow& help)
{
    return QFileInfo(help.CurrentPage().toLocalFile()).fileName();
}

// Creates every missing parent folder first, so one call can lay out a nested installation tree. A
// failing QVERIFY returns only from this helper, and the calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

class HelpWindowTest : public QObject {
    Q_OBJECT
private slots:
    // Runs after every test slot. It deletes whatever window OpenHelpWindow returns, and deleting
    // a null pointer does nothing, so each test starts with no help window left over.
    void cleanup() { delete OpenHelpWindow(); }
    void findsThePagesBesideOrAboveTheProgram();
    void findsTheExamplesBesideOrAboveTheProgram();
    void navigatesBackForwardAndHome();
    void outsideAddressesGoToTheBrowserOnly();
    void oneWindowServesEveryRequest();
    void helpFromAModalDialogCanBeRead();
    void escapeAndCtrlWCloseTheWindow();
};

// Two layouts: an installation with the program in usr/bin and the pages in usr/share/ovalis/help,
// and a build folder with help beside the program.
void HelpWindowTest::findsThePagesBesideOrAboveTheProgram()
{
    GuiWorld world;
    const QString installed = world.Path(QStringLiteral("usr"));
    writeFile(installed + QStringLiteral("/share/ovalis/help/contents.html"), "<p>installed</p>");
    QDir().mkpath(installed + QStringLiteral("/bin"));
    const QString beside = world.Path(QStringLiteral("build"));
    writeFile(beside + QStringLiteral("/help/contents.html"), "<p>beside</p>");
    // The build folder also has a share tree one level up. The check below that expects build/help
    // shows that a help folder beside the program is preferred to one above it.
    writeFile(beside + QStringLiteral("/../share/ovalis/help/contents.html"), "<p>not this</p>");
    QCOMPARE(HelpFolderFor(installed + QStringLiteral("/bin")), installed + QStringLiteral("/share/ovalis/help"));
    QCOMPARE(HelpFolderFor(beside), beside + QStringLiteral("/help"));
    // No folder of the machine that built the program is searched.
    QVERIFY(HelpFolderFor(world.Path(QStringLiteral("nowhere"))).isEmpty());
}

// Follows the same search as the help pages. A plain file named "examples" beside the program must
// be passed over, so the search falls through to ../share/ovalis/examples.
void HelpWindowTest::findsTheExamplesBesideOrAboveTheProgram()
{
    GuiWorld world;
    const QString installed = world.Path(QStringLiteral("usr"));
    writeFile(installed + QStringLiteral("/share/ovalis/examples/wings.lmk"), "LM=3");
    QDir().mkpath(installed + QStringLiteral("/bin"));
    const QString beside = world.Path(QStringLiteral("build"));
    QDir().mkpath(beside + QStringLiteral("/examples"));
    writeFile(beside + QStringLiteral("/../share/ovalis/examples/wings.lmk"), "not these");
    // A file of that name is no folder of examples.
    const QString file = world.Path(QStringLiteral("odd"));
    writeFile(file + QStringLiteral("/examples"), "a file");
    writeFile(file + QStringLiteral("/../share/ovalis/examples/wings.lmk"), "LM=3");
    // Each row pairs a program folder with the examples folder expected for it. An empty QString
    // means that no folder was found.
    const struct {
        QString programDir;
        QString found;
    } cases[] = {
        {installed + QStringLiteral("/bin"), installed + QStringLiteral("/share/ovalis/examples")},
        {beside, beside + QStringLiteral("/examples")},
        {file, world.Path(QStringLiteral("share/ovalis/examples"))},
        {world.Path(QStringLiteral("nowhere")), QString()},
    };
    for (const auto& c : cases)
        QCOMPARE(ExamplesFolderFor(c.programDir), c.found);
}

void HelpWindowTest::navigatesBackForwardAndHome()
{
    GuiWorld world;
    // ShowHelp opens or reuses the single help window at the given page. On this first page the
    // history is empty, so Back and Forward both start disabled.
    QVERIFY(ShowHelp(kHelpReport));
    HelpWindow* help = OpenHelpWindow();
    QVERIFY(help);
    QCOMPARE(help->windowTitle(), QStringLiteral("Ovalis Help"));
    QCOMPARE(pageName(*help), QStringLiteral("report.html"));
    QVERIFY(!help->BackAction->isEnabled() && !help->ForwardAction->isEnabled());
    QVERIFY(help->Browser()->toPlainText().contains(QStringLiteral("report")));
    // The pages' style sheet applies, in the colours of the window style.
    SetStyle(QStringLiteral("Windows10 Dark"));
    // Lets the style change reach the help window before its document is read. Without this the
    // heading could still carry the previous style's colour.
    QCoreApplication::processEvents();
    // Walks the blocks up to the first level-1 heading and compares its first fragment's
    // foreground with the colour expected under this style.
    QTextBlock heading = help->Browser()->document()->begin();
    while (heading.isValid() && heading.blockFormat().headingLevel() != 1)
        heading = heading.next();
    QVERIFY(heading.isValid());
    QCOMPARE(heading.begin().fragment().charFormat().foreground().color(), QColor(0x4d, 0xa3, 0xff));
    // Puts back the start-up style, because styles are global and later tests expect it.
    SetStyle(QStringLiteral("Iceberg Classico"));

    // A relative link is resolved against the help folder. Each page that is followed is added to
    // the history, which enables Back.
    help->FollowLink(QUrl(QStringLiteral("plot-window.html")));
    QCOMPARE(pageName(*help), QStringLiteral("plot-window.html"));
    QVERIFY(help->BackAction->isEnabled());
    help->BackAction->trigger();
    QCOMPARE(pageName(*help), QStringLiteral("report.html"));
    QVERIFY(help->ForwardAction->isEnabled());
    help->ForwardAction->trigger();
    QCOMPARE(pageName(*help), QStringLiteral("plot-window.html"));
    // Home always goes to the contents page, whatever the history holds.
    help->HomeAction->trigger();
    QCOMPARE(pageName(*help), QStringLiteral("contents.html"));
    // Moving within the help never passes through the scripted dialogs, so no request is recorded.
    QVERIFY(world.dialogs.Requests().empty());
}

void HelpWindowTest::outsideAddressesGoToTheBrowserOnly()
{
    GuiWorld world;
    QVERIFY(ShowHelp(kHelpContents));
    HelpWindow* help = OpenHelpWindow();
    // Each link is followed from the contents page. Web and mail addresses must become exactly one
    // OpenUrl request; every other link must raise one error box instead.
    const struct {
        const char* link;
        bool toBrowser;
    } cases[] = {
        {"https://example.org/morphometrics", true},
        {"http://example.org/", true},
        {"mailto:someone@example.org", true},
        {"file:///bin/sh", false},            // a program is no help page
        {"../../../etc/passwd", false},       // nor a file outside the help
        {"missing-page.html", false},
        {"javascript:alert(1)", false},
    };
    for (const auto& c : cases) {
        // Cleared for each case so that RequestsOf counts only this link's requests.
        world.dialogs.Clear();
        help->FollowLink(QUrl(QString::fromLatin1(c.link)));
        // The page stays on contents whether the link was handed to the desktop or refused.
        QCOMPARE(pageName(*help), QStringLiteral("contents.html"));
        const auto urls = world.dialogs.RequestsOf(Kind::OpenUrl);
        QCOMPARE(urls.size(), std::size_t(c.toBrowser ? 1 : 0));
        if (c.toBrowser)
            QCOMPARE(urls[0].url, QUrl(QString::fromLatin1(c.link)));
        else
            QCOMPARE(world.dialogs.RequestsOf(Kind::ErrorBox).size(), std::size_t(1));
    }
}

void HelpWindowTest::oneWindowServesEveryRequest()
{
    GuiWorld world;
    QVERIFY(ShowHelp(kHelpPlotWindow));
    // A QPointer turns null when the window is deleted, which the end of this test waits for.
    QPointer<HelpWindow> first = OpenHelpWindow();
    QVERIFY(ShowHelp(kHelpPlotOptions));
    // The second request returns the same object and only changes its page.
    QCOMPARE(OpenHelpWindow(), first.data());
    QCOMPARE(pageName(*first), QStringLiteral("plot-options.html"));
    // The window appears once among the top-level widgets, so the second request made no copy.
    QCOMPARE(QApplication::topLevelWidgets().count(first.data()), 1);
    // Deletion happens through the event loop, so QTRY_VERIFY keeps processing events until the
    // guarded pointer clears. After that, OpenHelpWindow reports no window.
    CloseHelpWindow();
    QTRY_VERIFY(!first);
    QVERIFY(!OpenHelpWindow());
}

void HelpWindowTest::helpFromAModalDialogCanBeRead()
{
    GuiWorld world;
    QVERIFY(ShowHelp(kHelpContents));
    QDialog dialog;
    bool readable = false;
    // A zero-delay single-shot fires once dialog.exec() has started its own loop, so help is
    // requested while the modal dialog runs. A QVERIFY in the lambda would return only from the
    // lambda, so the result travels out through readable.
    QTimer::singleShot(0, &dialog, [&] {
        QVERIFY(ShowHelp(kHelpOpenDialog));
        HelpWindow* help = OpenHelpWindow();
        // Only the modal dialog's own windows take input while it runs.
        readable = help && help->isVisible() && pageName(*help) == QStringLiteral("open-dialog.html") &&
                   help->parentWidget() == &dialog;
        // Ends exec() so that the test can check readable.
        dialog.accept();
    });
    dialog.exec();
    QVERIFY(readable);
}

void HelpWindowTest::escapeAndCtrlWCloseTheWindow()
{
    GuiWorld world;
    // Each key is tried with a fresh window, because the previous one was closed and deleted.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Escape), QKeySequence(QStringLiteral("Ctrl+W"))}) {
        QVERIFY(ShowHelp(kHelpContents));
        QPointer<HelpWindow> help = OpenHelpWindow();
        // Keys reach the browser only once the window is active, so the test waits for that first.
        QVERIFY(QTest::qWaitForWindowActive(help));
        QTest::keySequence(help->Browser(), key);
        // Waits for the deferred deletion. The message names the key that failed.
        QTRY_VERIFY2(!help, qPrintable(key.toString()));
    }
}

QTEST_MAIN(HelpWindowTest)
#include "HelpWindowTest.moc"
