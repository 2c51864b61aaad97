/*
 * A report window: a main window whose rich-text editor collects program output line by line, with
 * two toolbars of painted icons for editing and character or paragraph formatting, and File, Edit
 * and Help menus. Initialize writes the heading lines and clears the undo history, add appends
 * each line outside the undo history (a leading "@H" makes a heading), and Sink hands out a
 * callback that stops delivering once the window is gone. Files are loaded into a new document
 * that newDocument swaps in, and saves go through QSaveFile, so a failed write keeps the old file.
 * ExportToPdf lays a copy of the document out on A4 pages with a header, a footer and page
 * numbers, and links are opened from an event filter on the editor's viewport.
 */
#include "report/LmkLstF.h"

#include "app/Config.h"
#include "app/gui/Dialogs.h"
#include "app/gui/Help.h"
#include "app/gui/WindowHelpers.h"
#include "model/Errors.h"
#include "model/Format.h"
#include "model/Platform.h"
#include "report/ReportHeader.h"
#include "report/Rtf.h"
#include "ui/AboutF.h"
#include "ui/Branding.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>
#include <QShortcut>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextList>
#include <QToolBar>
#include <QVBoxLayout>

#include <ctime>
#include <functional>
#include <memory>

namespace ovalis::gui {

namespace {

// Filters are written as description|pattern pairs separated by bars; kAnyReportFilter holds two
// such pairs, with the rich-text pair first.
const QString kTextFilter = QStringLiteral("TXT files|*.txt");
const QString kRichFilter = QStringLiteral("RT files|*.rtf");
const QString kPdfFilter = QStringLiteral("PDF files|*.pdf");
const QString kAnyReportFilter = QStringLiteral("RT files|*.rtf|TXT files|*.txt");
const QString kPictureFilter = QStringLiteral("Pictures|*.png;*.jpg;*.jpeg;*.bmp;*.gif");
// add pumps pending events only on every 200th report line, so a long run still repaints without
// paying for a pump on each line.
constexpr int kPumpEvery = 200;
// A heading passed to add is cut to its first 99 characters.
constexpr int kHeadingLength = 99;
// A picture wider than 600 pixels is scaled down to this width with its aspect kept; a narrower
// one keeps its own size.
constexpr int kMaxPictureWidth = 600;

// The TypeWriter hint lets font matching fall back to another monospaced face when Courier New is
// not installed, which keeps the report's columns aligned.
QFont courier(double points, bool bold = false)
{
    QFont f(QStringLiteral("Courier New"));
    f.setStyleHint(QFont::TypeWriter);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// Sets the family through the FontFamilies property and forces a black foreground, so report text
// stays black in any window style; the constructor builds the 10-point body format and the
// 14-point bold heading format from this.
QTextCharFormat courierFormat(double points, bool bold)
{
    QTextCharFormat f;
    f.setProperty(QTextFormat::FontFamilies, QStringList(QStringLiteral("Courier New")));
    f.setFontStyleHint(QFont::TypeWriter);
    f.setFontPointSize(points);
    f.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    f.setForeground(Qt::black);
    return f;
}

// ---- toolbar pictures, drawn so that they need no icon theme ----------------

enum class Glyph {
    // One picture per toolbar button; icon paints each one on demand, in a 20 by 20 coordinate
    // space.
    Open, Save, Cut, Copy, Paste, Undo, Redo, Bold, Italic, Underline, Strike, Subscript, Superscript, Picture,
    Special, Bullets, Numbers, TextColour, BackColour, AlignLeft, AlignCenter, AlignRight, Link, Indent, Outdent
};

// Paints on a transparent 20-pixel square with antialiasing and a 1.6-pixel round-capped pen in
// the ink colour; every coordinate in the cases below is in that square.
QIcon icon(Glyph g)
{
    constexpr int s = 20;
    QPixmap pm(s, s);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0x2c, 0x3e, 0x50);
    const QColor accent(0x1f, 0x6f, 0xc5);
    p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Draws t centred in r with a serif font whose pixel size equals r's height, so a taller
    // rectangle gives a taller letter.
    const auto letter = [&](const QString& t, bool bold, bool italic, bool underline, bool strike, QRectF r) {
        QFont f(QStringLiteral("DejaVu Serif"));
        f.setPixelSize(static_cast<int>(r.height()));
        f.setBold(bold);
        f.setItalic(italic);
        f.setUnderline(underline);
        f.setStrikeOut(strike);
        p.setFont(f);
        p.drawText(r, Qt::AlignCenter, t);
    };
    // Draws one horizontal stroke per pair, from x0 to x1, starting at y = top and 4 pixels lower
    // each time; AlignLeft with top 4 draws strokes at y 4, 8, 12 and 16.
    const auto lines = [&](const std::initializer_list<std::pair<double, double>>& spans, double top) {
        double y = top;
        for (const auto& [x0, x1] : spans) {
            p.drawLine(QPointF(x0, y), QPointF(x1, y));
            y += 4;
        }
    };
    switch (g) {
    case Glyph::Open: {
        // An open path for the folder's back, then a filled slanted polygon drawn over it as the
        // front flap.
        QPainterPath folder;
        folder.moveTo(2, 16);
        folder.lineTo(2, 4);
        folder.lineTo(8, 4);
        folder.lineTo(10, 6);
        folder.lineTo(16, 6);
        folder.lineTo(16, 9);
        p.setBrush(QColor(0xf4, 0xd0, 0x6f));
        p.drawPath(folder);
        QPolygonF front({QPointF(2, 16), QPointF(5, 9), QPointF(19, 9), QPointF(16, 16)});
        p.drawPolygon(front);
        break;
    }
    case Glyph::Save:
        p.setBrush(accent.lighter(150));
        p.drawRoundedRect(QRectF(3, 3, 14, 14), 2, 2);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(6, 3, 8, 5));
        p.drawRect(QRectF(6, 11, 8, 6));
        break;
    case Glyph::Cut:
        p.drawEllipse(QPointF(6, 15), 2.6, 2.6);
        p.drawEllipse(QPointF(14, 15), 2.6, 2.6);
        p.drawLine(QPointF(7.5, 12.8), QPointF(14, 2));
        p.drawLine(QPointF(12.5, 12.8), QPointF(6, 2));
        break;
    case Glyph::Copy:
        p.setBrush(Qt::white);
        p.drawRect(QRectF(3, 3, 9, 11));
        p.drawRect(QRectF(8, 7, 9, 11));
        break;
    case Glyph::Paste:
        p.setBrush(QColor(0xd9, 0xb3, 0x82));
        p.drawRoundedRect(QRectF(3, 4, 12, 14), 1.5, 1.5);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(9, 8, 8, 10));
        p.drawRect(QRectF(6, 2, 6, 3));
        break;
    case Glyph::Undo:
    case Glyph::Redo: {
        // Redo reuses Undo mirrored: translating by s and scaling x by -1 maps x to 20 - x, so the
        // arrowhead spanning x 2 to 8 ends up spanning x 12 to 18.
        if (g == Glyph::Redo) {
            p.translate(s, 0);
            p.scale(-1, 1);
        }
        QPainterPath arc;
        arc.moveTo(5, 8);
        arc.cubicTo(QPointF(9, 3), QPointF(18, 5), QPointF(16, 14));
        p.drawPath(arc);
        p.setBrush(ink);
        p.drawPolygon(QPolygonF({QPointF(2, 9), QPointF(7, 4), QPointF(8, 11)}));
        break;
    }
    case Glyph::Bold: letter(QStringLiteral("B"), true, false, false, false, QRectF(0, 1, s, 17)); break;
    case Glyph::Italic: letter(QStringLiteral("I"), false, true, false, false, QRectF(0, 1, s, 17)); break;
    case Glyph::Underline: letter(QStringLiteral("U"), false, false, true, false, QRectF(0, 0, s, 17)); break;
    case Glyph::Strike: letter(QStringLiteral("S"), false, false, false, true, QRectF(0, 1, s, 17)); break;
    case Glyph::Subscript:
        letter(QStringLiteral("x"), false, false, false, false, QRectF(0, 0, 13, 16));
        // The small digit is drawn in the accent colour, at the lower right for subscript and at
        // the upper right for superscript, beside a full-size x.
        p.setPen(accent);
        letter(QStringLiteral("2"), true, false, false, false, QRectF(11, 9, 9, 10));
        break;
    case Glyph::Superscript:
        letter(QStringLiteral("x"), false, false, false, false, QRectF(0, 4, 13, 16));
        p.setPen(accent);
        letter(QStringLiteral("2"), true, false, false, false, QRectF(11, 0, 9, 10));
        break;
    case Glyph::Picture:
        p.setBrush(QColor(0xdd, 0xee, 0xff));
        p.drawRect(QRectF(2, 4, 16, 12));
        p.setBrush(QColor(0x4c, 0xaf, 0x50));
        p.drawPolygon(QPolygonF({QPointF(3, 15), QPointF(8, 8), QPointF(12, 13), QPointF(14, 11), QPointF(17, 15)}));
        p.setBrush(QColor(0xff, 0xc1, 0x07));
        p.drawEllipse(QPointF(14, 7.5), 1.6, 1.6);
        break;
    case Glyph::Special: letter(QStringLiteral("Ω"), false, false, false, false, QRectF(0, 1, s, 17)); break;
    case Glyph::Bullets:
    case Glyph::Numbers:
        // Both list pictures draw three markers (dots or the digits 1 to 3) at y steps of 5 and
        // share the three strokes from x 8 to 18 drawn after them.
        if (g == Glyph::Bullets) {
            p.setBrush(ink);
            for (int i = 0; i < 3; ++i)
                p.drawEllipse(QPointF(3.5, 5 + 5 * i), 1.3, 1.3);
        } else {
            QFont f(QStringLiteral("DejaVu Sans"));
            f.setPixelSize(6);
            p.setFont(f);
            for (int i = 0; i < 3; ++i)
                p.drawText(QRectF(0, 2 + 5 * i, 6, 6), Qt::AlignCenter, QString::number(i + 1));
        }
        lines({{8, 18}, {8, 18}, {8, 18}}, 5);
        break;
    case Glyph::TextColour:
    case Glyph::BackColour:
        if (g == Glyph::BackColour) {
            // Only BackColour fills the area behind the letter; the bar under the letter is red
            // for TextColour and yellow for BackColour.
            p.fillRect(QRectF(2, 2, 16, 12), QColor(0xff, 0xeb, 0x3b));
        }
        letter(QStringLiteral("A"), true, false, false, false, QRectF(0, 0, s, 15));
        p.fillRect(QRectF(2, 15, 16, 4), g == Glyph::TextColour ? QColor(0xd3, 0x2f, 0x2f) : QColor(0xff, 0xeb, 0x3b));
        break;
    case Glyph::AlignLeft: lines({{2, 18}, {2, 12}, {2, 18}, {2, 12}}, 4); break;
    case Glyph::AlignCenter: lines({{2, 18}, {5, 15}, {2, 18}, {5, 15}}, 4); break;
    case Glyph::AlignRight: lines({{2, 18}, {8, 18}, {2, 18}, {8, 18}}, 4); break;
    case Glyph::Link:
        p.setPen(QPen(accent, 2));
        p.drawRoundedRect(QRectF(1.5, 7, 10, 6), 3, 3);
        p.drawRoundedRect(QRectF(8.5, 7, 10, 6), 3, 3);
        break;
    case Glyph::Indent:
    case Glyph::Outdent: {
        // Indent and Outdent share the four strokes; the pen is removed so the triangle has no
        // outline, and it points right for Indent and left for Outdent.
        lines({{2, 18}, {9, 18}, {9, 18}, {2, 18}}, 4);
        p.setBrush(accent);
        p.setPen(Qt::NoPen);
        if (g == Glyph::Indent)
            p.drawPolygon(QPolygonF({QPointF(2, 8), QPointF(6, 10), QPointF(2, 12)}));
        else
            p.drawPolygon(QPolygonF({QPointF(6, 8), QPointF(2, 10), QPointF(6, 12)}));
        break;
    }
    }
    return QIcon(pm);
}

// The report reads like paper in every window style.
void paperPalette(QWidget* w)
{
    // Starts from the widget's current palette, so every role not set here keeps its value; only
    // the background, text and button roles change.
    QPalette p = w->palette();
    p.setColor(QPalette::Window, Qt::white);
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Text, Qt::black);
    p.setColor(QPalette::WindowText, Qt::black);
    p.setColor(QPalette::Button, QColor(0xf2, 0xf2, 0xf2));
    p.setColor(QPalette::ButtonText, Qt::black);
    w->setPalette(p);
}

// Reads the whole file at once; a file that cannot be opened raises FileError with the path and
// Qt's reason.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw FileError("Cannot open file \"" + path.toStdString() + "\". " + f.errorString().toStdString());
    return f.readAll();
}

// Written whole to a temporary file beside the target, then renamed over it:
// a failed save leaves an existing file as it was.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile f(path);
    // A failed open, a short write or a failed commit each raise FileError; an uncommitted
    // QSaveFile discards its temporary file, so the target keeps its old contents.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw FileError("Cannot write file \"" + path.toStdString() + "\". " + f.errorString().toStdString());
}

} // namespace

// ---- creation ------------------------------------------------------------------

TlmkLstF::TlmkLstF(QWidget* owner) : QMainWindow(owner, Qt::Window)
{
    setObjectName(QStringLiteral("lmkLstF"));
    setWindowTitle(QStringLiteral("Report listing"));
    // The formats must exist before newDocument below, which applies defaultFormat_ to the editor.
    defaultFormat_ = courierFormat(10, false);
    headingFormat_ = courierFormat(14, true);

    // A white panel of fixed height 56 holds the two 28-pixel toolbars above the editor; zero
    // margins and spacing make panel and editor meet without a gap.
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* panel = new QWidget(central);
    panel->setObjectName(QStringLiteral("ToolPanel"));
    panel->setAutoFillBackground(true);
    paperPalette(panel);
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
    // No wrapping, so the report's fixed-width columns and rule lines stay on one line each.
    editor_->setLineWrapMode(QTextEdit::NoWrap);
    paperPalette(editor_);
    // The viewport filter feeds eventFilter with mouse presses, releases and moves; tracking is
    // needed so moves without a pressed button still arrive and the cursor can change over links.
    editor_->viewport()->installEventFilter(this);
    editor_->viewport()->setMouseTracking(true);
    layout->addWidget(panel);
    layout->addWidget(editor_);
    setCentralWidget(central);
    // Runs after editor_ exists and before buildToolbars, whose final showAlignment reads this
    // document.
    newDocument(new QTextDocument(editor_));

    buildToolbars();
    buildMenus();
    connect(editor_, &QTextEdit::currentCharFormatChanged, this, &TlmkLstF::showFormat);
    connect(editor_, &QTextEdit::cursorPositionChanged, this, &TlmkLstF::showAlignment);
    auto* help = new QShortcut(QKeySequence::HelpContents, this);
    // F1 opens the help context given by Setup, or kHelpReport while that context is zero.
    connect(help, &QShortcut::activated, this, [this] { ShowHelp(helpContext_ ? helpContext_ : kHelpReport); });

    // The menu bar's height is added so the report area itself keeps 702 by 464; a placement saved
    // in the ini file may then override the size.
    resize(702, 464 + menuBar()->sizeHint().height());
    EnsureIniFile();
    RestoreWindowPlacement(this, IniFile(), "lmkLstF");
    // While false, closing only hides the window (see closeEvent); the owner sets it to true to
    // have a close delete the window.
    Reallyexit = false;
}

TlmkLstF::~TlmkLstF() = default;

void TlmkLstF::newDocument(QTextDocument* doc)
{
    // The editor deletes the document it made itself; one of ours goes here.
    const QPointer<QTextDocument> old = editor_->document();
    // The new document is parented to the editor so it is deleted with it, and so the parent test
    // below recognises it as one this window installed.
    doc->setParent(editor_);
    doc->setDefaultFont(courier(10));
    editor_->setDocument(doc);
    // Typing after a swap uses the report's body format instead of whatever format the editor held
    // before.
    editor_->setCurrentCharFormat(defaultFormat_);
    // old is a QPointer, so a document already deleted reads as null; installing the current
    // document again leaves it alone, and deleteLater defers the deletion to the event loop.
    if (old && old != doc && old->parent() == editor_)
        old->deleteLater();
}

void TlmkLstF::buildMenus()
{
    // The menu commands open or save one fixed type; the toolbar's Open and Save buttons go
    // through openAny and saveAny instead, which pick the type themselves.
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    OpenTxtMnu = file->addAction(QStringLiteral("Open TXT file ..."), this, &TlmkLstF::OpenTxtFile);
    OpenRtMnu = file->addAction(QStringLiteral("Open RT file ..."), this, &TlmkLstF::OpenRtFile);
    SaveTxtMnu = file->addAction(QStringLiteral("Save TXT file ..."), this, &TlmkLstF::SaveTxtFile);
    SaveRtMnu = file->addAction(QStringLiteral("Save RT file ..."), this, &TlmkLstF::SaveRtFile);
    ClearMnu = file->addAction(QStringLiteral("Clear"), this, &TlmkLstF::Clear);
    PrintMnu = file->addAction(QStringLiteral("Print..."), this, &TlmkLstF::Print);
    PdfMnu = file->addAction(QStringLiteral("Export to PDF ..."), this, &TlmkLstF::ExportToPdf);
    file->addSeparator();
    // Exit closes the window, so it follows closeEvent's choice between hiding and deleting.
    ExitMnu = file->addAction(QStringLiteral("E&xit"), this, &QWidget::close);

    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    SelectAllMnu = edit->addAction(QStringLiteral("Select all"), editor_, &QTextEdit::selectAll);
    CutMnu = edit->addAction(QStringLiteral("Cut"), editor_, &QTextEdit::cut);
    CopyMnu = edit->addAction(QStringLiteral("Copy"), editor_, &QTextEdit::copy);
    PasteMnu = edit->addAction(QStringLiteral("Paste"), editor_, &QTextEdit::paste);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    ContentsMnu = help->addAction(QStringLiteral("Contents"), this, [] { ShowHelp(kHelpContents); });
    AboutMnu = help->addAction(QStringLiteral("&About..."), this, &TlmkLstF::ShowAbout);
}

void TlmkLstF::buildToolbars()
{
    // Shortcuts are window-wide, so Ctrl+B and the others work while the editor has focus; a
    // button made without a key gets no shortcut.
    const auto button = [this](QToolBar* bar, Glyph g, const QString& hint, const QKeySequence& key = {}) {
        QAction* a = bar->addAction(icon(g), hint);
        a->setToolTip(hint);
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WindowShortcut);
        }
        return a;
    };
    // Checkable buttons, whose checked state showFormat and showAlignment keep in step with the
    // cursor.
    const auto toggle = [&button](QToolBar* bar, Glyph g, const QString& hint, const QKeySequence& key = {}) {
        QAction* a = button(bar, g, hint, key);
        a->setCheckable(true);
        return a;
    };

    OpenBtn = button(EditToolBar, Glyph::Open, QStringLiteral("Open (Ctrl+O)"), QKeySequence(QStringLiteral("Ctrl+O")));
    SaveBtn = button(EditToolBar, Glyph::Save, QStringLiteral("Save (Ctrl+S)"), QKeySequence(QStringLiteral("Ctrl+S")));
    EditToolBar->addSeparator();
    CutBtn = button(EditToolBar, Glyph::Cut, QStringLiteral("Cut (Ctrl+X)"), QKeySequence(QStringLiteral("Ctrl+X")));
    CopyBtn = button(EditToolBar, Glyph::Copy, QStringLiteral("Copy (Ctrl+C)"), QKeySequence(QStringLiteral("Ctrl+C")));
    PasteBtn = button(EditToolBar, Glyph::Paste, QStringLiteral("Paste (Ctrl+V)"), QKeySequence(QStringLiteral("Ctrl+V")));
    EditToolBar->addSeparator();
    UndoBtn = button(EditToolBar, Glyph::Undo, QStringLiteral("Undo (Ctrl+Z)"), QKeySequence(QStringLiteral("Ctrl+Z")));
    RedoBtn = button(EditToolBar, Glyph::Redo, QStringLiteral("Redo (Ctrl+Y)"), QKeySequence(QStringLiteral("Ctrl+Y")));
    connect(OpenBtn, &QAction::triggered, this, &TlmkLstF::openAny);
    connect(SaveBtn, &QAction::triggered, this, &TlmkLstF::saveAny);
    connect(CutBtn, &QAction::triggered, editor_, &QTextEdit::cut);
    connect(CopyBtn, &QAction::triggered, editor_, &QTextEdit::copy);
    connect(PasteBtn, &QAction::triggered, editor_, &QTextEdit::paste);
    connect(UndoBtn, &QAction::triggered, editor_, &QTextEdit::undo);
    connect(RedoBtn, &QAction::triggered, editor_, &QTextEdit::redo);

    BoldBtn = toggle(FormatToolBar, Glyph::Bold, QStringLiteral("Bold (Ctrl+B)"), QKeySequence(QStringLiteral("Ctrl+B")));
    ItalicBtn = toggle(FormatToolBar, Glyph::Italic, QStringLiteral("Italic (Ctrl+I)"), QKeySequence(QStringLiteral("Ctrl+I")));
    UnderlineBtn = toggle(FormatToolBar, Glyph::Underline, QStringLiteral("Underline (Ctrl+U)"),
                          QKeySequence(QStringLiteral("Ctrl+U")));
    StrikeBtn = toggle(FormatToolBar, Glyph::Strike, QStringLiteral("Strikethrough"));
    SubscriptBtn = toggle(FormatToolBar, Glyph::Subscript, QStringLiteral("Subscript"));
    SuperscriptBtn = toggle(FormatToolBar, Glyph::Superscript, QStringLiteral("Superscript"));
    FormatToolBar->addSeparator();
    PictureBtn = button(FormatToolBar, Glyph::Picture, QStringLiteral("Insert picture"));
    SpecialCharBtn = button(FormatToolBar, Glyph::Special, QStringLiteral("Insert special character"));
    BulletBtn = toggle(FormatToolBar, Glyph::Bullets, QStringLiteral("Bullets"));
    NumberingBtn = toggle(FormatToolBar, Glyph::Numbers, QStringLiteral("Numbered list"));
    FormatToolBar->addSeparator();
    TextColorBtn = button(FormatToolBar, Glyph::TextColour, QStringLiteral("Text color"));
    BackColorBtn = button(FormatToolBar, Glyph::BackColour, QStringLiteral("Background color"));
    FormatToolBar->addSeparator();
    AlignLeftBtn = toggle(FormatToolBar, Glyph::AlignLeft, QStringLiteral("Align text left (Ctrl+L)"),
                          QKeySequence(QStringLiteral("Ctrl+L")));
    AlignCenterBtn = toggle(FormatToolBar, Glyph::AlignCenter, QStringLiteral("Align center (Ctrl+E)"),
                            QKeySequence(QStringLiteral("Ctrl+E")));
    AlignRightBtn = toggle(FormatToolBar, Glyph::AlignRight, QStringLiteral("Align text right (Ctrl+R)"),
                           QKeySequence(QStringLiteral("Ctrl+R")));
    // A QActionGroup is exclusive by default, so checking one alignment button unchecks the other
    // two.
    auto* alignment = new QActionGroup(this);
    for (QAction* a : {AlignLeftBtn, AlignCenterBtn, AlignRightBtn})
        alignment->addAction(a);
    FormatToolBar->addSeparator();
    HyperlinkBtn = button(FormatToolBar, Glyph::Link, QStringLiteral("Set hyperlink"));
    IndentBtn = button(FormatToolBar, Glyph::Indent, QStringLiteral("Increase indent"));
    OutdentBtn = button(FormatToolBar, Glyph::Outdent, QStringLiteral("Decrease indent"));

    // Each character button sets its property on the selection, or for what
    // is typed next.
    const auto character = [this](QAction* a, std::function<void(QTextCharFormat&, bool)> set) {
        // on is the button's new checked state; only the one property is set in f, so merging
        // leaves the selection's other formatting as it was.
        connect(a, &QAction::triggered, this, [this, set](bool on) {
            QTextCharFormat f;
            set(f, on);
            editor_->mergeCurrentCharFormat(f);
        });
    };
    character(BoldBtn, [](QTextCharFormat& f, bool on) { f.setFontWeight(on ? QFont::Bold : QFont::Normal); });
    character(ItalicBtn, [](QTextCharFormat& f, bool on) { f.setFontItalic(on); });
    character(UnderlineBtn, [](QTextCharFormat& f, bool on) { f.setFontUnderline(on); });
    character(StrikeBtn, [](QTextCharFormat& f, bool on) { f.setFontStrikeOut(on); });
    // Subscript and superscript use the same vertical-alignment property: turning one on replaces
    // the other, and turning either off sets normal alignment.
    character(SubscriptBtn, [](QTextCharFormat& f, bool on) {
        f.setVerticalAlignment(on ? QTextCharFormat::AlignSubScript : QTextCharFormat::AlignNormal);
    });
    character(SuperscriptBtn, [](QTextCharFormat& f, bool on) {
        f.setVerticalAlignment(on ? QTextCharFormat::AlignSuperScript : QTextCharFormat::AlignNormal);
    });
    connect(PictureBtn, &QAction::triggered, this, &TlmkLstF::insertPicture);
    connect(SpecialCharBtn, &QAction::triggered, this, &TlmkLstF::insertSpecialCharacter);
    connect(BulletBtn, &QAction::triggered, this, [this] { toggleList(QTextListFormat::ListDisc); });
    connect(NumberingBtn, &QAction::triggered, this, [this] { toggleList(QTextListFormat::ListDecimal); });
    connect(TextColorBtn, &QAction::triggered, this, [this] { chooseColour(false); });
    connect(BackColorBtn, &QAction::triggered, this, [this] { chooseColour(true); });
    // Left and right carry AlignAbsolute so they keep their side in right-to-left text; centre
    // needs no such flag.
    connect(AlignLeftBtn, &QAction::triggered, this, [this] { editor_->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute); });
    connect(AlignCenterBtn, &QAction::triggered, this, [this] { editor_->setAlignment(Qt::AlignHCenter); });
    connect(AlignRightBtn, &QAction::triggered, this, [this] { editor_->setAlignment(Qt::AlignRight | Qt::AlignAbsolute); });
    connect(HyperlinkBtn, &QAction::triggered, this, &TlmkLstF::setHyperlink);
    connect(IndentBtn, &QAction::triggered, this, [this] { changeIndent(1); });
    connect(OutdentBtn, &QAction::triggered, this, [this] { changeIndent(-1); });

    // Cut, Copy, Undo and Redo start disabled and then follow the editor's availability signals;
    // Paste stays enabled throughout.
    CutBtn->setEnabled(false);
    CopyBtn->setEnabled(false);
    UndoBtn->setEnabled(false);
    RedoBtn->setEnabled(false);
    connect(editor_, &QTextEdit::copyAvailable, CutBtn, &QAction::setEnabled);
    connect(editor_, &QTextEdit::copyAvailable, CopyBtn, &QAction::setEnabled);
    connect(editor_, &QTextEdit::undoAvailable, UndoBtn, &QAction::setEnabled);
    connect(editor_, &QTextEdit::redoAvailable, RedoBtn, &QAction::setEnabled);
    // Sets the first checked states from the cursor, since no cursorPositionChanged signal has
    // fired yet.
    showAlignment();
}

void TlmkLstF::showFormat(const QTextCharFormat& f)
{
    // Any weight from DemiBold up shows the Bold button as checked, so semibold text counts as
    // bold.
    BoldBtn->setChecked(f.fontWeight() >= QFont::DemiBold);
    ItalicBtn->setChecked(f.fontItalic());
    UnderlineBtn->setChecked(f.fontUnderline());
    StrikeBtn->setChecked(f.fontStrikeOut());
    SubscriptBtn->setChecked(f.verticalAlignment() == QTextCharFormat::AlignSubScript);
    SuperscriptBtn->setChecked(f.verticalAlignment() == QTextCharFormat::AlignSuperScript);
}

void TlmkLstF::showAlignment()
{
    // Left is checked whenever neither the centre bit nor the right bit is set, which covers
    // justified text and the default alignment too.
    const Qt::Alignment a = editor_->alignment() & Qt::AlignHorizontal_Mask;
    AlignCenterBtn->setChecked(a & Qt::AlignHCenter);
    AlignRightBtn->setChecked(a & Qt::AlignRight);
    AlignLeftBtn->setChecked(!(a & (Qt::AlignHCenter | Qt::AlignRight)));
    const QTextList* list = editor_->textCursor().currentList();
    // Only disc and decimal lists check a button; a list of another style, or no list, leaves both
    // unchecked.
    const auto style = list ? list->format().style() : QTextListFormat::ListStyleUndefined;
    BulletBtn->setChecked(style == QTextListFormat::ListDisc);
    NumberingBtn->setChecked(style == QTextListFormat::ListDecimal);
}

// ---- the report ----------------------------------------------------------------

void TlmkLstF::Setup(const std::string& n, const std::string& v, const std::string& cy, int hc)
{
    // Kept for Initialize's heading and version lines and for the PDF header; an hc of zero makes
    // F1 fall back to kHelpReport.
    ProgramName = n;
    ProgVersion = v;
    CopyYear = cy;
    helpContext_ = hc;
}

void TlmkLstF::Initialize()
{
    // Rebuilds the current document in place: the program name in the heading format followed by
    // the attribution on the same line, then the version line with the local time, then the rule
    // line, each ending its block.
    QTextDocument* doc = editor_->document();
    doc->clear();
    doc->setDefaultFont(courier(10));
    QTextCursor c(doc);
    c.beginEditBlock();
    c.setBlockFormat(QTextBlockFormat());
    c.insertText(DisplayText(ProgramName), headingFormat_);
    c.insertText(DisplayText(ReportAttribution(CopyYear)), defaultFormat_);
    c.insertBlock(QTextBlockFormat(), defaultFormat_);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's own struct rather than a shared static one.
    localtime_r(&now, &local);
    c.insertText(DisplayText(ReportVersionLine(local, ProgVersion)), defaultFormat_);
    c.insertBlock(QTextBlockFormat(), defaultFormat_);
    c.insertText(DisplayText(ReportRuleLine()), defaultFormat_);
    c.insertBlock(QTextBlockFormat(), defaultFormat_);
    c.endEditBlock();
    editor_->setCurrentCharFormat(defaultFormat_);
    // Cleared so the user cannot undo the heading lines away.
    doc->clearUndoRedoStacks();
}

void TlmkLstF::add(const std::string& s)
{
    QTextDocument* doc = editor_->document();
    // Program output is no edit of the user's: it stays out of the undo list.
    doc->setUndoRedoEnabled(false);
    QTextCursor c(doc);
    c.movePosition(QTextCursor::End);
    // A line of at least three characters beginning "@H" is a heading: "@HResults" leaves a blank
    // line and then "Results" in the heading format, while "@H" on its own is written as plain
    // text.
    if (s.size() >= 3 && s[0] == '@' && s[1] == 'H') {
        c.insertBlock(QTextBlockFormat(), defaultFormat_);
        c.insertText(DisplayText(std::string_view(s).substr(2)).left(kHeadingLength), headingFormat_);
    } else {
        c.insertText(DisplayText(s), defaultFormat_);
    }
    // Every line ends by opening a new block, so the document always ends in an empty block, which
    // LineCount leaves out.
    c.insertBlock(QTextBlockFormat(), defaultFormat_);
    doc->setUndoRedoEnabled(true);
    // Counted after the line is added, so the 200th, 400th and later lines each pump the event
    // queue.
    if (LineCount() % kPumpEvery == 0)
        ProcessPendingEvents();
}

AddProc TlmkLstF::Sink()
{
    QPointer<TlmkLstF> self(this);
    // The callback holds a QPointer, so once the window has been deleted, lines passed to it are
    // dropped instead of reaching freed memory.
    return [self](const std::string& s) {
        if (self)
            self->add(s);
    };
}

int TlmkLstF::LineCount() const
{
    const QTextDocument* doc = editor_->document();
    const int blocks = doc->blockCount();
    // An empty last block (length 1 is only the block separator) is not counted: after Initialize
    // the blocks are the heading, version, rule and an empty one, so 4 blocks give 3 lines.
    return doc->lastBlock().length() <= 1 ? blocks - 1 : blocks;
}

// ---- window --------------------------------------------------------------------

void TlmkLstF::closeEvent(QCloseEvent* event)
{
    // The placement is saved on every close, whether the window is then hidden or deleted.
    SaveWindowPlacement(this, IniFile(), "lmkLstF");
    // With Reallyexit set, accepting the close also deletes the window through WA_DeleteOnClose.
    if (Reallyexit)
        setAttribute(Qt::WA_DeleteOnClose);
    event->accept();  // hides the window; its text stays
}

bool TlmkLstF::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == editor_->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            // The press position is kept so the release can tell a click from a drag.
            pressedAt_ = static_cast<QMouseEvent*>(event)->position().toPoint();
        } else if (event->type() == QEvent::MouseButtonRelease) {
            const auto* me = static_cast<QMouseEvent*>(event);
            const QPoint at = me->position().toPoint();
            // A click, not the end of a selection drag.
            if (me->button() == Qt::LeftButton &&
                (at - pressedAt_).manhattanLength() < QApplication::startDragDistance()) {
                const QString href = editor_->anchorAt(at);
                if (!href.isEmpty())
                    OpenLink(href);
            }
        } else if (event->type() == QEvent::MouseMove) {
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            // Pointing hand over an anchor, I-beam elsewhere; this relies on the mouse tracking
            // turned on in the constructor.
            editor_->viewport()->setCursor(editor_->anchorAt(at).isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor);
        }
    }
    // Events are always passed on, so the editor still places the cursor and selects text on these
    // clicks.
    return QMainWindow::eventFilter(watched, event);
}

void TlmkLstF::OpenLink(const QString& href)
{
    QUrl url(href);
    // An href with no scheme goes through fromUserInput, which supplies one, so a bare host name
    // or a local path is checked against the list below with that scheme.
    if (url.scheme().isEmpty())
        url = QUrl::fromUserInput(href);
    // Compared in lower case, so "HTTP" passes as well as "http".
    const QString scheme = url.scheme().toLower();
    // A link in a loaded file could name a program or script; only addresses
    // for the browser or the mail program are opened.
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("mailto") &&
        scheme != QLatin1String("ftp")) {
        CurrentDialogs().ErrorBox(this, QStringLiteral("Only web and e-mail links are opened from the report: %1")
                                            .arg(href));
        return;
    }
    CurrentDialogs().OpenUrl(url);
}

void TlmkLstF::ShowAbout()
{
    // An About form that already exists under the name "AboutF" is reused; otherwise this window
    // makes its own once and shows that one again later.
    TAboutF* about = qobject_cast<TAboutF*>(FindForm(QStringLiteral("AboutF")));
    if (!about) {
        if (!ownAbout_)
            ownAbout_ = new TAboutF(this);
        about = ownAbout_;
    }
    about->show();
    about->raise();
    about->activateWindow();
}

void TlmkLstF::reportError(const std::exception& e)
{
    // The message goes through DisplayText and is shown in an error box owned by this window.
    CurrentDialogs().ErrorBox(this, DisplayText(e.what()));
}

// ---- files ---------------------------------------------------------------------

std::optional<QString> TlmkLstF::askOpenFile(const QString& filter, const QString& title)
{
    // The dialog starts in the remembered folder, and a chosen file's folder becomes the
    // remembered one; a cancel returns nothing and remembers nothing.
    FileDialogSetup setup;
    setup.title = title;
    setup.filter = filter;
    setup.folder = DisplayText(RememberedFolder());
    const auto chosen = CurrentDialogs().OpenFile(this, setup);
    if (!chosen)
        return std::nullopt;
    RememberFolderOf(chosen->fileName.toStdString());
    return chosen->fileName;
}

std::optional<QString> TlmkLstF::askSaveFile(const QString& filter, const QString& ext)
{
    // Like askOpenFile, with a fixed title and help context; the remembered folder is updated only
    // when a file is chosen.
    FileDialogSetup setup;
    setup.title = QStringLiteral("Save listing file");
    setup.filter = filter;
    setup.folder = DisplayText(RememberedFolder());
    setup.defaultExt = ext;  // the command's own type: an RTF file is never named .TXT
    setup.helpContext = kHelpSaveListing;
    const auto chosen = CurrentDialogs().SaveFile(this, setup);
    if (!chosen)
        return std::nullopt;
    RememberFolderOf(chosen->fileName.toStdString());
    return chosen->fileName;
}

void TlmkLstF::OpenTxtFile()
{
    // Each file command catches std::exception and shows it in an error box, so a failed load or
    // save ends in a message instead of leaving the slot with an exception.
    try {
        if (const auto path = askOpenFile(kTextFilter))
            LoadText(*path);
    } catch (const std::exception& e) {
        reportError(e);
    }
}

void TlmkLstF::OpenRtFile()
{
    try {
        if (const auto path = askOpenFile(kRichFilter))
            LoadRichText(*path);
    } catch (const std::exception& e) {
        reportError(e);
    }
}

void TlmkLstF::openAny()
{
    try {
        // The file is read here to look at its start and read again by the chosen loader; leading
        // whitespace is trimmed before checking for the RTF signature.
        if (const auto path = askOpenFile(kAnyReportFilter)) {
            // The content decides: an RTF file may carry any name.
            if (readFile(*path).trimmed().startsWith("{\\rtf"))
                LoadRichText(*path);
            else
                LoadText(*path);
        }
    } catch (const std::exception& e) {
        reportError(e);
    }
}

void TlmkLstF::SaveTxtFile()
{
    try {
        if (const auto path = askSaveFile(kTextFilter, QStringLiteral("TXT")))
            SaveText(*path);
    } catch (const std::exception& e) {
        reportError(e);
    }
}

void TlmkLstF::SaveRtFile()
{
    try {
        if (const auto path = askSaveFile(kRichFilter, QStringLiteral("RTF")))
            SaveRichText(*path);
    } catch (const std::exception& e) {
        reportError(e);
    }
}

void TlmkLstF::saveAny()
{
    try {
        // Rich text is the default: only a suffix of txt in any letter case gives plain text, so
        // "report.TXT" is saved as text and a name with any other suffix as RTF.
        if (const auto path = askSaveFile(kAnyReportFilter, QStringLiteral("RTF"))) {
            if (QFileInfo(*path).suffix().compare(QLatin1String("txt"), Qt::CaseInsensitive) == 0)
                SaveText(*path);
            else
                SaveRichText(*path);
        }
    } catch (const std::exception& e) {
        reportError(e);
    }
}

void TlmkLstF::LoadText(const QString& path)
{
    // readFile throws before any document is built, so a file that cannot be read leaves the
    // report unchanged.
    const QByteArray bytes = readFile(path);
    auto* doc = new QTextDocument;
    doc->setDefaultFont(courier(10));
    QTextCursor(doc).insertText(DisplayText(std::string_view(bytes.constData(), bytes.size())), defaultFormat_);
    newDocument(doc);
}

void TlmkLstF::LoadRichText(const QString& path)
{
    const QByteArray bytes = readFile(path);
    // The unique_ptr frees the new document if RtfToDocument throws; release hands it to
    // newDocument only once it was filled.
    auto doc = std::make_unique<QTextDocument>();
    doc->setDefaultFont(courier(10));
    RtfToDocument(bytes, *doc);  // the report stays as it was when this fails
    newDocument(doc.release());
}

void TlmkLstF::SaveText(const QString& path) const
{
    QString text = editor_->document()->toPlainText();
    // Lines are joined with CRLF and one more CRLF ends the file, in UTF-8: a document "a\nb" is
    // written as "a\r\nb\r\n".
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    text += QStringLiteral("\r\n");
    writeFile(path, text.toUtf8());
}

void TlmkLstF::SaveRichText(const QString& path) const
{
    // Goes through writeFile, so a failed save leaves an existing file as it was.
    writeFile(path, DocumentToRtf(*editor_->document()));
}

void TlmkLstF::Print()
{
    // Prints only when the printer setup dialog returns true.
    QPrinter printer(QPrinter::HighResolution);
    if (CurrentDialogs().SetUpPrinter(this, printer))
        editor_->print(&printer);
}

void TlmkLstF::ExportToPdf()
{
    // The hourglass from the start of the command, dialog included.
    BusyCursor busy;
    try {
        // Asks under the save title used for listings with PDF as the default extension; a cancel
        // ends the command, and a written file is then opened through OpenUrl.
        const auto path = askSaveFile(kPdfFilter, QStringLiteral("PDF"));
        if (!path)
            return;
        WritePdf(*path);
        CurrentDialogs().OpenUrl(QUrl::fromLocalFile(*path));
    } catch (const std::exception& e) {
        reportError(e);
    }
}

void TlmkLstF::WritePdf(const QString& path) const
{
    // The writer and painter live in the inner block so the painter has ended before commit; an
    // exception thrown before commit leaves an existing file untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw FileError("Cannot write file \"" + path.toStdString() + "\". " + file.errorString().toStdString());
    {
        QPdfWriter writer(&file);
        writer.setResolution(300);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setCreator(QString::fromLatin1(kProgramName) + QLatin1Char(' ') + QString::fromLatin1(kVersion));
        writer.setTitle(windowTitle());

        // At 300 dots per inch, px is 300 / 72, about 4.17 device pixels per point, so the margins
        // below are in points: the body sits 20 points in from the sides and 50 points from the
        // top and bottom.
        const double px = writer.resolution() / 72.0;  // device pixels per point
        // The writer's size is in device pixels, about 2480 by 3508 for A4 at 300 dots per inch
        // with zero margins.
        const QRectF page(QPointF(0, 0), QSizeF(writer.width(), writer.height()));
        const QRectF body = page.adjusted(20 * px, 50 * px, -20 * px, -50 * px);
        const QRectF header(page.left() + 5 * px, page.top() + 5 * px, page.width() - 10 * px, 40 * px);
        const QRectF footer(page.left() + 5 * px, body.bottom() + 5 * px, page.width() - 10 * px, 40 * px);
        // The footer and the page number share the 40-point band 5 points below the body; the
        // number is inset 10 points and right-aligned.
        const QRectF number(page.left() + 10 * px, body.bottom() + 5 * px, page.width() - 20 * px, 40 * px);

        // A clone is laid out so the editor's own document keeps its font, layout and page size;
        // the Arial default reaches only text whose format names no family.
        std::unique_ptr<QTextDocument> doc(editor_->document()->clone());
        doc->setDefaultFont(QFont(QStringLiteral("Arial"), 10));
        // The layout is measured on the writer so line breaks match the PDF's resolution, and a
        // page size of the body's size splits it into the pages counted below.
        doc->documentLayout()->setPaintDevice(&writer);
        doc->setPageSize(body.size());
        QFont arial(QStringLiteral("Arial"));
        arial.setStyleHint(QFont::SansSerif);
        arial.setPointSize(9);

        const QString headerText = DisplayText(ProgramName) + QLatin1Char(' ') + DisplayText(ProgVersion) +
                                   QStringLiteral(" - ") + windowTitle();
        const QString footerText = QFileInfo(path).fileName();
        QPainter painter(&writer);
        const int pages = doc->pageCount();
        for (int i = 0; i < pages; ++i) {
            if (i > 0)
                writer.newPage();
            painter.setFont(arial);
            painter.setPen(Qt::black);
            painter.drawText(header, Qt::AlignLeft | Qt::AlignVCenter, headerText);
            painter.drawText(footer, Qt::AlignLeft | Qt::AlignVCenter, footerText);
            painter.drawText(number, Qt::AlignRight | Qt::AlignVCenter, QString::fromStdString(Format("%d", {i + 1})));
            painter.save();
            // Page i shows the document slice starting at y = i times the body height: with a body
            // 3000 pixels high, the second page shifts the document up by 3000 and clips to y 3000
            // to 6000.
            painter.translate(body.left(), body.top() - i * body.height());
            const QRectF shown(0, i * body.height(), body.width(), body.height());
            painter.setClipRect(shown);
            QAbstractTextDocumentLayout::PaintContext context;
            context.clip = shown;
            // Text without its own colour is forced black in the paint context, whatever the
            // window style.
            context.palette.setColor(QPalette::Text, Qt::black);
            doc->documentLayout()->draw(&painter, context);
            painter.restore();
        }
        // A painter that fails to end raises FileError, and the uncommitted QSaveFile is then
        // discarded.
        if (!painter.end())
            throw FileError("Cannot write file \"" + path.toStdString() + "\".");
    }
    if (!file.commit())
        throw FileError("Cannot write file \"" + path.toStdString() + "\". " + file.errorString().toStdString());
}

// ---- formatting commands ----------------------------------------------------------

void TlmkLstF::insertPicture()
{
    // A cancelled dialog inserts nothing; a file Qt cannot decode is reported and inserts nothing.
    const auto path = askOpenFile(kPictureFilter, QStringLiteral("Insert picture"));
    if (!path)
        return;
    const QImage image(*path);
    if (image.isNull()) {
        CurrentDialogs().ErrorBox(this, QStringLiteral("Cannot read the picture \"%1\".").arg(*path));
        return;
    }
    // The image is stored as a resource of the current document under a name numbered by
    // pictures_, and the image format refers to it by that name.
    const QString name = QStringLiteral("report-picture-%1").arg(++pictures_);
    editor_->document()->addResource(QTextDocument::ImageResource, QUrl(name), image);
    QTextImageFormat f;
    f.setName(name);
    // A 1200 by 900 picture gets a scale of 0.5 and is shown 600 by 450; a 400 by 300 picture
    // keeps its size.
    const double scale = image.width() > kMaxPictureWidth ? double(kMaxPictureWidth) / image.width() : 1.0;
    f.setWidth(image.width() * scale);
    f.setHeight(image.height() * scale);
    editor_->textCursor().insertImage(f);
}

void TlmkLstF::insertSpecialCharacter()
{
    static const QStringList characters = {
        QStringLiteral("° degree"),         QStringLiteral("± plus-minus"),     QStringLiteral("× times"),
        QStringLiteral("÷ divided by"),     QStringLiteral("µ micro"),          QStringLiteral("α alpha"),
        QStringLiteral("β beta"),           QStringLiteral("γ gamma"),          QStringLiteral("δ delta"),
        QStringLiteral("θ theta"),          QStringLiteral("λ lambda"),         QStringLiteral("π pi"),
        QStringLiteral("ρ rho"),            QStringLiteral("σ sigma"),          QStringLiteral("Σ sum"),
        QStringLiteral("√ square root"),    QStringLiteral("∞ infinity"),       QStringLiteral("≈ about"),
        QStringLiteral("≠ not equal"),      QStringLiteral("≤ at most"),        QStringLiteral("≥ at least"),
        QStringLiteral("‰ per mille"),      QStringLiteral("² squared"),        QStringLiteral("³ cubed"),
        QStringLiteral("§ section"),        QStringLiteral("© copyright"),      QStringLiteral("– en dash"),
        QStringLiteral("— em dash"),        QStringLiteral("… ellipsis"),       QStringLiteral("• bullet"),
    };
    const auto chosen = CurrentDialogs().ChooseItem(this, QStringLiteral("Insert special character"),
                                                    QStringLiteral("Character:"), characters);
    // Each entry is the character followed by its name; only the first UTF-16 unit is inserted,
    // which is the whole character for every entry listed.
    if (chosen && !chosen->isEmpty())
        editor_->textCursor().insertText(chosen->left(1));
}

void TlmkLstF::toggleList(int style)
{
    QTextCursor c = editor_->textCursor();
    // style arrives as an int and is read as a QTextListFormat::Style.
    const auto wanted = static_cast<QTextListFormat::Style>(style);
    c.beginEditBlock();
    // The blocks affected run from the block holding the selection's start to the block holding
    // its end; with no selection this is only the cursor's block.
    QTextBlock first = editor_->document()->findBlock(c.selectionStart());
    const QTextBlock last = editor_->document()->findBlock(c.selectionEnd());
    QTextList* current = first.textList();
    // The first block decides: if it is already in a list of the wanted style, every block in the
    // range leaves its list with indent 0; otherwise every block leaves any list and joins one new
    // list started at the first block, so three plain paragraphs become one three-item list.
    if (current && current->format().style() == wanted) {
        // Pressed again: the paragraphs become plain ones.
        for (QTextBlock b = first; b.isValid(); b = b.next()) {
            if (QTextList* l = b.textList())
                l->remove(b);
            QTextBlockFormat f = b.blockFormat();
            f.setIndent(0);
            QTextCursor(b).setBlockFormat(f);
            if (b == last)
                break;
        }
    } else {
        QTextListFormat lf;
        lf.setStyle(wanted);
        QTextList* list = nullptr;
        for (QTextBlock b = first; b.isValid(); b = b.next()) {
            if (QTextList* l = b.textList())
                l->remove(b);
            if (!list)
                list = QTextCursor(b).createList(lf);
            else
                list->add(b);
            if (b == last)
                break;
        }
    }
    // One edit block, so a single undo reverts the whole change.
    c.endEditBlock();
    // Refreshes the list buttons, since the cursor may not have moved and so sent no signal.
    showAlignment();
}

void TlmkLstF::changeIndent(int by)
{
    QTextCursor c = editor_->textCursor();
    c.beginEditBlock();
    const QTextBlock last = editor_->document()->findBlock(c.selectionEnd());
    for (QTextBlock b = editor_->document()->findBlock(c.selectionStart()); b.isValid(); b = b.next()) {
        // A list item changes its list's indent, which every item of that list shares; a plain
        // paragraph changes its own block indent.
        if (QTextList* list = b.textList()) {
            QTextListFormat lf = list->format();
            // A list's indent never goes below 1 and a paragraph's never below 0, so outdenting a
            // paragraph already at 0 leaves it at 0.
            lf.setIndent(std::max(1, lf.indent() + by));
            list->setFormat(lf);
        } else {
            QTextBlockFormat f = b.blockFormat();
            f.setIndent(std::max(0, f.indent() + by));
            QTextCursor(b).setBlockFormat(f);
        }
        if (b == last)
            break;
    }
    c.endEditBlock();
}

void TlmkLstF::chooseColour(bool background)
{
    const QTextCharFormat now = editor_->currentCharFormat();
    // The dialog starts from the current colour of the chosen kind; a cancel changes nothing.
    const QColor initial = background ? now.background().color() : now.foreground().color();
    const auto chosen = CurrentDialogs().ChooseColor(this, initial,
                                                     background ? QStringLiteral("Background color")
                                                                : QStringLiteral("Text color"));
    if (!chosen)
        return;
    QTextCharFormat f;
    if (background)
        f.setBackground(*chosen);
    else
        f.setForeground(*chosen);
    // Only the chosen brush is merged, so the rest of the formatting stays as it was.
    editor_->mergeCurrentCharFormat(f);
}

void TlmkLstF::setHyperlink()
{
    QTextCursor c = editor_->textCursor();
    // The dialog is filled with the address of the link under the cursor, or left empty outside a
    // link.
    const QString current = c.charFormat().anchorHref();
    const auto address = CurrentDialogs().AskText(this, QStringLiteral("Set hyperlink"), QStringLiteral("Address:"),
                                                  current);
    if (!address)
        return;
    const QString href = address->trimmed();
    QTextCharFormat f;
    if (href.isEmpty()) {
        // No address: the selection is a link no longer.
        f.setAnchor(false);
        f.setAnchorHref(QString());
        f.setFontUnderline(false);
        // Underline and colour are set back too, since a link was given both when it was made.
        f.setForeground(Qt::black);
        editor_->mergeCurrentCharFormat(f);
        return;
    }
    f.setAnchor(true);
    f.setAnchorHref(href);
    f.setFontUnderline(true);
    f.setForeground(QColor(0x06, 0x45, 0xad));
    // With a selection, the selected text becomes the link; without one, the address itself is
    // inserted as the link's text in the cursor's format, and the typing format is reset so text
    // typed afterwards is not part of the link.
    if (c.hasSelection()) {
        editor_->mergeCurrentCharFormat(f);
    } else {
        QTextCharFormat text = c.charFormat();
        text.merge(f);
        c.insertText(href, text);
        editor_->setCurrentCharFormat(defaultFormat_);
    }
}

} // namespace ovalis::gui
