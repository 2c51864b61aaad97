// The report listing window.
#include "ChildProcess.h"
#include "GuiWorld.h"

#include "base/DateTimeFormats.h"
#include "base/ProgramInfo.h"
#include "base/SafeFile.h"
#include "gui/AboutDialog.h"
#include "gui/ReportWindow.h"
#include "gui/WindowHelpers.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextList>
#include <QToolBar>

#include <functional>

using namespace ovalis;
using namespace ovalis::gui;
using ovalis::test::GuiWorld;
using Kind = ScriptedDialogs::Kind;

namespace {

// A report window set up as start-up does it.
std::unique_ptr<ReportWindow> startedReport()
{
    auto report = std::make_unique<ReportWindow>();
    // Setup comes before Initialize here. The header's first line checked below is built from the
    // name and year passed to Setup.
    report->Setup("Ovalis", kVersion, "2021", 10);
    report->Initialize();
    return report;
}

// Collects the text of every paragraph in document order. This includes the empty last paragraph
// left by the report's final line break, so the list is one longer than LineCount.
QStringList lines(const ReportWindow& report)
{
    QStringList out;
    for (QTextBlock b = report.Editor()->document()->begin(); b.isValid(); b = b.next())
        out << b.text();
    return out;
}

// Paragraphs are numbered from zero. The three header lines are 0 to 2, so the first added line is
// paragraph 3.
QTextBlock block(const ReportWindow& report, int number)
{
    return report.Editor()->document()->findBlockByNumber(number);
}

// The format of the first run of a line.
QTextCharFormat firstRun(const QTextBlock& b)
{
    // Only the first fragment is inspected, so a check on it says nothing about formats that
    // change later in the same paragraph.
    return b.begin().fragment().charFormat();
}

// Reads the family from the FontFamilies property list rather than from the font, and takes only
// its first entry. A run in another family, size or weight fails.
bool isHeadingFont(const QTextCharFormat& f)
{
    return f.property(QTextFormat::FontFamilies).toStringList().value(0) == QStringLiteral("Courier New") &&
           f.fontPointSize() == 14 && f.fontWeight() == QFont::Bold;
}

// Same test as for headings, but with the smaller size and normal weight used for ordinary report
// lines.
bool isBodyFont(const QTextCharFormat& f)
{
    return f.property(QTextFormat::FontFamilies).toStringList().value(0) == QStringLiteral("Courier New") &&
           f.fontPointSize() == 10 && f.fontWeight() == QFont::Normal;
}

// Latin-1 maps every byte to one character, so the compressed binary streams inside a PDF never
// break the conversion and match positions stay byte-for-byte.
int count(const QByteArray& haystack, const QRegularExpression& re)
{
    int n = 0;
    // A global match counts non-overlapping hits. Zero hits yields 0.
    for (auto it = re.globalMatch(QString::fromLatin1(haystack)); it.hasNext(); it.next())
        ++n;
    return n;
}

// A well-formed PDF: header, cross-reference trailer, end marker, and pages.
void verifyPdf(const QByteArray& pdf, int minPages)
{
    QVERIFY(pdf.startsWith("%PDF-1."));
    QVERIFY(pdf.trimmed().endsWith("%%EOF"));
    // Either a classic trailer or a cross-reference stream is accepted, since a PDF may use either
    // form.
    QVERIFY(pdf.contains("trailer") || pdf.contains("/Type /XRef"));
    QVERIFY(pdf.contains("startxref"));
    // The word boundary keeps "/Type /Pages", the page tree node, from being counted as a page:
    // after "Page" comes "s", a word character.
    QVERIFY(count(pdf, QRegularExpression(QStringLiteral("/Type\\s*/Page\\b"))) >= minPages);
}

} // namespace

class ReportWindowTest : public QObject {
    Q_OBJECT
private slots:
    // The short date format keeps a two-digit year, yet the header test below expects four digits,
    // so the header must not follow this setting for the year.
    void initTestCase() { SetShortDateFormat("dd/mm/yy"); }
    void headerHasThreeLinesAndAFourDigitYear();
    void addWritesLinesAndHeadings_data();
    void addWritesLinesAndHeadings();
    void headingIsCutTo99Characters();
    void pumpsEventsEvery200Lines();
    void clearWritesAFreshHeader();
    void programLinesAreNotUndone();
    void closingHidesAndSavesThePlacement();
    void savesPlainTextWithTheDialogsSetUp();
    void savesAndReopensRichText();
    void opensPlainTextAndRefusesNothingOnCancel();
    void reportsAFileErrorAndKeepsTheReport();
    void savesBeyondTheFileSizeLimitKeepTheOldFile();
    void exportsAWellFormedPdfAndOpensIt();
    void pdfPagesKeepEverythingInsideTheirMargins();
    void printsThroughThePrintDialog();
    void printedPagesAreTheExportedPages();
    void toolbarsCarryTheirHintsAndShortcuts();
    void formatButtonsFormatTheSelection();
    void hyperlinksOpenOnlyWebAddresses();
    void aboutShowsTheStartUpBoxOrItsOwn();
    void sinkOutlivesTheWindow();
};

void ReportWindowTest::headerHasThreeLinesAndAFourDigitYear()
{
    GuiWorld world;
    const auto report = startedReport();
    // The object name is also the key under which the window placement is stored in the WinPos
    // section; see the closing test.
    QCOMPARE(report->objectName(), QStringLiteral("lmkLstF"));
    QCOMPARE(report->windowTitle(), QStringLiteral("Report listing"));
    QVERIFY(report->isHidden());
    // A fresh report holds exactly the three header lines: title, version and date, and a rule.
    QCOMPARE(report->LineCount(), 3);
    const QStringList l = lines(*report);
    QCOMPARE(l[0], QStringLiteral("Ovalis   Copyright (c) 2021, Ovalis developers"));
    QVERIFY2(QRegularExpression(QStringLiteral("^Program version: ") + QRegularExpression::escape(kVersion) +
                                QStringLiteral(", Date/time: \\d\\d/\\d\\d/20\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                 .match(l[1])
                 .hasMatch(),
             qPrintable(l[1]));
    // The rule under the header is 74 hyphens.
    QCOMPARE(l[2], QString(74, QLatin1Char('-')));
    // Only the title line is in the heading font; the version line already uses the body font.
    QVERIFY(isHeadingFont(firstRun(block(*report, 0))));
    QVERIFY(isBodyFont(firstRun(block(*report, 1))));
    QCOMPARE(report->Editor()->document()->defaultFont().family(), QStringLiteral("Courier New"));
    QCOMPARE(report->Editor()->document()->defaultFont().pointSize(), 10);
}

void ReportWindowTest::addWritesLinesAndHeadings_data()
{
    // Each row gives one string passed to add and the paragraphs it must produce, checked before
    // the "next" line that follows it.
    QTest::addColumn<QString>("added");
    QTest::addColumn<QStringList>("expected");  // lines after the header
    QTest::addColumn<bool>("heading");          // the last of them is a heading
    QTest::newRow("ordinary") << "Number of specimens: 12" << QStringList{"Number of specimens: 12"} << false;
    QTest::newRow("empty") << "" << QStringList{""} << false;
    // "@H" with nothing after it is not a heading: it is written as it stands.
    QTest::newRow("@H alone") << "@H" << QStringList{"@H"} << false;
    // A heading needs at least one character after "@H". It becomes a blank paragraph followed by
    // the heading text, so "@Hx" gives "" and "x".
    QTest::newRow("@H and one letter") << "@Hx" << QStringList{"", "x"} << true;
    QTest::newRow("data file heading") << "@HData file: /data/skulls.lmk"
                                       << QStringList{"", "Data file: /data/skulls.lmk"} << true;
    // The marker counts only at the start of the line, and only in upper case, as the next row
    // shows.
    QTest::newRow("@H inside") << "x@Hy" << QStringList{"x@Hy"} << false;
    QTest::newRow("lower case") << "@hx" << QStringList{"@hx"} << false;
    // The byte 0xE9 passes through toLatin1 and add as one byte and must come out as é, so add
    // reads its input as Latin-1.
    QTest::newRow("8-bit text") << QString::fromLatin1("caf\xe9") << QStringList{QStringLiteral("café")} << false;
}

void ReportWindowTest::addWritesLinesAndHeadings()
{
    QFETCH(QString, added);
    QFETCH(QStringList, expected);
    QFETCH(bool, heading);
    GuiWorld world;
    const auto report = startedReport();
    // The data strings are sent as Latin-1 bytes, as a caller handing over std::string would.
    report->add(added.toLatin1().toStdString());
    report->add("next");
    // Every added line ends in a paragraph break, so the document always ends in an empty
    // paragraph that is not counted as a line.
    expected << QStringLiteral("next") << QString();  // a final line break: an empty last paragraph
    QCOMPARE(lines(*report).mid(3), expected);
    // For "ordinary", expected becomes {"Number of specimens: 12", "next", ""}: three entries, so
    // LineCount is 3 + 3 - 1 = 5.
    QCOMPARE(report->LineCount(), 3 + static_cast<int>(expected.size()) - 1);
    // This picks the paragraph just before "next". For "@Hx" expected has four entries, so it
    // checks paragraph 3 + 4 - 3 = 4, which holds "x" and must be in the heading font.
    const QTextBlock last = block(*report, 3 + static_cast<int>(expected.size()) - 3);
    QCOMPARE(isHeadingFont(firstRun(last)), heading);
    // The line after a heading falls back to the body font, so the heading format must not leak
    // into the next add.
    QVERIFY(isBodyFont(firstRun(block(*report, 3 + static_cast<int>(expected.size()) - 2))));
}

void ReportWindowTest::headingIsCutTo99Characters()
{
    GuiWorld world;
    const auto report = startedReport();
    // 99 characters exactly is kept whole; the longer heading keeps its first 99 and drops "cut
    // off".
    const std::string exact(99, 'a');
    const std::string longer = std::string(99, 'b') + "cut off";
    report->add("@H" + exact);
    report->add("@H" + longer);
    const QStringList l = lines(*report);
    // Paragraphs 3 and 5 are the blank lines each heading brings; 4 and 6 hold the heading texts.
    QCOMPARE(l[4], QString::fromStdString(exact));
    QCOMPARE(l[6], QString(99, QLatin1Char('b')));
}

void ReportWindowTest::pumpsEventsEvery200Lines()
{
    GuiWorld world;
    // The three header lines count toward the 200, so 196 adds reach 199 lines with no yield yet.
    const auto report = startedReport();  // 3 lines
    for (int i = 0; i < 196; ++i)
        report->add("line");
    QCOMPARE(world.platform.yields, 0);
    // The 200th line, header included, triggers the first event pump.
    report->add("line 200");
    QCOMPARE(report->LineCount(), 200);
    QCOMPARE(world.platform.yields, 1);
    // 199 more lines reach 399 without a second yield; the 400th line gives the second. Pumping
    // goes by the total line count, not by the number of add calls.
    for (int i = 0; i < 199; ++i)
        report->add("line");
    QCOMPARE(world.platform.yields, 1);
    report->add("line 400");
    QCOMPARE(world.platform.yields, 2);
}

// Clear asks before it removes anything beyond the header; Cancel keeps the
// report as it is.
void ReportWindowTest::clearWritesAFreshHeader()
{
    GuiWorld world;
    const auto report = startedReport();
    // With only the header present, Clear neither asks nor changes anything.
    report->ClearMnu->trigger(); // only the header: nothing to lose, no question
    QVERIFY(world.dialogs.Requests().empty());
    QCOMPARE(report->LineCount(), 3);

    report->add("old result");
    // The queued Cancel answers the next confirmation, so the added line must survive.
    world.dialogs.AnswerCancel();
    report->ClearMnu->trigger();
    auto asked = world.dialogs.RequestsOf(Kind::Confirm);
    QCOMPARE(asked.size(), std::size_t(1));
    QCOMPARE(asked[0].text, QStringLiteral("Clear the report? What it holds is lost."));
    QCOMPARE(asked[0].title, QStringLiteral("Clear"));
    QVERIFY(lines(*report).contains(QStringLiteral("old result")));

    world.dialogs.AnswerConfirm();
    // After a confirmed clear the header is written again, with a new version and date line and
    // nothing beyond it.
    report->ClearMnu->trigger();
    QCOMPARE(report->LineCount(), 3);
    QVERIFY(!lines(*report).contains(QStringLiteral("old result")));
    QVERIFY(lines(*report)[1].startsWith(QStringLiteral("Program version: %1, Date/time: ").arg(kVersion)));

    // Text the user typed into the header counts as well.
    report->Editor()->textCursor().insertText(QStringLiteral("note "));
    // Only the header lines are present again, yet the typed text makes Clear ask a third time.
    // The typed text survives this question, so the report was not cleared.
    report->ClearMnu->trigger();
    QCOMPARE(world.dialogs.RequestsOf(Kind::Confirm).size(), std::size_t(3));
    QVERIFY(report->Editor()->toPlainText().contains(QStringLiteral("note ")));
}

void ReportWindowTest::programLinesAreNotUndone()
{
    GuiWorld world;
    const auto report = startedReport();
    // Lines written by add are not undoable: right after add the document has nothing to undo.
    report->add("result");
    QVERIFY(!report->Editor()->document()->isUndoAvailable());
    report->Editor()->textCursor().insertText(QStringLiteral("typed"));
    QVERIFY(report->Editor()->document()->isUndoAvailable());
    // Undo removes only the typed text, and the program's line stays.
    report->UndoBtn->trigger();
    QVERIFY(lines(*report).contains(QStringLiteral("result")));
    QVERIFY(!report->Editor()->toPlainText().contains(QStringLiteral("typed")));
}

void ReportWindowTest::closingHidesAndSavesThePlacement()
{
    GuiWorld world;
    QRect where;
    {
        const auto report = startedReport();
        report->add("kept");
        report->show();
        // setGeometry places the window's client area at (40, 50) with size 600 by 380.
        report->setGeometry(40, 50, 600, 380);
        QVERIFY(QTest::qWaitForWindowExposed(report.get()));
        report->ExitMnu->trigger();
        QVERIFY(report->isHidden());
        // The stored right and bottom are 40 + 600 = 640 and 50 + 380 = 430: the client rectangle
        // is saved as left, top, right, bottom.
        QCOMPARE(IniReadString("WinPos", "lmkLstF", ""), std::string("0 1 -1 -1 -1 -1 40 50 640 430"));
        report->show();
        QVERIFY(lines(*report).contains(QStringLiteral("kept")));
        report->move(70, 80);
        where = report->geometry();  // the frame is at (70, 80), the window inside it
        // close() returns true, but the window is hidden rather than destroyed, and its text
        // stays, as the earlier show showed.
        QVERIFY(report->close());    // the frame's close button: hidden, not gone
        QVERIFY(report->isHidden());
        const auto saved = ParseWindowPlacement(IniReadString("WinPos", "lmkLstF", ""));
        QVERIFY(saved);
        // The saved rectangle is converted back to width and height by subtraction, so it must
        // give exactly the client geometry after the move.
        QCOMPARE(QRect(saved->left, saved->top, saved->right - saved->left, saved->bottom - saved->top), where);
    }
    // The first window was destroyed at the end of the inner block. The placement lives only in
    // the settings file, so a new window must read it back on start-up.
    const auto again = startedReport();  // reopens where it was left
    QCOMPARE(again->geometry(), where);
}

void ReportWindowTest::savesPlainTextWithTheDialogsSetUp()
{
    GuiWorld world;
    // The stored folder ends in a slash, but the dialog must receive it without one. The setting
    // must be unchanged after the save.
    IniWriteString("Files", "Directory", world.Folder().toStdString() + "/");
    const auto report = startedReport();
    report->add("@HResults");
    report->add("Slope: 0.99");
    // The name is typed without an extension, so the file is written as listing.TXT, with the
    // default extension in upper case.
    world.dialogs.AnswerSaveFile(world.Path("listing"));  // typed without extension
    report->SaveTxtMnu->trigger();

    const auto asked = world.dialogs.RequestsOf(Kind::SaveFile);
    QCOMPARE(asked.size(), std::size_t(1));
    QCOMPARE(asked[0].file.title, QStringLiteral("Save listing file"));
    QCOMPARE(asked[0].file.filter, QStringLiteral("TXT files|*.txt"));
    QCOMPARE(asked[0].file.defaultExt, QStringLiteral("TXT"));
    QCOMPARE(asked[0].file.helpContext, 38);
    QCOMPARE(asked[0].file.folder, world.Folder());

    const QStringList l = lines(*report);
    // The seven paragraphs are the header, the heading's blank line, "Results", "Slope: 0.99" and
    // the empty last one. Each is written with a CRLF ending, which gives six lines joined by CRLF
    // and then two more CRLFs.
    const QByteArray expected = (l.mid(0, 6).join(QStringLiteral("\r\n")) + QStringLiteral("\r\n\r\n")).toUtf8();
    QCOMPARE(GuiWorld::Read(world.Path("listing.TXT")), expected);
    // The heading's blank line shows as an empty CRLF line before "Results".
    QVERIFY(expected.contains("\r\n\r\nResults\r\nSlope: 0.99\r\n\r\n"));
    QCOMPARE(IniReadString("Files", "Directory", ""), world.Folder().toStdString() + "/");
}

void ReportWindowTest::savesAndReopensRichText()
{
    GuiWorld world;
    const auto report = startedReport();
    report->add("@HRegressions");
    report->add("Correlation (uncentered):  0.999994");
    world.dialogs.AnswerSaveFile(world.Path("listing.rtf"));
    report->SaveRtMnu->trigger();
    QCOMPARE(world.dialogs.RequestsOf(Kind::SaveFile)[0].file.filter, QStringLiteral("RT files|*.rtf"));
    // Only the RTF signature at the start is checked, not the rest of the file.
    QVERIFY(GuiWorld::Read(world.Path("listing.rtf")).startsWith("{\\rtf1"));
    const QStringList before = lines(*report);

    world.dialogs.AnswerConfirm();
    report->ClearMnu->trigger();
    // A confirmed clear leaves only the header, so the compare after opening proves the file
    // restored every paragraph.
    QCOMPARE(report->LineCount(), 3);
    world.dialogs.AnswerOpenFile(world.Path("listing.rtf"));
    report->OpenRtMnu->trigger();
    QCOMPARE(world.dialogs.RequestsOf(Kind::OpenFile)[0].file.filter, QStringLiteral("RT files|*.rtf"));
    QCOMPARE(lines(*report), before);
    QVERIFY(isHeadingFont(firstRun(block(*report, 4))));
    // The reopened report goes on taking lines.
    report->add("after");
    // After reopening, add still ends with a paragraph break, so the last paragraph is empty
    // again.
    QCOMPARE(lines(*report).constLast(), QString());
    QVERIFY(lines(*report).contains(QStringLiteral("after")));
}

void ReportWindowTest::opensPlainTextAndRefusesNothingOnCancel()
{
    GuiWorld world;
    const auto report = startedReport();
    {
        QFile f(world.Path("notes.txt"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The file uses CRLF line ends and a Latin-1 é to check how the plain-text open converts
        // both.
        f.write("first\r\nsecond caf\xe9\r\n");
    }
    world.dialogs.AnswerCancel();
    // A cancelled open dialog leaves the report untouched.
    report->OpenTxtMnu->trigger();
    QCOMPARE(report->LineCount(), 3);
    world.dialogs.AnswerOpenFile(world.Path("notes.txt"));
    report->OpenTxtMnu->trigger();
    // The second OpenFile request is index 1, because the cancelled open made the first request.
    QCOMPARE(world.dialogs.RequestsOf(Kind::OpenFile)[1].file.filter, QStringLiteral("TXT files|*.txt"));
    // CRLF pairs become single paragraph breaks, and the byte 0xE9 is read as é.
    QCOMPARE(report->Editor()->toPlainText(), QStringLiteral("first\nsecond café\n"));
    world.dialogs.AnswerCancel();
    report->SaveTxtMnu->trigger();
    // Cancelling a save is not an error: no error box is raised.
    QVERIFY(world.dialogs.RequestsOf(Kind::ErrorBox).empty());
}

void ReportWindowTest::reportsAFileErrorAndKeepsTheReport()
{
    GuiWorld world;
    const auto report = startedReport();
    report->add("precious");
    // The folder does not exist, so the write fails. Each failure below must raise its own error
    // box and leave the report's text in place.
    world.dialogs.AnswerSaveFile(world.Path("missing/folder/listing.txt"));
    report->SaveTxtMnu->trigger();
    world.dialogs.AnswerOpenFile(world.Path("nothing.rtf"));
    report->OpenRtMnu->trigger();
    {
        QFile f(world.Path("plain.rtf"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The file exists but lacks the RTF signature, so the open is refused with its own message
        // rather than the generic open error.
        f.write("not rich text");
    }
    world.dialogs.AnswerOpenFile(world.Path("plain.rtf"));
    report->OpenRtMnu->trigger();
    const auto errors = world.dialogs.RequestsOf(Kind::ErrorBox);
    QCOMPARE(errors.size(), std::size_t(3));
    QVERIFY(errors[0].text.startsWith(QStringLiteral("Cannot write file \"") + world.Path("missing/folder/listing.txt")));
    QVERIFY(errors[1].text.startsWith(QStringLiteral("Cannot open file \"")));
    // The three error boxes appear in the order of the failures.
    QCOMPARE(errors[2].text, QStringLiteral("Not a rich text (RTF) file"));
    QVERIFY(lines(*report).contains(QStringLiteral("precious")));
}

void ReportWindowTest::savesBeyondTheFileSizeLimitKeepTheOldFile()
{
    GuiWorld world;
    const auto report = startedReport();
    for (int i = 0; i < 100; ++i)
        report->add("A line of the report, so that every form of it is larger than the limit.");
    const QString folder = world.Path(QStringLiteral("saved"));
    QVERIFY(QDir().mkpath(folder));
    const struct {
        const char* name;
        std::function<void(const QString&)> save;
    } cases[] = {
        {"listing.txt", [&](const QString& p) { report->SaveText(p); }},
        {"listing.rtf", [&](const QString& p) { report->SaveRichText(p); }},
        {"listing.pdf", [&](const QString& p) { report->WritePdf(p); }},
    };
    for (const auto& c : cases) {
        const QString path = folder + QLatin1Char('/') + QLatin1String(c.name);
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("precious");
        }
        QString error;
        try {
            // The limit object lives only inside the try block, so it is gone before the files are
            // read and removed below.
            test::FileSizeLimit limit(1024);
            c.save(path);
        } catch (const SaveError& e) {
            error = QString::fromUtf8(e.what());
        }
        // The message names the full path and ends with the reason.
        QCOMPARE(error, QStringLiteral("Cannot write file \"") + path + QStringLiteral("\". File too large"));
        // The old content must still be there after the failed save.
        QCOMPARE(GuiWorld::Read(path), QByteArray("precious"));
        // Hidden files are listed too: after the failure the folder holds only the original file,
        // with no leftover temporary file.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QLatin1String(c.name)});
        // Removing the file means each case starts from a folder holding only its own file.
        QVERIFY(QFile::remove(path));
    }
}

void ReportWindowTest::exportsAWellFormedPdfAndOpensIt()
{
    GuiWorld world;
    const auto report = startedReport();
    report->add("@H----- Regressions .....");
    // The heading plus 120 lines go past one page, so the export must have at least two pages.
    for (int i = 0; i < 120; ++i)
        report->add("line " + std::to_string(i));
    world.dialogs.AnswerSaveFile(world.Path("listing"));
    report->PdfMnu->trigger();
    QCOMPARE(world.dialogs.RequestsOf(Kind::SaveFile)[0].file.filter, QStringLiteral("PDF files|*.pdf"));
    // As with the text save, a name typed without an extension gets an upper-case default
    // extension.
    verifyPdf(GuiWorld::Read(world.Path("listing.PDF")), 2);
    // After a successful export the PDF is opened once through its local file URL.
    const auto opened = world.dialogs.RequestsOf(Kind::OpenUrl);
    QCOMPARE(opened.size(), std::size_t(1));
    QCOMPARE(opened[0].url, QUrl::fromLocalFile(world.Path("listing.PDF")));
    // The busy cursor is shown once and restored once for each export.
    QCOMPARE(world.platform.busyShown, 1);
    QCOMPARE(world.platform.restored, 1);

    // A cancelled export still restores the busy cursor and opens no file.
    world.dialogs.AnswerCancel();  // the busy cursor comes back after a cancel too
    report->PdfMnu->trigger();
    QCOMPARE(world.platform.busyShown, 2);
    QCOMPARE(world.platform.restored, 2);
    QCOMPARE(world.dialogs.RequestsOf(Kind::OpenUrl).size(), std::size_t(1));
}

// Header, report and footer all lie inside margins of 20 mm (56.7 pt); the
// header at the top of that area, the page number at its foot.
void ReportWindowTest::pdfPagesKeepEverythingInsideTheirMargins()
{
    // The PDF's word positions come from the external pdftotext tool. Without it the test fails
    // rather than being skipped.
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    QVERIFY2(!pdftotext.isEmpty(), "pdftotext (Debian package poppler-utils) reads the PDF");
    GuiWorld world;
    const auto report = startedReport();
    for (int i = 0; i < 100; ++i)
        report->add("result line " + std::to_string(i));
    report->WritePdf(world.Path("listing.pdf"));

    QProcess text;
    // The -bbox option writes an HTML-like listing of each page and word box, in points, with y
    // measured from the top. Writing to "-" sends it to standard output.
    text.start(pdftotext, {QStringLiteral("-bbox"), world.Path("listing.pdf"), QStringLiteral("-")});
    QVERIFY(text.waitForFinished(30000));
    const QString html = QString::fromUtf8(text.readAllStandardOutput());
    const auto pageSize
        = QRegularExpression(QStringLiteral("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\"")).match(html);
    QVERIFY(pageSize.hasMatch());
    const double width = pageSize.captured(1).toDouble(), height = pageSize.captured(2).toDouble();
    // 20 mm is 20 / 25.4 × 72 ≈ 56.69 pt. Subtracting 0.5 pt allows for rounding in the reported
    // boxes, so the bound used is about 56.19 pt.
    const double margin = 20 / 25.4 * 72 - 0.5;
    const QRegularExpression word(
        QStringLiteral("xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)<"));
    // top starts at the page height and bottom at 0, so the first word replaces both.
    double top = height, bottom = 0;
    int words = 0, pageNumbers = 0;
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        const double x0 = m.captured(1).toDouble(), y0 = m.captured(2).toDouble();
        const double x1 = m.captured(3).toDouble(), y1 = m.captured(4).toDouble();
        // Every word box must lie fully inside the margins on all four sides. The failure message
        // names the word and its box.
        QVERIFY2(x0 >= margin && y0 >= margin && x1 <= width - margin && y1 <= height - margin,
                 qPrintable(m.captured(5) + QStringLiteral(" at %1,%2-%3,%4").arg(x0).arg(y0).arg(x1).arg(y1)));
        top = std::min(top, y0);
        bottom = std::max(bottom, y1);
        // A page number is a word "1" or "2" whose box ends within 20 pt of the bottom-right
        // corner of the margin area. 100 lines on two pages should give exactly two of them.
        pageNumbers += (m.captured(5) == QStringLiteral("1") || m.captured(5) == QStringLiteral("2"))
                       && x1 > width - margin - 20 && y1 > height - margin - 20;
        ++words;
    }
    // 100 lines of three words each give 300 words, and the header adds more, so more than 300
    // means nothing was lost.
    QVERIFY(words > 300);
    QCOMPARE(pageNumbers, 2);
    // The header and the footer use the room the margins leave them.
    QVERIFY2(top < margin + 15 && bottom > height - margin - 15,
             qPrintable(QStringLiteral("%1 %2").arg(top).arg(bottom)));
}

void ReportWindowTest::printsThroughThePrintDialog()
{
    GuiWorld world;
    const auto report = startedReport();
    report->add("to paper");
    const QString out = world.Path("printed.pdf");
    // The printer answer sends the print to a PDF file, so the printed pages can be checked like
    // an export.
    world.dialogs.AnswerPrinter([out](QPrinter& p) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(out);
    });
    report->PrintMnu->trigger();
    verifyPdf(GuiWorld::Read(out), 1);
    world.dialogs.AnswerCancel();
    // Cancel in the print dialog still counts as a request, giving two in all.
    report->PrintMnu->trigger();
    QCOMPARE(world.dialogs.RequestsOf(Kind::SetUpPrinter).size(), std::size_t(2));
}

// A printout has the pages of the PDF export, no blank one after the last,
// for reports of one page, of pages just filled and of several pages.
void ReportWindowTest::printedPagesAreTheExportedPages()
{
    const QRegularExpression page(QStringLiteral("/Type\\s*/Page\\b"));
    // The counts cluster around where the first page fills up and a second page begins, plus one
    // short report and two longer ones.
    for (const int added : {1, 40, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 70, 200}) {
        GuiWorld world;
        const auto report = startedReport();
        for (int i = 1; i <= added; ++i)
            report->add("line " + std::to_string(i));
        report->WritePdf(world.Path("exported.pdf"));
        const int exported = count(GuiWorld::Read(world.Path("exported.pdf")), page);
        const QString out = world.Path("printed.pdf");
        world.dialogs.AnswerPrinter([out](QPrinter& p) {
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(out);
            // The printer is set to A4 so that the printed pages can be counted against the
            // export's pages.
            p.setPageSize(QPageSize(QPageSize::A4)); // the export's paper
        });
        report->PrintMnu->trigger();
        const QByteArray printed = GuiWorld::Read(out);
        verifyPdf(printed, 1);
        // Equal page counts rule out a blank page after the last one in the printout.
        QVERIFY2(count(printed, page) == exported, qPrintable(QStringLiteral("%1 lines: %2 printed, %3 exported")
                                                                  .arg(added)
                                                                  .arg(count(printed, page))
                                                                  .arg(exported)));
    }
}

void ReportWindowTest::toolbarsCarryTheirHintsAndShortcuts()
{
    GuiWorld world;
    const auto report = startedReport();
    const std::pair<QAction*, const char*> hinted[] = {
        {report->OpenBtn, "Open (Ctrl+O)"},        {report->SaveBtn, "Save (Ctrl+S)"},
        {report->CutBtn, "Cut (Ctrl+X)"},          {report->CopyBtn, "Copy (Ctrl+C)"},
        {report->PasteBtn, "Paste (Ctrl+V)"},      {report->UndoBtn, "Undo (Ctrl+Z)"},
        {report->RedoBtn, "Redo (Ctrl+Y)"},        {report->BoldBtn, "Bold (Ctrl+B)"},
        {report->ItalicBtn, "Italic (Ctrl+I)"},    {report->UnderlineBtn, "Underline (Ctrl+U)"},
        {report->AlignLeftBtn, "Align text left (Ctrl+L)"}, {report->AlignCenterBtn, "Align center (Ctrl+E)"},
        {report->AlignRightBtn, "Align text right (Ctrl+R)"},
    };
    for (const auto& [action, hint] : hinted) {
        QCOMPARE(action->toolTip(), QString::fromLatin1(hint));
        // The shortcut is the text between the parentheses: "Open (Ctrl+O)" gives "Ctrl+O)" after
        // the first '(', and chopping one character gives "Ctrl+O".
        const QString key = QString::fromLatin1(hint).section(QLatin1Char('('), 1).chopped(1);
        QCOMPARE(action->shortcut(), QKeySequence(key));
        // The action's text is the hint before " (", so "Open (Ctrl+O)" gives "Open".
        QCOMPARE(action->text(), QString::fromLatin1(hint).section(QStringLiteral(" ("), 0, 0));
    }
    // The menus show the keys; the Edit menu's commands are the toolbar's, so
    // that one key does not belong to two commands.
    QStringList shown;
    // Only menu entries with a shortcut are listed, in menu order. The result must match the
    // expected list exactly, including its order.
    for (QAction* menu : report->menuBar()->actions())
        for (QAction* a : menu->menu()->actions())
            if (!a->shortcut().isEmpty())
                shown << menu->text() + QLatin1Char(' ') + a->text() + QLatin1Char(' ')
                             + a->shortcut().toString(QKeySequence::PortableText);
    QCOMPARE(shown, (QStringList{"&File Print... Ctrl+P", "&File E&xit Ctrl+W", "&Edit Select all Ctrl+A",
                                 "&Edit Cut Ctrl+X", "&Edit Copy Ctrl+C", "&Edit Paste Ctrl+V", "&Edit Undo Ctrl+Z",
                                 "&Edit Redo Ctrl+Y", "&Help Help on this window F1"}));
    // The Edit menu holds the very same action objects as the toolbar, not copies, so each key has
    // one command.
    QCOMPARE(report->CutMnu, report->CutBtn);
    QCOMPARE(report->PasteMnu, report->PasteBtn);
    // The edit toolbar holds nine actions: seven buttons and two separators.
    QCOMPARE(report->EditToolBar->actions().size() - 2, 7);  // two separators
    int formatButtons = 0;
    for (QAction* a : report->FormatToolBar->actions())
        formatButtons += a->isSeparator() ? 0 : 1;
    QCOMPARE(formatButtons, 18);
    // Every button shows its picture from the resource file.
    for (QToolBar* bar : {report->EditToolBar, report->FormatToolBar})
        for (QAction* a : bar->actions()) {
            if (a->isSeparator())
                continue;
            // Each icon is rendered at 20 by 20. More than 20 pixels with any opacity shows that a
            // real picture was loaded, not an empty or blank icon.
            const QImage picture = a->icon().pixmap(20, 20).toImage();
            QVERIFY2(!picture.isNull(), qPrintable(a->toolTip()));
            int inked = 0;
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x)
                    inked += qAlpha(picture.pixel(x, y)) > 0 ? 1 : 0;
            QVERIFY2(inked > 20, qPrintable(a->toolTip()));
        }
}

void ReportWindowTest::formatButtonsFormatTheSelection()
{
    GuiWorld world;
    const auto report = startedReport();
    report->add("shape");
    QTextEdit* editor = report->Editor();
    // The cursor selects the whole of paragraph 3, the added line, so the character formats below
    // apply to all of "shape".
    QTextCursor c(block(*report, 3));
    c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    editor->setTextCursor(c);

    report->BoldBtn->trigger();
    report->ItalicBtn->trigger();
    report->SuperscriptBtn->trigger();
    world.dialogs.AnswerColor(QColor(0xd3, 0x2f, 0x2f));
    report->TextColorBtn->trigger();
    report->AlignCenterBtn->trigger();
    // Two indents and one outdent leave one level. The paragraph must still be centered and turned
    // into a disc list afterwards.
    report->IndentBtn->trigger();
    report->IndentBtn->trigger();
    report->OutdentBtn->trigger();
    report->BulletBtn->trigger();
    const QTextCharFormat f = firstRun(block(*report, 3));
    // The weight is checked with >= Bold, so a heavier weight also passes.
    QVERIFY(f.fontWeight() >= QFont::Bold);
    QVERIFY(f.fontItalic());
    QCOMPARE(f.verticalAlignment(), QTextCharFormat::AlignSuperScript);
    QCOMPARE(f.foreground().color(), QColor(0xd3, 0x2f, 0x2f));
    QCOMPARE(block(*report, 3).blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    QVERIFY(block(*report, 3).textList());
    QCOMPARE(block(*report, 3).textList()->format().style(), QTextListFormat::ListDisc);
    // The bullet button toggles, so a second press takes the paragraph out of its list.
    report->BulletBtn->trigger();  // again: a plain paragraph
    QVERIFY(!block(*report, 3).textList());

    editor->setTextCursor(QTextCursor(block(*report, 3)));
    // The dialog answers "µ micro", but only "µ" is inserted, at the cursor placed at the start of
    // the paragraph.
    world.dialogs.AnswerText(QStringLiteral("µ micro"));
    report->SpecialCharBtn->trigger();
    QVERIFY(block(*report, 3).text().startsWith(QStringLiteral("µshape")));

    QImage picture(30, 20, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    QVERIFY(picture.save(world.Path("leaf.png")));
    world.dialogs.AnswerOpenFile(world.Path("leaf.png"));
    report->PictureBtn->trigger();
    bool found = false;
    // The picture counts if any fragment of the paragraph carries an image format.
    for (auto it = block(*report, 3).begin(); !it.atEnd(); ++it)
        found = found || it.fragment().charFormat().isImageFormat();
    QVERIFY(found);
}

void ReportWindowTest::hyperlinksOpenOnlyWebAddresses()
{
    GuiWorld world;
    const auto report = startedReport();
    report->show();
    QVERIFY(QTest::qWaitForWindowExposed(report.get()));
    QTextEdit* editor = report->Editor();
    // The cursor is set at the end of the document, which is the empty last paragraph 3, so the
    // link is inserted there.
    QTextCursor c(editor->document());
    c.movePosition(QTextCursor::End);
    editor->setTextCursor(c);
    world.dialogs.AnswerText(QStringLiteral("https://example.org/morphometrics"));
    report->HyperlinkBtn->trigger();
    const QString href = block(*report, 3).begin().fragment().charFormat().anchorHref();
    QCOMPARE(href, QStringLiteral("https://example.org/morphometrics"));

    // A click on the link opens the browser.
    QTextCursor at(block(*report, 3));
    // Three characters into the link text keeps the click well inside the link, away from its
    // edges.
    at.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 3);
    const QPoint point = editor->cursorRect(at).center();
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, point);
    auto opened = world.dialogs.RequestsOf(Kind::OpenUrl);
    QCOMPARE(opened.size(), std::size_t(1));
    QCOMPARE(opened[0].url, QUrl(href));

    // A link to a program is not started.
    report->OpenLink(QStringLiteral("file:///usr/bin/xterm"));
    QCOMPARE(world.dialogs.RequestsOf(Kind::OpenUrl).size(), std::size_t(1));
    QCOMPARE(world.dialogs.RequestsOf(Kind::ErrorBox).size(), std::size_t(1));
    // A link of a loaded file is quoted in part.
    report->OpenLink(QStringLiteral("file:///") + QString(5000, QLatin1Char('x')));
    QCOMPARE(world.dialogs.RequestsOf(Kind::ErrorBox).back().text,
             QStringLiteral("Only web and e-mail links are opened from the report: file:///") +
                 QString(52, QLatin1Char('x')) + QChar(0x2026));

    // No address: the text is a link no longer and has no colour of its own,
    // like the rest of the report (readable in a dark style, black on paper).
    QTextCursor whole(block(*report, 3));
    whole.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    editor->setTextCursor(whole);
    world.dialogs.AnswerText(QString());
    report->HyperlinkBtn->trigger();
    const QTextCharFormat f = block(*report, 3).begin().fragment().charFormat();
    QCOMPARE(block(*report, 3).text(), QStringLiteral("https://example.org/morphometrics"));
    QVERIFY(!f.isAnchor() && f.anchorHref().isEmpty() && !f.fontUnderline());
    // The link's colour is removed rather than set to a fixed colour, so the text has no
    // foreground brush, like the header line.
    QCOMPARE(f.foreground().style(), Qt::NoBrush);
    QCOMPARE(f.fontPointSize(), 10.0);  // the rest of the run's format stays
    QCOMPARE(firstRun(block(*report, 1)).foreground().style(), Qt::NoBrush);
}

void ReportWindowTest::aboutShowsTheStartUpBoxOrItsOwn()
{
    GuiWorld world;
    // WriteProgramSection runs first, before the About command is used.
    WriteProgramSection();
    {
        const auto report = startedReport();
        report->AboutMnu->trigger();
        // With no other About dialog existing, the window creates its own, as a visible non-modal
        // child.
        auto* own = report->findChild<AboutDialog*>();
        QVERIFY(own);
        QVERIFY(own->isVisible());
        QVERIFY(!own->isModal());
    }
    // When an About dialog already exists, the window shows that one instead of creating a child
    // of its own.
    AboutDialog startUp;
    const auto report = startedReport();
    report->AboutMnu->trigger();
    QVERIFY(startUp.isVisible());
    QVERIFY(!report->findChild<AboutDialog*>());
}

void ReportWindowTest::sinkOutlivesTheWindow()
{
    GuiWorld world;
    auto report = startedReport();
    // The sink is a separate callable copied out of the window, so it can be kept after the window
    // is destroyed.
    const AddProc sink = report->Sink();
    sink("through the sink");
    QVERIFY(lines(*report).contains(QStringLiteral("through the sink")));
    report.reset();
    // Called after the window is destroyed, the sink must do nothing and must not crash; reaching
    // the end of the test is the check.
    sink("after the window is gone");  // nothing happens
}

QTEST_MAIN(ReportWindowTest)
#include "ReportWindowTest.moc"
