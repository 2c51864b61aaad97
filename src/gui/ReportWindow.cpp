/*
 * Builds the report listing window: a QTextEdit under a fixed panel of two toolbars, with File,
 * Edit and Help menus, and keeps the report as the editor's QTextDocument. Setup stores the
 * strings that Initialize writes as the header, so it comes first. Initialize also records the
 * header's plain text, which Clear compares against before asking to discard anything. Program
 * output arrives through add, either directly or through the QPointer-guarded function from Sink,
 * and is appended outside the undo history. An event filter on the editor's viewport turns plain
 * left clicks on anchors into OpenLink, which passes on only a few URL schemes.
 */
#include "gui/ReportWindow.h"

#include "base/InputText.h"
#include "base/Platform.h"
#include "base/ProgramInfo.h"
#include "base/Settings.h"
#include "gui/AboutDialog.h"
#include "gui/Dialogs.h"
#include "gui/Help.h"
#include "gui/WindowHelpers.h"
#include "report/ReportHeader.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

#include <ctime>

namespace ovalis::gui {

namespace {

// add lets pending events run whenever LineCount is a multiple of this: after the 200th line, the
// 400th, and so on.
constexpr int kPumpEvery = 200;
// Longest heading text add keeps; left(99) cuts off the rest.
constexpr int kHeadingLength = 99;

} // namespace

// The TypeWriter style hint lets font matching fall back to a fixed-pitch face when Courier New is
// not installed.
QFont ReportWindow::ReportFont(double points, bool bold)
{
    QFont f(QStringLiteral("Courier New"));
    f.setStyleHint(QFont::TypeWriter);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// The same font as ReportFont, as a character format for QTextCursor::insertText; the family goes
// in as a one-element FontFamilies list.
QTextCharFormat ReportWindow::ReportFormat(double points, bool bold)
{
    QTextCharFormat f;
    f.setProperty(QTextFormat::FontFamilies, QStringList(QStringLiteral("Courier New")));
    f.setFontStyleHint(QFont::TypeWriter);
    f.setFontPointSize(points);
    f.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    // No colour of its own: the text takes the window style's on screen and
    // black on paper and in PDF.
    return f;
}

// ---- creation ------------------------------------------------------------------

ReportWindow::ReportWindow(QWidget* owner) : QMainWindow(owner, Qt::Window)
{
    // The same name is the key under which closeEvent saves the window placement and the
    // constructor restores it.
    setObjectName(QStringLiteral("lmkLstF"));
    setWindowTitle(QStringLiteral("Report listing"));
    defaultFormat_ = ReportFormat(10, false);
    headingFormat_ = ReportFormat(14, true);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* panel = new QWidget(central);
    panel->setObjectName(QStringLiteral("ToolPanel"));
    // The toolbars on the editor's colour: white in a light style.
    panel->setBackgroundRole(QPalette::Base);
    panel->setAutoFillBackground(true);
    // The 56 pixels hold the two toolbars of 28 each, stacked with no vertical margin or spacing.
    panel->setFixedHeight(56);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(2, 0, 2, 0);
    panelLayout->setSpacing(0);
    EditToolBar = new QToolBar(QStringLiteral("Edit"), panel);
    FormatToolBar = new QToolBar(QStringLiteral("Format"), panel);
    for (QToolBar* bar : {EditToolBar, FormatToolBar}) {
        bar->setIconSize(QSize(20, 20));
        bar->setFixedHeight(28);
        panelLayout->addWidget(bar);
    }
    editor_ = new QTextEdit(central);
    editor_->setObjectName(QStringLiteral("Editor"));
    // No wrapping keeps report columns aligned; long lines scroll sideways.
    editor_->setLineWrapMode(QTextEdit::NoWrap);
    // The filter handles link clicks and the cursor shape; mouse tracking lets MouseMove reach
    // eventFilter without a button held.
    editor_->viewport()->installEventFilter(this);
    editor_->viewport()->setMouseTracking(true);
    layout->addWidget(panel);
    layout->addWidget(editor_);
    setCentralWidget(central);
    // Replaces the document the editor made itself with one set up like every other document the
    // window installs.
    newDocument(new QTextDocument(editor_));

    // buildMenus reads CutBtn, CopyBtn, PasteBtn, UndoBtn and RedoBtn, so the toolbars have to be
    // built first.
    buildToolbars();
    buildMenus();
    // Keeps the format toolbar in step with the character format and the alignment at the cursor.
    connect(editor_, &QTextEdit::currentCharFormatChanged, this, &ReportWindow::showFormat);
    connect(editor_, &QTextEdit::cursorPositionChanged, this, &ReportWindow::showAlignment);

    // The menu bar's height is added so the area below it starts 464 pixels tall; a stored
    // placement overrides this size.
    resize(702, 464 + menuBar()->sizeHint().height());
    EnsureIniFile();
    RestoreWindowPlacement(this, IniFile(), "lmkLstF");
    // Runs after the restore, so it works on the restored geometry.
    KeepOnScreen(this);
    Reallyexit = false;
}

ReportWindow::~ReportWindow() = default;

// Every document installed here gets the editor as parent, so the next call finds it as the old
// one and deletes it. deleteLater defers that deletion until control is back in the event loop.
// The current format is set after setDocument, so typed text on the new document continues in the
// report's font.
void ReportWindow::newDocument(QTextDocument* doc)
{
    // The editor deletes the document it made itself; one of ours goes here.
    const QPointer<QTextDocument> old = editor_->document();
    doc->setParent(editor_);
    doc->setDefaultFont(ReportFont(10));
    editor_->setDocument(doc);
    editor_->setCurrentCharFormat(defaultFormat_);
    if (old && old != doc && old->parent() == editor_)
        old->deleteLater();
}

void ReportWindow::buildMenus()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    OpenTxtMnu = file->addAction(QStringLiteral("Open TXT file ..."), this, &ReportWindow::OpenTxtFile);
    OpenRtMnu = file->addAction(QStringLiteral("Open RT file ..."), this, &ReportWindow::OpenRtFile);
    SaveTxtMnu = file->addAction(QStringLiteral("Save TXT file ..."), this, &ReportWindow::SaveTxtFile);
    SaveRtMnu = file->addAction(QStringLiteral("Save RT file ..."), this, &ReportWindow::SaveRtFile);
    ClearMnu = file->addAction(QStringLiteral("Clear"), this, &ReportWindow::Clear);
    PrintMnu = file->addAction(QStringLiteral("Print..."), this, &ReportWindow::Print);
    PdfMnu = file->addAction(QStringLiteral("Export to PDF ..."), this, &ReportWindow::ExportToPdf);
    // Ctrl+P prints; Ctrl+W closes, which only hides the window unless Reallyexit is set.
    PrintMnu->setShortcut(QKeySequence(QStringLiteral("Ctrl+P")));
    file->addSeparator();
    ExitMnu = file->addAction(QStringLiteral("E&xit"), this, &QWidget::close);
    ExitMnu->setShortcut(QKeySequence(QStringLiteral("Ctrl+W")));

    // The edit commands are the toolbar's, keys and all, so that the menu
    // shows the keys and greys what the toolbar greys.
    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    SelectAllMnu = edit->addAction(QStringLiteral("Select all"), editor_, &QTextEdit::selectAll);
    SelectAllMnu->setShortcut(QKeySequence(QStringLiteral("Ctrl+A")));
    // Aliases, not copies: the same QAction objects sit on the toolbar and in this menu.
    CutMnu = CutBtn;
    CopyMnu = CopyBtn;
    PasteMnu = PasteBtn;
    edit->addActions({CutMnu, CopyMnu, PasteMnu});
    edit->addSeparator();
    edit->addActions({UndoBtn, RedoBtn});

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    // With no help context from Setup (zero), F1 falls back to kHelpReport.
    ContentsMnu = help->addAction(QStringLiteral("Contents"), this, [] { ShowHelp(kHelpContents); });
    WindowHelpMnu = help->addAction(QStringLiteral("Help on this window"), this,
                                    [this] { ShowHelp(helpContext_ ? helpContext_ : kHelpReport); });
    WindowHelpMnu->setShortcut(QKeySequence(QStringLiteral("F1")));
    AboutMnu = help->addAction(QStringLiteral("&About..."), this, &ReportWindow::ShowAbout);
}

// ---- the report ----------------------------------------------------------------

void ReportWindow::Setup(const std::string& n, const std::string& v, const std::string& cy, int hc)
{
    // Only stores the strings. Initialize writes them, and paintPages puts ProgramName and
    // ProgVersion in each page header.
    ProgramName = n;
    ProgVersion = v;
    CopyYear = cy;
    helpContext_ = hc;
}

// Rebuilds the header inside one edit block. First comes the program name in the heading format,
// with the attribution on the same line. Then the version line, stamped with the local date and
// time, and the rule line follow, each closed by a new block, so the report ends in an empty line.
// The undo stacks are cleared afterwards so Undo cannot take the header away, and header_ keeps
// the resulting plain text for Clear.
void ReportWindow::Initialize()
{
    QTextDocument* doc = editor_->document();
    doc->clear();
    doc->setDefaultFont(ReportFont(10));
    QTextCursor c(doc);
    c.beginEditBlock();
    c.setBlockFormat(QTextBlockFormat());
    c.insertText(DisplayText(ProgramName), headingFormat_);
    c.insertText(DisplayText(ReportAttribution(CopyYear)), defaultFormat_);
    c.insertBlock(QTextBlockFormat(), defaultFormat_);
    // localtime_r fills local from the current time as the local time zone sees it.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    c.insertText(DisplayText(ReportVersionLine(local, ProgVersion)), defaultFormat_);
    c.insertBlock(QTextBlockFormat(), defaultFormat_);
    c.insertText(DisplayText(ReportRuleLine()), defaultFormat_);
    c.insertBlock(QTextBlockFormat(), defaultFormat_);
    c.endEditBlock();
    editor_->setCurrentCharFormat(defaultFormat_);
    doc->clearUndoRedoStacks();
    header_ = doc->toPlainText();
}

// No question is asked while the report holds exactly the header Initialize wrote, for example
// just after starting.
void ReportWindow::Clear()
{
    // One click must not lose results or the user's own text.
    if (editor_->document()->toPlainText() != header_
        && !CurrentDialogs().Confirm(this, QStringLiteral("Clear the report? What it holds is lost."),
                                     QStringLiteral("Clear")))
        return;
    Initialize();
}

// Writes at the document's end, not at the user's cursor, so editing elsewhere does not move where
// output lands.
void ReportWindow::add(const std::string& s)
{
    QTextDocument* doc = editor_->document();
    // Program output is no edit of the user's: it stays out of the undo list.
    doc->setUndoRedoEnabled(false);
    QTextCursor c(doc);
    c.movePosition(QTextCursor::End);
    // A heading needs "@H" plus at least one character; "@H" alone is written as plain text. For
    // "@HTotals" the cursor is already on the empty last line left by the previous add. It opens
    // another block, leaving a blank line, and writes "Totals" in 14 pt bold, cut to 99
    // characters.
    if (s.size() >= 3 && s[0] == '@' && s[1] == 'H') {
        c.insertBlock(QTextBlockFormat(), defaultFormat_);
        c.insertText(DisplayText(std::string_view(s).substr(2)).left(kHeadingLength), headingFormat_);
    } else {
        c.insertText(DisplayText(s), defaultFormat_);
    }
    // Every line ends with a new block, so the document always ends in an empty block that
    // LineCount does not count.
    c.insertBlock(QTextBlockFormat(), defaultFormat_);
    doc->setUndoRedoEnabled(true);
    // The count is taken after the line is written: the 200th line triggers this, the 199th does
    // not.
    if (LineCount() % kPumpEvery == 0)
        ProcessPendingEvents();
}

AddProc ReportWindow::Sink()
{
    // The QPointer turns null when the window is destroyed, so a sink kept elsewhere then drops
    // its lines instead of touching a dead window.
    QPointer<ReportWindow> self(this);
    return [self](const std::string& s) {
        if (self)
            self->add(s);
    };
}

// A trailing empty block (length 1, only its paragraph separator) is no line. After adding "a" and
// "b", the blocks are "a", "b" and an empty one: 3 blocks, 2 lines.
int ReportWindow::LineCount() const
{
    const QTextDocument* doc = editor_->document();
    const int blocks = doc->blockCount();
    return doc->lastBlock().length() <= 1 ? blocks - 1 : blocks;
}

// ---- window --------------------------------------------------------------------

void ReportWindow::closeEvent(QCloseEvent* event)
{
    // Placement is saved on every close, whether the window is hidden or destroyed. Only with
    // Reallyexit is the window marked for deletion, so accepting the event destroys it; otherwise
    // accepting just hides it.
    SaveWindowPlacement(this, IniFile(), "lmkLstF");
    if (Reallyexit)
        setAttribute(Qt::WA_DeleteOnClose);
    event->accept();  // hides the window; its text stays
}

bool ReportWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The base class result is returned for every event, so the editor still sees presses and
    // releases and selection works as usual.
    if (watched == editor_->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            pressedAt_ = static_cast<QMouseEvent*>(event)->position().toPoint();
        } else if (event->type() == QEvent::MouseButtonRelease) {
            const auto* me = static_cast<QMouseEvent*>(event);
            const QPoint at = me->position().toPoint();
            // A click, not the end of a selection drag.
            if (me->button() == Qt::LeftButton &&
                (at - pressedAt_).manhattanLength() < QApplication::startDragDistance()) {
                // anchorAt gives an empty string where no link lies under the point.
                const QString href = editor_->anchorAt(at);
                if (!href.isEmpty())
                    OpenLink(href);
            }
        } else if (event->type() == QEvent::MouseMove) {
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            // A pointing hand over a link, the text cursor elsewhere.
            editor_->viewport()->setCursor(editor_->anchorAt(at).isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor);
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void ReportWindow::OpenLink(const QString& href)
{
    // An href with no scheme is read again with fromUserInput, which supplies one for a bare host
    // name. The scheme is compared lower-cased, so "HTTPS" passes.
    QUrl url(href);
    if (url.scheme().isEmpty())
        url = QUrl::fromUserInput(href);
    const QString scheme = url.scheme().toLower();
    // A link in a loaded file could name a program or script; only addresses
    // for the browser or the mail program are opened.
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("mailto") &&
        scheme != QLatin1String("ftp")) {
        CurrentDialogs().ErrorBox(this, QStringLiteral("Only web and e-mail links are opened from the report: %1")
                                            .arg(QString::fromStdString(Excerpt(href.toStdString()))));
        return;
    }
    CurrentDialogs().OpenUrl(url);
}

void ReportWindow::ShowAbout()
{
    // An About form found under the name "AboutF" is preferred. Otherwise the window makes its own
    // once and keeps it in a QPointer; if that dialog is destroyed the pointer goes null and a
    // fresh one is made next time.
    AboutDialog* about = qobject_cast<AboutDialog*>(FindForm(QStringLiteral("AboutF")));
    if (!about) {
        if (!ownAbout_)
            ownAbout_ = new AboutDialog(this);
        about = ownAbout_;
    }
    // show, raise and activateWindow together bring an already open dialog to the front.
    about->show();
    about->raise();
    about->activateWindow();
}

void ReportWindow::reportError(const std::exception& e)
{
    // The exception's message, converted by DisplayText, is the whole text of the box.
    CurrentDialogs().ErrorBox(this, DisplayText(e.what()));
}

} // namespace ovalis::gui
