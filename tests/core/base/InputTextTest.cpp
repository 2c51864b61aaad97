#include "base/InputText.h"

#include "TestSupport.h"

using namespace ovalis;

namespace {

const std::string kEllipsis = "\xE2\x80\xA6";

TEST(Excerpt, KeepsSixtyCharactersOfTheInput)
{
    const std::string e = "\xC3\xA9";        // é in UTF-8
    const std::string euro = "\xE2\x82\xAC"; // € in UTF-8
    struct Case {
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        {"", ""},
        {"12a", "12a"},
        {std::string(60, 'x'), std::string(60, 'x')},
        {std::string(61, 'x'), std::string(60, 'x') + kEllipsis},
        {std::string(300000, '7'), std::string(60, '7') + kEllipsis},
        // UTF-8 counts characters and never cuts one in two.
        {std::string(59, 'a') + e + e, std::string(59, 'a') + e + kEllipsis},
        {[&] { std::string s; for (int i = 0; i < 70; ++i) s += euro; return s; }(),
         [&] { std::string s; for (int i = 0; i < 60; ++i) s += euro; return s + kEllipsis; }()},
        // Text in the 8-bit code page: bytes, and the ellipsis of that page.
        {std::string(61, '\xE9'), std::string(60, '\xE9') + "\x85"},
        {"\xE9" + std::string(60, 'a'), "\xE9" + std::string(59, 'a') + "\x85"},
        // A broken sequence counts as bytes.
        {std::string(59, 'a') + "\xE2\x82", std::string(59, 'a') + "\xE2\x85"},
        {std::string(59, 'a') + "\xE2\x82" + "bc", std::string(59, 'a') + "\xE2\x85"},
        // Control characters show escaped, each one character of the sixty.
        {"red\x1B[31m!\x1B[0m", "red\\x1B[31m!\\x1B[0m"},
        {"two\r\nlines\tand\x7F\x01", "two\\x0D\\x0Alines\\x09and\\x7F\\x01"},
        {"csi \xC2\x9B" "2J \xC2\xA0", "csi \\u009B2J \xC2\xA0"},
        {std::string(61, '\x1B'), [] { std::string s; for (int i = 0; i < 60; ++i) s += "\\x1B"; return s; }() + kEllipsis},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.shown, Excerpt(c.text)) << c.text.substr(0, 80);
}

TEST(CountLineEnds, EveryKindOfLineEnd)
{
    struct Case {
        const char* text;
        bool afterCR;
        std::int64_t ends;
    };
    const Case cases[] = {
        {"", false, 0},          {"abc", false, 0},      {"a\nb\n", false, 2},  {"a\r\nb\r\n", false, 2},
        {"a\rb\r", false, 2},    {"\r\r\n\n", false, 3}, {"\n", true, 0},       {"\nx\n", true, 1},
        {"\r", true, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.ends, CountLineEnds(c.text, c.afterCR)) << c.text << " " << c.afterCR;
}

} // namespace
