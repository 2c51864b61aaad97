// The report window's toolbars and the formatting commands behind them.
#include "gui/ReportWindow.h"

#include "gui/Dialogs.h"
#include "gui/Icons.h"

#include <QAction>
#include <QActionGroup>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextEdit>
#include <QTextList>
#include <QToolBar>

#include <algorithm>
#include <utility>
#include <vector>
#include <functional>

namespace ovalis::gui {

namespace {

// insertPicture passes this filter to askOpenFile; a file it lets through is still rejected if
// QImage cannot load it.
const QString kPictureFilter = QStringLiteral("Pictures|*.png;*.jpg;*.jpeg;*.bmp;*.gif");
constexpr int kMaxPictureWidth = 600;

} // namespace

// Fills EditToolBar and FormatToolBar with actions and wires each one to the editor or to a
// formatting command below. It also sets the starting enabled and checked states. editor_ and both
// toolbars must already exist. showFormat and showAlignment later update the action members
// assigned here.
void ReportWindow::buildToolbars()
{
    // The pictures (src/gui/icons) in the ink of the window style.
    auto* ink = new IconInk(this, EditToolBar->iconSize());
    // The hint names the key; the caption, which the Edit menu shows beside
    // the key, does not.
    const auto button = [ink](QToolBar* bar, const char* g, const QString& hint, const QKeySequence& key = {}) {
        // The caption is the hint up to " (": "Open (Ctrl+O)" gives the caption "Open", while the
        // tooltip keeps the whole hint. A hint with no bracket, such as "Bullets", is its own
        // caption.
        QAction* a = bar->addAction(hint.section(QStringLiteral(" ("), 0, 0));
        ink->Bind(a, QLatin1String(g));
        a->setToolTip(hint);
        if (!key.isEmpty()) {
            a->setShortcut(key);
            // The key fires whenever this window is active, whichever child widget has the focus.
            // Actions without a key get no shortcut.
            a->setShortcutContext(Qt::WindowShortcut);
        }
        return a;
    };
    // Checkable actions send their new checked state with triggered; the character lambdas below
    // read that bool as on or off.
    const auto toggle = [&button](QToolBar* bar, const char* g, const QString& hint, const QKeySequence& key = {}) {
        QAction* a = button(bar, g, hint, key);
        a->setCheckable(true);
        return a;
    };

    OpenBtn = button(EditToolBar, "open", QStringLiteral("Open (Ctrl+O)"), QKeySequence(QStringLiteral("Ctrl+O")));
    SaveBtn = button(EditToolBar, "save", QStringLiteral("Save (Ctrl+S)"), QKeySequence(QStringLiteral("Ctrl+S")));
    EditToolBar->addSeparator();
    CutBtn = button(EditToolBar, "cut", QStringLiteral("Cut (Ctrl+X)"), QKeySequence(QStringLiteral("Ctrl+X")));
    CopyBtn = button(EditToolBar, "copy", QStringLiteral("Copy (Ctrl+C)"), QKeySequence(QStringLiteral("Ctrl+C")));
    PasteBtn = button(EditToolBar, "paste", QStringLiteral("Paste (Ctrl+V)"), QKeySequence(QStringLiteral("Ctrl+V")));
    EditToolBar->addSeparator();
    UndoBtn = button(EditToolBar, "undo", QStringLiteral("Undo (Ctrl+Z)"), QKeySequence(QStringLiteral("Ctrl+Z")));
    RedoBtn = button(EditToolBar, "redo", QStringLiteral("Redo (Ctrl+Y)"), QKeySequence(QStringLiteral("Ctrl+Y")));
    // Cut, copy, paste, undo and redo call the editor's own slots, so they act on its cursor and
    // its undo stack.
    connect(OpenBtn, &QAction::triggered, this, &ReportWindow::openAny);
    connect(SaveBtn, &QAction::triggered, this, &ReportWindow::saveAny);
    connect(CutBtn, &QAction::triggered, editor_, &QTextEdit::cut);
    connect(CopyBtn, &QAction::triggered, editor_, &QTextEdit::copy);
    connect(PasteBtn, &QAction::triggered, editor_, &QTextEdit::paste);
    connect(UndoBtn, &QAction::triggered, editor_, &QTextEdit::undo);
    connect(RedoBtn, &QAction::triggered, editor_, &QTextEdit::redo);

    BoldBtn = toggle(FormatToolBar, "bold", QStringLiteral("Bold (Ctrl+B)"), QKeySequence(QStringLiteral("Ctrl+B")));
    ItalicBtn = toggle(FormatToolBar, "italic", QStringLiteral("Italic (Ctrl+I)"), QKeySequence(QStringLiteral("Ctrl+I")));
    UnderlineBtn = toggle(FormatToolBar, "underline", QStringLiteral("Underline (Ctrl+U)"),
                          QKeySequence(QStringLiteral("Ctrl+U")));
    StrikeBtn = toggle(FormatToolBar, "strikethrough", QStringLiteral("Strikethrough"));
    SubscriptBtn = toggle(FormatToolBar, "subscript", QStringLiteral("Subscript"));
    SuperscriptBtn = toggle(FormatToolBar, "superscript", QStringLiteral("Superscript"));
    FormatToolBar->addSeparator();
    PictureBtn = button(FormatToolBar, "picture", QStringLiteral("Insert picture"));
    SpecialCharBtn = button(FormatToolBar, "special-character", QStringLiteral("Insert special character"));
    BulletBtn = toggle(FormatToolBar, "bullets", QStringLiteral("Bullets"));
    NumberingBtn = toggle(FormatToolBar, "numbering", QStringLiteral("Numbered list"));
    FormatToolBar->addSeparator();
    TextColorBtn = button(FormatToolBar, "text-colour", QStringLiteral("Text color"));
    BackColorBtn = button(FormatToolBar, "background-colour", QStringLiteral("Background color"));
    FormatToolBar->addSeparator();
    AlignLeftBtn = toggle(FormatToolBar, "align-left", QStringLiteral("Align text left (Ctrl+L)"),
                          QKeySequence(QStringLiteral("Ctrl+L")));
    AlignCenterBtn = toggle(FormatToolBar, "align-center", QStringLiteral("Align center (Ctrl+E)"),
                            QKeySequence(QStringLiteral("Ctrl+E")));
    AlignRightBtn = toggle(FormatToolBar, "align-right", QStringLiteral("Align text right (Ctrl+R)"),
                           QKeySequence(QStringLiteral("Ctrl+R")));
    // The group makes the three alignment toggles exclusive. Justified text has no button and
    // shows as left in showAlignment.
    auto* alignment = new QActionGroup(this);
    for (QAction* a : {AlignLeftBtn, AlignCenterBtn, AlignRightBtn})
        alignment->addAction(a);
    FormatToolBar->addSeparator();
    HyperlinkBtn = button(FormatToolBar, "hyperlink", QStringLiteral("Set hyperlink"));
    IndentBtn = button(FormatToolBar, "indent", QStringLiteral("Increase indent"));
    OutdentBtn = button(FormatToolBar, "outdent", QStringLiteral("Decrease indent"));

    // Each character button sets its property on the selection, or for what
    // is typed next.
    const auto character = [this](QAction* a, std::function<void(QTextCharFormat&, bool)> set) {
        // Pressing a checked Bold sends false, so the lambda writes Normal weight; pressing an
        // unchecked one sends true.
        connect(a, &QAction::triggered, this, [this, set](bool on) {
            // The format starts empty and gets only the one property, so merging it leaves every
            // other property of each selected run untouched.
            QTextCharFormat f;
            set(f, on);
            editor_->mergeCurrentCharFormat(f);
        });
    };
    character(BoldBtn, [](QTextCharFormat& f, bool on) { f.setFontWeight(on ? QFont::Bold : QFont::Normal); });
    character(ItalicBtn, [](QTextCharFormat& f, bool on) { f.setFontItalic(on); });
    character(UnderlineBtn, [](QTextCharFormat& f, bool on) { f.setFontUnderline(on); });
    character(StrikeBtn, [](QTextCharFormat& f, bool on) { f.setFontStrikeOut(on); });
    // Subscript and superscript share one property. Turning either one off writes AlignNormal,
    // which clears the other as well.
    character(SubscriptBtn, [](QTextCharFormat& f, bool on) {
        f.setVerticalAlignment(on ? QTextCharFormat::AlignSubScript : QTextCharFormat::AlignNormal);
    });
    character(SuperscriptBtn, [](QTextCharFormat& f, bool on) {
        f.setVerticalAlignment(on ? QTextCharFormat::AlignSuperScript : QTextCharFormat::AlignNormal);
    });
    connect(PictureBtn, &QAction::triggered, this, &ReportWindow::insertPicture);
    connect(SpecialCharBtn, &QAction::triggered, this, &ReportWindow::insertSpecialCharacter);
    connect(BulletBtn, &QAction::triggered, this, [this] { toggleList(QTextListFormat::ListDisc); });
    connect(NumberingBtn, &QAction::triggered, this, [this] { toggleList(QTextListFormat::ListDecimal); });
    connect(TextColorBtn, &QAction::triggered, this, [this] { chooseColour(false); });
    connect(BackColorBtn, &QAction::triggered, this, [this] { chooseColour(true); });
    // AlignAbsolute makes left and right mean the physical side even in right-to-left text.
    connect(AlignLeftBtn, &QAction::triggered, this, [this] { editor_->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute); });
    connect(AlignCenterBtn, &QAction::triggered, this, [this] { editor_->setAlignment(Qt::AlignHCenter); });
    connect(AlignRightBtn, &QAction::triggered, this, [this] { editor_->setAlignment(Qt::AlignRight | Qt::AlignAbsolute); });
    connect(HyperlinkBtn, &QAction::triggered, this, &ReportWindow::setHyperlink);
    connect(IndentBtn, &QAction::triggered, this, [this] { changeIndent(1); });
    connect(OutdentBtn, &QAction::triggered, this, [this] { changeIndent(-1); });

    // Cut, copy, undo and redo start disabled and then follow the editor's availability signals.
    // Paste stays enabled.
    CutBtn->setEnabled(false);
    CopyBtn->setEnabled(false);
    UndoBtn->setEnabled(false);
    RedoBtn->setEnabled(false);
    connect(editor_, &QTextEdit::copyAvailable, CutBtn, &QAction::setEnabled);
    connect(editor_, &QTextEdit::copyAvailable, CopyBtn, &QAction::setEnabled);
    connect(editor_, &QTextEdit::undoAvailable, UndoBtn, &QAction::setEnabled);
    connect(editor_, &QTextEdit::redoAvailable, RedoBtn, &QAction::setEnabled);
    showAlignment();
}

// Mirrors a character format into the six character toggles. setChecked emits toggled but not
// triggered, so mirroring never reapplies a format through the lambdas above.
void ReportWindow::showFormat(const QTextCharFormat& f)
{
    // Any weight from DemiBold up counts as bold, so semibold text shows the button pressed;
    // pressing it then writes Normal.
    BoldBtn->setChecked(f.fontWeight() >= QFont::DemiBold);
    ItalicBtn->setChecked(f.fontItalic());
    UnderlineBtn->setChecked(f.fontUnderline());
    StrikeBtn->setChecked(f.fontStrikeOut());
    SubscriptBtn->setChecked(f.verticalAlignment() == QTextCharFormat::AlignSubScript);
    SuperscriptBtn->setChecked(f.verticalAlignment() == QTextCharFormat::AlignSuperScript);
}

void ReportWindow::showAlignment()
{
    const Qt::Alignment a = editor_->alignment() & Qt::AlignHorizontal_Mask;
    AlignCenterBtn->setChecked(a & Qt::AlignHCenter);
    AlignRightBtn->setChecked(a & Qt::AlignRight);
    // Left is the fallback: left, justified, or no horizontal flag at all.
    AlignLeftBtn->setChecked(!(a & (Qt::AlignHCenter | Qt::AlignRight)));
    const QTextList* list = editor_->textCursor().currentList();
    // Outside a list, or in a list of any other style, neither list button is checked.
    const auto style = list ? list->format().style() : QTextListFormat::ListStyleUndefined;
    BulletBtn->setChecked(style == QTextListFormat::ListDisc);
    NumberingBtn->setChecked(style == QTextListFormat::ListDecimal);
}

// ---- formatting commands ----------------------------------------------------------

void ReportWindow::insertPicture()
{
    const auto path = askOpenFile(kPictureFilter, QStringLiteral("Insert picture"), kHelpReport);
    if (!path)
        return;
    const QImage image(*path);
    if (image.isNull()) {
        CurrentDialogs().ErrorBox(this, QStringLiteral("Cannot read the picture \"%1\".").arg(*path));
        return;
    }
    // The counter is raised before use, so the first picture is report-picture-1. Distinct names
    // keep one picture's resource from replacing another's.
    const QString name = QStringLiteral("report-picture-%1").arg(++pictures_);
    editor_->document()->addResource(QTextDocument::ImageResource, QUrl(name), image);
    QTextImageFormat f;
    f.setName(name);
    // A 1200×800 picture gets scale 0.5 and shows at 600×400, while a 400×300 one keeps scale 1.0.
    // The stored image keeps all its pixels; only its shown size changes.
    const double scale = image.width() > kMaxPictureWidth ? double(kMaxPictureWidth) / image.width() : 1.0;
    f.setWidth(image.width() * scale);
    f.setHeight(image.height() * scale);
    editor_->textCursor().insertImage(f);
}

void ReportWindow::insertSpecialCharacter()
{
    // Each entry is a character, a space, then its name. Only the first UTF-16 unit is inserted,
    // which is enough because every character listed is a single unit.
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
    if (chosen && !chosen->isEmpty())
        editor_->textCursor().insertText(chosen->left(1));
}

// Applies or removes a list over the paragraphs from the one at the selection start to the one at
// its end, as one undo step. Only the first paragraph decides: if it already sits in a list of
// this style, every paragraph in the range leaves its list. Otherwise all of them join one new
// list of the wanted style.
void ReportWindow::toggleList(int style)
{
    QTextCursor c = editor_->textCursor();
    const auto wanted = static_cast<QTextListFormat::Style>(style);
    c.beginEditBlock();
    QTextBlock first = editor_->document()->findBlock(c.selectionStart());
    const QTextBlock last = editor_->document()->findBlock(c.selectionEnd());
    QTextList* current = first.textList();
    if (current && current->format().style() == wanted) {
        // Pressed again: the paragraphs become plain ones.
        for (QTextBlock b = first; b.isValid(); b = b.next()) {
            if (QTextList* l = b.textList())
                l->remove(b);
            QTextBlockFormat f = b.blockFormat();
            // Leaving the list also clears the block indent, so the paragraph returns to the
            // margin.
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
            // The first paragraph creates the list and the rest are added to it. A selection
            // spanning a bulleted list and a numbered list therefore becomes one list.
            if (!list)
                list = QTextCursor(b).createList(lf);
            else
                list->add(b);
            if (b == last)
                break;
        }
    }
    c.endEditBlock();
    showAlignment();
}

// Moves each paragraph in the selection by one step in or out, as one undo step. For a paragraph
// in a list, the step changes the list's own indent, which never drops below level 1. A plain
// paragraph never drops below indent 0.
void ReportWindow::changeIndent(int by)
{
    QTextCursor c = editor_->textCursor();
    c.beginEditBlock();
    const QTextBlock last = editor_->document()->findBlock(c.selectionEnd());
    for (QTextBlock b = editor_->document()->findBlock(c.selectionStart()); b.isValid(); b = b.next()) {
        if (QTextList* list = b.textList()) {
            QTextListFormat lf = list->format();
            lf.setIndent(std::max(1, lf.indent() + by));
            list->setFormat(lf);
        } else {
            QTextBlockFormat f = b.blockFormat();
            // Indent 0 with by -1 stays at 0; indent 2 with by 1 becomes 3.
            f.setIndent(std::max(0, f.indent() + by));
            QTextCursor(b).setBlockFormat(f);
        }
        if (b == last)
            break;
    }
    c.endEditBlock();
}

void ReportWindow::chooseColour(bool background)
{
    const QTextCharFormat now = editor_->currentCharFormat();
    // When no colour is set, the brush is empty and its colour is black, so the dialog opens on
    // black.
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
    editor_->mergeCurrentCharFormat(f);
}

// Asks for a link address, starting from the one at the cursor. A non-empty address makes the
// selection a link, or, when nothing is selected, inserts the address itself as linked text. An
// empty address, even one of only spaces, removes the link.
void ReportWindow::setHyperlink()
{
    QTextCursor c = editor_->textCursor();
    const QString current = c.charFormat().anchorHref();
    const auto address = CurrentDialogs().AskText(this, QStringLiteral("Set hyperlink"), QStringLiteral("Address:"),
                                                  current);
    if (!address)
        return;
    const QString href = address->trimmed();
    if (href.isEmpty()) {
        // No address: the selection is a link no longer, and its text takes
        // the colour of the rest again (the style's on screen, black on paper).
        const auto unlinked = [](QTextCharFormat f) {
            f.setAnchor(false);
            f.clearProperty(QTextFormat::AnchorHref);
            f.setFontUnderline(false);
            f.clearForeground();
            return f;
        };
        if (!c.hasSelection()) {
            editor_->setCurrentCharFormat(unlinked(editor_->currentCharFormat()));
            return;
        }
        // Run by run, so that each keeps its other properties.
        std::vector<std::pair<int, int>> runs;
        QTextDocument* doc = editor_->document();
        for (QTextBlock b = doc->findBlock(c.selectionStart()); b.isValid() && b.position() < c.selectionEnd();
             b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextFragment run = it.fragment();
                // Each fragment is clipped to the selection: a fragment from 10 to 30 under a
                // selection from 15 to 20 gives the run 15–20.
                const int from = std::max(c.selectionStart(), run.position());
                const int to = std::min(c.selectionEnd(), run.position() + run.length());
                if (from < to)
                    runs.emplace_back(from, to);
            }
        c.beginEditBlock();
        for (const auto& [from, to] : runs) {
            QTextCursor part(doc);
            part.setPosition(from);
            part.setPosition(to, QTextCursor::KeepAnchor);
            part.setCharFormat(unlinked(part.charFormat()));
        }
        c.endEditBlock();
        return;
    }
    QTextCharFormat f;
    f.setAnchor(true);
    f.setAnchorHref(href);
    f.setFontUnderline(true);
    f.setForeground(QColor(0x06, 0x45, 0xad));
    if (c.hasSelection()) {
        editor_->mergeCurrentCharFormat(f);
    } else {
        // The address is inserted as its own text, in the format at the cursor plus the link
        // properties. The typing format is then reset to defaultFormat_, so text typed next does
        // not extend the link.
        QTextCharFormat text = c.charFormat();
        text.merge(f);
        c.insertText(href, text);
        editor_->setCurrentCharFormat(defaultFormat_);
    }
}

} // namespace ovalis::gui
