#include "base/Errors.h"
#include "io/DataFiles.h"

#include "Recorders.h"
#include "TestSupport.h"

#include <cmath>

using namespace ovalis;
using ovalis::test::RecordingPlatform;
using ovalis::test::ScratchDir;
using ovalis::test::WriteBytes;

namespace {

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
    EXPECT_EQ(1, platform.busyShown);
    EXPECT_EQ(0, platform.busyDepth);
}

TEST(ReadDataFile, ScaleOfOneHalfHalvesTheCentroidSize)
{
    ScratchDir dir;
    // Centroid size 200 for the second specimen.
    const std::string path = dir.file("scaled.LMK");
    WriteBytes(path, "LM=4\n0 0\n0 1\n1 1\n1 0\nLM=4\n100 0\n0 100\n-100 0\n0 -100\nSCALE=0.5\n");
    Loaded w;
    w.read(path);
    EXPECT_DOUBLE_EQ(std::sqrt(2.0), w.CentroidSizes->geti(1));
    EXPECT_DOUBLE_EQ(200.0, w.DataSet->Items(1).csize());
    EXPECT_DOUBLE_EQ(100.0, w.CentroidSizes->geti(2));
}

TEST(ReadDataFile, MatrixFile)
{
    Loaded w;
    w.read("core/io/data/labelled.kmx");
    EXPECT_EQ(3, w.SpecimenCount);
    EXPECT_EQ(3, w.DataLandmarkCount);
    EXPECT_EQ(2, w.DataDimensionCount);
    EXPECT_DOUBLE_EQ(w.DataSet->Items(2).csize(), w.CentroidSizes->geti(3));
}

TEST(ReadDataFile, EmptyFileGivesNoSpecimens)
{
    ScratchDir dir;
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
    const Tmatrix* oldSizes = w.CentroidSizes.get();

    WriteBytes(dir.file("data.txt"), "LM=3\n");
    EXPECT_THROW_MSG(w.read(dir.file("data.txt")), ElmkException, "Unknown file extension: .TXT. Ovalis Ver. 1.36");
    EXPECT_FALSE(w.DataSet);

    // Mended: a reading that stops early says what was missing.
    WriteBytes(dir.file("stop.lmk"), "LM=3\n0 0\n1 0\n0 1\nOUTLINES=1\nRADII=12\n1 2 3\n");
    EXPECT_THROW_MSG(w.read(dir.file("stop.lmk")), ElmkException,
                     "Error in file,\nRADII parameter line must hold four items: x1 y1 xBar yBar (specimen 1)");
    EXPECT_FALSE(w.DataSet);
    WriteBytes(dir.file("stop2.lmk"), "LM=\n");
    EXPECT_THROW_MSG(w.read(dir.file("stop2.lmk")), ElmkException, "Error in file,\nno count in LM= line (specimen 1)");

    WriteBytes(dir.file("bad.lmk"), "LM=3\n0 0\n1 0\n");
    EXPECT_THROW_MSG(w.read(dir.file("bad.lmk")), ElmkException, "Error in reading coordinates: ");
    EXPECT_FALSE(w.DataSet);

    EXPECT_THROW(w.read(dir.file("missing.lmk")), FileError);
    EXPECT_EQ(oldSizes, w.CentroidSizes.get());
    EXPECT_EQ(3, w.SpecimenCount);
    EXPECT_EQ(0, platform.busyDepth);
}

TEST(ReadReferenceFile, FirstSpecimenOfEitherForm)
{
    RecordingPlatform platform;
    std::unique_ptr<TSpecimen> ref;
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
    EXPECT_EQ(0, platform.busyShown);

    WriteBytes(dir.file("none.lmk"), "");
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
    EXPECT_THROW(ReadReferenceFile(dir.file("bad.lmk"), ref, refCount, landmarkCount), ElmkException);
    EXPECT_FALSE(ref);
    EXPECT_EQ(0, refCount);

    WriteBytes(dir.file("stop.lmk"), "LM=3\n0 0\n1 1\n2 2\nCURVES=\n");
    EXPECT_THROW_MSG(ReadReferenceFile(dir.file("stop.lmk"), ref, refCount, landmarkCount), ElmkException,
                     "Error in file,\nno count in CURVES= line (specimen 1)");
    EXPECT_FALSE(ref);

    WriteBytes(dir.file("ref.dat"), "LM=3\n");
    EXPECT_THROW_MSG(ReadReferenceFile(dir.file("ref.dat"), ref, refCount, landmarkCount), ElmkException,
                     "Unknown file extension: .DAT. Ovalis Ver. 1.36");
    EXPECT_EQ(0, refCount);
    EXPECT_EQ(3, landmarkCount);
}

} // namespace
