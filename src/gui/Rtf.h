// Rich text (RTF) for the report: a writer and a reader of our own covering
// what the report's editor produces: fonts, sizes, bold, italic, underline,
// strike-through, subscript and superscript, text and background colours,
// paragraph alignment and indent, bullet and numbered lists, hyperlinks and
// pictures (PNG). Text outside ASCII is written as \u escapes; \'hh bytes are
// read as Windows-1252.
#pragma once

#include <QByteArray>

class QTextDocument;

namespace ovalis::gui {

// One indent step is half an inch; pictures are sized at 96 pixels per inch.
inline constexpr int kTwipsPerIndent = 720;
inline constexpr double kTwipsPerPixel = 15;

// RtfWriter.cpp

QByteArray DocumentToRtf(const QTextDocument& doc);

// RtfReader.cpp: replaces the content of doc by the RTF text. Raises ovalis::FileError
// "Not a rich text (RTF) file" when the text does not start as RTF; unknown
// control words and destinations are skipped.
void RtfToDocument(const QByteArray& rtf, QTextDocument& doc);

} // namespace ovalis::gui
