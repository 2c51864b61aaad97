// The RTF writer and reader of the report.
#include "base/Errors.h"
#include "gui/Rtf.h"

#include <QImage>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

using namespace ovalis;
using namespace ovalis::gui;

namespace {

// Builds the character format every run in fill starts from, so that each run carries an explicit
// family and size instead of inheriting them.
QTextCharFormat run(const QString& family, double points)
{
    QTextCharFormat f;
    // The family is stored as the FontFamilies list property, the same property describe reads
    // back with value(0).
    f.setProperty(QTextFormat::FontFamilies, QStringList(family));
    f.setFontPointSize(points);
    return f;
}

// Everything the round trip must keep, one line per paragraph and per run.
QStringList describe(const QTextDocument& doc)
{
    QStringList out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        const QTextList* list = b.textList();
        // Alignment is masked to its horizontal bits so vertical flags cannot make equal
        // paragraphs differ; list style and list indent print as 0 for a block outside any list.
        out << QStringLiteral("paragraph align=%1 indent=%2 list=%3/%4")
                   .arg(int(b.blockFormat().alignment() & Qt::AlignHorizontal_Mask))
                   .arg(b.blockFormat().indent())
                   .arg(list ? int(list->format().style()) : 0)
                   .arg(list ? list->format().indent() : 0);
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            // A picture is described by its displayed size, the size of the image stored under the
            // format's name and the colour of pixel (1,1), which lies inside the 6x4 image that
            // fill adds.
            if (f.isImageFormat()) {
                const QTextImageFormat img = f.toImageFormat();
                const QImage image = doc.resource(QTextDocument::ImageResource, QUrl(img.name())).value<QImage>();
                out << QStringLiteral("  picture %1x%2 of %3x%4 pixel %5")
                           .arg(img.width())
                           .arg(img.height())
                           .arg(image.width())
                           .arg(image.height())
                           .arg(image.pixel(1, 1), 0, 16);
                // Skips the text description, which would otherwise report the image's placeholder
                // character as a text run.
                continue;
            }
            // An empty family list falls back to the document's default family, so a run the
            // reader leaves without a family still matches when both documents share a default
            // font.
            const QStringList families = f.property(QTextFormat::FontFamilies).toStringList();
            // Weight counts as bold from QFont::Bold up, and a colour prints as none when its
            // brush has NoBrush style, so an unset colour is told apart from an explicit black.
            out << QStringLiteral("  \"%1\" %2 %3pt%4%5%6%7 valign=%8 fg=%9 bg=%10 link=%11")
                       .arg(it.fragment().text(), families.value(0, doc.defaultFont().family()))
                       .arg(f.fontPointSize())
                       .arg(f.fontWeight() >= QFont::Bold ? QStringLiteral(" bold") : QString())
                       .arg(f.fontItalic() ? QStringLiteral(" italic") : QString())
                       .arg(f.fontUnderline() ? QStringLiteral(" underline") : QString())
                       .arg(f.fontStrikeOut() ? QStringLiteral(" strike") : QString())
                       .arg(int(f.verticalAlignment()))
                       .arg(f.foreground().style() == Qt::NoBrush ? QStringLiteral("none") : f.foreground().color().name())
                       .arg(f.background().style() == Qt::NoBrush ? QStringLiteral("none") : f.background().color().name())
                       .arg(f.isAnchor() ? f.anchorHref() : QString());
        }
    }
    return out;
}

// A report as a user may leave it after editing: every kind of formatting the
// editor's toolbars produce.
void fill(QTextDocument& doc)
{
    // One cursor writes the report in order: each insertBlock starts a paragraph with the given
    // format, and the following insertText calls land in it.
    QTextCursor c(&doc);
    QTextCharFormat heading = run(QStringLiteral("Courier New"), 14);
    heading.setFontWeight(QFont::Bold);
    c.insertText(QStringLiteral("Ovalis"), heading);
    // Braces and the backslash are RTF control characters, so this run checks that the writer
    // escapes them and the reader restores them.
    c.insertText(QStringLiteral("   Copyright (c) 2021, braces {x} and \\ back"), run(QStringLiteral("Courier New"), 10));

    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    c.insertBlock(centred);
    // A size of 9.5 points checks that a size that is not a whole number of points survives.
    QTextCharFormat styled = run(QStringLiteral("Arial"), 9.5);
    styled.setFontItalic(true);
    styled.setFontUnderline(true);
    c.insertText(QStringLiteral("italic underlined "), styled);
    QTextCharFormat struck = run(QStringLiteral("Arial"), 12);
    struck.setFontStrikeOut(true);
    struck.setForeground(QColor(0xd3, 0x2f, 0x2f));
    struck.setBackground(QColor(0xff, 0xeb, 0x3b));
    c.insertText(QStringLiteral("struck red on yellow"), struck);

    QTextBlockFormat right;
    right.setAlignment(Qt::AlignRight);
    c.insertBlock(right);
    c.insertText(QStringLiteral("R"), run(QStringLiteral("Courier New"), 10));
    QTextCharFormat sup = run(QStringLiteral("Courier New"), 10);
    sup.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    c.insertText(QStringLiteral("2"), sup);
    c.insertText(QStringLiteral(" = 0.99 and CO"), run(QStringLiteral("Courier New"), 10));
    // Copying sup makes the subscript run differ from the superscript run only in vertical
    // alignment.
    QTextCharFormat sub = sup;
    sub.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    c.insertText(QStringLiteral("2"), sub);

    QTextBlockFormat indented;
    indented.setIndent(2);
    indented.setAlignment(Qt::AlignJustify);
    c.insertBlock(indented);
    // Accented and symbol letters, a tab, a character outside the Basic Multilingual Plane and a
    // line separator that stays inside the paragraph must all pass through RTF, which the
    // round-trip test requires to be 7-bit.
    c.insertText(QStringLiteral("α ± 1.5 µm — €, tab\there, 𝔽 and a line") + QChar(QChar::LineSeparator) +
                     QStringLiteral("break"),
                 run(QStringLiteral("Courier New"), 10));

    // A fresh QTextBlockFormat drops the justification and indent of the previous paragraph before
    // createList makes this block the list's first item.
    c.insertBlock(QTextBlockFormat());
    QTextListFormat bullets;
    bullets.setStyle(QTextListFormat::ListDisc);
    bullets.setIndent(1);
    c.createList(bullets);
    c.insertText(QStringLiteral("first point"), run(QStringLiteral("Courier New"), 10));
    // insertBlock without a format keeps the current block format, so the new paragraph joins the
    // same list.
    c.insertBlock();
    c.insertText(QStringLiteral("second point"), run(QStringLiteral("Courier New"), 10));

    // createList on a new block starts a second, separate list rather than continuing the bullets.
    c.insertBlock(QTextBlockFormat());
    QTextListFormat numbers;
    numbers.setStyle(QTextListFormat::ListDecimal);
    numbers.setIndent(2);
    c.createList(numbers);
    c.insertText(QStringLiteral("one"), run(QStringLiteral("Courier New"), 10));
    c.insertBlock();
    c.insertText(QStringLiteral("two"), run(QStringLiteral("Courier New"), 10));

    c.insertBlock(QTextBlockFormat());
    c.insertText(QStringLiteral("See "), run(QStringLiteral("Courier New"), 10));
    QTextCharFormat link = run(QStringLiteral("Courier New"), 10);
    link.setAnchor(true);
    link.setAnchorHref(QStringLiteral("https://example.org/shape?a=1&b=2"));
    link.setFontUnderline(true);
    link.setForeground(QColor(0x06, 0x45, 0xad));
    c.insertText(QStringLiteral("the web page"), link);
    c.insertText(QStringLiteral(" and a picture: "), run(QStringLiteral("Courier New"), 10));
    // The stored image is 6x4 but shown at 12x8, so describe can tell the displayed size from the
    // stored one; it is registered under the name the image format refers to.
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(QColor(0x12, 0x34, 0x56));
    doc.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("picture-1")), image);
    QTextImageFormat picture;
    picture.setName(QStringLiteral("picture-1"));
    picture.setWidth(12);
    picture.setHeight(8);
    c.insertImage(picture);
}

} // namespace

// Each private slot is one test function run by QTEST_MAIN, and the slot ending in _data supplies
// the table rows that QFETCH reads in the slot of the same name without that suffix.
class RtfTest : public QObject {
    Q_OBJECT
private slots:
    void roundTripKeepsEveryFormatTheEditorMakes();
    void writingIsDeterministic();
    void readsRtfOfOtherPrograms_data();
    void readsRtfOfOtherPrograms();
    void refusesTextThatIsNotRtf();
};

void RtfTest::roundTripKeepsEveryFormatTheEditorMakes()
{
    QTextDocument original;
    // Both documents share the default font, so runs whose family comes back unset still compare
    // equal.
    original.setDefaultFont(QFont(QStringLiteral("Courier New"), 10));
    fill(original);
    const QByteArray rtf = DocumentToRtf(original);
    QVERIFY(rtf.startsWith("{\\rtf1\\ansi"));
    QVERIFY(rtf.endsWith("}\n"));
    // Every byte of the output must be below 0x80, so each non-ASCII character has to be written
    // as an escape.
    for (const char c : rtf)
        QVERIFY2(static_cast<unsigned char>(c) < 0x80, "RTF is 7-bit text");

    QTextDocument back;
    back.setDefaultFont(QFont(QStringLiteral("Courier New"), 10));
    RtfToDocument(rtf, back);
    // Formats are compared first, then plain text, which also covers the line separator and the
    // tab.
    QCOMPARE(describe(back), describe(original));
    QCOMPARE(back.toPlainText(), original.toPlainText());
}

void RtfTest::writingIsDeterministic()
{
    QTextDocument original;
    fill(original);
    const QByteArray first = DocumentToRtf(original);
    // Writing the same document twice must give identical bytes.
    QCOMPARE(DocumentToRtf(original), first);
    QTextDocument back;
    RtfToDocument(first, back);
    // Reading and writing again must reproduce the first output exactly, so the reader has to
    // restore everything the writer emits.
    QCOMPARE(DocumentToRtf(back), first);
}

void RtfTest::readsRtfOfOtherPrograms_data()
{
    // Each row gives raw RTF, the expected plain text and the concatenated text of all bold
    // fragments.
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("boldText");
    QTest::newRow("word processor") << QByteArray(
        "{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat{\\fonttbl{\\f0\\fnil\\fcharset0 Calibri;}}\r\n"
        "{\\*\\generator Riched20 10.0.19041}\\viewkind4\\uc1 \r\n"
        "\\pard\\sa200\\sl276\\slmult1\\f0\\fs22\\lang9 Hello \\b bold\\b0  caf\\'e9 \\u8364? end\\par\r\n}\r\n")
                                    << QStringLiteral("Hello bold café € end\n") << QStringLiteral("bold");
    // Font table, stylesheet, info and a starred unknown group must add no text; with no \par
    // after the last line, the text ends without a newline.
    QTest::newRow("stylesheet, info and unknown destinations skipped") << QByteArray(
        "{\\rtf1\\ansi{\\fonttbl{\\f0\\froman{\\*\\panose 02020603050405020304}Times New Roman;}}"
        "{\\stylesheet{\\s0 Normal;}}{\\info{\\author someone}}{\\*\\unknown hidden}"
        "\\pard\\plain{\\b Title}\\par second line}")
                                    << QStringLiteral("Title\nsecond line") << QStringLiteral("Title");
    QTest::newRow("parameters at the ends of their range") << QByteArray(
        "{\\rtf1\\li2147483647 far\\par\\li-2147483648\\fs-5\\fs99999999999 {\\b near}\\uc-3 \\u8364? x}")
                                    << QStringLiteral("far\nnear€? x") << QStringLiteral("near");
    // Bold set inside 20000 nested groups must end when they close: c is plain and only b and d
    // are bold.
    QTest::newRow("groups nested deeper than any document") << QByteArray(
        "{\\rtf1 a" + QByteArray(20000, '{') + "\\b b" + QByteArray(20000, '}') + "c{\\b d}}")
                                    << QStringLiteral("abcd") << QStringLiteral("bd");
    QTest::newRow("escaped braces and a two-byte fallback") << QByteArray(
        "{\\rtf1\\ansi\\uc2 a\\{b\\}c\\\\ \\u945\\'3f\\'3f done}")
                                    << QStringLiteral("a{b}c\\ α done") << QString();
}

void RtfTest::readsRtfOfOtherPrograms()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, text);
    QFETCH(QString, boldText);
    QTextDocument doc;
    RtfToDocument(rtf, doc);
    QCOMPARE(doc.toPlainText(), text);
    QString bold;
    // Collects the text of every bold fragment in document order across all paragraphs.
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().fontWeight() >= QFont::Bold)
                bold += it.fragment().text();
    QCOMPARE(bold, boldText);
}

void RtfTest::refusesTextThatIsNotRtf()
{
    QTextDocument doc;
    // The document is filled first so that the test can check it is left unchanged when the reader
    // rejects its input.
    doc.setPlainText(QStringLiteral("kept"));
    try {
        // Input without an RTF header must raise FileError with exactly this message; QFAIL runs
        // only if no exception is thrown.
        RtfToDocument("Program version: 1.36", doc);
        QFAIL("no error for plain text");
    } catch (const FileError& e) {
        QCOMPARE(QString::fromLatin1(e.what()), QStringLiteral("Not a rich text (RTF) file"));
    }
    QCOMPARE(doc.toPlainText(), QStringLiteral("kept"));
}

// The moc output is included here because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(RtfTest)
#include "RtfTest.moc"
