// Outside input (data files, the settings file, the command line) as the
// program's messages and readers treat it: quoted in a message only in part,
// checked to be text, and never read without end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ovalis {

// A message quotes at most this many characters of its input.
inline constexpr std::size_t kExcerptLength = 60;

// The most a source that is not a regular file (a pipe, a device) may give.
inline constexpr std::uint64_t kStreamLimit = std::uint64_t{1} << 30;

// text itself when it has at most kExcerptLength characters; otherwise its
// first kExcerptLength characters followed by an ellipsis. Characters are
// UTF-8 sequences where the text is UTF-8, else single bytes (the 8-bit code
// page); the ellipsis is written in the same encoding, so the message shows
// as one text. A control character shows as an escape (\x1B, \u009B),
// which counts as one character: no input reaches a terminal raw or breaks
// a message's lines.
std::string Excerpt(std::string_view text);
// text whole, its control characters escaped as Excerpt shows them: input
// written into a line of output cannot break it.
std::string Escaped(std::string_view text);

// Line ends in text: every CR, and every LF that does not follow a CR
// (afterCR: the character before text was a CR).
std::int64_t CountLineEnds(std::string_view text, bool afterCR) noexcept;

// "NAME is not a text file (byte 0 at line LINE)".
std::string NotTextFileMessage(std::string_view name, std::int64_t line);

} // namespace ovalis
