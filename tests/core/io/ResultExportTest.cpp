#include "base/Errors.h"
#include "base/Paths.h"
#include "base/ProgramInfo.h"
#include "io/DataFiles.h"
#include "io/LineRoutines.h"
#include "io/MatrixFile.h"
#include "io/ResultExport.h"

#include "ChildProcess.h"
#include "Recorders.h"
#include "TestSupport.h"

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>

#include <sys/stat.h>
#include <unistd.h>

using namespace ovalis;
using ovalis::test::DecimalScope;
using ovalis::test::FileSizeLimit;
using ovalis::test::ReadBytes;
using ovalis::test::RecordingPlatform;
using ovalis::test::RunInChild;
using ovalis::test::ScratchDir;
using ovalis::test::WriteBytes;

namespace {

// The scientific forms of the numbers used below.
const std::string kZero = "0.00000000000000E+000";
const std::string kHalf = "5.00000000000000E-001";
const std::string kOne = "1.00000000000000E+000";
const std::string kMinusOne = "-1.00000000000000E+000";
const std::string kTwo = "2.00000000000000E+000";
const std::string kEighth = "1.25000000000000E-001";

std::unique_ptr<TSpecimen> specimen2D(std::initializer_list<Tcoords> points, const std::string& id = "")
{
    auto s = std::make_unique<TSpecimen>(static_cast<std::int32_t>(points.size()), 2);
    std::int32_t i = 0;
    for (const Tcoords& p : points)
        s->PutXY(++i, p);
    s->setID(id);
    return s;
}

std::unique_ptr<TSpecimen> specimen3D(std::int32_t n, double offset, const std::string& id)
{
    auto s = std::make_unique<TSpecimen>(n, 3);
    for (std::int32_t i = 1; i <= n; ++i)
        for (std::int32_t k = 1; k <= 3; ++k)
            s->putXY3(i, k, offset + i * 10 + k + 0.1 * k);
    s->setID(id);
    return s;
}

// The distances of three specimens; their rows in the matrix form follow.
Tmatrix distancesOfThree()
{
    Tmatrix m("Procrustes distance (radians)", Tkind::HalfdSymmetric, 3, 3);
    m.Putij(2, 1, 0.5);
    m.Putij(3, 1, 1);
    m.Putij(3, 2, 0.125);
    return m;
}
const std::string kRowsOfThree =
    kZero + " \r\n" + kHalf + " " + kZero + " \r\n" + kOne + " " + kEighth + " " + kZero + " \r\n";

TEST(MatrixSave, KmxFormOfASymmetricMatrixWithLabels)
{
    ScratchDir dir;
    Tmatrix m = distancesOfThree();
    m.setRowLabs(std::make_unique<TStringList>(TStringList{"a", "", "c"}));
    save(m, dir.file("pd.kmx"));
    EXPECT_EQ("\" Procrustes distance (radians)\r\n"
              "2 3L 3 0\r\n"
              "a Row_2 c \r\n" +
                  kZero + " \r\n" + kHalf + " " + kZero + " \r\n" + kOne + " " + kEighth + " " + kZero + " \r\n",
              ReadBytes(dir.file("pd.kmx")));
}

TEST(MatrixSave, KmxRowsBreakAfterEveryTenthValue)
{
    ScratchDir dir;
    Tmatrix m("Centroid size", Tkind::Rectangular, 1, 11);
    m.setColLabs(std::make_unique<TStringList>(TStringList(11, "")));
    save(m, dir.file("cs.KMX"));
    std::string row;
    for (int j = 1; j <= 11; ++j)
        row += kZero + " " + (j == 10 ? "\r\n" : "");
    EXPECT_EQ("\" Centroid size\r\n1 1 11L 0\r\nCol_1 Col_2 Col_3 Col_4 Col_5 Col_6 Col_7 Col_8 Col_9 Col_10 Col_11 \r\n" +
                  row + "\r\n",
              ReadBytes(dir.file("cs.KMX")));
}

// Each kind writes its type code and, when symmetric, the lower triangle
// with the diagonal from its own storage.
TEST(MatrixSave, EveryKindWritesItsTypeAndItsRows)
{
    const struct {
        Tkind kind;
        const char* header;
        std::vector<std::vector<double>> rows;
    } cases[] = {
        {Tkind::Rectangular, "1 3 3 0", {{11, 12, 13}, {21, 22, 23}, {31, 32, 33}}},
        {Tkind::dSymmetric, "2 3 3 0", {{11}, {21, 22}, {31, 32, 33}}},
        {Tkind::sSymmetric, "3 3 3 0", {{11}, {21, 22}, {31, 32, 33}}},
        {Tkind::HalfdSymmetric, "2 3 3 0", {{11}, {21, 22}, {31, 32, 33}}},
        {Tkind::HalfsSymmetric, "3 3 3 0", {{11}, {21, 22}, {31, 32, 33}}},
    };
    ScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        Tmatrix m("m", c.kind, 3, 3);
        // Row by row, so that in the half kinds, where (i, j) and (j, i) are
        // one cell, the lower triangle's value is put last.
        for (std::int64_t i = 1; i <= 3; ++i)
            for (std::int64_t j = 1; j <= 3; ++j)
                m.Putij(i, j, 10.0 * i + j);
        std::string expected = std::string("\" m\r\n") + c.header + "\r\n";
        for (const auto& row : c.rows) {
            for (double x : row)
                expected += FormatScientific(x) + " ";
            expected += "\r\n";
        }
        save(m, dir.file("m.kmx"));
        EXPECT_EQ(expected, ReadBytes(dir.file("m.kmx")));
    }

    // A half matrix with fewer columns than rows runs out of cells in row 3.
    Tmatrix narrow("m", Tkind::HalfdSymmetric, 3, 2);
    std::string cellError;
    try {
        narrow.Getij(3, 3);
    } catch (const ElmkException& e) {
        cellError = e.what();
    }
    ASSERT_FALSE(cellError.empty());
    WriteBytes(dir.file("narrow.kmx"), "precious");
    EXPECT_THROW_MSG(save(narrow, dir.file("narrow.kmx")), ElmkException, cellError);
    EXPECT_EQ("precious", ReadBytes(dir.file("narrow.kmx")));
}

// The comma-separated form writes every cell, both triangles of the
// symmetric kinds, whatever the size (half stores are read a block of rows
// at a time).
TEST(MatrixSave, CsvRowsHoldEveryCellOfEveryKind)
{
    const struct {
        Tkind kind;
        std::uint32_t rows, cols;
    } cases[] = {
        {Tkind::Rectangular, 70, 5}, {Tkind::dSymmetric, 70, 70}, {Tkind::HalfdSymmetric, 70, 70},
        {Tkind::HalfsSymmetric, 33, 33}, {Tkind::HalfdSymmetric, 1, 1},
    };
    ScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.kind)) + " " + std::to_string(c.rows));
        Tmatrix m("m", c.kind, c.rows, c.cols);
        for (std::uint32_t i = 1; i <= c.rows; ++i)
            for (std::uint32_t j = 1; j <= c.cols; ++j)
                m.Putij(i, j, i * 1000.0 + j + 0.5);
        std::string expected = "' m.csv\r\n";
        for (std::uint32_t i = 1; i <= c.rows; ++i) {
            for (std::uint32_t j = 1; j <= c.cols; ++j)
                expected += (j > 1 ? "," : "") + FormatScientific(m.Getij(i, j));
            expected += "\r\n";
        }
        save(m, dir.file("m.csv"));
        EXPECT_EQ(expected + "\r\n", ReadBytes(dir.file("m.csv")));
    }
}

TEST(MatrixSave, MatlabAndCsvForms)
{
    ScratchDir dir;
    Tmatrix m("Procrustes distance (radians)", Tkind::HalfdSymmetric, 2, 2);
    m.Putij(2, 1, 0.5);
    save(m, dir.file("Proc D.M"));
    EXPECT_EQ("procd.mMx = [" + kZero + " ," + kHalf + " \r\n" + kHalf + " ," + kZero + " ];\r\n",
              ReadBytes(dir.file("Proc D.M")));

    save(m, dir.file("Proc D.CSV"));
    EXPECT_EQ("' proc_d.csv\r\n" + kZero + "," + kHalf + "\r\n" + kHalf + "," + kZero + "\r\n\r\n",
              ReadBytes(dir.file("Proc D.CSV")));

    DecimalScope comma(',');
    save(m, dir.file("pd.csv"));
    EXPECT_EQ("' pd.csv\r\n0,00000000000000E+000;5,00000000000000E-001\r\n"
              "5,00000000000000E-001;0,00000000000000E+000\r\n\r\n",
              ReadBytes(dir.file("pd.csv")));
}

TEST(VectorSave, AllForms)
{
    ScratchDir dir;
    TVect v(2);
    v.Puti(1, 0.5);
    v.Puti(2, -1);
    save(v, dir.file("d.kmx"), 0, 0);
    EXPECT_EQ("1 2 1 0\r\n" + kHalf + " \r\n" + kMinusOne + " \r\n", ReadBytes(dir.file("d.kmx")));
    v.setComment("Procrustes distance to reference");
    save(v, dir.file("d.kmx"), 0, 0);
    EXPECT_EQ("\" Procrustes distance to reference\r\n1 2 1 0\r\n" + kHalf + " \r\n" + kMinusOne + " \r\n",
              ReadBytes(dir.file("d.kmx")));
    save(v, dir.file("Proc D.m"), 0, 0);
    EXPECT_EQ("PROCD.M=[\r\n" + kHalf + " \r\n" + kMinusOne + "  ];\r\n", ReadBytes(dir.file("Proc D.m")));
    save(v, dir.file("Proc D.csv"), 0, 0);
    EXPECT_EQ("'PROC_D.CSV\r\n" + kHalf + " \r\n" + kMinusOne + " \r\n", ReadBytes(dir.file("Proc D.csv")));
}

TEST(ConsensusSave, TwoDimensionalForms)
{
    ScratchDir dir;
    auto c = specimen2D({{0.5, -1}, {2, 0.125}});
    const std::string lmk = dir.file("cons.lmk");
    SaveConsensus(*c, lmk, kVersion);
    EXPECT_EQ("LM=2\r\n" + kHalf + " " + kMinusOne + "\r\n" + kTwo + " " + kEighth + "\r\nID=Consensus (Data=" +
                  UpperCase(lmk) + ")\r\n",
              ReadBytes(lmk));

    c->setImageFn("wing.jpg");
    const std::string bare = dir.file("consensus");
    SaveConsensus(*c, bare, kVersion); // no extension: the landmark form
    EXPECT_EQ("LM=2\r\n" + kHalf + " " + kMinusOne + "\r\n" + kTwo + " " + kEighth + "\r\nID=Consensus (Data=" +
                  UpperCase(bare) + ")\r\nIMAGE=wing.jpg\r\n",
              ReadBytes(bare));

    const std::string kmx = dir.file("cons.KMX");
    SaveConsensus(*c, kmx, kVersion);
    EXPECT_EQ("\"Consensus (Data=" + UpperCase(kmx) + ")\r\n1 2 2 0\r\n" + kHalf + " " + kMinusOne + "\r\n" +
                  kTwo + " " + kEighth + "\r\n",
              ReadBytes(kmx));

    SaveConsensus(*c, dir.file("My Cons.m"), kVersion);
    EXPECT_EQ("% Warpline ver." + std::string(kVersion) + ", consensus configuration\r\nmy cons.m=[\r\n" + kHalf + " " + kMinusOne + " \r\n" +
                  kTwo + " " + kEighth + " ];\r\n",
              ReadBytes(dir.file("My Cons.m")));
}

// A file name with line breaks or escape sequences, written into the file
// it names, cannot add lines to it: its control characters are escaped.
TEST(Writers, NamesWrittenIntoTheFileCannotBreakItsLines)
{
    ScratchDir dir;
    const std::string name = "a\nLM=99\x1B[2Jb";
    const std::string upper = "A\\x0ALM=99\\x1B[2JB";
    const std::string lower = "a\\x0Alm=99\\x1B[2jb";
    auto c = specimen2D({{0.5, -1}, {2, 0.125}});
    SaveConsensus(*c, dir.file(name + ".lmk"), kVersion);
    EXPECT_EQ("LM=2\r\n" + kHalf + " " + kMinusOne + "\r\n" + kTwo + " " + kEighth + "\r\nID=Consensus (Data=" +
                  UpperCase(dir.file("")) + upper + ".LMK)\r\n",
              ReadBytes(dir.file(name + ".lmk")));
    SaveConsensus(*c, dir.file(name + ".m"), kVersion);
    EXPECT_EQ("% Warpline ver." + std::string(kVersion) + ", consensus configuration\r\n" + lower + ".m=[\r\n" + kHalf + " " + kMinusOne +
                  " \r\n" + kTwo + " " + kEighth + " ];\r\n",
              ReadBytes(dir.file(name + ".m")));
    save(distancesOfThree(), dir.file(name + ".csv"));
    EXPECT_EQ("' " + lower + ".csv\r\n", ReadBytes(dir.file(name + ".csv")).substr(0, lower.size() + 8));
    save(distancesOfThree(), dir.file(name + ".m"));
    EXPECT_EQ(lower + ".mMx = [", ReadBytes(dir.file(name + ".m")).substr(0, lower.size() + 8));
    TVect v(1);
    save(v, dir.file(name + ".m"), 0, 0);
    EXPECT_EQ(upper + ".M=[\r\n", ReadBytes(dir.file(name + ".m")).substr(0, upper.size() + 6));
}

TEST(AlignedSave, TwoDimensionalForms)
{
    ScratchDir dir;
    TdataList list;
    list.Add(specimen2D({{0.5, -1}, {2, 0.125}}, "a "));
    list.Add(specimen2D({{1, 1}, {0, 0}}, ""));
    const auto scaling = ScalingMethod::UnitCentroidSize;
    const auto projection = ProjectionMethod::Orthogonal;

    SaveAlignedSpecimens(list, dir.file("al.lmk"), kVersion, scaling, projection);
    EXPECT_EQ("LM=2\r\n" + kHalf + " " + kMinusOne + " \r\n" + kTwo + " " + kEighth +
                  " \r\nID=a \r\nCOMMENT=GLS aligned (from Warpline, ver. " + kVersion + ")\r\n"
                  "LM=2\r\n" +
                  kOne + " " + kOne + " \r\n" + kZero + " " + kZero +
                  " \r\nID=\r\nCOMMENT=GLS aligned (from Warpline, ver. " + kVersion + ")\r\n",
              ReadBytes(dir.file("al.lmk")));

    SaveAlignedSpecimens(list, dir.file("al.kmx"), kVersion, scaling, projection);
    EXPECT_EQ("\"Aligned specimens\r\n\"(from Warpline, ver. " + std::string(kVersion) + ")\r\n"
              "\" Alignment scaling method = unit centroid size\r\n"
              "\" Alignment projection method = orthogonal\r\n"
              "1 2L 4 0\r\n"
              "a  Spec_2 \r\n" +
                  kHalf + " " + kMinusOne + " " + kTwo + " " + kEighth + " \r\n" + kOne + " " + kOne + " " + kZero +
                  " " + kZero + " \r\n",
              ReadBytes(dir.file("al.kmx")));

    SaveAlignedSpecimens(list, dir.file("Al 1.M"), kVersion, ScalingMethod::CosRho, ProjectionMethod::None);
    EXPECT_EQ("% Warpline ver. " + std::string(kVersion) + ", aligned specimens\r\n"
              "% Alignment scaling method = cos(rho)\r\n"
              "% Alignment projection method = none\r\n"
              "al 1.m=[" +
                  kHalf + " " + kMinusOne + " " + kTwo + " " + kEighth + " \r\n" + kOne + " " + kOne + " " + kZero +
                  " " + kZero + " ];\r\n",
              ReadBytes(dir.file("Al 1.M")));
}

TEST(AlignedSave, MatrixFormBreaksLabelsAfterFifteenAndLandmarksAfterFive)
{
    ScratchDir dir;
    TdataList list;
    for (int k = 1; k <= 16; ++k) {
        auto s = std::make_unique<TSpecimen>(7, 2);
        s->setID("s" + std::to_string(k));
        list.Add(std::move(s));
    }
    SaveAlignedSpecimens(list, dir.file("al.kmx"), kVersion, ScalingMethod::None, ProjectionMethod::Stereographic);
    const std::string text = ReadBytes(dir.file("al.kmx"));
    EXPECT_NE(std::string::npos, text.find("\r\n1 16L 14 0\r\ns1 s2 s3 s4 s5 s6 s7 s8 s9 s10 s11 s12 s13 s14 s15 \r\ns16 \r\n"));
    std::string landmark = kZero + " " + kZero + " ";
    std::string row = landmark + landmark + landmark + landmark + landmark + "\r\n" + landmark + landmark + "\r\n";
    EXPECT_EQ(row, text.substr(text.size() - row.size()));
}

TEST(Writers, ThreeDimensionalFormsKeepEveryCoordinate)
{
    ScratchDir dir;
    auto c = specimen3D(3, 0, "c");
    SaveConsensus(*c, dir.file("c.lmk"), kVersion);
    const std::string lmk = ReadBytes(dir.file("c.lmk"));
    EXPECT_EQ(0u, lmk.find("LM3=3\r\n" + FormatScientific(11.1) + " " + FormatScientific(12.2) + " " +
                           FormatScientific(13.3) + "\r\n"));
    SaveConsensus(*c, dir.file("c.kmx"), kVersion);
    EXPECT_NE(std::string::npos, ReadBytes(dir.file("c.kmx")).find("\r\n1 3 3 0 DIM=3\r\n"));
    SaveConsensus(*c, dir.file("c.m"), kVersion);
    EXPECT_NE(std::string::npos,
              ReadBytes(dir.file("c.m")).find("\r\n" + FormatScientific(31.1) + " " + FormatScientific(32.2) + " " +
                                              FormatScientific(33.3) + " ];\r\n"));

    TdataList list;
    list.Add(specimen3D(3, 0, "a"));
    list.Add(specimen3D(3, 5, "b"));
    SaveAlignedSpecimens(list, dir.file("a.kmx"), kVersion, ScalingMethod::None, ProjectionMethod::None);
    EXPECT_NE(std::string::npos, ReadBytes(dir.file("a.kmx")).find("\r\n1 2L 9 0 DIM=3\r\na b \r\n"));
    SaveAlignedSpecimens(list, dir.file("a.lmk"), kVersion, ScalingMethod::None, ProjectionMethod::None);
    EXPECT_EQ(0u, ReadBytes(dir.file("a.lmk")).find("LM3=3\r\n"));
}

// Files the writers produce read back to the same coordinates.
TEST(Writers, AlignedSpecimensReadBack)
{
    ScratchDir dir;
    for (char decimal : {'.', ','}) {
        DecimalScope scope(decimal);
        for (int dims : {2, 3}) {
            TdataList list;
            for (int k = 0; k < 4; ++k) {
                auto s = std::make_unique<TSpecimen>(6, dims);
                for (std::int32_t i = 1; i <= 6; ++i)
                    for (std::int32_t d = 1; d <= dims; ++d)
                        s->putXY3(i, d, (k + 1) * 0.1234567890123456789 / i - d * 1e-7 * k + (i % 3) * 3.25e5);
                s->setID("sp" + std::to_string(k));
                list.Add(std::move(s));
            }
            for (const char* ext : {".lmk", ".kmx"}) {
                SCOPED_TRACE(std::string(1, decimal) + " " + std::to_string(dims) + "D " + ext);
                const std::string path = dir.file(std::string("round") + ext);
                SaveAlignedSpecimens(list, path, kVersion, ScalingMethod::None, ProjectionMethod::None);
                std::unique_ptr<TdataList> back;
                std::int32_t nLM = 0, nDims = 0, count = 0;
                std::unique_ptr<Tmatrix> sizes;
                ReadDataFile(path, back, nLM, nDims, count, sizes);
                ASSERT_EQ(4, count);
                EXPECT_EQ(6, nLM);
                EXPECT_EQ(dims, nDims);
                for (int k = 0; k < 4; ++k) {
                    EXPECT_EQ(std::string(ext) == ".lmk" ? "sp" + std::to_string(k) + " " : "sp" + std::to_string(k),
                              back->Items(k).ID());
                    for (std::int32_t i = 1; i <= 6; ++i)
                        for (std::int32_t d = 1; d <= dims; ++d)
                            // Exactly the number written (15 significant digits).
                            EXPECT_EQ(StrToFloat(FormatScientific(list.Items(k).getXY3(i, d))),
                                      back->Items(k).getXY3(i, d));
                }
            }
        }
    }
}

TEST(DataSetSave, BothForms)
{
    ScratchDir dir;
    TdataList list;
    list.Add(specimen2D({{0.5, -1}, {2, 0.125}, {1, 1}}, "a"));
    auto b = specimen2D({{1, 1}, {0, 0}, {-1, 2}});
    b->setComment("juvenile, left");
    b->setVariables("3 4.5");
    b->setScale(0.5);
    b->setImageFn("b.png");
    list.Add(std::move(b));

    SaveDataSet(list, dir.file("d.lmk"));
    EXPECT_EQ("LM=3\r\n" + kHalf + " " + kMinusOne + "\r\n" + kTwo + " " + kEighth + "\r\n" + kOne + " " + kOne +
                  "\r\nID=a\r\n"
                  "LM=3\r\n" +
                  kOne + " " + kOne + "\r\n" + kZero + " " + kZero + "\r\n" + kMinusOne + " " + kTwo +
                  "\r\nCOMMENT=juvenile, left\r\nVARIABLES=3 4.5\r\nSCALE=" + kHalf + "\r\nIMAGE=b.png\r\n",
              ReadBytes(dir.file("d.lmk")));
    SaveDataSet(list, dir.file("noext"));
    EXPECT_EQ(ReadBytes(dir.file("d.lmk")), ReadBytes(dir.file("noext")));

    SaveDataSet(list, dir.file("d.KMX"));
    EXPECT_EQ("1 2L 6 0\r\na Spec_2 \r\n" + kHalf + " " + kMinusOne + " " + kTwo + " " + kEighth + " " + kOne + " " +
                  kOne + " \r\n" + kOne + " " + kOne + " " + kZero + " " + kZero + " " + kMinusOne + " " + kTwo +
                  " \r\n",
              ReadBytes(dir.file("d.KMX")));

    // Without any ID the matrix form has no labels.
    TdataList unnamed;
    unnamed.Add(specimen3D(3, 0, ""));
    SaveDataSet(unnamed, dir.file("u.kmx"));
    EXPECT_EQ(0u, ReadBytes(dir.file("u.kmx")).find("1 1 9 0 DIM=3\r\n" + FormatScientific(11.1) + " "));

    RecordingPlatform platform;
    EXPECT_THROW_MSG(SaveDataSet(list, dir.file("d.m")), ElmkException, "Unknown file type: .M (must be LMK or KMX)");
    EXPECT_FALSE(std::filesystem::exists(dir.file("d.m")));
}

// What the data-set writer writes, the readers read back: coordinates to
// the 15 digits written, and every field the form holds.
TEST(DataSetSave, ReadsBack)
{
    ScratchDir dir;
    for (int dims : {2, 3}) {
        TdataList list;
        for (int k = 0; k < 3; ++k) {
            auto s = std::make_unique<TSpecimen>(4, dims);
            for (std::int32_t i = 1; i <= 4; ++i)
                for (std::int32_t d = 1; d <= dims; ++d)
                    s->putXY3(i, d, (k + 1) * 0.1234567890123456789 / i - d * 1e-7 * k);
            s->setID(k == 1 ? "left wing" : "w" + std::to_string(k));
            s->setScale(k == 2 ? 0.25 : 0.0);
            s->setComment(k == 0 ? "first" : "");
            list.Add(std::move(s));
        }
        for (const char* ext : {".lmk", ".kmx"}) {
            SCOPED_TRACE(std::to_string(dims) + "D " + ext);
            const std::string path = dir.file(std::string("set") + ext);
            SaveDataSet(list, path);
            std::unique_ptr<TdataList> back;
            std::int32_t nLM = 0, nDims = 0, count = 0;
            std::unique_ptr<Tmatrix> sizes;
            ReadDataFile(path, back, nLM, nDims, count, sizes);
            ASSERT_EQ(3, count);
            EXPECT_EQ(dims, nDims);
            const bool lmk = std::string(ext) == ".lmk";
            for (int k = 0; k < 3; ++k) {
                const TSpecimen& was = list.Items(k);
                const TSpecimen& is = back->Items(k);
                // The landmark reader keeps a blank after a one-word value.
                EXPECT_EQ(lmk && k != 1 ? was.ID() + " " : was.ID(), is.ID());
                EXPECT_EQ(lmk ? was.scale() : 0.0, is.scale());
                EXPECT_EQ(lmk && k == 0 ? "first " : "", is.comment());
                for (std::int32_t i = 1; i <= 4; ++i)
                    for (std::int32_t d = 1; d <= dims; ++d)
                        EXPECT_EQ(StrToFloat(FormatScientific(was.getXY3(i, d))), is.getXY3(i, d));
            }
        }
    }
}

// A line break in a text value would start a line of its own in a landmark
// file: it is written as a blank.
TEST(Writers, TextValuesStayOnTheirLine)
{
    ScratchDir dir;
    TdataList list;
    for (int k = 0; k < 3; ++k)
        list.Add(specimen2D({{0, 0}, {1, 0}, {0, 1}}, "w\n" + std::to_string(k) + "\r\tx"));
    list.Items(0).setComment("two\nlines");
    SaveDataSet(list, dir.file("d.lmk"));
    const std::string text = ReadBytes(dir.file("d.lmk"));
    EXPECT_NE(std::string::npos, text.find("\r\nID=w 0  x\r\nCOMMENT=two lines\r\n"));
    SaveAlignedSpecimens(list, dir.file("a.lmk"), kVersion, ScalingMethod::None, ProjectionMethod::None);
    EXPECT_NE(std::string::npos, ReadBytes(dir.file("a.lmk")).find("\r\nID=w 2  x\r\nCOMMENT=GLS"));

    std::unique_ptr<TdataList> back;
    std::int32_t nLM = 0, nDims = 0, count = 0;
    std::unique_ptr<Tmatrix> sizes;
    ReadDataFile(dir.file("d.lmk"), back, nLM, nDims, count, sizes);
    ASSERT_EQ(3, count);
    EXPECT_EQ("w 1  x", back->Items(1).ID());
}

TEST(Writers, ConsensusInTheMatrixFormIsNoDataFile)
{
    ScratchDir dir;
    auto c = specimen2D({{0, 0}, {1, 0}, {0, 1}});
    SaveConsensus(*c, dir.file("c.kmx"), kVersion);
    std::unique_ptr<TdataList> back;
    std::int32_t nLM = 0, nDims = 0, count = 0;
    std::unique_ptr<Tmatrix> sizes;
    EXPECT_THROW_MSG(ReadDataFile(dir.file("c.kmx"), back, nLM, nDims, count, sizes), ElmkException,
                     "Error: cannot use < 3 landmarks");
    // The landmark form reads back as one specimen.
    SaveConsensus(*c, dir.file("c.lmk"), kVersion);
    ReadDataFile(dir.file("c.lmk"), back, nLM, nDims, count, sizes);
    EXPECT_EQ(1, count);
    EXPECT_EQ("Consensus (Data=" + UpperCase(dir.file("c.lmk")) + ")", back->Items(0).ID());
}

TEST(Writers, SymbolicLinkKeepsPointingAtTheReplacedFile)
{
    ScratchDir dir;
    const std::string target = dir.file("real.kmx");
    const std::string link = dir.file("link.kmx");
    WriteBytes(target, "old");
    ASSERT_EQ(0, ::symlink(target.c_str(), link.c_str()));
    save(Tmatrix("m", Tkind::Rectangular, 1, 1), link);
    struct stat st {};
    ASSERT_EQ(0, ::lstat(link.c_str(), &st));
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(0u, ReadBytes(target).find("\" m\r\n"));
}

TEST(Writers, RefusedExtensionLeavesTheExistingFileAlone)
{
    RecordingPlatform platform;
    ScratchDir dir;
    const std::string txt = dir.file("keep.txt");
    WriteBytes(txt, "precious");
    auto c = specimen2D({{0, 0}, {1, 1}, {2, 0}});
    TdataList list;
    Tmatrix m("m", Tkind::Rectangular, 1, 1);
    TVect v(1);
    EXPECT_THROW_MSG(SaveAlignedSpecimens(list, txt, kVersion, ScalingMethod::None, ProjectionMethod::None),
                     ElmkException, "Unknown file type: .TXT (must be LMK, KMX, or M");
    EXPECT_THROW_MSG(SaveConsensus(*c, txt, kVersion), ElmkException, "Unknown file type: .TXT (must be LMK, KMX, or M");
    EXPECT_THROW_MSG(SaveConsensus(*c, dir.file("c.tsv"), kVersion), ElmkException,
                     "Unknown file type: .TSV (must be LMK, KMX, or M");
    EXPECT_THROW_MSG(save(m, txt), ElmkException, "Invalid file type: .TXT");
    EXPECT_THROW_MSG(save(m, dir.file("m.lmk")), ElmkException, "Invalid file type: .LMK");
    EXPECT_THROW_MSG(save(v, dir.file("noext"), 0, 0), ElmkException, "Invalid file type: ");
    EXPECT_EQ("precious", ReadBytes(txt));
    EXPECT_EQ(std::vector<std::string>{"keep.txt"}, dir.entries()); // no empty file was created
    EXPECT_EQ(0, platform.busyShown);
}

TEST(Writers, FailedWriteLeavesTheExistingFileAlone)
{
    RecordingPlatform platform;
    ScratchDir dir;
    // A matrix whose labels run short fails half-way through its text.
    Tmatrix m("m", Tkind::Rectangular, 3, 1);
    m.setRowLabs(std::make_unique<TStringList>(TStringList{"only one"}));
    const std::string kmx = dir.file("m.kmx");
    WriteBytes(kmx, "precious");
    EXPECT_THROW(save(m, kmx), ListIndexError);
    EXPECT_EQ("precious", ReadBytes(kmx));
    EXPECT_EQ(0, platform.busyDepth); // the cursor is restored after a failure too
    EXPECT_EQ(1, platform.busyShown);

    // A folder that does not exist.
    Tmatrix ok("m", Tkind::Rectangular, 1, 1);
    const std::string missing = dir.file("no/such/folder/m.kmx");
    EXPECT_THROW_MSG(save(ok, missing), FileError,
                     "Cannot write file \"" + missing + "\". No such file or directory");
    EXPECT_EQ(std::vector<std::string>{"m.kmx"}, dir.entries()); // no temporary file is left
}

TEST(Writers, ReplacingKeepsTheFileMode)
{
    ScratchDir dir;
    const std::string path = dir.file("m.kmx");
    WriteBytes(path, "old");
    ASSERT_EQ(0, ::chmod(path.c_str(), 0640));
    save(Tmatrix("m", Tkind::Rectangular, 1, 1), path);
    struct stat st {};
    ASSERT_EQ(0, ::stat(path.c_str(), &st));
    EXPECT_EQ(0640u, st.st_mode & 0777u);
    EXPECT_EQ(0u, ReadBytes(path).find("\" m\r\n"));
}

// A save is formatted in chunks straight into the file; its bytes are those
// of the general formatter, value by value, across chunk boundaries.
TEST(MatrixSave, StreamedTextEqualsTheGeneralFormat)
{
    const double awkward[] = {0.0,
                              -0.0,
                              0.5,
                              -2.5,
                              2.384185791015625e-7, // a tie at 15 digits
                              0.1,
                              2.0 / 3.0,
                              0.99999999999999994,
                              1e-300,
                              4.9406564584124654e-324,
                              -1.7976931348623157e308,
                              1e15,
                              123456.78901234567,
                              std::numeric_limits<double>::infinity()};
    const std::uint32_t n = 400; // 80,200 values: more than one chunk
    Tmatrix m("Procrustes distance (radians)", Tkind::HalfdSymmetric, n, n);
    std::size_t k = 0;
    for (std::uint32_t i = 1; i <= n; ++i) {
        for (std::uint32_t j = 1; j <= i; ++j, ++k) {
            // The table first as it stands, then scaled a little each round.
            const double round = static_cast<double>(k / std::size(awkward));
            m.Putij(i, j, awkward[k % std::size(awkward)] * (1 + round * 1e-9));
        }
    }
    ScratchDir dir;
    for (char decimal : {'.', ','}) {
        DecimalScope scope(decimal);
        std::string expected = "\" Procrustes distance (radians)\r\n2 400 400 0\r\n";
        for (std::uint32_t i = 1; i <= n; ++i) {
            for (std::uint32_t j = 1; j <= i; ++j)
                expected += Format("%e ", {m.Getij(i, j)}) + (j % 10 == 0 && j < i ? "\r\n" : "");
            expected += "\r\n";
        }
        save(m, dir.file("pd.kmx"));
        const std::string written = ReadBytes(dir.file("pd.kmx"));
        ASSERT_EQ(expected.size(), written.size()) << decimal;
        EXPECT_TRUE(expected == written) << "first difference at byte "
                                         << std::mismatch(expected.begin(), expected.end(), written.begin()).first -
                                                expected.begin();
    }
}

// A result that fills the disk (here: reaches the file-size limit) half-way
// leaves the old file and nothing else, and says why.
TEST(Writers, ASaveBeyondTheFileSizeLimitKeepsTheOldFile)
{
    Tmatrix pd("Procrustes distance (radians)", Tkind::HalfdSymmetric, 300, 300);
    pd.fill(0.25);
    TVect v(20000);
    TdataList aligned;
    for (int k = 1; k <= 200; ++k) {
        auto s = std::make_unique<TSpecimen>(30, 2);
        s->setID("wing " + std::to_string(k));
        aligned.Add(std::move(s));
    }
    const struct {
        const char* name;
        std::function<void(const std::string&)> save;
    } cases[] = {
        {"pd.kmx", [&](const std::string& p) { save(pd, p); }},
        {"pd.csv", [&](const std::string& p) { save(pd, p); }},
        {"pd.m", [&](const std::string& p) { save(pd, p); }},
        {"d.kmx", [&](const std::string& p) { save(v, p, 0, 0); }},
        {"aligned.kmx", [&](const std::string& p) {
             SaveAlignedSpecimens(aligned, p, kVersion, ScalingMethod::None, ProjectionMethod::None);
         }},
        {"aligned.lmk", [&](const std::string& p) {
             SaveAlignedSpecimens(aligned, p, kVersion, ScalingMethod::None, ProjectionMethod::None);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::string path = dir.file(c.name);
        WriteBytes(path, "precious");
        const auto outcome = RunInChild([&] {
            FileSizeLimit limit(64 * 1024);
            c.save(path);
        });
        EXPECT_EQ(0, outcome.signal);
        EXPECT_EQ(1, outcome.exitStatus);
        EXPECT_EQ("Cannot write file \"" + path + "\". File too large", outcome.error);
        EXPECT_EQ("precious", ReadBytes(path));
        EXPECT_EQ(std::vector<std::string>{c.name}, dir.entries());
    }
}

// Specimen IDs with blanks or quotes come back from the matrix form whole,
// with either decimal character.
TEST(Writers, AlignedSpecimensKeepTheirIdsThroughTheMatrixForm)
{
    const std::vector<std::string> idList = {"left wing 1", "left wing 2", "right \"odd\" 3", "plain4"};
    ScratchDir dir;
    for (char decimal : {'.', ','}) {
        SCOPED_TRACE(decimal);
        DecimalScope scope(decimal);
        TdataList list;
        for (std::size_t k = 0; k < idList.size(); ++k)
            list.Add(specimen2D({{0.5 * k, -1}, {2, 0.125 + k}, {k / 3.0, 7}}, idList[k]));
        const std::string path = dir.file("aligned.kmx");
        SaveAlignedSpecimens(list, path, kVersion, ScalingMethod::None, ProjectionMethod::None);
        const std::string labels = "\"left wing 1\" \"left wing 2\" \"right \"\"odd\"\" 3\" plain4 \r\n";
        EXPECT_NE(std::string::npos, ReadBytes(path).find("\r\n1 4L 6 0\r\n" + labels));

        std::unique_ptr<TdataList> back;
        std::int32_t nLM = 0, nDims = 0, count = 0;
        std::unique_ptr<Tmatrix> sizes;
        ReadDataFile(path, back, nLM, nDims, count, sizes);
        ASSERT_EQ(4, count);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(idList[static_cast<std::size_t>(k)], back->Items(k).ID());
            for (std::int32_t i = 1; i <= 3; ++i) {
                EXPECT_EQ(StrToFloat(FormatScientific(list.Items(k).GetXY(i).x)), back->Items(k).GetXY(i).x);
                EXPECT_EQ(StrToFloat(FormatScientific(list.Items(k).GetXY(i).y)), back->Items(k).GetXY(i).y);
            }
        }
    }
}

// Every label position of a matrix: what is written and what the reader
// makes of it. Labels that need no quotes are written as before; runs of
// blanks inside a label are halved by the reader, as everywhere.
TEST(MatrixSave, LabelsAreQuotedWhenTheReaderWouldSplitOrLoseThem)
{
    const struct {
        std::string label;
        std::string written;
        std::string readBack;
    } cases[] = {
        {"plain4", "plain4", "plain4"},
        {"a ", "a ", "a"}, // a trailing blank as the landmark reader leaves it
        {"left wing 1", "\"left wing 1\"", "left wing 1"},
        {"left wing 1 ", "\"left wing 1\"", "left wing 1"},
        {"right \"odd\" 3", "\"right \"\"odd\"\" 3\"", "right \"odd\" 3"},
        {"\"", "\"\"\"\"", "\""},
        {" lead", "\" lead\"", " lead"},
        {"tab\there", "\"tab here\"", "tab here"},
        {"line\r\nbreak", "\"line  break\"", "line break"},
        {"two  blanks", "\"two  blanks\"", "two blanks"},
        {"   ", "\"\"", ""},
        {"", "Row_12", "Row_12"},
    };
    const std::uint32_t rows = static_cast<std::uint32_t>(std::size(cases));
    Tmatrix m("Centroid size", Tkind::Rectangular, rows, 2);
    auto rowLabels = std::make_unique<TStringList>();
    std::string labelLine;
    for (std::uint32_t q = 1; q <= rows; ++q) {
        rowLabels->push_back(cases[q - 1].label);
        labelLine += cases[q - 1].written + " ";
        m.Putij(q, 1, q * 0.5);
    }
    m.setRowLabs(std::move(rowLabels));
    m.setColLabs(std::make_unique<TStringList>(TStringList{"x 1", "y"}));
    ScratchDir dir;
    for (char decimal : {'.', ','}) {
        SCOPED_TRACE(decimal);
        DecimalScope scope(decimal);
        save(m, dir.file("cs.kmx"));
        const std::string text = ReadBytes(dir.file("cs.kmx"));
        EXPECT_EQ(0u, text.find("\" Centroid size\r\n1 12L 2L 0\r\n" + labelLine + "\r\n\"x 1\" y \r\n"));

        TextFile file(dir.file("cs.kmx"));
        MatrixFileContent back;
        ASSERT_TRUE(ReadMatrixFile(file, back));
        ASSERT_EQ(rows, back.rowLabels->size());
        for (std::uint32_t q = 1; q <= rows; ++q)
            EXPECT_EQ(cases[q - 1].readBack, (*back.rowLabels)[q - 1]) << q;
        EXPECT_EQ((TStringList{"x 1", "y"}), back.columnLabels->Strings());
        EXPECT_EQ(6.0, back.values[2 * 11]);
    }
}

// The distance matrices name their rows by specimen: labels with blanks
// stay whole in the label block.
TEST(MatrixSave, DistanceMatrixRowLabelsWithBlanks)
{
    ScratchDir dir;
    Tmatrix m = distancesOfThree();
    const TStringList labels = {"left wing 1", "left wing 2", "right \"odd\" 3"};
    m.setRowLabs(std::make_unique<TStringList>(labels));
    save(m, dir.file("pd.kmx"));
    const std::string labelLine = "\"left wing 1\" \"left wing 2\" \"right \"\"odd\"\" 3\" ";
    EXPECT_EQ("\" Procrustes distance (radians)\r\n2 3L 3 0\r\n" + labelLine + "\r\n" + kRowsOfThree,
              ReadBytes(dir.file("pd.kmx")));
    std::unique_ptr<TStringList> items;
    SplitItems(labelLine, ' ', items); // as the reader splits a label block
    EXPECT_EQ(labels, *items);
}

} // namespace

namespace {

using ovalis::test::FreeSpace;

// A half matrix of n specimens whose distances take every exponent from
// E-100 to E+000 and values of every digit pattern, with labels or not.
Tmatrix distancesOf(std::uint32_t n, bool labelled)
{
    Tmatrix m("Tangent distance", Tkind::HalfdSymmetric, n, n);
    for (std::uint32_t i = 2; i <= n; ++i)
        for (std::uint32_t j = 1; j < i; ++j)
            m.Putij(i, j, (1.0 + i * 0.37 + j * 0.011) * std::pow(10.0, -static_cast<double>((i * 7 + j) % 101)));
    if (labelled) {
        auto labels = std::make_unique<TStringList>();
        for (std::uint32_t i = 1; i <= n; ++i)
            labels->push_back(i % 3 == 0 ? "wing " + std::to_string(i) : "w" + std::to_string(i));
        m.setRowLabs(std::move(labels));
    }
    return m;
}

} // namespace

// The size said before a save is the size of the file written, to the byte,
// for the three forms, rows that break after every tenth value, labels that
// need quotes and both decimal characters.
TEST(SaveSize, DistanceMatrixSizeIsTheSavedFilesSize)
{
    ScratchDir dir;
    for (const char decimal : {'.', ','}) {
        DecimalScope scope(decimal);
        for (const std::uint32_t n : {1u, 2u, 10u, 11u, 21u, 34u}) {
            for (const bool labelled : {false, true}) {
                const Tmatrix m = distancesOf(n, labelled);
                for (const char* name : {"td.kmx", "Tan D.m", "td.CSV"}) {
                    const std::string path = dir.file(name);
                    save(m, path);
                    const auto written = static_cast<std::uint64_t>(ReadBytes(path).size());
                    const std::string what
                        = std::string(name) + " n=" + std::to_string(n) + (labelled ? " labelled " : " ") + decimal;
                    EXPECT_EQ(written, DistanceMatrixSize(path, m.comment(), static_cast<std::int32_t>(n), m.RowLabs()))
                        << what;
                    EXPECT_EQ(written, SavedSize(m, path)) << what;
                }
            }
        }
    }
}

// Any matrix, negative and non-finite values included, in any kind.
TEST(SaveSize, SavedSizeCountsEveryValueAsWritten)
{
    ScratchDir dir;
    const double values[] = {-1.5,
                             0.0,
                             -0.0,
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::nan(""),
                             1e-300,
                             -4.9e-324,
                             7.0};
    for (const Tkind kind : {Tkind::Rectangular, Tkind::dSymmetric, Tkind::HalfdSymmetric, Tkind::HalfsSymmetric}) {
        Tmatrix m("mixed", kind, 4, 4);
        std::size_t k = 0;
        for (std::uint32_t i = 1; i <= 4; ++i)
            for (std::uint32_t j = 1; j <= (IsHalfKind(kind) ? i : 4u); ++j)
                m.Putij(i, j, values[k++ % std::size(values)]);
        for (const char* name : {"m.kmx", "m.m", "m.csv"}) {
            save(m, dir.file(name));
            EXPECT_EQ(ReadBytes(dir.file(name)).size(), SavedSize(m, dir.file(name)))
                << name << " kind " << static_cast<int>(kind);
        }
    }
    EXPECT_THROW_MSG(SavedSize(distancesOfThree(), dir.file("m.txt")), ElmkException, "Invalid file type: .TXT");
}

// A matrix larger than the free space is refused before the disk is
// touched, naming both sizes: an old file stays, no new one appears. One
// that fits is written.
TEST(SaveSize, AMatrixLargerThanTheFreeSpaceIsRefused)
{
    ScratchDir dir;
    const Tmatrix m = distancesOf(40, true);
    const std::string path = dir.file("pd.kmx");
    WriteBytes(path, "old");
    const std::uint64_t size = SavedSize(m, path);
    {
        FreeSpace full(size - 1);
        try {
            save(m, path);
            ADD_FAILURE() << "saved";
        } catch (const NoRoomError& e) {
            EXPECT_EQ(size, e.needed());
            EXPECT_EQ("Cannot write file \"" + path + "\". It would take " + SizeText(size) + ", but the disk has only "
                          + SizeText(size - 1) + " free.",
                      e.what());
        }
        EXPECT_THROW(DistanceMatrixWriter(path, m.comment(), 40, m.RowLabs(), true), NoRoomError);
        EXPECT_EQ("old", ReadBytes(path));
        EXPECT_EQ(std::vector<std::string>{"pd.kmx"}, dir.entries());
    }
    FreeSpace exact(size);
    save(m, path);
    EXPECT_EQ(size, ReadBytes(path).size());
}

TEST(SaveSize, SizesForPeople)
{
    DecimalScope scope('.');
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0 bytes"},
        {999, "999 bytes"},
        {1000, "1.0 kB"},
        {999'949, "999.9 kB"},
        {999'950, "1.0 MB"},
        {1'234'567'890, "1.2 GB"},
        {49'700'000'000, "49.7 GB"},
        {UINT64_MAX, "18.4 EB"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(text, SizeText(bytes)) << bytes;
    DecimalScope comma(',');
    EXPECT_EQ("1,5 GB", SizeText(1'500'000'000));
}

// The system's answer: some room in a real folder, none to tell for a
// device, which is written in place.
TEST(SaveSize, FreeSpaceOfRealTargets)
{
    ScratchDir dir;
    const std::optional<std::uint64_t> free = FreeSpaceFor(dir.file("new.kmx"));
    ASSERT_TRUE(free.has_value());
    EXPECT_GT(*free, 0u);
    EXPECT_FALSE(FreeSpaceFor("/dev/null").has_value());
    EXPECT_FALSE(FreeSpaceFor("-").has_value());
    FreeSpace none(0);
    save(distancesOfThree(), "/dev/null"); // nothing stored, nothing refused
}
