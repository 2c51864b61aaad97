#include "base/Errors.h"
#include "io/MatrixFile.h"

#include "Recorders.h"
#include "TestSupport.h"

using namespace ovalis;
using ovalis::test::DecimalScope;
using ovalis::test::RecordingPlatform;

namespace {

std::unique_ptr<TdataList> readData(const std::string& text)
{
    TextFile f = TextFile::FromText(text);
    std::unique_ptr<TdataList> list;
    MatrixToSpecimens(f, list);
    return list;
}

std::vector<std::string> ids(const TdataList& list)
{
    std::vector<std::string> out;
    for (int k = 0; k < list.Count(); ++k)
        out.push_back(list.Items(k).ID());
    return out;
}

TEST(MatrixReader, RowLabelsFirstFromFixture)
{
    TextFile f("core/io/data/labelled.kmx");
    std::unique_ptr<TdataList> list;
    ASSERT_TRUE(MatrixToSpecimens(f, list));
    ASSERT_EQ(3, list->Count());
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), ids(*list));
    const TSpecimen& b = list->Items(1);
    EXPECT_EQ(3, b.nLM());
    EXPECT_EQ(2, b.nDims());
    EXPECT_EQ(2.0, b.GetXY(2).x); // the row continues on the next line
    EXPECT_EQ(2.0, b.GetXY(3).y);
    EXPECT_EQ(0.0, b.scale());
    EXPECT_EQ(5.0, list->Items(2).GetXY(3).y);
    EXPECT_DOUBLE_EQ(2.0, list->Items(2).Centroid().x);
    EXPECT_FALSE(list->AnyImages());
}

TEST(MatrixReader, ContentOfTheFile)
{
    TextFile f = TextFile::FromText("\"c1\n\n'c2\n1 2L 3L 1 -9 dim=3\nr1\n\"row two\"\nc1 c2\nc3 extra\n1 2 3\n4 . 6\n");
    MatrixFileContent m;
    ASSERT_TRUE(ReadMatrixFile(f, m));
    EXPECT_EQ(2, m.rows);
    EXPECT_EQ(3, m.columns);
    EXPECT_EQ(3, m.dims);
    EXPECT_EQ((std::vector<std::string>{"\"c1", "'c2"}), m.comments->Strings());
    EXPECT_EQ((std::vector<std::string>{"r1", "row two"}), m.rowLabels->Strings());
    EXPECT_EQ((std::vector<std::string>{"c1", "c2", "c3", "extra"}), m.columnLabels->Strings());
    EXPECT_EQ("-9", m.missingCode);
    EXPECT_EQ(1, m.missingFlag);
    EXPECT_EQ((std::vector<double>{1, 2, 3, 4, -9, 6}), m.values); // "." stands for the missing code
}

TEST(MatrixReader, LabelModes)
{
    const std::string values = "0 0 1 0 0 1\n0 0 2 0 0 2\n0 0 3 0 0 3\n";
    EXPECT_EQ((std::vector<std::string>{"Spec1", "Spec2", "Spec3"}), ids(*readData("1 3 6 0\n" + values)));
    EXPECT_EQ((std::vector<std::string>{"x", "y.jpg", "z"}),
              ids(*readData("1 3L 6L 0\nx\ny.jpg z\nc1 c2 c3 c4 c5\nc6\n" + values)));
    const auto e = readData("1 3e 6 0\n0 0 1 0 0 1 a\n0 0 2 0 0 2\n\nb\n0 0 3 0 0 3 c\n");
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), ids(*e));
    // A label with a "." is also the image file name.
    const auto l = readData("1 3L 6 0\nx y.jpg z\n" + values);
    EXPECT_EQ("y.jpg", l->Items(1).ImageFn());
    EXPECT_EQ("", l->Items(0).ImageFn());
    EXPECT_FALSE(l->AnyImages());
}

TEST(MatrixReader, ThreeDimensionsAndRowsOverSeveralLines)
{
    const auto list = readData("1 2 9 0 DIM=3\n1 2 3\n4 5 6\n7 8 9\n\n  9 8 7 6 5 4 3 2 1\n");
    ASSERT_EQ(2, list->Count());
    EXPECT_EQ(3, list->Items(0).nDims());
    EXPECT_EQ(3, list->Items(0).nLM());
    EXPECT_EQ(6.0, list->Items(0).getXY3(2, 3));
    EXPECT_EQ(9.0, list->Items(1).getXY3(1, 1));
}

TEST(MatrixReader, DecimalComma)
{
    DecimalScope comma(',');
    const auto list = readData("1 1 6 0\n1,5 0 1 0 0 1\n");
    EXPECT_EQ(1.5, list->Items(0).GetXY(1).x);
    EXPECT_THROW_MSG(readData("1 1 6 0\n1 0 1 , 0 1\n"), ElmkException, "No misssing values permitted");
}

TEST(MatrixReader, Errors)
{
    struct Case {
        std::string text;
        std::string message;
    };
    const std::string row = "0 0 1 0 0 1\n";
    const Case cases[] = {
        {"", "Empty file"},
        {"\"only a comment\n\n", "Empty file"},
        {"lm=12\n", "Wrong format, perhaps this is a lmk file?"},
        {"1 1 6\n", "Bad format for KMX header line."},
        {"2 3 3 0\n", "Must be Clavimat matrix type = 1"},
        {"1 1 6 1\n", "Missing value code must be provided."},
        {"1 3L 6 0\na b\n", "End of file reading row labels."},
        {"1 1 6L 0\nc1 c2\n", "End of file reading column labels."},
        {"1 2 6 0\n" + row, "End of file reading row 2."},
        {"1 1 6 0\n0 0 1\n\n", "End of file reading row 1."},
        {"1 1E 6 0\n" + row, "End of file reading end label for row 1."},
        {"1 1 6 0\n1,5 0 1 0 0 1\n", "Invalid data value (1,5) for row 1, column 1"},
        {"1 2B 6 0\na " + row + "b 0 0 x 0 0 1\n", "Invalid data value (x) for row 2, column 3"},
        // Mended: the line that ends a row holds nothing else, over one line
        // or several, after the last value or the end label.
        {"1 2 6 0\n0 0 1 0 0 1 7\n" + row, "Value left over (7) after the end of row 1"},
        {"1 2 6 0\n" + row + "0 0 1\n0 0 1 8 9\n", "Value left over (8) after the end of row 2"},
        {"1 2E 6 0\n0 0 1 0 0 1 a b\n" + row + "c\n", "Value left over (b) after the end of row 1"},
        {"1 2E 6 0\n" + row + "a\n" + row + "c d\n", "Value left over (d) after the end of row 2"},
        {"1 1B 6 0\na 0 0 1 0 0 1 " + std::string(100, 'x') + "\n",
         "Value left over (" + std::string(60, 'x') + "\u2026) after the end of row 1"},
        {"1 2 9 1 -999 DIM=3\n1 2 3 4 5 6 7 8 9\n1 2 3 4 5 6 7 8 9\n", "No misssing values permitted"},
        {"1 1 6 0\n0 0 1 . 0 1\n", "No misssing values permitted"},
        {"1 1 7 0\n0 0 1 0 0 1 0\n", "Error: number of columns not a multple of dimensions"},
        {"1 1 4 0\n0 0 1 0\n", "Error: cannot use < 3 landmarks"},
        {"1 3 2 0\n1 2\n3 4\n5 6\n", "Error: cannot use < 3 landmarks"},
        // Mended: DIM= other than 2 or 3 is refused instead of dividing by it.
        {"1 1 6 0 DIM=0\n" + row, "Error: number of dimensions (DIM=0) must be 2 or 3"},
        {"1 1 8 0 DIM=4\n0 0 0 0 1 1 1 1\n", "Error: number of dimensions (DIM=4) must be 2 or 3"},
        // Mended: one row label too many would shift every name by one.
        {"1 2L 6 0\nextra a b\n" + row + row, "More row labels (3) than rows (2)"},
        {"1 2L 6 0\na\nb c\n" + row + row, "More row labels (3) than rows (2)"},
        {"1 2L 6L 0\na\nc1 c2 c3 c4 c5 c6\n" + row + row, "More row labels (7) than rows (2)"},
        // Mended: two dimension items that disagree.
        {"1 1 6 0 DIM=2 DIM=3\n" + row, "Contradicting dimension items in the header: DIM=2 and DIM=3"},
        {"1 1 9 1 -9 dim=3 DIM=2\n0 0 0 1 0 0 0 1 0\n",
         "Contradicting dimension items in the header: DIM=3 and DIM=2"},
        {"1 1 6 0 x DIM=3\n" + row,
         "Dimension item DIM=3 out of its place in the header (item 6), so the dimension would be 2"},
        // A line that begins with a quote is a comment only before the
        // header; among the rows it is read as values (a B label may be
        // quoted).
        {"\"c\n1 2 6 0\n" + row + "\"between rows\n" + row,
         "Invalid data value (between rows) for row 2, column 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_THROW_MSG(readData(c.text), ElmkException, c.message);
    }
    EXPECT_THROW_MSG(readData("1 x 6 0\n"), ConversionError, "'x' is not a valid integer value");
    EXPECT_THROW_MSG(readData("1 1 6 0 DIM=three\n"), ConversionError, "'three' is not a valid integer value");
    EXPECT_THROW(readData("1 -1 6 0\n"), RangeError);
}

TEST(MatrixReader, LabelAndDimensionChecksLeaveGoodFilesAlone)
{
    const std::string rows = "0 0 1 0 0 1\n0 0 2 0 0 2\n";
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), ids(*readData("1 2L 6 0\na\nb\n" + rows)));
    EXPECT_EQ((std::vector<std::string>{"left wing", "b"}),
              ids(*readData("1 2B 6 0\n\"left wing\" 0 0 1 0 0 1\nb 0 0 2 0 0 2\n")));
    EXPECT_EQ(3, readData("1 1 9 0 DIM=3 dim=3\n0 0 0 1 0 0 0 1 0\n")->Items(0).nDims());
    EXPECT_EQ(2, readData("1 1 6 0 x DIM=2\n0 0 1 0 0 1\n")->Items(0).nDims());
    // Column labels are discarded: a surplus there shifts nothing.
    EXPECT_EQ(2, readData("1 2 6L 0\nc1 c2 c3 c4 c5 c6 c7\n" + rows)->Count());
}

TEST(MatrixReader, SurplusRowLabelsNameTheirLine)
{
    TextFile f = TextFile::FromText("\"c\n1 2L 6 0\nx\ny z\n0 0 1 0 0 1\n0 0 2 0 0 2\n");
    std::unique_ptr<TdataList> list;
    try {
        MatrixToSpecimens(f, list);
        FAIL() << "no error";
    } catch (const ElmkException& e) {
        EXPECT_STREQ("More row labels (3) than rows (2)", e.what());
        EXPECT_EQ(4, e.Place().line);
    }
}

TEST(MatrixReader, HugeHeaderCountsAllocateNothingLarge)
{
    EXPECT_THROW_MSG(readData("1 1 2000000000 0\n1 2 3\n"), ElmkException, "End of file reading row 1.");
    EXPECT_THROW_MSG(readData("1 2000000000L 6 0\na b c\n"), ElmkException, "End of file reading row labels.");
}

TEST(MatrixReader, ReferenceIsTheFirstRowButEveryRowIsChecked)
{
    TextFile f = TextFile::FromText("1 2B 6 0\nfirst 0 0 1 0 0 1\nsecond 0 0 2 0 0 2\n");
    std::unique_ptr<TSpecimen> ref;
    ASSERT_TRUE(MatrixToSpecimens(f, ref));
    EXPECT_EQ("first", ref->ID());
    EXPECT_EQ(1.0, ref->GetXY(2).x);

    TextFile bad = TextFile::FromText("1 2 6 0\n0 0 1 0 0 1\n0 0 2 0 0 q\n");
    EXPECT_THROW_MSG(MatrixToSpecimens(bad, ref), ElmkException, "Invalid data value (q) for row 2, column 6");
    EXPECT_FALSE(ref);

    TextFile none = TextFile::FromText("1 0 6 0\n");
    EXPECT_FALSE(MatrixToSpecimens(none, ref));
}

TEST(MatrixReader, PendingEventsEveryTwoHundredRows)
{
    RecordingPlatform platform;
    std::string text = "1 450 6 0\n";
    for (int i = 0; i < 450; ++i)
        text += "0 0 1 0 0 1\n";
    EXPECT_EQ(450, readData(text)->Count());
    EXPECT_EQ(2, platform.yields);
}

} // namespace
