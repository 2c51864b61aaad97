#include "base/InputText.h"

namespace ovalis {

namespace {

// Length of the well-formed UTF-8 sequence at the start of s, or 0.
std::size_t utf8Length(std::string_view s) noexcept
{
    const auto lead = static_cast<unsigned char>(s[0]);
    std::size_t n;
    unsigned char lo = 0x80, hi = 0xBF; // bounds of the second byte
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        n = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3;
        if (lead == 0xE0)
            lo = 0xA0; // no overlong forms
        else if (lead == 0xED)
            hi = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4;
        if (lead == 0xF0)
            lo = 0x90;
        else if (lead == 0xF4)
            hi = 0x8F; // nothing above U+10FFFF
    } else
        return 0;
    if (s.size() < n)
        return 0;
    for (std::size_t i = 1; i < n; ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < (i == 1 ? lo : 0x80) || c > (i == 1 ? hi : 0xBF))
            return 0;
    }
    return n;
}

// The first `most` characters of text as a message shows them (every control
// character as an escape), and whether the text was UTF-8 so far; `end`
// receives where they end in text.
std::string shown(std::string_view text, std::size_t most, std::size_t& end, bool& utf8)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    end = 0;
    utf8 = true;
    for (std::size_t characters = 0; end < text.size() && characters < most; ++characters) {
        const std::size_t n = utf8Length(text.substr(end));
        utf8 = utf8 && n != 0;
        const auto c = static_cast<unsigned char>(text[end]);
        if (c < 0x20 || c == 0x7F) {
            out.append("\\x").append(1, hex[c >> 4]).append(1, hex[c & 15]);
        } else if (n == 2 && c == 0xC2 && static_cast<unsigned char>(text[end + 1]) < 0xA0) {
            // U+0080 to U+009F, the controls of the upper half.
            const auto d = static_cast<unsigned char>(text[end + 1]);
            out.append("\\u00").append(1, hex[d >> 4]).append(1, hex[d & 15]);
        } else {
            out.append(text.substr(end, n != 0 ? n : 1));
        }
        end += n != 0 ? n : 1;
    }
    return out;
}

} // namespace

std::string Excerpt(std::string_view text)
{
    std::size_t end = 0;
    bool utf8 = true;
    std::string out = shown(text, kExcerptLength, end, utf8);
    if (end == text.size())
        return out;
    // U+2026 in UTF-8, or byte 0x85, the same character in Windows-1252.
    return out.append(utf8 ? "\xE2\x80\xA6" : "\x85");
}

std::string Escaped(std::string_view text)
{
    std::size_t end = 0;
    bool utf8 = true;
    return shown(text, text.size(), end, utf8);
}

std::int64_t CountLineEnds(std::string_view text, bool afterCR) noexcept
{
    std::int64_t ends = 0;
    for (const char c : text) {
        if (c == '\r' || (c == '\n' && !afterCR))
            ++ends;
        afterCR = c == '\r';
    }
    return ends;
}

std::string NotTextFileMessage(std::string_view name, std::int64_t line)
{
    return std::string(name) + " is not a text file (byte 0 at line " + std::to_string(line) + ")";
}

} // namespace ovalis
