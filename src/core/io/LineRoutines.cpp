/*
 * Holds the line-level text routines of the readers. A keyword line is split into an upper-cased
 * keyword and its value's first item and rest. Counts, blank-separated items and whitespace
 * cleanup are handled here too, as is a delimited split that honours double quotes. SplitItems
 * cleans the text with NormalizeBlanks and then hands it to parseDelimited. LineItems::Split uses
 * that path only for lines holding a quote; other lines it cuts in place into views, with no
 * allocation.
 */
#include "io/LineRoutines.h"

#include "base/Errors.h"
#include "base/Format.h"
#include "base/InputText.h"
#include "base/Platform.h"

#include <algorithm>
#include <cstring>

namespace ovalis {

namespace {

// Appends the items of text, parsed the way the delimited-text property of
// a string list parses in non-strict mode.
void parseDelimited(std::string_view text, char separator, TStringList& out)
{
    // The parser reads a C string: a NUL ends the text.
    const std::size_t nul = text.find('\0');
    // Anything after an embedded NUL is dropped, as a C-string parser would never see it.
    if (nul != std::string_view::npos)
        text = text.substr(0, nul);
    const std::size_t n = text.size();
    // Every byte from 1 to 32 counts as a gap, so tabs and control characters separate items as
    // blanks do.
    auto isGap = [](char c) { return static_cast<unsigned char>(c) >= 1 && static_cast<unsigned char>(c) <= 32; };
    std::size_t i = 0;
    while (i < n && isGap(text[i]))
        ++i;
    while (i < n) {
        // A quoted item keeps its blanks and separators until the closing quote; the quotes
        // themselves are not kept.
        if (text[i] == '"') {
            std::string item;
            ++i;
            for (;;) {
                const std::size_t q = text.find('"', i);
                // Without a closing quote, the rest of the text becomes the item.
                if (q == std::string_view::npos) { // unterminated: the rest
                    item.append(text.substr(i));
                    i = n;
                    break;
                }
                item.append(text.substr(i, q - i));
                // A doubled quote inside the item stands for one quote, and the item goes on.
                if (q + 1 < n && text[q + 1] == '"') {
                    item += '"';
                    i = q + 2;
                } else {
                    i = q + 1;
                    break;
                }
            }
            out.push_back(std::move(item));
        } else {
            const std::size_t from = i;
            // An unquoted item ends at a gap or at the separator, so with separator ',' the text
            // "a,,b" gives "a", "" and "b".
            while (i < n && static_cast<unsigned char>(text[i]) > 32 && text[i] != separator)
                ++i;
            out.emplace_back(text.substr(from, i - from));
        }
        while (i < n && isGap(text[i]))
            ++i;
        if (i < n && text[i] == separator) {
            // A separator that ends the text adds a final empty item, so "a," gives "a" and "".
            if (i + 1 == n)
                out.emplace_back();
            do
                ++i;
            while (i < n && isGap(text[i]));
        }
    }
}

// Appends the blank-separated items of text (trimmed); tabs are no separator.
template <typename Visit>
void forEachBlankItem(std::string_view text, Visit visit)
{
    // visit returns false to stop the walk early. Only ' ' separates here, so a tab stays inside
    // its item.
    text = Trim(text);
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ')
            ++i;
        const std::size_t from = i;
        while (i < text.size() && text[i] != ' ')
            ++i;
        if (i > from && !visit(text.substr(from, i - from)))
            return;
    }
}

} // namespace

std::string_view Trim(std::string_view text) noexcept
{
    std::size_t b = 0, e = text.size();
    while (b < e && IsWhiteSpace(text[b]))
        ++b;
    while (e > b && IsWhiteSpace(text[e - 1]))
        --e;
    return text.substr(b, e - b);
}

// The views first and rest point into the line ReadLine returned, so they are only good until the
// file's next read.
bool ReadKeywordLine(TextFile& file, std::string& keyword, std::string_view& first, std::string_view& rest)
{
    const std::string_view line = file.ReadLine();
    const std::size_t eq = line.find('=');
    first = {};
    rest = {};
    if (eq == std::string_view::npos) {
        keyword.clear();
        return false;
    }
    // Every known keyword is short; a longer one is kept only as far as its
    // message quotes it (four bytes per character at most, and one more).
    keyword.assign(line.substr(0, std::min(eq, 4 * kExcerptLength + 4)));
    // Only ASCII letters are upper-cased, so bytes of other characters pass through unchanged.
    for (char& c : keyword)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    const std::string_view value = Trim(line.substr(eq + 1));
    // Only a blank ends first; a tab leaves the whole value in first.
    const std::size_t blank = value.find(' ');
    if (blank == std::string_view::npos) {
        first = value;
        rest = {};
    } else {
        first = value.substr(0, blank);
        rest = Trim(value.substr(blank + 1, 999));
    }
    return true;
}

std::int32_t ParseCount(std::string_view text)
{
    // An empty count means the count is missing, so the caller gets -1 instead of an error.
    if (text.empty())
        return -1;
    std::int32_t v = 0;
    if (!TryStrToInt(text, v))
        throw ElmkException("Error in file,\n\"" + Excerpt(text) + "\" not a valid integer");
    return v;
}

int CountItems(std::string& line)
{
    line = std::string(Trim(line));
    return CountItems(std::string_view(line));
}

int CountItems(std::string_view line)
{
    line = Trim(line);
    if (line.empty())
        return 0;
    int count = 1;
    // Each blank followed by a non-blank starts one more item, so "a  b c" counts 3. Tabs are not
    // counted as separators.
    for (std::size_t i = 0; i + 1 < line.size(); ++i)
        if (line[i] == ' ' && line[i + 1] != ' ')
            ++count;
    return count;
}

std::string GetItem(std::string_view line, int k, const TextFile* file)
{
    if (k <= 0)
        return {};
    std::string found;
    int seen = 0;
    forEachBlankItem(line, [&](std::string_view item) {
        if (++seen < k)
            return true;
        found.assign(item);
        return false;
    });
    // seen stops at k when item k exists, so seen < k means the line ran out of items first.
    if (seen < k) {
        constexpr const char* kTooFew = "Too few tokens in input parameter line";
        if (file)
            ErrorBoxAt(kTooFew, file->Place());
        else
            ErrorBox(kTooFew);
    }
    return found;
}

std::string NormalizeBlanks(std::string_view text)
{
    const std::string_view t = Trim(text);
    std::string out;
    out.reserve(t.size());
    for (std::size_t i = 0; i < t.size(); ++i) {
        // Control characters become blanks before the pairing, so a tab next to a blank also
        // collapses.
        const char c = static_cast<unsigned char>(t[i]) < 32 ? ' ' : t[i];
        const char next = i + 1 < t.size() ? (static_cast<unsigned char>(t[i + 1]) < 32 ? ' ' : t[i + 1]) : '\0';
        out += c;
        // Three blanks in a row become two, since only adjacent pairs are halved in this one pass.
        if (c == ' ' && next == ' ')
            ++i; // the pair becomes one blank
    }
    if (out == " ")
        out.clear();
    return out;
}

int SplitItems(std::string_view text, char separator, std::unique_ptr<TStringList>& list)
{
    if (!list)
        list = std::make_unique<TStringList>();
    else
        list->clear();
    parseDelimited(NormalizeBlanks(text), separator, *list);
    return static_cast<int>(list->size());
}

std::size_t LineItems::Split(std::string_view line)
{
    items_.clear();
    // For a line with quotes, the items are views into quoted_'s strings, valid until the next
    // Split.
    if (std::memchr(line.data(), '"', line.size()) != nullptr) {
        SplitItems(line, ' ', quoted_);
        for (const std::string& s : *quoted_)
            items_.emplace_back(s);
        return items_.size();
    }
    // Without quotes an item is a run of characters above the blank.
    const char* p = line.data();
    const char* const e = p + line.size();
    while (p < e) {
        while (p < e && IsWhiteSpace(*p))
            ++p;
        const char* from = p;
        while (p < e && !IsWhiteSpace(*p))
            ++p;
        if (p > from)
            items_.emplace_back(from, static_cast<std::size_t>(p - from));
    }
    return items_.size();
}

} // namespace ovalis
