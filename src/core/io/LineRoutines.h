// The line-level routines of the readers: keyword lines, counts, blank-
// separated items and the delimited-item split that honours double quotes.
#pragma once

#include "io/TextFile.h"
#include "model/Matrix.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ovalis {

// The text without leading and trailing white space.
std::string_view Trim(std::string_view text) noexcept;

// Reads one line "KEYWORD=value": keyword := the text before the first "="
// in upper case (not trimmed; of a keyword too long to be known, only what a
// message quotes); first := the value's text up to its first blank; rest :=
// the text after that blank, cut to 999 characters and trimmed. first and
// rest lie in the file's window: valid until its next read. A line without
// "=" is no keyword line: false, with keyword, first and rest empty.
bool ReadKeywordLine(TextFile& file, std::string& keyword, std::string_view& first, std::string_view& rest);

// A count: -1 for empty text (a missing count), else a decimal integer;
// anything else raises ElmkException.
std::int32_t ParseCount(std::string_view text);

// Trims line (in place) and counts its blank-separated items.
int CountItems(std::string& line);
// The same count, leaving line as it is.
int CountItems(std::string_view line);

// Item k (1-based) of the blank-separated items of line; an error box (at
// the current line of file, when given) and an empty item when there are
// fewer than k; empty for k <= 0.
std::string GetItem(std::string_view line, int k, const TextFile* file = nullptr);

// Trims, turns control characters into blanks and halves each pair of
// adjacent blanks in one pass; a single blank becomes empty.
std::string NormalizeBlanks(std::string_view text);

// Splits NormalizeBlanks(text) into list (created when empty, else cleared):
// runs of white space (and the separator) separate items; an item beginning
// with a double quote runs to the matching quote, keeps its blanks and loses
// the quotes, a doubled quote inside standing for one. Returns the count.
int SplitItems(std::string_view text, char separator, std::unique_ptr<TStringList>& list);

// The items of one line as SplitItems gives them, without allocating for
// lines that hold no double quote (the coordinate and value lines).
class LineItems {
public:
    std::size_t Split(std::string_view line);
    std::size_t size() const noexcept { return items_.size(); }
    std::string_view operator[](std::size_t k) const noexcept { return items_[k]; }

private:
    std::vector<std::string_view> items_;
    std::unique_ptr<TStringList> quoted_; // storage of a line with quotes
};

} // namespace ovalis
