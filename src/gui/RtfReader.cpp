#include "gui/Rtf.h"

#include "base/Errors.h"
#include "gui/Dialogs.h"

#include <QImage>
#include <QMap>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QUrl>

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace ovalis::gui {

namespace {

// Says what plain characters inside a group mean: document text, ignored text, font names, colour
// separators, field instruction text, picture hex, or numbering words.
enum class Dest { Text, Skip, FontTable, ColourTable, FieldInst, Picture, Numbering };

// Compared with ==, so a change in any property, href included, starts a new text run.
struct CharState {
    int font = -1;         // -1: the default font
    // 24 half-points is 12 pt, the size used when no \fs is given.
    int halfPoints = 24;
    bool bold = false, italic = false, underline = false, strike = false;
    QTextCharFormat::VerticalAlignment valign = QTextCharFormat::AlignNormal;
    int fg = 0, bg = 0;    // colour table entries, 0: automatic
    QString href;
    bool operator==(const CharState&) const = default;
};

// Applied only when the paragraph ends, not when read; li is in twips.
struct ParState {
    Qt::Alignment align = Qt::AlignLeft;
    int li = 0;
    std::optional<QTextListFormat::Style> list;
};

// Each '{' pushes a copy of the enclosing group, so changes made inside a group vanish at its '}'.
struct Group {
    CharState ch;
    ParState par;
    Dest dest = Dest::Text;
    int uc = 1;
};

class Reader {
public:
    // in_ is held by reference, so rtf must outlive the Reader; RtfToDocument keeps it alive for
    // the whole read.
    Reader(const QByteArray& rtf, QTextDocument& doc) : in_(rtf), doc_(doc), cursor_(&doc) {}

    void read()
    {
        if (!in_.trimmed().startsWith("{\\rtf"))
            throw FileError("Not a rich text (RTF) file");
        doc_.clear();
        cursor_ = QTextCursor(&doc_);
        cursor_.beginEditBlock();
        // This bottom group stands for the state outside all braces. The document's own outer
        // group sits above it, which is why a stack size of 2 below marks the document's closing
        // brace.
        stack_.push_back(Group{});
        pos_ = 0;
        while (pos_ < in_.size()) {
            const char c = in_[pos_++];
            if (c == '{') {
                // Pending text was read under the old state, so it is written before the state can
                // change.
                flush();
                skipAfterUnicode_ = 0;
                // Groups nested deeper than any document's share the state of
                // the deepest, so a file of braces costs no memory per brace.
                if (stack_.size() < kDeepestGroup)
                    stack_.push_back(stack_.back());
                else
                    ++sharedGroups_;
            } else if (c == '}') {
                flush();
                skipAfterUnicode_ = 0;
                if (sharedGroups_ > 0) {
                    --sharedGroups_;
                    continue;
                }
                if (stack_.size() == 2) {
                    // The end of the document: its last paragraph keeps the
                    // properties in force inside the outer group.
                    finishParagraph(top().par);
                    // Anything after the document's closing brace is ignored.
                    cursor_.endEditBlock();
                    return;
                }
                endGroup();
            } else if (c == '\\') {
                controlWord();
            } else if (c != '\r' && c != '\n') {
                // A plain byte is widened as Latin-1, whereas \'hh goes through DisplayText.
                character(QChar(static_cast<unsigned char>(c)), true);
            }
        }
        // Input that ends without its closing brace still gets its pending text and its last
        // paragraph.
        flush();
        finishParagraph(top().par);
        cursor_.endEditBlock();
    }

private:
    Group& top() { return stack_.back(); }

    // Pops the top group. When it was the outermost group of a destination, acts on what that
    // destination collected; an inner group of the same destination leaves the collection open.
    void endGroup()
    {
        if (stack_.size() <= 1)
            return;  // a stray brace closes nothing
        Group closed = stack_.back();
        stack_.pop_back();
        switch (closed.dest) {
        case Dest::FontTable:
            commitFont();
            break;
        case Dest::FieldInst: {
            if (top().dest == Dest::FieldInst)
                break;  // an inner group of the instruction
            // Both forms are accepted: HYPERLINK "a b" gives a b, and HYPERLINK page gives page.
            static const QRegularExpression re(QStringLiteral("HYPERLINK\\s+(?:\"([^\"]*)\"|(\\S+))"));
            const auto m = re.match(collected_);
            if (m.hasMatch())
                top().ch.href = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
            collected_.clear();
            break;
        }
        case Dest::Picture:
            if (top().dest != Dest::Picture)
                insertPicture();
            break;
        case Dest::Numbering:
            if (top().dest != Dest::Numbering)
                top().par.list = pendingList_;
            break;
        default:
            break;
        }
    }

    // A letter after the backslash starts a control word with an optional signed number; anything
    // else is a control symbol. One space after the word is its delimiter and is consumed; any
    // other character is left for the main loop.
    void controlWord()
    {
        if (pos_ >= in_.size())
            return;
        const char c = in_[pos_];
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            ++pos_;
            controlSymbol(c);
            return;
        }
        const qsizetype start = pos_;
        while (pos_ < in_.size() && std::isalpha(static_cast<unsigned char>(in_[pos_])))
            ++pos_;
        const QByteArray word = in_.mid(start, pos_ - start);
        std::optional<int> param;
        const qsizetype numStart = pos_;
        if (pos_ < in_.size() && in_[pos_] == '-')
            ++pos_;
        while (pos_ < in_.size() && std::isdigit(static_cast<unsigned char>(in_[pos_])))
            ++pos_;
        // A lone '-' is not a number: \li- gives no parameter, and the '-' is read again as text.
        if (pos_ > numStart && !(pos_ == numStart + 1 && in_[numStart] == '-'))
            param = in_.mid(numStart, pos_ - numStart).toInt();
        else
            pos_ = numStart;
        if (pos_ < in_.size() && in_[pos_] == ' ')
            ++pos_;
        const bool ignorable = ignorableNext_;
        ignorableNext_ = false;
        apply(word, param, ignorable);
    }

    void controlSymbol(char c)
    {
        switch (c) {
        case '\\':
        case '{':
        case '}': character(QChar::fromLatin1(c), false); break;
        case '~': character(QChar::Nbsp, false); break;
        case '_': character(QChar(0x2011), false); break;
        case '*': ignorableNext_ = true; break;
        case '\'': {
            bool ok = false;
            const int byte = in_.mid(pos_, 2).toInt(&ok, 16);
            pos_ += 2;
            if (ok)
                character(DisplayText(std::string(1, static_cast<char>(byte))).at(0), true);
            break;
        }
        case '\r':
        case '\n': paragraphEnd(); break;  // "\" before a line end is \par
        default: break;
        }
    }

    // Text of the current destination. fromInput: a plain character or \'hh,
    // which an earlier \u may ask to skip.
    void character(QChar ch, bool fromInput)
    {
        if (fromInput && skipAfterUnicode_ > 0) {
            --skipAfterUnicode_;
            return;
        }
        switch (top().dest) {
        case Dest::Text:
            if (pendingState_ && !(*pendingState_ == top().ch))
                flush();
            pendingState_ = top().ch;
            pending_ += ch;
            break;
        case Dest::FontTable:
            if (ch == QLatin1Char(';'))
                commitFont();
            else
                collected_ += ch;
            break;
        case Dest::ColourTable:
            if (ch == QLatin1Char(';')) {
                // An entry with no \red, \green or \blue, such as the leading ';', stays an
                // invalid colour, which colour() treats as automatic.
                colours_ << (colourSet_ ? QColor(red_, green_, blue_) : QColor());
                red_ = green_ = blue_ = 0;
                colourSet_ = false;
            }
            break;
        case Dest::FieldInst: collected_ += ch; break;
        case Dest::Picture:
            if (std::isxdigit(static_cast<unsigned char>(ch.toLatin1())))
                hex_ += ch.toLatin1();
            break;
        default: break;
        }
    }

    // Handles one control word for the top group. Destination words switch the group's destination
    // first. After that, by destination, the word is ignored, read as numbering, picture, font or
    // colour data, or applied to character and paragraph state. n defaults to 1, so \b turns bold
    // on and \b0 turns it off.
    void apply(const QByteArray& w, std::optional<int> param, bool ignorable)
    {
        Group& g = top();
        const int n = param.value_or(1);
        // Destinations.
        if (w == "fonttbl") { g.dest = Dest::FontTable; return; }
        if (w == "colortbl") { g.dest = Dest::ColourTable; colours_.clear(); return; }
        if (w == "fldinst") { g.dest = Dest::FieldInst; collected_.clear(); return; }
        if (w == "fldrslt") { g.dest = Dest::Text; return; }
        if (w == "field" || w == "shppict") return;
        if (w == "pict") { g.dest = Dest::Picture; hex_.clear(); picture_ = {}; return; }
        if (w == "pn") { g.dest = Dest::Numbering; pendingList_.reset(); return; }
        static const QList<QByteArray> skipped = {"stylesheet", "info", "header", "footer", "headerl", "headerr",
                                                  "footerl", "footerr", "pntext", "pntxta", "pntxtb", "listtable",
                                                  "listoverridetable", "nonshppict", "object", "footnote",
                                                  "annotation", "xe", "tc", "rxe", "filetbl", "revtbl"};
        if (skipped.contains(w) || ignorable) { g.dest = Dest::Skip; return; }  // ignorable: an unknown \* one
        // Inside a skipped group every later word is ignored; only the destination words above
        // still act.
        if (g.dest == Dest::Skip)
            return;
        if (g.dest == Dest::Numbering) {
            numbering(w);
            return;
        }
        if (g.dest == Dest::Picture) {
            // Only PNG and JPEG data are marked readable; other picture kinds are collected but
            // never inserted.
            if (w == "pngblip" || w == "jpegblip") picture_.readable = true;
            else if (w == "picwgoal") picture_.wGoal = n;
            else if (w == "pichgoal") picture_.hGoal = n;
            else if (w == "picscalex") picture_.scaleX = n;
            else if (w == "picscaley") picture_.scaleY = n;
            return;
        }
        if (g.dest == Dest::FontTable) {
            if (w == "f") { commitFont(); fontNumber_ = n; }
            return;
        }
        if (g.dest == Dest::ColourTable) {
            if (w == "red") red_ = n, colourSet_ = true;
            else if (w == "green") green_ = n, colourSet_ = true;
            else if (w == "blue") blue_ = n, colourSet_ = true;
            return;
        }
        CharState& ch = g.ch;
        ParState& par = g.par;
        if (w == "par") paragraphEnd();
        else if (w == "line") character(QChar::LineSeparator, false);
        else if (w == "tab") character(QLatin1Char('\t'), false);
        else if (w == "emdash") character(QChar(0x2014), false);
        else if (w == "endash") character(QChar(0x2013), false);
        else if (w == "bullet") character(QChar(0x2022), false);
        else if (w == "lquote") character(QChar(0x2018), false);
        else if (w == "rquote") character(QChar(0x2019), false);
        else if (w == "ldblquote") character(QChar(0x201C), false);
        else if (w == "rdblquote") character(QChar(0x201D), false);
        else if (w == "u") {
            character(QChar(static_cast<char16_t>(n < 0 ? n + 65536 : n)), false);
            // The next uc input characters are fallback text for readers without Unicode, so they
            // are dropped.
            skipAfterUnicode_ = g.uc;
        } else if (w == "uc") g.uc = std::max(0, n);
        else if (w == "deff") defaultFont_ = n;
        else if (w == "plain") { const QString href = ch.href; ch = CharState{}; ch.href = href; }
        else if (w == "f") ch.font = n;
        else if (w == "fs") ch.halfPoints = n > 0 ? n : 24;
        else if (w == "b") ch.bold = n != 0;
        else if (w == "i") ch.italic = n != 0;
        else if (w == "ul" || w == "uld" || w == "uldb" || w == "ulw" || w == "uldash" || w == "ulwave")
            ch.underline = n != 0;
        else if (w == "ulnone") ch.underline = false;
        else if (w == "strike") ch.strike = n != 0;
        else if (w == "sub") ch.valign = QTextCharFormat::AlignSubScript;
        else if (w == "super") ch.valign = QTextCharFormat::AlignSuperScript;
        else if (w == "nosupersub") ch.valign = QTextCharFormat::AlignNormal;
        else if (w == "cf") ch.fg = n;
        else if (w == "highlight" || w == "chcbpat" || w == "cb") ch.bg = n;
        else if (w == "pard") par = ParState{};
        else if (w == "ql") par.align = Qt::AlignLeft;
        else if (w == "qc") par.align = Qt::AlignHCenter;
        else if (w == "qr") par.align = Qt::AlignRight;
        else if (w == "qj") par.align = Qt::AlignJustify;
        else if (w == "li") par.li = n;
    }

    // A body level with no style word becomes decimal, and a style word that follows it overrides
    // that.
    void numbering(const QByteArray& w)
    {
        if (w == "pnlvlblt") pendingList_ = QTextListFormat::ListDisc;
        else if (w == "pndec") pendingList_ = QTextListFormat::ListDecimal;
        else if (w == "pnlcltr") pendingList_ = QTextListFormat::ListLowerAlpha;
        else if (w == "pnucltr") pendingList_ = QTextListFormat::ListUpperAlpha;
        else if (w == "pnlcrm") pendingList_ = QTextListFormat::ListLowerRoman;
        else if (w == "pnucrm") pendingList_ = QTextListFormat::ListUpperRoman;
        else if (w == "pnlvlbody" && !pendingList_) pendingList_ = QTextListFormat::ListDecimal;
    }

    void commitFont()
    {
        const QString name = collected_.trimmed();
        if (fontNumber_ >= 0 && !name.isEmpty())
            fonts_[fontNumber_] = name;
        collected_.clear();
        fontNumber_ = -1;
    }

    QColor colour(int index) const
    {
        return index > 0 && index < colours_.size() ? colours_[index] : QColor();
    }

    QTextCharFormat charFormat(const CharState& s) const
    {
        QTextCharFormat f;
        // Runs with no \f use the \deff font; a number with no table entry sets no family at all.
        const QString family = fonts_.value(s.font >= 0 ? s.font : defaultFont_);
        if (!family.isEmpty())
            f.setProperty(QTextFormat::FontFamilies, QStringList(family));
        // \fs21 gives 10.5 pt.
        f.setFontPointSize(s.halfPoints / 2.0);
        f.setFontWeight(s.bold ? QFont::Bold : QFont::Normal);
        f.setFontItalic(s.italic);
        f.setFontUnderline(s.underline);
        f.setFontStrikeOut(s.strike);
        f.setVerticalAlignment(s.valign);
        if (const QColor c = colour(s.fg); c.isValid())
            f.setForeground(c);
        if (const QColor c = colour(s.bg); c.isValid())
            f.setBackground(c);
        if (!s.href.isEmpty()) {
            f.setAnchor(true);
            f.setAnchorHref(s.href);
        }
        return f;
    }

    void flush()
    {
        if (!pending_.isEmpty() && pendingState_)
            cursor_.insertText(pending_, charFormat(*pendingState_));
        pending_.clear();
        pendingState_.reset();
    }

    // Ends a paragraph only inside document text, so \par in a table or a skipped group does
    // nothing. The new block starts with the current character format, so an empty paragraph keeps
    // its size.
    void paragraphEnd()
    {
        if (top().dest != Dest::Text)
            return;
        flush();
        finishParagraph(top().par);
        cursor_.insertBlock(QTextBlockFormat(), charFormat(top().ch));
    }

    // Gives the paragraph now ending its alignment, indent and list.
    void finishParagraph(const ParState& par)
    {
        QTextBlockFormat bf;
        bf.setAlignment(par.align);
        // Any stored indent, up to the largest parameter, rounds to steps.
        const auto steps = static_cast<int>((std::int64_t{par.li} + kTwipsPerIndent / 2) / kTwipsPerIndent);
        if (!par.list) {
            bf.setIndent(std::max(0, steps));
            cursor_.setBlockFormat(bf);
            // A plain paragraph ends the current list, so the next list paragraph starts a new
            // one.
            list_ = nullptr;
            return;
        }
        cursor_.setBlockFormat(bf);
        const int indent = std::max(1, steps);
        // Consecutive paragraphs with the same style and indent join one list, which keeps
        // numbering running; any difference starts a new list.
        if (list_ && list_->format().style() == *par.list && list_->format().indent() == indent) {
            list_->add(cursor_.block());
        } else {
            QTextListFormat lf;
            lf.setStyle(*par.list);
            lf.setIndent(indent);
            list_ = cursor_.createList(lf);
        }
    }

    void insertPicture()
    {
        if (!picture_.readable)
            return;
        const QImage image = QImage::fromData(QByteArray::fromHex(hex_));
        hex_.clear();
        if (image.isNull())
            return;
        const QString name = QStringLiteral("rtf-picture-%1").arg(++pictures_);
        doc_.addResource(QTextDocument::ImageResource, QUrl(name), image);
        QTextImageFormat f;
        f.setName(name);
        // \picwgoal is in twips: 9000 twips at 15 per pixel gives 600 pixels, and \picscalex 50
        // then halves that to 300.
        const double w = picture_.wGoal > 0 ? picture_.wGoal / kTwipsPerPixel : image.width();
        const double h = picture_.hGoal > 0 ? picture_.hGoal / kTwipsPerPixel : image.height();
        f.setWidth(w * picture_.scaleX / 100.0);
        f.setHeight(h * picture_.scaleY / 100.0);
        if (!top().ch.href.isEmpty()) {
            f.setAnchor(true);
            f.setAnchorHref(top().ch.href);
        }
        cursor_.insertImage(f);
    }

    struct Picture {
        bool readable = false;
        int wGoal = 0, hGoal = 0;
        int scaleX = 100, scaleY = 100;
    };

    const QByteArray& in_;
    QTextDocument& doc_;
    QTextCursor cursor_;
    // The stack never holds more than this many groups, the bottom one included.
    static constexpr std::size_t kDeepestGroup = 10000;

    qsizetype pos_ = 0;
    std::vector<Group> stack_;
    qsizetype sharedGroups_ = 0; // opened beyond kDeepestGroup, not yet closed
    bool ignorableNext_ = false;
    int skipAfterUnicode_ = 0;
    QString pending_;
    std::optional<CharState> pendingState_;
    QMap<int, QString> fonts_;
    int fontNumber_ = -1;
    int defaultFont_ = 0;
    QList<QColor> colours_;
    int red_ = 0, green_ = 0, blue_ = 0;
    bool colourSet_ = false;
    QString collected_;
    QByteArray hex_;
    Picture picture_;
    int pictures_ = 0;
    std::optional<QTextListFormat::Style> pendingList_;
    QTextList* list_ = nullptr;
};

} // namespace

// The Reader lives only for this call, so picture numbering and the font and colour tables start
// afresh for each import.
void RtfToDocument(const QByteArray& rtf, QTextDocument& doc)
{
    Reader(rtf, doc).read();
}

} // namespace ovalis::gui
