/*
 * Converts a QTextDocument into an RTF byte string. DocumentToRtf builds a Writer, and its write
 * walks the blocks. For each block, paragraph writes the alignment and the indent or list marker,
 * then each fragment as a text run, a hyperlink field or an embedded PNG picture. While the body
 * is built, fontIndex and colourIndex fill the font and colour tables, so write assembles the
 * header only after the last block. href_ carries an open hyperlink across the fragments of one
 * block.
 */
#include "gui/Rtf.h"

#include <QBuffer>
#include <QImage>
#include <QPixmap>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

#include <optional>

namespace ovalis::gui {

namespace {

// The first entry of the format's family list, or the document's default family when the format
// names none.
QString familyOf(const QTextCharFormat& f, const QTextDocument& doc)
{
    const QStringList families = f.property(QTextFormat::FontFamilies).toStringList();
    return families.isEmpty() ? doc.defaultFont().family() : families.constFirst();
}

// A default font sized in pixels has pointSizeF -1, so it falls back to 10 points.
double pointSizeOf(const QTextCharFormat& f, const QTextDocument& doc)
{
    if (f.hasProperty(QTextFormat::FontPointSize))
        return f.fontPointSize();
    const double pt = doc.defaultFont().pointSizeF();
    return pt > 0 ? pt : 10.0;
}

// Nothing when the property is unset or its brush has no fill, so the run writes no colour control
// and the reader's default applies.
std::optional<QColor> brushColour(const QTextCharFormat& f, QTextFormat::Property p)
{
    if (!f.hasProperty(p))
        return std::nullopt;
    const QBrush b = f.brushProperty(p);
    if (b.style() == Qt::NoBrush)
        return std::nullopt;
    return b.color();
}

// fonts_, colours_ and body_ accumulate across calls; DocumentToRtf makes a new Writer for each
// document.
class Writer {
public:
    // Registering the default family first makes it entry 0, the font that \deff0 in the header
    // names.
    explicit Writer(const QTextDocument& doc) : doc_(doc) { fontIndex(doc.defaultFont().family()); }

    QByteArray write()
    {
        for (QTextBlock block = doc_.begin(); block.isValid(); block = block.next()) {
            paragraph(block);
            // \par separates blocks rather than ending them, so the last paragraph gets no
            // paragraph mark.
            if (block.next().isValid())
                body_ += "\\par\n";
        }
        closeLink();
        QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
        for (int i = 0; i < static_cast<int>(fonts_.size()); ++i)
            out += "{\\f" + QByteArray::number(i) + "\\fnil " + escapeText(fonts_[i]) + ";}";
        // The colour table opens with an empty entry, so index 0 is the reader's automatic colour
        // and colourIndex counts from 1.
        out += "}\n{\\colortbl;";
        for (const QColor& c : colours_)
            out += "\\red" + QByteArray::number(c.red()) + "\\green" + QByteArray::number(c.green()) + "\\blue" +
                   QByteArray::number(c.blue()) + ";";
        out += "}\n";
        out += body_;
        out += "}\n";
        return out;
    }

private:
    // The match is case-sensitive, so "Arial" and "arial" become two entries.
    int fontIndex(const QString& family)
    {
        qsizetype i = fonts_.indexOf(family);
        if (i < 0) {
            fonts_ << family;
            i = fonts_.size() - 1;
        }
        return static_cast<int>(i);
    }

    // Colours are compared by RGB alone, without alpha. The first new colour gets 1, the next 2,
    // and a repeat returns its earlier index.
    int colourIndex(const QColor& c)
    {
        const QRgb rgb = c.rgb();
        for (qsizetype i = 0; i < colours_.size(); ++i)
            if (colours_[i].rgb() == rgb)
                return static_cast<int>(i) + 1;
        colours_ << QColor(rgb);
        return static_cast<int>(colours_.size());
    }

    static QByteArray escapeText(const QString& text)
    {
        QByteArray out;
        for (const QChar ch : text) {
            const char16_t u = ch.unicode();
            if (u == '\\' || u == '{' || u == '}') {
                out += '\\';
                out += static_cast<char>(u);
            } else if (u == '\t') {
                out += "\\tab ";
            } else if (u == QChar::LineSeparator || u == '\n') {
                out += "\\line ";
            } else if (u == QChar::Nbsp) {
                out += "\\~";
            } else if (u >= 0x20 && u < 0x80) {
                out += static_cast<char>(u);
            } else if (u >= 0x80) {
                out += "\\u" + QByteArray::number(static_cast<int>(static_cast<qint16>(u))) + "?";
            }
        }
        return out;
    }

    // Any link is closed at the end, so a field never spans a \par.
    void paragraph(const QTextBlock& block)
    {
        const QTextBlockFormat bf = block.blockFormat();
        body_ += "\\pard";
        switch (bf.alignment() & Qt::AlignHorizontal_Mask) {
        case Qt::AlignHCenter: body_ += "\\qc"; break;
        case Qt::AlignRight: body_ += "\\qr"; break;
        case Qt::AlignJustify: body_ += "\\qj"; break;
        default: body_ += "\\ql"; break;
        }
        if (const QTextList* list = block.textList()) {
            listNumbering(list, block);  // ends in a group: no delimiter needed
        } else {
            if (bf.indent() > 0)
                body_ += "\\li" + QByteArray::number(bf.indent() * kTwipsPerIndent);
            // The space ends the last control word so that the first text character is not read as
            // part of it.
            body_ += ' ';
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat f = fragment.charFormat();
            // A fragment with the same href continues the open field; any other change closes it
            // first.
            link(f.isAnchor() ? f.anchorHref() : QString());
            if (f.isImageFormat()) {
                for (qsizetype i = 0; i < fragment.text().size(); ++i)  // equal pictures share a fragment
                    picture(f.toImageFormat());
            } else {
                run(f, fragment.text());
            }
        }
        closeLink();
    }

    // Word 95 paragraph numbering: read by every RTF reader we know of; the
    // \pntext group shows the marker to those that ignore \pn.
    void listNumbering(const QTextList* list, const QTextBlock& block)
    {
        // Indent levels below 1 are raised to 1. \fi-360 pulls the first line back 360 twips, a
        // quarter inch, where the marker sits.
        const int indent = std::max(1, list->format().indent());
        body_ += "\\fi-360\\li" + QByteArray::number(indent * kTwipsPerIndent);
        const QTextListFormat::Style style = list->format().style();
        const bool bullet = style == QTextListFormat::ListDisc || style == QTextListFormat::ListCircle ||
                            style == QTextListFormat::ListSquare;
        // Disc, circle and square all become the same bullet in the Symbol font, which is added to
        // the font table on first use.
        if (bullet) {
            const int symbol = fontIndex(QStringLiteral("Symbol"));
            body_ += "{\\pntext\\f" + QByteArray::number(symbol) + "\\'b7\\tab}";
            body_ += "{\\*\\pn\\pnlvlblt\\pnf" + QByteArray::number(symbol) + "\\pnindent360{\\pntxtb\\'b7}}";
            return;
        }
        const char* kind = "\\pndec";
        switch (style) {
        case QTextListFormat::ListLowerAlpha: kind = "\\pnlcltr"; break;
        case QTextListFormat::ListUpperAlpha: kind = "\\pnucltr"; break;
        case QTextListFormat::ListLowerRoman: kind = "\\pnlcrm"; break;
        case QTextListFormat::ListUpperRoman: kind = "\\pnucrm"; break;
        default: break;
        }
        // \pntext carries the marker as Qt renders it for this item, for example "3." for the
        // third decimal item.
        body_ += "{\\pntext " + escapeText(list->itemText(block)) + "\\tab}";
        body_ += QByteArray("{\\*\\pn\\pnlvlbody") + kind + "\\pnstart1\\pnindent360{\\pntxta.}}";
    }

    void link(const QString& href)
    {
        // Consecutive fragments with one href share a single field; an empty href with no link
        // open also returns here.
        if (href == href_)
            return;
        closeLink();
        if (href.isEmpty())
            return;
        href_ = href;
        body_ += "{\\field{\\*\\fldinst{HYPERLINK \"" + escapeText(href) + "\"}}{\\fldrslt ";
    }

    void closeLink()
    {
        if (href_.isEmpty())
            return;
        body_ += "}}";
        href_.clear();
    }

    // Each run is its own group, so its font, size, emphasis and colour controls end at the
    // closing brace.
    void run(const QTextCharFormat& f, const QString& text)
    {
        body_ += "{\\f" + QByteArray::number(fontIndex(familyOf(f, doc_)));
        // \fs counts half-points: 10.5 points becomes \fs21.
        body_ += "\\fs" + QByteArray::number(static_cast<int>(std::lround(pointSizeOf(f, doc_) * 2)));
        if (f.fontWeight() >= QFont::DemiBold)
            body_ += "\\b";
        if (f.fontItalic())
            body_ += "\\i";
        if (f.fontUnderline())
            body_ += "\\ul";
        if (f.fontStrikeOut())
            body_ += "\\strike";
        if (f.verticalAlignment() == QTextCharFormat::AlignSubScript)
            body_ += "\\sub";
        else if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript)
            body_ += "\\super";
        if (const auto c = brushColour(f, QTextFormat::ForegroundBrush))
            body_ += "\\cf" + QByteArray::number(colourIndex(*c));
        if (const auto c = brushColour(f, QTextFormat::BackgroundBrush))
            body_ += "\\highlight" + QByteArray::number(colourIndex(*c));
        body_ += ' ';
        body_ += escapeText(text);
        body_ += '}';
    }

    // The image is looked up by the format's name in the document's resources, as a QImage, a
    // QPixmap or encoded bytes.
    void picture(const QTextImageFormat& f)
    {
        const QVariant resource = doc_.resource(QTextDocument::ImageResource, QUrl(f.name()));
        QImage image;
        if (resource.canConvert<QImage>())
            image = resource.value<QImage>();
        else if (resource.canConvert<QPixmap>())
            image = resource.value<QPixmap>().toImage();
        else if (resource.canConvert<QByteArray>())
            image = QImage::fromData(resource.toByteArray());
        if (image.isNull())
            return;  // a picture that cannot be found has nothing to keep
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        // \picw and \pich keep the source pixels. The goal size is the format's width and height
        // when set, else the pixel size, converted to twips.
        const double w = f.width() > 0 ? f.width() : image.width();
        const double h = f.height() > 0 ? f.height() : image.height();
        body_ += "{\\pict\\pngblip\\picw" + QByteArray::number(image.width()) + "\\pich" +
                 QByteArray::number(image.height()) + "\\picwgoal" +
                 QByteArray::number(static_cast<int>(std::lround(w * kTwipsPerPixel))) + "\\pichgoal" +
                 QByteArray::number(static_cast<int>(std::lround(h * kTwipsPerPixel))) + "\n";
        // Lines of 128 hex characters, 64 bytes each.
        const QByteArray hex = png.toHex();
        for (qsizetype i = 0; i < hex.size(); i += 128)
            body_ += hex.mid(i, 128) + "\n";
        body_ += "}";
    }

    const QTextDocument& doc_;
    QStringList fonts_;
    QList<QColor> colours_;
    QByteArray body_;
    // Href of the open hyperlink field; empty when none is open.
    QString href_;
};

} // namespace

QByteArray DocumentToRtf(const QTextDocument& doc)
{
    return Writer(doc).write();
}

} // namespace ovalis::gui
