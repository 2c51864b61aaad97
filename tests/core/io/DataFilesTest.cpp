/*
 * Tests ReadDataFile and ReadReferenceFile on landmark (.lmk) and matrix (.kmx) files. The checks
 * cover counts, centroid sizes with SCALE, byte order marks, empty files, and the messages and
 * places that errors carry. Loaded holds the output arguments that ReadDataFile fills in; they
 * start at -5 so a test can see which ones a call set. RecordingPlatform records the busy
 * indicator and the error boxes the readers show, and ScratchDir provides a temporary folder for
 * test files. A failed read leaves no data set, while the counts and size matrix keep what an
 * earlier read gave them.
 */
#include "base/Errors.h"
#include "base/ProgramInfo.h"
#include "io/DataFiles.h"

#include "Recorders.h"
#include "TestSupport.h"

#include <cmath>

using namespace ovalis;
using ovalis::test::RecordingPlatform;
using ovalis::test::ScratchDir;
using ovalis::test::WriteBytes;

namespace {

// Each field is one output of ReadDataFile. The value -5 marks a count that no read has written
// yet.
struct Loaded {
    std::unique_ptr<TdataList> DataSet;
    std::int32_t DataLandmarkCount = -5;
    std::int32_t DataDimensionCount = -5;
    std::int32_t SpecimenCount = -5;
    std::unique_ptr<Tmatrix> CentroidSizes;

    void read(const std::string& path)
    {
        ReadDataFile(path, DataSet, DataLandmarkCount, DataDimensionCount, SpecimenCount, CentroidSizes);
    }
};

TEST(ReadDataFile, LandmarkFileWithScaledCentroidSizes)
{
    RecordingPlatform platform;
    Loaded w;
    w.read("core/io/data/full.lmk");
    ASSERT_TRUE(w.DataSet);
    EXPECT_EQ(2, w.SpecimenCount);
    EXPECT_EQ(3, w.DataLandmarkCount);
    EXPECT_EQ(2, w.DataDimensionCount);
    ASSERT_TRUE(w.CentroidSizes);
    EXPECT_EQ("Centroid size", w.CentroidSizes->comment());
    EXPECT_EQ(Tkind::Rectangular, w.CentroidSizes->kind());
    EXPECT_EQ(2u, w.CentroidSizes->nRows());
    EXPECT_EQ(1u, w.CentroidSizes->nCols());
    // Specimen 1 has SCALE=0.5, specimen 2 none.
    EXPECT_DOUBLE_EQ(0.5 * w.DataSet->Items(0).csize(), w.CentroidSizes->geti(1));
    EXPECT_DOUBLE_EQ(w.DataSet->Items(1).csize(), w.CentroidSizes->geti(2));
    // A single read shows the busy indicator once and closes it again, leaving the depth at 0.
    EXPECT_EQ(1, platform.busyShown);
    EXPECT_EQ(0, platform.busyDepth);
}

TEST(ReadDataFile, ScaleOfOneHalfHalvesTheCentroidSize)
{
    ScratchDir dir;
    // Centroid size 200 for the second specimen.
    const std::string path = dir.file("scaled.LMK");
    // Specimen 1 is a unit square whose centroid is (0.5, 0.5). Each corner has squared distance
    // 0.5, so the size is sqrt(4 × 0.5) = sqrt 2. Specimen 2 has four points at distance 100,
    // giving sqrt(4 × 10000) = 200. SCALE=0.5 halves that to 100 in the matrix.
    WriteBytes(path, "LM=4\n0 0\n0 1\n1 1\n1 0\nLM=4\n100 0\n0 100\n-100 0\n0 -100\nSCALE=0.5\n");
    Loaded w;
    w.read(path);
    EXPECT_DOUBLE_EQ(std::sqrt(2.0), w.CentroidSizes->geti(1));
    // The specimen keeps its unscaled size; only the matrix entry is scaled.
    EXPECT_DOUBLE_EQ(200.0, w.DataSet->Items(1).csize());
    EXPECT_DOUBLE_EQ(100.0, w.CentroidSizes->geti(2));
}

// A centroid size whose scale carries it beyond the doubles names its
// specimen, and no data set is kept.
TEST(ReadDataFile, AScaledSizeBeyondTheDoublesNamesItsSpecimen)
{
    ScratchDir dir;
    const std::string path = dir.file("huge.lmk");
    // Specimen 2's coordinates reach 1e300, so its size times SCALE=1e10 goes beyond the largest
    // double, about 1.8e308.
    WriteBytes(path, "LM=3\n0 0\n1 0\n0 1\nLM=3\n0 0\n1e300 0\n0 1e300\nID=two\nSCALE=1e10\n");
    Loaded w;
    try {
        w.read(path);
        ADD_FAILURE() << "no error";
    } catch (const FloatingPointError& e) {
        EXPECT_STREQ("Floating point overflow", e.what());
        EXPECT_EQ(path, e.Place().file);
        EXPECT_EQ(2, e.Place().specimen);
        // The ID keeps a trailing space after the text of its ID line.
        EXPECT_EQ("two ", e.Place().specimenId);
    }
    EXPECT_FALSE(w.DataSet);
}

// Editors on other systems begin a file with a byte order mark: data and
// reference files read as without it.
TEST(ReadDataFile, AByteOrderMarkIsSkipped)
{
    ScratchDir dir;
    const std::string bom = "\xEF\xBB\xBF";
    const std::string lmk = "LM=3\n0 0\n1 0\n0 1\nID=a\nLM=3\n0 0\n2 0\n0 1\n";
    // A matrix text with a comment line, the header '1 2L 6 0', a line of labels and two rows.
    // h.kmx drops the comment line, so in that file the mark sits directly before the header.
    const std::string kmx = "\"c\n1 2L 6 0\na b\n0 0 1 0 0 1\n0 0 2 0 0 1\n";
    for (const auto& [name, text] :
         {std::pair{"d.lmk", lmk}, std::pair{"d.kmx", kmx}, std::pair{"h.kmx", kmx.substr(3)}}) {
        SCOPED_TRACE(name);
        WriteBytes(dir.file(name), bom + text);
        Loaded w;
        w.read(dir.file(name));
        ASSERT_EQ(2, w.SpecimenCount);
        // Landmark 2 of specimen 2 has x = 2 in every file, which shows the coordinates were read
        // past the mark.
        EXPECT_EQ(2.0, w.DataSet->Items(1).GetXY(2).x);
        std::unique_ptr<TSpecimen> reference;
        std::int32_t referenceCount = 0, count = 0;
        // The same file also reads as a reference, its first specimen having 3 landmarks.
        ASSERT_TRUE(ReadReferenceFile(dir.file(name), reference, referenceCount, count));
        EXPECT_EQ(3, referenceCount);
    }
}

TEST(ReadDataFile, MatrixFile)
{
    Loaded w;
    w.read("core/io/data/labelled.kmx");
    EXPECT_EQ(3, w.SpecimenCount);
    EXPECT_EQ(3, w.DataLandmarkCount);
    EXPECT_EQ(2, w.DataDimensionCount);
    // The third specimen's size is in row 3 of the single 1-based column.
    EXPECT_DOUBLE_EQ(w.DataSet->Items(2).csize(), w.CentroidSizes->geti(3));
}

TEST(ReadDataFile, EmptyFileGivesNoSpecimens)
{
    ScratchDir dir;
    // The file holds only blank lines with CR LF. A data set still exists, but it is empty and the
    // size matrix has no rows.
    WriteBytes(dir.file("empty.lmk"), "\r\n  \r\n");
    Loaded w;
    w.read(dir.file("empty.lmk"));
    ASSERT_TRUE(w.DataSet);
    EXPECT_EQ(0, w.SpecimenCount);
    EXPECT_EQ(0, w.DataLandmarkCount);
    EXPECT_EQ(0, w.DataDimensionCount);
    EXPECT_EQ(0u, w.CentroidSizes->nRows());
}

TEST(ReadDataFile, FailuresLeaveNoDataSetAndKeepTheOldSizes)
{
    RecordingPlatform platform;
    ScratchDir dir;
    Loaded w;
    w.read("core/io/data/labelled.kmx");
    // Kept so the checks below can show that later failures do not replace this size matrix.
    const Tmatrix* oldSizes = w.CentroidSizes.get();

    WriteBytes(dir.file("data.txt"), "LM=3\n");
    // A .txt file is refused even though its content looks like the landmark form. The message
    // tells the user to name that form explicitly.
    EXPECT_THROW_MSG(w.read(dir.file("data.txt")), ElmkException,
                     std::string("Unknown file extension: .TXT. Ovalis Ver. ") + kVersion + "\nIts content reads as the landmark form: name that form to read it.");
    EXPECT_FALSE(w.DataSet);

    // Mended: a reading that stops early says what was missing.
    WriteBytes(dir.file("stop.lmk"), "LM=3\n0 0\n1 0\n0 1\nOUTLINES=1\nRADII=12\n1 2 3\n");
    EXPECT_THROW_MSG(w.read(dir.file("stop.lmk")), ElmkException,
                     "Error in file,\nRADII parameter line must hold four items: x1 y1 xBar yBar (specimen 1)");
    EXPECT_FALSE(w.DataSet);
    WriteBytes(dir.file("stop2.lmk"), "LM=\n");
    EXPECT_THROW_MSG(w.read(dir.file("stop2.lmk")), ElmkException, "Error in file,\nno count in LM= line (specimen 1)");

    // Only two of the three coordinate lines are present, so reading runs into the end of the
    // file.
    WriteBytes(dir.file("bad.lmk"), "LM=3\n0 0\n1 0\n");
    EXPECT_THROW_MSG(w.read(dir.file("bad.lmk")), ElmkException, "Error in reading coordinates: ");
    EXPECT_FALSE(w.DataSet);

    // A missing file throws FileError. The size matrix pointer and the specimen count from the
    // first read remain as they were.
    EXPECT_THROW(w.read(dir.file("missing.lmk")), FileError);
    EXPECT_EQ(oldSizes, w.CentroidSizes.get());
    EXPECT_EQ(3, w.SpecimenCount);
    // After every failure the busy indicator has been closed again.
    EXPECT_EQ(0, platform.busyDepth);
}

// Every error found while reading says where: the file and the line the
// reading had reached, or, for a check made once the whole matrix is read,
// the line that caused it. The message stays as it was.
TEST(ReadDataFile, ErrorsNameTheFileAndTheLine)
{
    struct Case {
        const char* name;
        std::string text;
        std::string message;
        std::int64_t line;
    };
    // Four lines: LM=3 followed by three points. Many cases below continue after it, so their
    // lines start counting at 5.
    const std::string triangle = "LM=3\n0 0\n3 0\n0 4\n";
    const Case cases[] = {
        {"float.lmk", "LM=3\n0 0\n1 x\n2 2\n",
         "'x' is not a valid floating point value\nBad decimal character in coordinates?", 3},
        {"keyword.lmk", triangle + "\n  \nWEIGHT=3\n", "Error in file,\nunrecognized parameter: WEIGHT", 7},
        {"empty-line.lmk", "LM=3\r\n0 0\r\n\r\n1 1\r\n", "Error in reading coordinates: ", 3},
        {"short.lmk", "LM=3\n1 2\n", "Error in reading coordinates: ", 3},
        {"count.lmk", triangle + "ID=a\nLM=4\n",
         "Error in specimen 2, number of landmarks (4)\nnot the same as for previous specimen (3)", 6},
        {"stop.lmk", triangle + "LM=\n", "Error in file,\nno count in LM= line (specimen 2)", 5},
        {"radii.lmk", triangle + "OUTLINES=1\nRADII=2\n0 0 0 0\n1 2 3\n",
         "Error in file,\nmore radii on this line than the 2 of RADII=2", 8},
        {"chain.lmk", triangle + "OUTLINES=1\nCHAIN=9\n1 1\n0123\n4\nLM=3\n0 0\n3 0\n0 4\n",
         "Error in file,\nCHAIN=9 announces 9 codes, but the next keyword line follows after 5", 10},
        {"groups.lmk", triangle + "OUTLINES=2\nPOINTS=1\n1 1\nID=x\n",
         "Error in file,\nPOINTS= or CHAIN= or RADII= not found\n(outline 2 of OUTLINES=2)", 8},
        {"points.lmk", triangle + "OUTLINES=1\nPOINTS=2\n1 1\n2\n",
         "Error in file,\noutline point 2 of POINTS=2 needs x and y", 8},
        {"dims.kmx", "\"c\n1 1 6 0 DIM=2 DIM=3\n1 2 3 4 5 6\n",
         "Contradicting dimension items in the header: DIM=2 and DIM=3", 2},
        {"scale.lmk", triangle + "SCALE=big\n", "'big' is not a valid floating point value", 5},
        {"value.kmx", "\"comment\n1 2 6 0\n1 2 3 4 5 6\n\n1 2 3 x 5 6\n", "Invalid data value (x) for row 2, column 4",
         5},
        {"header.kmx", "\"comment\n1 2x 6 0\n", "'2x' is not a valid integer value", 2},
        {"rows.kmx", "1 3 6 0\n1 2 3\n4 5 6\n1 2 3 4 5 6\n", "End of file reading row 3.", 4},
        {"left.kmx", "1 2 6 0\n1 2 3\n\n4 5 6 7\n1 2 3 4 5 6\n", "Value left over (7) after the end of row 1", 4},
        {"columns.kmx", "'c\n\"c\n1 2 7 0\n1 2 3 4 5 6 7\n1 2 3 4 5 6 7\n",
         "Error: number of columns not a multple of dimensions", 3},
        {"missing.kmx", "1 3 6 0\n1 2 3 4 5 6\n1 2\n3 . 5 6\n1 2 3 4 5 6\n",
         "No misssing values permitted\nThe first missing landmark is landmark 2 of specimen 2 (ID=Spec2); the "
         "policies for missing landmarks are refuse, drop-landmarks, drop-specimens and estimate.",
         4},
        {"flag.kmx", "1 1 6 1 -9\n1 2 3 4 5 6\n", "No misssing values permitted", 1},
        {"nothing.kmx", "", "Empty file", 0},
        {"data.txt", "LM=3\n", std::string("Unknown file extension: .TXT. Ovalis Ver. ") + kVersion + "\nIts content reads as the landmark form: name that form to read it.", 0},
    };
    RecordingPlatform platform;
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        WriteBytes(path, c.text);
        Loaded w;
        try {
            w.read(path);
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(c.message, e.what());
            EXPECT_EQ(path, e.Place().file);
            EXPECT_EQ(c.line, e.Place().line);
            // These errors name only a file and a line; specimen stays 0.
            EXPECT_EQ(0, e.Place().specimen);
        }
    }
    // None of these failures showed an error box; each one became an exception.
    EXPECT_TRUE(platform.errors.empty());

    // The error boxes of the reading point at their lines too.
    WriteBytes(dir.file("box.lmk"), triangle + "ID=a\nno equals sign\nOUTLINES=1\nRADIIXY=1\n7\n");
    Loaded w;
    // After the two boxes, reading ends with a ConversionError on an empty value.
    EXPECT_THROW_MSG(w.read(dir.file("box.lmk")), ConversionError, "'' is not a valid floating point value");
    const std::vector<std::string> boxes
        = {"Error in input file, \"=\" not found\nThe line was skipped, as is every later line without \"=\".",
           "Too few tokens in input parameter line"};
    EXPECT_EQ(boxes, platform.errors);
    ASSERT_EQ(2u, platform.places.size());
    EXPECT_EQ(dir.file("box.lmk"), platform.places[0].file);
    EXPECT_EQ(6, platform.places[0].line);
    EXPECT_EQ(dir.file("box.lmk"), platform.places[1].file);
    EXPECT_EQ(9, platform.places[1].line);
}

// A file that is not text says so, and where, in its message.
TEST(ReadDataFile, AByteZeroEndsTheReadingAtOnce)
{
    ScratchDir dir;
    using namespace std::string_literals;
    WriteBytes(dir.file("binary.lmk"), "LM=3\n0 0\n1 1\n2 2\n"s + "LM=3\n\x7f\x00\x01"s + std::string(100000, 'x'));
    Loaded w;
    try {
        w.read(dir.file("binary.lmk"));
        ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(dir.file("binary.lmk") + " is not a text file (byte 0 at line 6)", e.what());
        EXPECT_TRUE(e.Place().file.empty()) << "the message says where already";
    }
    EXPECT_FALSE(w.DataSet);
}

// Input quoted in a message is cut to 60 characters, however long the
// token: every message of the readers that quotes the file.
TEST(ReadDataFile, MessagesQuoteAtMostSixtyCharacters)
{
    const std::string token(100000, '7');
    // A quote shows 60 characters and is then closed with the three marker bytes, however long the
    // token is.
    const std::string shown = std::string(60, '7') + "\xE2\x80\xA6";
    const std::string triangle = "LM=3\n0 0\n3 0\n0 4\n";
    struct Case {
        std::string name;
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"count.lmk", "LM=" + token + "x\n", "Error in file,\n\"" + shown + "\" not a valid integer"},
        {"coordinate.lmk", "LM=3\n" + token + "x 1\n",
         "'" + shown + "' is not a valid floating point value\nBad decimal character in coordinates?"},
        {"items.lmk", "LM=3\n1 2 " + token + "\n", "Error in reading coordinates: 1 2 " + std::string(56, '7') +
                                                         "\xE2\x80\xA6"},
        {"keyword.lmk", triangle + token + "=1\n", "Error in file,\nunrecognized parameter: " + shown},
        {"scale.lmk", triangle + "SCALE=" + token + "x\n", "'" + shown + "' is not a valid floating point value"},
        {"value.kmx", "1 1 6 0\n1 2 " + token + "x 4 5 6\n",
         "Invalid data value (" + shown + ") for row 1, column 3"},
        {"header.kmx", "1 " + token + " 6 0\n", "'" + shown + "' is not a valid integer value"},
        {"data." + std::string(100, 'l'), "LM=3\n",
         "Unknown file extension: ." + std::string(59, 'L') + "\xE2\x80\xA6. Ovalis Ver. " + kVersion
             + "\nIts content reads as the landmark form: name that form to read it."},
    };
    RecordingPlatform platform;
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(dir.file(c.name), c.text);
        Loaded w;
        try {
            w.read(dir.file(c.name));
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(c.message, e.what());
        }
    }
}

TEST(ReadReferenceFile, FirstSpecimenOfEitherForm)
{
    RecordingPlatform platform;
    std::unique_ptr<TSpecimen> ref;
    // landmarkCount starts at 12, and a successful read overwrites it with the reference's 3.
    std::int32_t refCount = -5, landmarkCount = 12;
    EXPECT_TRUE(ReadReferenceFile("core/io/data/full.lmk", ref, refCount, landmarkCount));
    EXPECT_EQ("first ", ref->ID()); // "Ref" until the ID line replaces it
    EXPECT_EQ(3, refCount);
    EXPECT_EQ(3, landmarkCount);

    ScratchDir dir;
    WriteBytes(dir.file("ref.kmx"), "1 2 6 0\n0 0 1 0 0 1\n0 0 2 0 0 2\n");
    EXPECT_TRUE(ReadReferenceFile(dir.file("ref.kmx"), ref, refCount, landmarkCount));
    EXPECT_EQ("Spec1", ref->ID());
    EXPECT_EQ(1.0, ref->GetXY(2).x);
    // Reading a reference never showed the busy indicator, so busyShown stays 0.
    EXPECT_EQ(0, platform.busyShown);

    WriteBytes(dir.file("none.lmk"), "");
    // An empty file returns false, clears the reference and sets refCount to 0. landmarkCount
    // keeps the 3 from the earlier read.
    EXPECT_FALSE(ReadReferenceFile(dir.file("none.lmk"), ref, refCount, landmarkCount));
    EXPECT_FALSE(ref);
    EXPECT_EQ(0, refCount);
    EXPECT_EQ(3, landmarkCount);
}

TEST(ReadReferenceFile, ErrorsLeaveNoReference)
{
    ScratchDir dir;
    std::unique_ptr<TSpecimen> ref;
    std::int32_t refCount = -5, landmarkCount = 7;
    ASSERT_TRUE(ReadReferenceFile("core/io/data/full.lmk", ref, refCount, landmarkCount));

    // A half-read reference is never kept.
    WriteBytes(dir.file("bad.lmk"), "LM=3\n0 0\n1 x\n2 2\n");
    // Even a reference that was held from before is dropped when a read fails.
    EXPECT_THROW(ReadReferenceFile(dir.file("bad.lmk"), ref, refCount, landmarkCount), ElmkException);
    EXPECT_FALSE(ref);
    EXPECT_EQ(0, refCount);

    WriteBytes(dir.file("stop.lmk"), "LM=3\n0 0\n1 1\n2 2\nCURVES=\n");
    EXPECT_THROW_MSG(ReadReferenceFile(dir.file("stop.lmk"), ref, refCount, landmarkCount), ElmkException,
                     "Error in file,\nno count in CURVES= line (specimen 1)");
    EXPECT_FALSE(ref);

    // Its errors say where, as those of a data file do.
    WriteBytes(dir.file("bad.kmx"), "1 2 6 0\n1 2 3 4 5 6\n1 2 3 4 5 six\n");
    try {
        ReadReferenceFile(dir.file("bad.kmx"), ref, refCount, landmarkCount);
        ADD_FAILURE() << "no error";
    } catch (const ElmkException& e) {
        EXPECT_EQ("Invalid data value (six) for row 2, column 6", std::string(e.what()));
        EXPECT_EQ(dir.file("bad.kmx"), e.Place().file);
        EXPECT_EQ(3, e.Place().line);
    }

    WriteBytes(dir.file("ref.dat"), "LM=3\n");
    EXPECT_THROW_MSG(ReadReferenceFile(dir.file("ref.dat"), ref, refCount, landmarkCount), ElmkException,
                     std::string("Unknown file extension: .DAT. Ovalis Ver. ") + kVersion + "\nIts content reads as the landmark form: name that form to read it.");
    // A refused extension still zeroes refCount, and landmarkCount keeps its earlier value.
    EXPECT_EQ(0, refCount);
    EXPECT_EQ(3, landmarkCount);
}

} // namespace
