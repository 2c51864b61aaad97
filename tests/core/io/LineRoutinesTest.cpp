#include "base/Errors.h"
#include "io/LineRoutines.h"
#include "io/TextFile.h"

#include "Recorders.h"
#include "TestSupport.h"

using namespace ovalis;
using ovalis::test::RecordingPlatform;

namespace {

TEST(NormalizeBlanks, TrimsControlsAndHalvesBlankPairs)
{
    EXPECT_EQ("a b", NormalizeBlanks("  a b\t "));
    EXPECT_EQ("a  b", NormalizeBlanks("a    b"));  // one pass: four blanks become two
    EXPECT_EQ("a  b", NormalizeBlanks("a   b"));
    EXPECT_EQ("a b", NormalizeBlanks("a\tb"));
    EXPECT_EQ("a b", NormalizeBlanks("a\t\tb"));    // two tabs are two blanks, halved
    EXPECT_EQ("", NormalizeBlanks(" \t \r"));
    EXPECT_EQ("", NormalizeBlanks(""));
}

TEST(SplitItems, WhiteSpaceAndQuotes)
{
    struct Case {
        std::string text;
        std::vector<std::string> items;
    };
    const Case cases[] = {
        {"1.5 2.5", {"1.5", "2.5"}},
        {"  1.5\t\t2.5  ", {"1.5", "2.5"}},
        {"\"1.5\" 2.5", {"1.5", "2.5"}},
        {"\"left wing\" 3", {"left wing", "3"}},
        {"\"say \"\"hi\"\"\" x", {"say \"hi\"", "x"}},
        {"\"ab\"cd", {"ab", "cd"}},
        {"ab\"cd\"", {"ab\"cd\""}},
        {"\"open end", {"open end"}},
        {"\"a    b\"", {"a  b"}}, // blanks inside quotes are halved like any others
        {"", {}},
    };
    std::unique_ptr<TStringList> list;
    for (const Case& c : cases) {
        EXPECT_EQ(static_cast<int>(c.items.size()), SplitItems(c.text, ' ', list)) << c.text;
        EXPECT_EQ(c.items, *list) << c.text;
    }
    // The fast split of the readers agrees with SplitItems.
    LineItems fast;
    for (const Case& c : cases) {
        ASSERT_EQ(c.items.size(), fast.Split(c.text)) << c.text;
        for (std::size_t k = 0; k < c.items.size(); ++k)
            EXPECT_EQ(c.items[k], fast[k]) << c.text;
    }
}

TEST(CountItems, TrimsTheCallersTextAndCountsBlankSeparatedItems)
{
    std::string line = "  10  20 3.5\t";
    EXPECT_EQ(3, CountItems(line));
    EXPECT_EQ("10  20 3.5", line);
    std::string tabs = "1\t2";
    EXPECT_EQ(1, CountItems(tabs)); // only the blank separates
    std::string empty = " \t ";
    EXPECT_EQ(0, CountItems(empty));
}

TEST(GetItem, ItemsAndTooFewTokens)
{
    RecordingPlatform platform;
    EXPECT_EQ("20", GetItem("  10    20 30 ", 2));
    EXPECT_EQ("30", GetItem("10 20 30", 3));
    EXPECT_EQ("", GetItem("10 20 30", 0));
    EXPECT_TRUE(platform.errors.empty());
    EXPECT_EQ("", GetItem("10", 2));
    EXPECT_EQ(std::vector<std::string>{"Too few tokens in input parameter line"}, platform.errors);
}

TEST(ParseCount, EmptyIntegerAndError)
{
    EXPECT_EQ(-1, ParseCount(""));
    EXPECT_EQ(12, ParseCount("12"));
    EXPECT_EQ(-36, ParseCount("-36"));
    EXPECT_EQ(7, ParseCount("+7"));
    EXPECT_THROW_MSG(ParseCount("12a"), ElmkException, "Error in file,\n\"12a\" not a valid integer");
    EXPECT_THROW_MSG(ParseCount("99999999999"), ElmkException, "Error in file,\n\"99999999999\" not a valid integer");
}

TEST(ReadKeywordLine, SplitsKeywordFirstItemAndRest)
{
    RecordingPlatform platform;
    const std::string text = "lm=12\n"
                             "ID=  left   wing  of bird  \n"
                             "LM =3\n"
                             "no equals sign\n"
                             "IMAGE=a.jpg\n";
    TextFile f = TextFile::FromText(text);
    std::string keyword;
    std::string_view first, rest;
    ReadKeywordLine(f, keyword, first, rest);
    EXPECT_EQ("LM", keyword);
    EXPECT_EQ("12", first);
    EXPECT_EQ("", rest);
    ReadKeywordLine(f, keyword, first, rest);
    EXPECT_EQ("ID", keyword);
    EXPECT_EQ("left", first);
    EXPECT_EQ("wing  of bird", rest);
    EXPECT_TRUE(ReadKeywordLine(f, keyword, first, rest));
    EXPECT_EQ("LM ", keyword); // the keyword is not trimmed
    // A line without "=" is no keyword line: nothing of the line before
    // stays, and the reader that skips it says so.
    EXPECT_FALSE(ReadKeywordLine(f, keyword, first, rest));
    EXPECT_EQ("", keyword);
    EXPECT_EQ("", first);
    EXPECT_EQ("", rest);
    EXPECT_TRUE(platform.errors.empty());
    EXPECT_TRUE(ReadKeywordLine(f, keyword, first, rest));
    EXPECT_EQ("IMAGE", keyword);
    EXPECT_EQ("a.jpg", first);
}

TEST(ReadKeywordLine, RestIsCutTo999Characters)
{
    const std::string text = "COMMENT=a " + std::string(1200, 'x');
    TextFile f = TextFile::FromText(text);
    std::string keyword;
    std::string_view first, rest;
    ReadKeywordLine(f, keyword, first, rest);
    EXPECT_EQ(std::string(999, 'x'), rest);
}

TEST(TextFile, LineEndsOfEveryKind)
{
    TextFile f = TextFile::FromText("a\r\nb\nc\rd\r\n\r\ne");
    std::vector<std::string> lines;
    while (!f.Eof())
        lines.emplace_back(f.ReadLine());
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c", "d", "", "e"}), lines);
    EXPECT_EQ("", f.ReadLine()); // reading past the end gives empty lines
}

TEST(TextFile, SeekAndCharacterReads)
{
    TextFile f = TextFile::FromText("  \t\r\n  10 20 junk\n01 \n");
    EXPECT_FALSE(f.SeekEof());
    EXPECT_EQ("10", f.ReadWord());
    EXPECT_EQ("20", f.ReadWord());
    EXPECT_EQ(" junk", f.ReadLine());
    EXPECT_FALSE(f.SeekEoln());
    EXPECT_EQ('0', f.ReadChar());
    EXPECT_EQ('1', f.ReadChar());
    EXPECT_TRUE(f.SeekEoln());
    EXPECT_EQ('\n', f.ReadChar());
    EXPECT_TRUE(f.SeekEof());
    EXPECT_EQ(-1, f.ReadChar());
    EXPECT_EQ(0u, f.Remaining());
}

// A file read through its window gives the same lines as the text itself,
// also for lines longer than the window and CR LF pairs split by a refill.
TEST(TextFile, FileWindowMatchesText)
{
    test::ScratchDir dir;
    std::string text;
    std::vector<std::string> expected;
    for (int i = 0; i < 30000; ++i) {
        std::string line = std::to_string(i * 7919) + " " + std::string(static_cast<std::size_t>(i % 13), 'x');
        if (i == 1000)
            line = std::string(200000, 'y'); // longer than the read window
        expected.push_back(line);
        text += line + (i % 3 == 0 ? "\r\n" : (i % 3 == 1 ? "\n" : "\r"));
    }
    test::WriteBytes(dir.file("lines.txt"), text);
    TextFile f(dir.file("lines.txt"));
    EXPECT_EQ(text.size(), f.Remaining());
    std::vector<std::string> lines;
    while (!f.Eof())
        lines.emplace_back(f.ReadLine());
    EXPECT_EQ(expected, lines);
}

TEST(TextFile, MissingFileAndFolder)
{
    test::ScratchDir dir;
    EXPECT_THROW_MSG(TextFile(dir.file("none.lmk")), FileError,
                     "Cannot open file \"" + dir.file("none.lmk") + "\". No such file or directory");
    EXPECT_THROW(TextFile(dir.file("")), FileError);
}

} // namespace
