/*
 * Tests for the landmark file reader, which turns text into a TdataList of TSpecimen objects, or
 * into one reference TSpecimen, with landmarks, curves, outlines and keyword values. The reader
 * has three ways to fail, and each is checked with its exact message: it throws an exception, it
 * shows an error box through the platform and goes on, or it stops early by returning false,
 * clearing the result and filling a reason. readData and lm build inputs in memory, and kTriangle
 * supplies a valid first specimen. RecordingPlatform captures error boxes, their places and event
 * yields, and DecimalScope switches the decimal character while it exists.
 */
#include "base/Errors.h"
#include "io/LandmarkFile.h"

#include "Recorders.h"
#include "TestSupport.h"

#include <cmath>

using namespace ovalis;
using ovalis::test::DecimalScope;
using ovalis::test::RecordingPlatform;

namespace {

// Reads text as a data file.
struct DataRead {
    // The reader's return value; false marks an early stop rather than a thrown error.
    bool ok = false;
    // Set to a fresh empty list before reading; the early-stop tests expect it to be null
    // afterwards.
    std::unique_ptr<TdataList> list;
    // Receives the reader's reason text when it stops early; left empty otherwise.
    std::string stopReason;
};

// Builds the input with TextFile::FromText and reads it with the count check on; exceptions are
// not caught here, so tests can expect them from this call.
DataRead readData(const std::string& text)
{
    DataRead r;
    TextFile f = TextFile::FromText(text);
    r.list = std::make_unique<TdataList>();
    // Passing true requires every later specimen to have the first specimen's landmark count and
    // dimensions.
    r.ok = ReadLandmarkFile(f, r.list, true, &r.stopReason);
    return r;
}

// Builds one 2D LM= group whose k-th point is (first+k, (first+k) squared); for example, lm(3)
// gives "LM=3\n0 0\n1 1\n2 4\n".
std::string lm(int n, int first = 0)
{
    std::string s = "LM=" + std::to_string(n) + "\n";
    for (int i = 0; i < n; ++i)
        s += std::to_string(first + i) + " " + std::to_string((first + i) * (first + i)) + "\n";
    return s;
}

// Points (0,0), (3,0), (0,4), which makes a valid 2D first specimen that later keyword lines under
// test can follow.
const std::string kTriangle = "LM=3\n0 0\n3 0\n0 4\n";

TEST(LandmarkReader, FullSpecimenFromFixture)
{
    // Created before reading so that any error box would be recorded; the test expects none.
    RecordingPlatform platform;
    TextFile f("core/io/data/full.lmk");
    std::unique_ptr<TdataList> list;
    ASSERT_TRUE(ReadLandmarkFile(f, list, true));
    ASSERT_EQ(2, list->Count());
    EXPECT_TRUE(list->AnyImages());
    EXPECT_TRUE(platform.errors.empty());

    const TSpecimen& s = list->Items(0);
    EXPECT_EQ(3, s.nLM());
    EXPECT_EQ(2, s.nDims());
    // Landmark indices are 1-based: GetXY(2) is the second landmark, (3, 0).
    EXPECT_EQ(3.0, s.GetXY(2).x);
    EXPECT_EQ(4.0, s.GetXY(3).y);
    EXPECT_EQ("first ", s.ID());
    EXPECT_EQ("wing 1.jpg", s.ImageFn());
    EXPECT_EQ("left wing", s.comment());
    EXPECT_EQ("sex age", s.Variables());
    EXPECT_EQ(0.5, s.scale());
    EXPECT_DOUBLE_EQ(1.0, s.Centroid().x);
    // For the triangle the centroid is (1, 4/3), and the squared distances to it are 1+16/9,
    // 4+16/9 and 1+64/9; these sum to 6+96/9, and its root is the expected size.
    EXPECT_DOUBLE_EQ(std::sqrt(6.0 + 96.0 / 9.0), s.csize());
    EXPECT_EQ(0.0, s.xMin());
    EXPECT_EQ(4.0, s.yMax());

    // Curve indices are also 1-based; curve 1 holds 2 points.
    ASSERT_EQ(2, s.nCurves());
    EXPECT_EQ(2, s.GetNcurvesI(1));
    EXPECT_EQ(4.0, s.getCXY(1, 2).y);
    EXPECT_EQ(6.5, s.getCXY(2, 1).y);

    const TOutlineList& o = *s.OutlineList();
    ASSERT_EQ(4, o.Count());
    EXPECT_EQ(TOutlineKind::OutlineXY, o.Items(0).kind());
    EXPECT_EQ(2u, o.Items(0).n());
    EXPECT_EQ(10, o.Items(0).getPij(1, 1)); // 10.5 and 11.5: halves to even
    EXPECT_EQ(12, o.Items(0).getPij(1, 2));
    EXPECT_EQ(2, o.Items(0).getPij(2, 2));
    EXPECT_EQ(TOutlineKind::OutlineRadiiXY, o.Items(1).kind());
    EXPECT_EQ(8, o.Items(1).getRij(1, 2));
    const TOutline& radii = o.Items(2);
    EXPECT_EQ(TOutlineKind::OutlineRadii, radii.kind());
    EXPECT_TRUE(radii.clockwise());
    EXPECT_EQ(5u, radii.max());
    EXPECT_EQ(5u, radii.n());
    // The RADII start line gives x1, y1, xBar and yBar in that order.
    EXPECT_EQ(100, radii.x1());
    EXPECT_EQ(200, radii.y1());
    EXPECT_EQ(1.5, radii.xBar());
    EXPECT_EQ(2.5, radii.yBar());
    for (std::uint32_t i = 1; i <= 5; ++i)
        EXPECT_EQ(static_cast<double>(i), radii.getri(i));
    const TOutline& chain = o.Items(3);
    EXPECT_EQ(TOutlineKind::OutlineChain, chain.kind());
    EXPECT_EQ(10, chain.x1());
    EXPECT_EQ(20, chain.y1());
    EXPECT_EQ(8u, chain.n());
    for (std::uint32_t i = 1; i <= 8; ++i)
        EXPECT_EQ(i - 1, chain.geti(i)); // the 77 on the start line is not read

    const TSpecimen& t = list->Items(1);
    EXPECT_EQ("1", t.ID());
    EXPECT_EQ(5.0, t.GetXY(3).y);
    // A specimen without a SCALE= line reports 0.
    EXPECT_EQ(0.0, t.scale());
}

TEST(LandmarkReader, DefaultIdentifiersAndIdLines)
{
    // The first specimen has no ID= line and is expected to get "0"; the second and third take
    // their IDs from ID= lines with the spacing shown.
    const auto r = readData(lm(3) + lm(3) + "ID=7\n" + lm(3) + "ID=left   wing  of bird\n");
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(3, r.list->Count());
    EXPECT_EQ("0", r.list->Items(0).ID());
    EXPECT_EQ("7 ", r.list->Items(1).ID());
    EXPECT_EQ("left wing  of bird", r.list->Items(2).ID());
    EXPECT_FALSE(r.list->AnyImages());
}

TEST(LandmarkReader, LayoutThatIsAccepted)
{
    // Lower-case keywords, indented keyword lines, empty lines between
    // groups, tabs and quotes in coordinate lines, CR LF line ends.
    const auto r = readData("\r\n  lm=3\r\n\"1.5\"\t2\r\n3 4\r\n5 6\r\n\r\n\tid=x\r\n\r\n");
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(1, r.list->Count());
    EXPECT_EQ(1.5, r.list->Items(0).GetXY(1).x);
    EXPECT_EQ("x ", r.list->Items(0).ID());
}

TEST(LandmarkReader, EmptyFileHasNoSpecimen)
{
    // Both a truly empty file and a whitespace-only file succeed with an empty list that is not
    // null.
    for (const char* text : {"", " \r\n\t\n"}) {
        const auto r = readData(text);
        EXPECT_TRUE(r.ok);
        ASSERT_TRUE(r.list);
        EXPECT_EQ(0, r.list->Count());
    }
}

TEST(LandmarkReader, ThreeDimensionalSpecimens)
{
    const auto r = readData("LM3=3\n1 2 3\n4 5 6\n7 8 9\nLM3=3\n0 0 0\n1 0 0\n0 1 1\n");
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(2, r.list->Count());
    EXPECT_EQ(3, r.list->Items(0).nDims());
    // getXY3(2, 3) is the third coordinate of the second landmark; the centroid y is (2+5+8)/3 =
    // 5.
    EXPECT_EQ(6.0, r.list->Items(0).getXY3(2, 3));
    EXPECT_DOUBLE_EQ(5.0, r.list->Items(0).Centroid().y);
}

TEST(LandmarkReader, ScaleZeroMayBeFollowedByAnother)
{
    // A SCALE=0 line does not count as a given SCALE, so a second one is accepted; two SCALE=0.5
    // lines are an error in FormatErrors.
    const auto r = readData(kTriangle + "SCALE=0\nSCALE=0.5\n");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(0.5, r.list->Items(0).scale());
}

TEST(LandmarkReader, DecimalComma)
{
    // With a comma as the decimal character, the same coordinates written with a period fail with
    // a hint about the decimal character.
    DecimalScope comma(',');
    const auto r = readData("LM=3\n1,5 2,5\n0 0\n1 1\nSCALE=0,25\n");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(1.5, r.list->Items(0).GetXY(1).x);
    EXPECT_EQ(0.25, r.list->Items(0).scale());
    EXPECT_THROW_MSG(readData("LM=3\n1.5 2.5\n0 0\n1 1\n"), ElmkException,
                     "'1.5' is not a valid floating point value\nBad decimal character in coordinates?");
}

TEST(LandmarkReader, FormatErrors)
{
    struct Case {
        std::string text;
        std::string message;
    };
    const std::string triangle = kTriangle;
    // Each message must match what() exactly, including its embedded newlines and trailing spaces,
    // such as "LM " in the third case.
    const Case cases[] = {
        {"ID=x\n" + triangle, "Invalid format: a lmk file must begin with LM= or LM3="},
        {"LM =3\n0 0\n1 1\n2 2\n", "Invalid format: a lmk file must begin with LM= or LM3="},
        {triangle + "LM =3\n", "Error in file,\nunrecognized parameter: LM "},
        {triangle + "WEIGHT=3\n", "Error in file,\nunrecognized parameter: WEIGHT"},
        {"LM=x3\n", "Error in file,\n\"x3\" not a valid integer"},
        {"LM=2\n0 0\n1 1\n", "Error in specimen 1 (ID=),\ntoo few landmarks (2)"},
        {"LM3=2\n0 0 0\n1 1 1\n", "Error in specimen 1 (ID=),\ntoo few landmarks"},
        {lm(12) + lm(11), "Error in specimen 2, number of landmarks (11)\nnot the same as for previous specimen (12)"},
        {"LM3=3\n0 0 0\n1 0 0\n0 1 0\nLM3=4\n",
         "Error in specimen 2 (ID=),\nnumber of landmarks not\nthe same as for previous specimen"},
        {"LM=3\n0 0\n\n1 1\n", "Error in reading coordinates: "},
        {"LM=3\n0 0\n1 1 1\n2 2\n", "Error in reading coordinates: 1 1 1"},
        {"LM3=3\n0 0 0\n1 1\n", "Error in reading coordinates: 1 1"},
        {"LM=3\n0 0\n1 y\n2 2\n",
         "'y' is not a valid floating point value\nBad decimal character in coordinates?"},
        {triangle + "CURVES=1\nPOINTS=1\n1 1\nCURVES=1\n", "Error in file,\nCURVES given more than once\nfor same specimen"},
        {triangle + "CURVES=1\nPOINT=1\n", "Error in file,\nPOINTS= not found"},
        {triangle + "OUTLINES=0\nOUTLINES=1\n", "Error in file,\nOUTLINES given more than once\nfor same specimen"},
        {triangle + "OUTLINES=1\nSPLINE=3\n",
         "Error in file,\nPOINTS= or CHAIN= or RADII= not found\n(outline 1 of OUTLINES=1)"},
        {triangle + "IMAGE=a\nIMAGE=b\n", "Error in file,\nIMAGE given more than once\nfor same specimen"},
        {triangle + "COMMENT=a\nCOMMENT=b\n", "Error in file,\nCOMMENT given more than once\nfor same specimen"},
        {triangle + "VARIABLES=a\nVARIABLES=b\n", "Error in file,\nVARIABLES given more than once\nfor same specimen"},
        {triangle + "SCALE=0.5\nSCALE=0.5\n", "Error in file,\nSCALE given more than once\nfor same specimen"},
        {triangle + "OUTLINES=1\nRADII=2\n0 0 x 0\n", "'x' is not a valid floating point value"},
        // Mended: a data set mixing 2D and 3D configurations is refused.
        {triangle + "LM3=3\n0 0 0\n1 1 1\n2 2 2\n",
         "Error in specimen 2, number of dimensions (3)\nnot the same as for previous specimen (2)"},
        // Mended: a count beyond what the file can hold is refused before
        // anything that large is allocated.
        {"LM=2000000000\n1 2\n", "Error in file,\nLM=2000000000 announces more than the rest of the file holds"},
        {triangle + "OUTLINES=1\nRADII=-2147483648\n0 0 0 0\n1\n",
         "Error in file,\nRADII=2147483648 announces more than the rest of the file holds"},
        {triangle + "CURVES=1\nPOINTS=100000\n1 1\n",
         "Error in file,\nPOINTS=100000 announces more than the rest of the file holds"},
        // A small count in a short file is read until the lines run out.
        {"LM=12\n0 0\n1 1\n", "Error in reading coordinates: "},
    };
    RecordingPlatform platform;
    for (const Case& c : cases) {
        // The input text is attached to any failure so it shows which case failed.
        SCOPED_TRACE(c.text);
        try {
            readData(c.text);
            // Reached only if the reader returned without throwing.
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(c.message, e.what());
        }
    }
}

TEST(LandmarkReader, PlatformErrors)
{
    RecordingPlatform platform;
    const std::string triangle = kTriangle;
    // Negative LM, POINTS and CHAIN counts throw RangeError, while negative CURVES and OUTLINES
    // counts give empty groups and a negative RADII count is read by its absolute value.
    EXPECT_THROW(readData("LM=-3\n"), RangeError);
    EXPECT_THROW(readData(triangle + "CURVES=1\nPOINTS=-2\n"), RangeError);
    EXPECT_THROW(readData(triangle + "OUTLINES=1\nCHAIN=-4\n1 1\n"), RangeError);
    EXPECT_THROW_MSG(readData(triangle + "SCALE=big\n"), ConversionError, "'big' is not a valid floating point value");
    EXPECT_THROW_MSG(readData(triangle + "OUTLINES=1\nPOINTS=1\n1,5 2\n"), ConversionError,
                     "'1,5' is not a valid floating point value");
    // None of the thrown errors above went through the platform as an error box.
    EXPECT_TRUE(platform.errors.empty());
    // A RADIIXY end point with one item: error box, then the empty item fails.
    EXPECT_THROW_MSG(readData(triangle + "OUTLINES=1\nRADIIXY=1\n7\n"), ConversionError,
                     "'' is not a valid floating point value");
    // The RADIIXY case shows one box, and then a conversion error for the empty second item.
    EXPECT_EQ(std::vector<std::string>{"Too few tokens in input parameter line"}, platform.errors);
}

// Between keyword groups a line without "=" is skipped: nothing read
// before it changes. One box says so, at its line, however many such lines
// follow.
TEST(LandmarkReader, LinesWithoutEqualsAreSkippedWithOneBox)
{
    // Expected text of the single box, shown however many lines without "=" follow.
    const std::string skipped = "Error in input file, \"=\" not found\n"
                                "The line was skipped, as is every later line without \"=\".";
    std::string many;
    for (int i = 0; i < 1000; ++i)
        many += "no equals sign\n";
    struct Case {
        std::string text;
        std::string firstId;
        std::int64_t boxLine;
    };
    const Case cases[] = {
        {kTriangle + "ID=a\nno equals sign\n", "a ", 6},
        {kTriangle + "ID=a\n" + many, "a ", 6},
        {kTriangle + "garbage\nID=b\n", "b ", 5},
        {kTriangle + "COMMENT=c\n  \t x \nSCALE=2\n", "0", 6},
        {kTriangle + "CURVES=1\nPOINTS=1\n1 1\n---\nID=d\n", "d ", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        RecordingPlatform platform;
        // A second specimen is appended to prove that reading continues past the skipped lines.
        const DataRead r = readData(c.text + "LM=3\n1 2\n3 4\n5 6\n");
        ASSERT_TRUE(r.ok) << r.stopReason;
        // Exactly two specimens in every case, so no skipped line started or damaged a specimen.
        ASSERT_EQ(2, r.list->Count());
        EXPECT_EQ(c.firstId, r.list->Items(0).ID());
        // Exactly one box in each case, even for the thousand skipped lines.
        EXPECT_EQ(std::vector<std::string>{skipped}, platform.errors);
        EXPECT_EQ(c.boxLine, platform.places.at(0).line);
    }
    // Where a keyword line must follow, or as the file's first line, such a
    // line is an error of its own, without the box.
    RecordingPlatform platform;
    // Here the line without "=" stands where POINTS= must come, so it throws instead of showing
    // the box.
    EXPECT_THROW_MSG(readData(kTriangle + "CURVES=1\n1 1\n"), ElmkException, "Error in file,\nPOINTS= not found");
    EXPECT_THROW_MSG(readData(kTriangle + "OUTLINES=1\nx\n"), ElmkException,
                     "Error in file,\nPOINTS= or CHAIN= or RADII= not found\n(outline 1 of OUTLINES=1)");
    EXPECT_THROW_MSG(readData("title\n" + kTriangle), ElmkException,
                     "Invalid format: a lmk file must begin with LM= or LM3=");
    EXPECT_TRUE(platform.errors.empty());
}

TEST(LandmarkReader, NegativeGroupCountsMeanNoGroups)
{
    // Negative group counts read no group; the outline list still exists but is empty, and the ID=
    // line after them is read normally.
    const auto r = readData(kTriangle + "CURVES=-2\nOUTLINES=-3\nID=after\n");
    ASSERT_TRUE(r.ok);
    const TSpecimen& s = r.list->Items(0);
    EXPECT_EQ(0, s.nCurves());
    ASSERT_TRUE(s.OutlineList());
    EXPECT_EQ(0, s.OutlineList()->Count());
    EXPECT_EQ("after ", s.ID());
}

// Mended: outline data that do not match their count say so, with the
// count, before a container's subscript error or a list index could.
TEST(LandmarkReader, OutlineCountsThatDoNotMatchWhatFollows)
{
    struct Case {
        std::string group;
        std::string message;
    };
    // A valid next specimen; in several cases it acts as the keyword line that ends an outline
    // group too early.
    const std::string next = "LM=3\n0 0\n3 0\n0 4\n";
    const Case cases[] = {
        {"POINTS=2\n7\n8 9\n", "outline point 1 of POINTS=2 needs x and y"},
        {"POINTS=3\n1 2\n" + next, "POINTS=3 announces 3 outline points, but the next keyword line follows after 1"},
        {"RADIIXY=2\n1 2\nID=x\n",
         "RADIIXY=2 announces 2 radius end points, but the next keyword line follows after 1"},
        {"RADII=2\n0 0 0 0\n1 2 3\n", "more radii on this line than the 2 of RADII=2"},
        {"RADII=-2\n0 0 0 0\n1\n2 3\n", "more radii on this line than the 2 of RADII=-2"},
        {"RADII=-4\n0 0 0 0\n1 2\n" + next, "RADII=-4 announces 4 radii, but the next keyword line follows after 2"},
        {"CHAIN=10\n1 1\n0123\n" + next, "CHAIN=10 announces 10 codes, but the next keyword line follows after 4"},
        // The digit of LM3= is no code.
        {"CHAIN=10\n1 1\n01\n23\nLM3=3\n", "CHAIN=10 announces 10 codes, but the next keyword line follows after 4"},
    };
    RecordingPlatform platform;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        // Each group is the single outline of OUTLINES=1 after the triangle, followed by next.
        EXPECT_THROW_MSG(readData(kTriangle + "OUTLINES=1\n" + c.group + next), ElmkException,
                         "Error in file,\n" + c.message);
    }
    // When the file ends inside a POINTS group, the message names the missing point instead of a
    // next keyword line.
    EXPECT_THROW_MSG(readData(kTriangle + "OUTLINES=1\nPOINTS=3\n1 2\n3 4\n"), ElmkException,
                     "Error in file,\noutline point 3 of POINTS=3 missing at the end of the file");
    EXPECT_TRUE(platform.errors.empty());
}

TEST(LandmarkReader, OutlineGroupsEndAtTheEndOfTheFile)
{
    // A RADII group cut short by the end of the file is accepted, unlike one cut short by a
    // keyword line.
    const auto radii = readData(kTriangle + "OUTLINES=1\nRADII=36\n0 0 0 0\n1 2 3\n");
    ASSERT_TRUE(radii.ok);
    const TOutline& o = radii.list->Items(0).OutlineList()->Items(0);
    EXPECT_EQ(36u, o.n()); // the announced count, although three were read
    EXPECT_EQ(3.0, o.getri(3));
    EXPECT_FALSE(o.clockwise());

    // The chain start coordinates may sit on separate lines, and codes 0, 1 and 2 make geti(3)
    // return 2.
    const auto chain = readData(kTriangle + "OUTLINES=1\nCHAIN=10\n5\n6\n012\n");
    ASSERT_TRUE(chain.ok);
    const TOutline& c = chain.list->Items(0).OutlineList()->Items(0);
    EXPECT_EQ(5, c.x1());
    EXPECT_EQ(6, c.y1());
    EXPECT_EQ(2, c.geti(3));

    // A zero count reads nothing and leaves the next keyword line alone.
    const auto empty = readData(kTriangle + "OUTLINES=2\nCHAIN=0\n1 1\nRADII=0\n0 0 0 0\nID=z\n");
    ASSERT_TRUE(empty.ok);
    EXPECT_EQ(2, empty.list->Items(0).OutlineList()->Count());
    EXPECT_EQ("z ", empty.list->Items(0).ID());
}

TEST(LandmarkReader, EarlyStopsDiscardEverything)
{
    struct Case {
        std::string text;
        std::string reason;
    };
    const std::string triangle = kTriangle;
    // In each case the reader returns false with no exception; the reason names the specimen, so
    // LM3=-1 after the triangle reports specimen 2.
    const Case cases[] = {
        {"LM=\n", "Error in file,\nno count in LM= line (specimen 1)"},
        {triangle + "LM3=-1\n", "Error in file,\nno count in LM3= line (specimen 2)"},
        {triangle + "CURVES=\n", "Error in file,\nno count in CURVES= line (specimen 1)"},
        {triangle + "CURVES=1\nPOINTS=\n", "Error in file,\nno count in POINTS= line (specimen 1)"},
        {triangle + "OUTLINES=\n", "Error in file,\nno count in OUTLINES= line (specimen 1)"},
        {triangle + "OUTLINES=1\nRADIIXY=\n", "Error in file,\nno count in RADIIXY= line (specimen 1)"},
        {triangle + "OUTLINES=1\nCHAIN=\n", "Error in file,\nno count in CHAIN= line (specimen 1)"},
        {triangle + "OUTLINES=1\nRADII=\n", "Error in file,\nno count in RADII= line (specimen 1)"},
        {triangle + "OUTLINES=1\nRADII=3\n1 2 3\n",
         "Error in file,\nRADII parameter line must hold four items: x1 y1 xBar yBar (specimen 1)"},
    };
    RecordingPlatform platform;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto r = readData(c.text);
        EXPECT_FALSE(r.ok);
        // An early stop leaves the list null, not just empty.
        EXPECT_FALSE(r.list);
        EXPECT_EQ(c.reason, r.stopReason);
    }
    EXPECT_TRUE(platform.errors.empty());
}

TEST(LandmarkReader, CountMismatchDestroysTheList)
{
    TextFile f = TextFile::FromText(lm(3) + lm(4)); // the file keeps its own copy
    auto list = std::make_unique<TdataList>();
    // A landmark count that differs from the first specimen's throws and leaves the caller's list
    // null.
    EXPECT_THROW(ReadLandmarkFile(f, list, true), ElmkException);
    EXPECT_FALSE(list);
    // Other errors leave what was read so far.
    TextFile g = TextFile::FromText(lm(3) + "LM=3\n0 0\n");
    auto kept = std::make_unique<TdataList>();
    EXPECT_THROW(ReadLandmarkFile(g, kept, true), ElmkException);
    ASSERT_TRUE(kept);
    // For other errors the partly read second specimen stays in the list, which gives two items.
    EXPECT_EQ(2, kept->Count());
}

TEST(LandmarkReader, WithoutCountCheckAnyCountIsRead)
{
    TextFile f = TextFile::FromText("LM=2\n0 0\n1 1\nLM=4\n0 0\n1 1\n2 2\n3 3\n");
    std::unique_ptr<TdataList> list;
    // With the check off, a 2-landmark first specimen and a later 4-landmark specimen are both
    // accepted, while FormatErrors shows LM=2 rejected with the check on.
    ASSERT_TRUE(ReadLandmarkFile(f, list, false));
    EXPECT_EQ(4, list->Items(1).nLM());
}

TEST(LandmarkReader, ReferenceIsTheFirstSpecimenOnly)
{
    RecordingPlatform platform;
    // Errors after the first specimen are never seen.
    TextFile f = TextFile::FromText("LM3=3\n1 2 3\n4 5 6\n7 8 9\nIMAGE=ref.png\nLM=x\nnonsense\n");
    std::unique_ptr<TSpecimen> ref;
    // The reference overload reads only the first specimen and names it "Ref"; the bad LM=x line
    // after it is never reached.
    ASSERT_TRUE(ReadLandmarkFile(f, ref, true));
    ASSERT_TRUE(ref);
    EXPECT_EQ("Ref", ref->ID());
    EXPECT_EQ(3, ref->nDims());
    EXPECT_EQ("ref.png", ref->ImageFn());

    TextFile stop = TextFile::FromText("LM=\n");
    std::string reason;
    // An early stop in this overload also clears ref and fills the reason.
    EXPECT_FALSE(ReadLandmarkFile(stop, ref, true, &reason));
    EXPECT_FALSE(ref);
    EXPECT_EQ("Error in file,\nno count in LM= line (specimen 1)", reason);
}

TEST(LandmarkReader, PendingEventsAtEveryTwoDimensionalSpecimen)
{
    RecordingPlatform platform;
    // Three 2D specimens give three yields, one for each specimen read.
    readData(lm(3) + lm(3) + lm(3));
    EXPECT_EQ(3, platform.yields);
}

} // namespace
