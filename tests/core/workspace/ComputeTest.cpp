/*
 * Exercises the workspace's compute command from end to end. A Session puts a Workspace into the
 * data-ready state, with recording platform, display and report doubles around it. Each test loads
 * shapes, may set scaling, projection, reference mode, thread count or matrix keeping, then calls
 * ComputeBtnClick. It compares report lines, display events, enabled commands, distances and saved
 * bytes against fixed text or against independent routines. The later groups hold the streaming
 * compute to the keeping one byte for byte, and use platform.onYield to throw stops and cancels or
 * to click again in the middle of a compute.
 */
#include "analysis/Fits.h"
#include "base/Errors.h"
#include "base/Format.h"
#include "base/ZeroedArray.h"
#include "plot/EmfCanvas.h"
#include "workspace/PlotInputs.h"
#include "workspace/Workspace.h"

#include "CheckedDistances.h"
#include "FailingAllocation.h"
#include "Recorders.h"
#include "Shapes.h"
#include "TestSupport.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <tuple>
#include <chrono>
#include <cmath>
#include <numbers>
#include <regex>
#include <thread>

using namespace ovalis;
using namespace ovalis::test;

namespace {

// A workspace in the state "Data ready" with a data set put in place, and
// the recorders around it.
struct Session {
    // Fills the counts the way a loaded file would, enables Compute and SaveCentroidSize directly,
    // and then clears the display's events so each test sees only the events of its own calls.
    explicit Session(std::unique_ptr<TdataList> data)
    {
        // The counts come from the first specimen, read before the list moves into the workspace,
        // so the list must hold at least one specimen and all specimens are taken to share its
        // landmark and dimension counts.
        const TSpecimen& first = data->Items(0);
        ws.SpecimenCount = data->Count();
        ws.LandmarkCount = first.nLM();
        ws.DimensionCount = first.nDims();
        ws.DataSet = std::move(data);
        ws.SetEnabled(WorkspaceCommand::Compute, true);
        ws.SetEnabled(WorkspaceCommand::SaveCentroidSize, true);
        display.events.clear();
    }
    // SetDecimalChar is a free function, so a test that switched to the decimal comma would
    // otherwise leave it set for every test after it.
    ~Session() { SetDecimalChar('.'); }

    RecordingPlatform platform;
    RecordingDisplay display;
    Report report;
    // Declared last so that, by member initialisation order, display and report already exist when
    // the workspace takes them.
    Workspace ws{display, report.sink()};
};

// Three five-landmark 2D shapes whose third coordinate is zero; the 2D reports below are fixed
// against exactly these numbers.
std::unique_ptr<TdataList> Houses2D()
{
    return MakeList({Shape{2, {{0, 0, 0}, {10, 0, 0}, {10, 6, 0}, {0, 6, 0}, {5, 10, 0}}},
                     Shape{2, {{1, 1, 0}, {11, 2, 0}, {10, 8, 0}, {0, 7, 0}, {6, 12, 0}}},
                     Shape{2, {{0, 0, 0}, {9, -1, 0}, {10, 5, 0}, {1, 6, 0}, {4, 9, 0}}}});
}

// Four four-landmark 3D shapes, each a small displacement of the same tetrahedron.
std::unique_ptr<TdataList> Tetrahedra3D()
{
    return MakeList({Shape{3, {{0, 0, 0}, {10, 0, 0}, {0, 8, 0}, {0, 0, 6}}},
                     Shape{3, {{1, 0, 0}, {11, 1, 0}, {0, 9, 1}, {1, 1, 7}}},
                     Shape{3, {{0, 1, 0}, {9, 0, 1}, {1, 7, 0}, {0, 0, 5}}},
                     Shape{3, {{0, 0, 1}, {10, 1, 1}, {1, 8, 0}, {1, 0, 6}}}});
}

std::unique_ptr<TdataList> Sample(std::uint64_t seed, int p, int dims, int n, double sigma)
{
    return RandomSample(seed, p, dims, n, sigma);
}

// Rho and Distance forward to the checked routines, the independent reference that the
// pair-by-pair test compares against bit for bit.
double Rho(const TSpecimen& a, const TSpecimen& b) { return CheckedRho(a, b); }

double Distance(const TSpecimen& a, const TSpecimen& b, int landmarks)
{
    return CheckedTangentDistance(a, b, landmarks);
}

// The expected reports below were checked line by line against
// check_compute_report.py, an independent implementation (complex 2D fits,
// quaternion 3D rotations, Jacobi principal axes), and the 2D Procrustes
// distances by hand: 0.086290, 0.126568 and 0.207914, mean 0.140258.
TEST(ComputeReport, ThreeSpecimensIn2D)
{
    Session s(Houses2D());
    s.ws.ComputeBtnClick();
    const std::vector<std::string> expected = {
        "Alignment scaling method = unit centroid size",
        "Alignment projection method = orthogonal",
        "@H.....GPA iterations .....",
        " iter     change",
        "    1 0.00041060",
        "    2 0.00000000",
        "Reference aligned with its PCA axes.",
        " ",
        "Consensus configuration:",
        " ",
        "---",
        "  1   -0.34800   -0.36113",
        "  2    0.39592   -0.31565",
        "  3    0.36732    0.14823",
        "  4   -0.37659    0.10275",
        "  5   -0.03864    0.42581",
        "",
        " Statistic  Procrustes d     Tangent d",
        "       Min      0.086290      0.086145",
        "       Max      0.207914      0.207536",
        "      Mean      0.140258      0.140008",
        "Largest possible Procrustes d = 1.570796",
        "@H----- Regressions .....",
        "Regression through the origin for distance in tangent",
        "space, Y, regressed onto Procrustes distance (in radians), X",
        "Y-intercept:  0.000000",
        "Slope:        0.998205",
        "Correlation (uncentered):  1.000000",
        "root MS error:  0.000268",
        "",
        "",
        "Statistics for distance to reference:",
        " Statistic  Procrustes d     Tangent d",
        "       Min      0.020268      0.020266",
        "       Max      0.111107      0.110879",
        "      Mean      0.076241      0.076113",
        "",
        "Regression through the origin for distance in tangent",
        "space, Y, regressed onto Procrustes distance (in radians), X",
        "Y-intercept:  0.000000",
        "Slope:        0.998184",
        "Correlation (uncentered):  1.000000",
        "root MS error:  0.000159",
        "",
    };
    // Comparing the whole vector makes any extra, missing or reordered line fail, blank spacer
    // lines included.
    EXPECT_EQ(expected, s.report.lines);
}

TEST(ComputeReport, DecimalCommaCosRhoAndNoProjectionIn2D)
{
    Session s(Houses2D());
    // Decimal comma, cos(rho) scaling and no projection together: the header lines name the
    // choices, and every number prints with a comma.
    s.ws.DecimalCommaMnuClick();
    s.ws.CosRhoMenuClick();
    s.ws.NoneMenuClick();
    // The Procrustes rows (0,086290, 0,207914, 0,140258) match the default run, because rho
    // depends only on the data, while the consensus and the tangent distances move with the chosen
    // scaling and projection.
    s.ws.ComputeBtnClick();
    const std::vector<std::string> expected = {
        "Alignment scaling method = cos(rho)",
        "Alignment projection method = none",
        "@H.....GPA iterations .....",
        " iter     change",
        "    1 0,00040493",
        "    2 0,00000001",
        "Reference aligned with its PCA axes.",
        " ",
        "Consensus configuration:",
        " ",
        "---",
        "  1   -0,34826   -0,36089",
        "  2    0,39571   -0,31590",
        "  3    0,36741    0,14797",
        "  4   -0,37656    0,10298",
        "  5   -0,03830    0,42584",
        "Note: the points are not actually in tangent space since",
        "the NONE projection method was specified.",
        "",
        " Statistic  Procrustes d     Tangent d",
        "       Min      0,086290      0,086170",
        "       Max      0,207914      0,206414",
        "      Mean      0,140258      0,139602",
        "Largest possible Procrustes d = 1,570796",
        "@H----- Regressions .....",
        "Regression through the origin for distance in tangent",
        "space, Y, regressed onto Procrustes distance (in radians), X",
        "Y-intercept:  0,000000",
        "Slope:        0,994510",
        "Correlation (uncentered):  0,999997",
        "root MS error:  0,000892",
        "",
        "",
        "Statistics for distance to reference:",
        " Statistic  Procrustes d     Tangent d",
        "       Min      0,020197      0,020196",
        "       Max      0,111184      0,110955",
        "      Mean      0,076219      0,076091",
        "",
        "Regression through the origin for distance in tangent",
        "space, Y, regressed onto Procrustes distance (in radians), X",
        "Y-intercept:  0,000000",
        "Slope:        0,998183",
        "Correlation (uncentered):  1,000000",
        "root MS error:  0,000159",
        "",
    };
    EXPECT_EQ(expected, s.report.lines);
}

TEST(ComputeReport, FourSpecimensIn3DStereographic)
{
    Session s(Tetrahedra3D());
    // In 3D the consensus rows carry three columns, and the "---" line of the 2D reports does not
    // appear.
    s.ws.StereographicMenuClick();
    s.ws.ComputeBtnClick();
    const std::vector<std::string> expected = {
        "Alignment scaling method = unit centroid size",
        "Alignment projection method = stereographic",
        "@H.....GPA iterations .....",
        " iter     change",
        "    1 0.00093449",
        "    2 0.00000002",
        "Reference aligned with its PCA axes.",
        " ",
        "Consensus configuration:",
        " ",
        "  1   -0.12238   -0.12458   -0.25128",
        "  2    0.63039    0.11379    0.02668",
        "  3   -0.36024    0.40188    0.06751",
        "  4   -0.14777   -0.39109    0.15709",
        "",
        " Statistic  Procrustes d     Tangent d",
        "       Min      0.083400      0.083549",
        "       Max      0.179102      0.179821",
        "      Mean      0.121671      0.122097",
        "Largest possible Procrustes d = 1.570796",
        "@H----- Regressions .....",
        "Regression through the origin for distance in tangent",
        "space, Y, regressed onto Procrustes distance (in radians), X",
        "Y-intercept:  0.000000",
        "Slope:        1.003544",
        "Correlation (uncentered):  1.000000",
        "root MS error:  0.000465",
        "",
        "",
        "Statistics for distance to reference:",
        " Statistic  Procrustes d     Tangent d",
        "       Min      0.030679      0.030688",
        "       Max      0.100989      0.101334",
        "      Mean      0.073040      0.073219",
        "",
        "Regression through the origin for distance in tangent",
        "space, Y, regressed onto Procrustes distance (in radians), X",
        "Y-intercept:  0.000000",
        "Slope:        1.002708",
        "Correlation (uncentered):  1.000000",
        "root MS error:  0.000220",
        "",
    };
    EXPECT_EQ(expected, s.report.lines);
}

// Every coordinate of the shapes times scale.
std::vector<Shape> Scaled(std::vector<Shape> shapes, double scale)
{
    // Scales all three coordinates, including the zero third coordinate of 2D shapes; shapes is
    // taken by value, so the caller's copy stays as it was.
    for (Shape& s : shapes)
        for (auto& q : s.points)
            for (double& v : q)
                v *= scale;
    return shapes;
}

// Shape has no size: the same shapes at any scale that doubles carry give
// the same report, digit for digit, fitted by GLS or to a reference (given
// at the reciprocal scale), under every scaling and projection.
TEST(ComputeReport, IsTheSameAtEveryScale)
{
    using S = ScalingMethod;
    using P = ProjectionMethod;
    // 2 dimensions times 2 fit modes times 2 scalings times 3 projections make 24 combinations,
    // each computed at scale 1 and at 8 other scales: 216 computes in all.
    for (const int dims : {2, 3}) {
        Random rnd(dims == 2 ? 31 : 37);
        // 7 landmarks and 12 specimens, each a perturbed similar copy of one random mean; the
        // reference is an unperturbed similar copy of that mean.
        const Shape mean = RandomShape(rnd, 7, dims);
        std::vector<Shape> shapes;
        for (int i = 0; i < 12; ++i)
            shapes.push_back(SimilarCopy(Perturbed(mean, 0.15, rnd), rnd));
        const Shape reference = SimilarCopy(mean, rnd);
        for (const bool toReference : {false, true})
            for (const S scaling : {S::CosRho, S::UnitCentroidSize})
                for (const P projection : {P::Orthogonal, P::Stereographic, P::None}) {
                    const auto reportAt = [&](double scale) {
                        Session s(MakeList(Scaled(shapes, scale)));
                        if (toReference) {
                            s.ws.ReferenceMode = true;
                            // The reference scales the opposite way, so at scale 1e300 the data
                            // sit near 1e300 and the reference near 1e-300. Squaring a raw
                            // coordinate at either end would overflow or underflow a double.
                            s.ws.Reference = MakeSpecimen(Scaled({reference}, 1 / scale)[0], "ref");
                        }
                        s.ws.SelectScaling(scaling);
                        s.ws.SelectProjection(projection);
                        s.ws.ComputeBtnClick();
                        // The platform must record no error at any scale; an error would also
                        // change the report.
                        EXPECT_TRUE(s.platform.errors.empty());
                        return s.report.lines;
                    };
                    const std::vector<std::string> atOne = reportAt(1.0);
                    // Guards against a trivial match: two short or empty reports would compare
                    // equal.
                    ASSERT_GT(atOne.size(), 30u);
                    for (const double scale : {1e-300, 1e-100, 1e-12, 1e-8, 1e8, 1e12, 1e100, 1e300}) {
                        SCOPED_TRACE(Format("%dD, scale %e, reference %d, scaling %d, projection %d",
                                            {dims, scale, int(toReference), int(scaling), int(projection)}));
                        EXPECT_EQ(atOne, reportAt(scale));
                    }
                }
    }
}

// Everything but the gauge, in order.
std::vector<std::string> Commands(const RecordingDisplay& d)
{
    std::vector<std::string> out;
    // rfind with position 0 can only match at the start, so this drops every event whose text
    // begins with "gauge".
    for (const std::string& e : d.events)
        if (e.rfind("gauge", 0) != 0)
            out.push_back(e);
    return out;
}

TEST(Compute, EnablesInThreeStagesAndDrivesTheGauge)
{
    Session s(Houses2D());
    s.ws.ComputeBtnClick();
    // Three stages of enabling: the GLS enables the aligned specimens and the consensus, the
    // distances enable the two matrix saves, and the statistics enable the plot and the
    // distance-to-reference saves. The matrix saves are enabled a second time in the last stage.
    const std::vector<std::string> expected = {
        "busy:1",
        "ViewPlot=0",
        "SaveAlignedSpecimens=0",
        "SaveProcrustesDistances=0",
        "SaveTangentDistances=0",
        "close-plot",
        "status:Performing GLS",
        "SaveAlignedSpecimens=1",
        "SaveConsensus=1",
        "status:Computing distances",
        "SaveProcrustesDistances=1",
        "SaveTangentDistances=1",
        "status:Computing statistics",
        "ViewPlot=1",
        "SaveProcrustesDistances=1",
        "SaveTangentDistances=1",
        "SaveProcrustesDToReference=1",
        "SaveTangentDToReference=1",
        "status:Results exist",
        "busy:0",
    };
    EXPECT_EQ(expected, Commands(s.display));

    // n = 3: no 10th row; tangent rows 2 and 3 at floor(25 r / 3 + 25); the
    // regression rows at floor(49 r / 3 + 50); the specimens likewise.
    const std::size_t from = s.display.Find("status:Computing distances");
    // Traced: r = 2 gives floor(16.67 + 25) = 41 and r = 3 gives 50; regression rows 2 and 3 give
    // floor(32.67 + 50) = 82 and 99; specimens 1 to 3 give 66, 82 and 99; 100 ends the run, after
    // the 0 it starts at.
    const std::vector<int> gauge = {0, 41, 50, 82, 99, 66, 82, 99, 100};
    EXPECT_EQ(gauge, s.display.GaugePositions(from, s.display.events.size()));
    // The gauge is shown two events after the distances status and hidden again by the end of the
    // compute.
    EXPECT_EQ("gauge-shown:1", s.display.events[from + 2]);
    EXPECT_FALSE(s.display.gaugeShown);

    // Results exist: every command enabled, the cursor back to normal.
    for (std::size_t c = 0; c < kWorkspaceCommandCount; ++c)
        EXPECT_TRUE(s.ws.IsEnabled(static_cast<WorkspaceCommand>(c))) << CommandName(static_cast<WorkspaceCommand>(c));
    EXPECT_EQ(0, s.platform.busyDepth);
    EXPECT_EQ(2, s.platform.busyShown);
    EXPECT_FALSE(s.ws.Busy());
}

// Parameterised by the number of dimensions; the instantiation below runs it for 2 and 3.
class ComputeResults : public testing::TestWithParam<int> {};

TEST_P(ComputeResults, MatchTheCheckedRoutinesPairByPair)
{
    const int dims = GetParam();
    const int n = 15, p = 9;
    Random rnd(61);
    const Shape mean = RandomShape(rnd, p, dims);
    std::vector<Shape> shapes;
    for (int i = 0; i < n; ++i)
        shapes.push_back(SimilarCopy(Perturbed(mean, 0.2, rnd), rnd));
    // Specimen 3 is a similar copy of specimen 1.
    shapes[2] = SimilarCopy(shapes[0], rnd);
    auto data = MakeList(shapes);
    data->Items(2).setID("copy");
    Session s(std::move(data));
    s.ws.ComputeBtnClick();
    Workspace& ws = s.ws;

    ASSERT_TRUE(ws.ProcrustesD && ws.TangentD && ws.ProcrustesDToRef && ws.TangentDToRef);
    EXPECT_EQ("Procrustes distance (radians)", ws.ProcrustesD->comment());
    EXPECT_EQ("Matrix of tangent distances", ws.TangentD->comment());
    EXPECT_EQ(Tkind::HalfdSymmetric, ws.ProcrustesD->kind());
    EXPECT_EQ(Tkind::HalfdSymmetric, ws.TangentD->kind());
    EXPECT_EQ(static_cast<std::uint32_t>(n), ws.ProcrustesD->nRows());
    ASSERT_TRUE(ws.ProcrustesD->RowLabs());
    EXPECT_EQ("S1", ws.ProcrustesD->RowLabs()->at(0));
    EXPECT_EQ("copy", ws.ProcrustesD->RowLabs()->at(2));
    EXPECT_EQ(static_cast<std::size_t>(n), ws.TangentD->RowLabs()->size());

    // The sentinels lie outside every value that can arise: rho is at most pi/2 (1.570796 in the
    // reports) and a unit-size tangent distance stays below 9.
    double minP = 9, maxP = -1, minT = 9, maxT = -1, sxx = 0, sxy = 0;
    // Getij is 1-based, and only the lower triangle c < r is visited, 15 * 14 / 2 = 105 pairs.
    // Both diagonals must be exactly zero.
    for (int r = 1; r <= n; ++r) {
        EXPECT_EQ(0.0, ws.ProcrustesD->Getij(r, r));
        EXPECT_EQ(0.0, ws.TangentD->Getij(r, r));
        for (int c = 1; c < r; ++c) {
            const double rho = Rho(ws.DataSet->Items(r - 1), ws.DataSet->Items(c - 1));
            const double t = Distance(ws.AlignedSet->Items(r - 1), ws.AlignedSet->Items(c - 1), p);
            // Exact equality: the workspace must produce the same bits as the checked routines,
            // not merely close values.
            EXPECT_EQ(rho, ws.ProcrustesD->Getij(r, c)) << r << "," << c;
            EXPECT_EQ(t, ws.TangentD->Getij(r, c)) << r << "," << c;
            minP = std::min(minP, rho), maxP = std::max(maxP, rho);
            minT = std::min(minT, t), maxT = std::max(maxT, t);
            // sxx and sxy accumulate the sums for a regression through the origin, slope = sum(x
            // y) / sum(x x), compared below within 1e-14 because the workspace may add the terms
            // in a different order.
            sxx += rho * rho, sxy += rho * t;
        }
    }
    // The tolerance for the similar copy is looser in 2D (1e-7) than in 3D (1e-12).
    EXPECT_LT(ws.ProcrustesD->Getij(3, 1), dims == 2 ? 1e-7 : 1e-12);
    EXPECT_EQ(minP, ws.DistanceExtents.MinProcrustesD);
    EXPECT_EQ(maxP, ws.DistanceExtents.MaxProcrustesD);
    EXPECT_EQ(minT, ws.DistanceExtents.MinTangentD);
    EXPECT_EQ(maxT, ws.DistanceExtents.MaxTangentD);
    EXPECT_NEAR(sxy / sxx, ws.RegressionSlope, 1e-14);
    // A regression through the origin reports an intercept of exactly zero.
    EXPECT_EQ(0.0, ws.RegressionIntercept);

    // Without a given reference the distances to the reference are those
    // to the consensus.
    ASSERT_TRUE(ws.Reference);
    EXPECT_EQ("Consensus configuration", ws.Reference->ID());
    for (int i = 1; i <= n; ++i) {
        EXPECT_EQ(Rho(ws.DataSet->Items(i - 1), *ws.Reference), ws.ProcrustesDToRef->geti(i));
        EXPECT_EQ(Distance(ws.AlignedSet->Items(i - 1), *ws.Reference, p), ws.TangentDToRef->geti(i));
    }
}

INSTANTIATE_TEST_SUITE_P(Dims, ComputeResults, testing::Values(2, 3));

TEST(Compute, LabelsFollowTheFirstIdentifier)
{
    auto data = Houses2D();
    // With an empty first ID, the Procrustes matrix gets no row labels, while the tangent matrix
    // names the unlabelled specimen "Aligned 1" and keeps S2 and S3.
    data->Items(0).setID("");
    Session s(std::move(data));
    s.ws.ComputeBtnClick();
    EXPECT_FALSE(s.ws.ProcrustesD->RowLabs());
    ASSERT_TRUE(s.ws.TangentD->RowLabs());
    EXPECT_EQ((TStringList{"Aligned 1", "S2", "S3"}), *s.ws.TangentD->RowLabs());

    // The plot names each specimen by its own ID, labels or none.
    const PlotInputs inputs = PlotInputsOf(s.ws);
    EXPECT_EQ(3, inputs.SpecimenCount);
    // The plot inputs take each specimen's ID as it is, so specimen 1 is an empty string here.
    EXPECT_EQ("", SpecimenID(inputs, 1));
    EXPECT_EQ("S3", SpecimenID(inputs, 3));
    EXPECT_EQ("Specimens 2 (S2) and 3 (S3)", DescribeDot(inputs, {3, 2, 0, 0, 1}).at(0));
}

TEST(Compute, UnprojectedUnitSizeTangentDistancesAreChordsAtMostTwo)
{
    for (const int dims : {2, 3}) {
        // Sigma 3.0 spreads 20 six-landmark specimens widely, so large angles occur; the loops
        // below then visit the 190 lower-triangle pairs.
        Session s(Sample(71, 6, dims, 20, 3.0));
        s.ws.NoneMenuClick();
        s.ws.ComputeBtnClick();
        const Workspace& ws = s.ws;
        for (int r = 2; r <= 20; ++r)
            for (int c = 1; c < r; ++c) {
                const double t = ws.TangentD->Getij(r, c);
                // At unit size and without projection, the tangent distance is a chord between
                // unit configurations, so it cannot exceed 2.
                EXPECT_LE(t, 2.0);
                // No rotation brings them closer than their Procrustes chord.
                EXPECT_GE(t, 2 * std::sin(ws.ProcrustesD->Getij(r, c) / 2) - 1e-14);
            }
    }
}

TEST(Compute, AllZeroProcrustesDistancesStopAtTheRegression)
{
    // Four copies of a configuration of unit size: rho is exactly 0.
    const Shape diamond{2, {{0.5, 0, 0}, {0, 0.5, 0}, {-0.5, 0, 0}, {0, -0.5, 0}}};
    Session s(MakeList({diamond, diamond, diamond, diamond}));
    // The file name is set so the error's place carries it, as PlacedMessage shows below.
    s.ws.DataFileName = "same.lmk";
    // The program's message, led by the file and followed by the cause.
    try {
        s.ws.ComputeBtnClick();
        // Reached only when ComputeBtnClick returns normally, which this data must not do.
        ADD_FAILURE() << "no error";
    } catch (const FloatingPointError& e) {
        EXPECT_STREQ("Invalid floating point operation\nall specimens have the same shape", e.what());
        EXPECT_EQ("same.lmk", e.Place().file);
        EXPECT_EQ(0, e.Place().specimen);
        EXPECT_EQ("same.lmk: Invalid floating point operation\nall specimens have the same shape",
                  PlacedMessage(e.what(), e.Place()));
    }

    // The report ends at the last line before the regressions section of a full report, so the
    // statistics stage stopped before printing anything.
    EXPECT_EQ("Largest possible Procrustes d = 1.570796", s.report.lines.back());
    EXPECT_EQ("status:Computing statistics", s.display.events[s.display.Find("status:Computing statistics")]);
    EXPECT_EQ("Computing statistics", s.display.status);
    // The third stage never ran: the distance saves stay enabled, while the plot and the
    // distance-to-reference save do not.
    EXPECT_FALSE(s.ws.IsEnabled(WorkspaceCommand::ViewPlot));
    EXPECT_TRUE(s.ws.IsEnabled(WorkspaceCommand::SaveAlignedSpecimens));
    EXPECT_TRUE(s.ws.IsEnabled(WorkspaceCommand::SaveProcrustesDistances));
    EXPECT_TRUE(s.ws.IsEnabled(WorkspaceCommand::SaveTangentDistances));
    EXPECT_FALSE(s.ws.IsEnabled(WorkspaceCommand::SaveProcrustesDToReference));
    EXPECT_TRUE(s.ws.ProcrustesD && s.ws.TangentD && s.ws.AlignedSet);
    // The extents hold the all-zero maximum rho that triggered the stop.
    EXPECT_EQ(0.0, s.ws.DistanceExtents.MaxProcrustesD);
    EXPECT_EQ(0, s.platform.busyDepth);
    EXPECT_FALSE(s.ws.Busy());
}

// Copies of one shape, moved, turned and scaled, are a few rounding units
// apart, not 0: they stop at the regression all the same, kept or streamed,
// while a specimen that differs in its ninth digit is compared as usual.
TEST(Compute, CopiesOfOneShapeStopWhileShapesANinthDigitApartAreCompared)
{
    struct Case {
        int dims, landmarks;
        double spread; // of the last specimen's landmarks
        bool ofOneShape;
    };
    // Four cases copy one shape (spread 0) at small and large landmark counts in 2D and 3D; two
    // cases move the last specimen by 1e-9 and must compute normally.
    for (const Case c : {Case{2, 3, 0.0, true}, Case{2, 30, 0.0, true}, Case{3, 4, 0.0, true},
                         Case{3, 400, 0.0, true}, Case{2, 3, 1e-9, false}, Case{3, 400, 1e-9, false}}) {
        for (const MatrixKeeping keeping : {MatrixKeeping::Keep, MatrixKeeping::Stream}) {
            SCOPED_TRACE(Format("%dD, %d landmarks, spread %e, %s", {c.dims, c.landmarks, c.spread,
                                keeping == MatrixKeeping::Keep ? "kept" : "streamed"}));
            Random rnd(17);
            const Shape shape = RandomShape(rnd, c.landmarks, c.dims);
            std::vector<Shape> copies;
            for (int i = 0; i < 5; ++i)
                copies.push_back(SimilarCopy(shape, rnd));
            // With a spread of 0, Perturbed leaves the shape as it is, so all six specimens are
            // similar copies of one shape.
            copies.push_back(SimilarCopy(Perturbed(shape, c.spread, rnd), rnd));
            Session s(MakeList(copies));
            // Each case runs with kept matrices and with streamed pairs; both must stop, or both
            // must finish, alike.
            s.ws.Matrices = keeping;
            if (c.ofOneShape) {
                EXPECT_THROW_MSG(s.ws.ComputeBtnClick(), FloatingPointError,
                                 std::string("Invalid floating point operation\n") + kAllOfOneShape);
                EXPECT_FALSE(s.ws.IsEnabled(WorkspaceCommand::ViewPlot));
            } else {
                s.ws.ComputeBtnClick();
                EXPECT_TRUE(s.ws.IsEnabled(WorkspaceCommand::ViewPlot));
                // The 1e-9 specimen must give a rho above 1e-11, which separates it from the
                // rounding residue of exact copies.
                EXPECT_GT(s.ws.DistanceExtents.MaxProcrustesD, 1e-11);
            }
        }
    }
}

TEST(Compute, SuperimpositionFailureStopsTheCommand)
{
    Random rnd(4);
    // 5000 landmarks make the arrays large; the first compute shows the data compute without
    // error.
    const Shape big = RandomShape(rnd, 5000, 2);
    Session s(MakeList({big, Perturbed(big, 0.1, rnd), Perturbed(big, 0.1, rnd)}));
    s.ws.ComputeBtnClick();
    ASSERT_TRUE(s.ws.IsEnabled(WorkspaceCommand::ViewPlot));
    // Cleared so that back() below is the last line of the second compute only.
    s.report.lines.clear();

    // Arms an allocation failure before the second compute, so the failure comes from the compute
    // and not from the data.
    FailNextAllocationOf(64 * 1024);
    s.ws.ComputeBtnClick();
    EXPECT_EQ(std::vector<std::string>{"Out of memory allocating arrays"}, s.platform.errors);
    EXPECT_EQ("Superimposition failed: no distances were computed.", s.report.lines.back());
    EXPECT_EQ("Superimposition failed", s.display.status);
    // A failed superimposition drops every earlier result, including those of the first compute,
    // and leaves Compute enabled so it can be run again.
    EXPECT_FALSE(s.ws.Reference);
    EXPECT_FALSE(s.ws.AlignedSet);
    EXPECT_FALSE(s.ws.ProcrustesD);
    EXPECT_FALSE(s.ws.TangentD);
    EXPECT_TRUE(s.ws.IsEnabled(WorkspaceCommand::Compute));
    for (const auto c : {WorkspaceCommand::ViewPlot, WorkspaceCommand::SaveAlignedSpecimens,
                         WorkspaceCommand::SaveConsensus, WorkspaceCommand::SaveProcrustesDistances,
                         WorkspaceCommand::SaveTangentDistances})
        EXPECT_FALSE(s.ws.IsEnabled(c)) << CommandName(c);
    EXPECT_FALSE(s.display.gaugeShown);
    EXPECT_EQ(0, s.platform.busyDepth);
}

// The statistics the report prints stay with the workspace, as printed.
TEST(Compute, KeepsTheStatisticsItReports)
{
    for (const bool toReference : {false, true}) {
        Random rnd(17);
        const Shape mean = RandomShape(rnd, 7, 3);
        // Nine specimens, which is why the reference statistics below divide by 9.
        Session s(MakeSample(mean, 9, 0.2, rnd));
        s.ws.ReferenceMode = toReference;
        if (toReference)
            s.ws.Reference = MakeSpecimen(SimilarCopy(mean, rnd), "ref");
        s.ws.ComputeBtnClick();
        const Workspace& ws = s.ws;
        ASSERT_TRUE(ws.IsEnabled(WorkspaceCommand::ViewPlot));
        const auto& lines = s.report.lines;
        // Matches a whole line such as "    1 0.00041060": leading spaces, an iteration number,
        // one space, then a single digit, a point and eight decimals.
        static const std::regex iterationLine(R"( *\d+ \d\.\d{8})");
        const auto iterationLines = std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
            return std::regex_match(l, iterationLine);
        });
        // Fitting to a given reference runs no GPA, so Iterations must be 0; otherwise it must
        // equal the number of printed iteration lines.
        EXPECT_EQ(toReference ? 0 : iterationLines, ws.Iterations);
        if (!toReference) {
            EXPECT_GE(ws.Iterations, 2);
        }

        // Each kept statistic prints as its line of the report.
        const auto block = [&](const TDistanceStatistics& st) {
            const TRegression& r = st.Regression;
            return std::vector<std::string>{
                Format("%10s %13.6f %13.6f", {"Min", st.MinProcrustesD, st.MinTangentD}),
                Format("%10s %13.6f %13.6f", {"Max", st.MaxProcrustesD, st.MaxTangentD}),
                Format("%10s %13.6f %13.6f", {"Mean", st.MeanProcrustesD, st.MeanTangentD}),
                Format("Slope:       %9.6f", {r.Slope}),
                Format("Correlation (uncentered): %9.6f", {r.Correlation}),
                Format("root MS error: %9.6f", {r.Error}),
            };
        };
        std::vector<std::string> printed;
        // "       M" (7 spaces) catches the Min and Max rows, and "      Mean" (6 spaces) the Mean
        // row, since the longer word takes one more column.
        for (const std::string& l : lines)
            if (l.starts_with("       M") || l.starts_with("      Mean") || l.starts_with("Slope:") ||
                l.starts_with("Correlation") || l.starts_with("root MS"))
                printed.push_back(l);
        // The pair statistics come first and the reference statistics second, the order in which
        // the report prints them.
        std::vector<std::string> kept = block(ws.PairStatistics);
        for (const std::string& l : block(ws.ReferenceStatistics))
            kept.push_back(l);
        EXPECT_EQ(kept, printed);

        // And they are the very numbers the plot and the vectors hold.
        EXPECT_EQ(ws.DistanceExtents.MinProcrustesD, ws.PairStatistics.MinProcrustesD);
        EXPECT_EQ(ws.DistanceExtents.MaxTangentD, ws.PairStatistics.MaxTangentD);
        EXPECT_EQ(ws.RegressionSlope, ws.PairStatistics.Regression.Slope);
        // smallest starts from element 1, so it is seeded with a real value instead of a sentinel.
        double sum = 0.0, smallest = ws.ProcrustesDToRef->geti(1);
        for (int i = 1; i <= 9; ++i) {
            sum += ws.ProcrustesDToRef->geti(i);
            smallest = std::min(smallest, ws.ProcrustesDToRef->geti(i));
        }
        // Exact equality: the kept mean must be the plain sum in index order divided by 9, to the
        // last bit.
        EXPECT_EQ(sum / 9, ws.ReferenceStatistics.MeanProcrustesD);
        EXPECT_EQ(smallest, ws.ReferenceStatistics.MinProcrustesD);
    }
}

TEST(Compute, FitsToAGivenReferenceInReferenceMode)
{
    Random rnd(81);
    const Shape mean = RandomShape(rnd, 6, 2);
    Session s(MakeSample(mean, 5, 0.2, rnd));
    s.ws.ReferenceMode = true;
    s.ws.Reference = MakeSpecimen(SimilarCopy(mean, rnd), "ref");
    s.ws.ComputeBtnClick();
    const auto& lines = s.report.lines;
    // In reference mode the fourth line opens the least-squares block, and no GPA header appears.
    EXPECT_EQ("LS computations:", lines[3]);
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "@H.....GPA iterations ....."), lines.end());
    ASSERT_TRUE(s.ws.Reference);
    EXPECT_EQ("ref", s.ws.Reference->ID());
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(Rho(s.ws.DataSet->Items(i - 1), *s.ws.Reference), s.ws.ProcrustesDToRef->geti(i));

    // Out of reference mode a loaded reference gives way to the consensus.
    s.ws.ReferenceMode = false;
    s.ws.ComputeBtnClick();
    EXPECT_EQ("Consensus configuration", s.ws.Reference->ID());
}

// A specimen 90 degrees from the reference, fitted at unit size, is no
// number made of a rounding residue after the stereographic projection: it
// stays where the fit put it, sqrt(2) from the reference. In 3D its points
// lie apart from the reference's; in 2D it is the reference's complement,
// by Gram-Schmidt.
TEST(Compute, ASpecimenAt90DegreesFromTheReferenceStaysInPlaceStereographically)
{
    for (const int dims : {2, 3}) {
        SCOPED_TRACE(dims);
        Random rnd(97 + static_cast<std::uint64_t>(dims));
        const int p = 8;
        // In 3D the reference fills points 0 to 3 and the away shape fills points 4 to 7, so their
        // coordinate vectors share no nonzero entry and their inner product is 0 under any
        // rotation.
        Shape reference{dims, std::vector<std::array<double, 3>>(p)};
        Shape away = reference;
        for (int i = 0; i < p; ++i)
            for (int j = 0; j < dims; ++j) {
                const auto at = static_cast<std::size_t>(i);
                const auto k = static_cast<std::size_t>(j);
                if (dims == 2 || i < 4)
                    reference.points[at][k] = rnd.Normal();
                if (dims == 2 || i >= 4)
                    away.points[at][k] = rnd.Normal();
            }
        // Centres each group of four points on every coordinate, so each shape's centroid is at
        // the origin and, in 3D, its zero half stays zero. In 2D the third coordinate stays zero
        // throughout.
        for (Shape* s : {&reference, &away})
            for (std::size_t j = 0; j < 3; ++j)
                for (const std::size_t from : {std::size_t{0}, std::size_t{4}}) {
                    double mean = 0.0;
                    for (std::size_t i = from; i < from + 4; ++i)
                        mean += s->points[i][j] / 4;
                    for (std::size_t i = from; i < from + 4; ++i)
                        s->points[i][j] -= mean;
                }
        // In 2D a rotation mixes the reference with its quarter turn. Making the away shape
        // orthogonal to both keeps its inner product with every rotation of the reference at 0, so
        // rho is pi/2.
        if (dims == 2) {
            // Away from the reference and from its quarter turn.
            Shape turned = reference;
            // (x, y) becomes (-y, x). The reference and its quarter turn are orthogonal (sum of -x
            // y + y x = 0), so removing them one after the other leaves the away shape orthogonal
            // to both.
            for (auto& q : turned.points)
                q = {-q[1], q[0], 0.0};
            for (const Shape* r : {&reference, &turned}) {
                double rr = 0.0, ar = 0.0;
                for (std::size_t i = 0; i < static_cast<std::size_t>(p); ++i)
                    for (std::size_t j = 0; j < 2; ++j) {
                        rr += r->points[i][j] * r->points[i][j];
                        ar += away.points[i][j] * r->points[i][j];
                    }
                // Subtracts the projection ar / rr times the shape, the Gram-Schmidt step.
                for (std::size_t i = 0; i < static_cast<std::size_t>(p); ++i)
                    for (std::size_t j = 0; j < 2; ++j)
                        away.points[i][j] -= ar / rr * r->points[i][j];
            }
        }
        std::vector<Shape> shapes;
        // Five specimens near the reference, then the away shape as the sixth, at index 5 and at
        // 1-based position 6 below.
        for (int i = 0; i < 5; ++i)
            shapes.push_back(SimilarCopy(Perturbed(reference, 0.05, rnd), rnd));
        shapes.push_back(SimilarCopy(away, rnd));
        Session s(MakeList(shapes));
        s.ws.ReferenceMode = true;
        s.ws.Reference = MakeSpecimen(reference, "ref");
        s.ws.N1MenuClick();
        s.ws.StereographicMenuClick();
        s.ws.ComputeBtnClick();
        ASSERT_EQ("Results exist", s.display.status);
        EXPECT_NEAR(std::numbers::pi / 2, s.ws.ProcrustesDToRef->geti(6), 1e-12);
        // Two unit configurations at 90 degrees lie a chord of sqrt(2) apart; the stereographic
        // projection must keep that value and not blow it up.
        EXPECT_NEAR(std::sqrt(2.0), s.ws.TangentDToRef->geti(6), 1e-12);
        EXPECT_NEAR(1.0, s.ws.AlignedSet->Items(5).csize(), 1e-12);
        // The 2.0 limits also rule out a huge tangent distance or slope coming from the
        // projection.
        EXPECT_LT(s.ws.DistanceExtents.MaxTangentD, 2.0);
        EXPECT_LT(s.ws.ReferenceStatistics.Regression.Slope, 2.0);
    }
}

TEST(Compute, YieldsAtItsFixedPointsAndAdmitsNoSecondCommand)
{
    Session s(Sample(91, 5, 2, 25, 0.1));
    int attempts = 0;
    // Each yield tries a second compute from inside the first; those nested clicks must start
    // nothing.
    s.platform.onYield = [&] {
        ++attempts;
        s.ws.ComputeBtnClick();
    };
    s.ws.ComputeBtnClick();
    // Rows 10 and 20 of both pair loops and specimens 10 and 20 of the
    // reference loop; the GLS settles before its 10th iteration.
    EXPECT_EQ(6, s.platform.yields);
    EXPECT_EQ(6, attempts);
    // Only one GPA header shows that none of the six nested clicks started a compute, and the
    // outer compute still reached "Results exist".
    EXPECT_EQ(1, std::count(s.report.lines.begin(), s.report.lines.end(), "@H.....GPA iterations ....."));
    EXPECT_EQ("Results exist", s.display.status);
}

// The report and every saved result, for one number of threads.
struct Outcome {
    std::vector<std::string> report;
    std::vector<std::string> files;
    std::vector<std::string> gaugeAndCommands;
};

Outcome ComputeWithThreads(int threads, std::unique_ptr<TdataList> data, const ScratchDir& dir)
{
    // The data list is consumed; callers regenerate it from the same seed for each run.
    Session s(std::move(data));
    s.ws.ThreadCount = threads;
    s.ws.ComputeBtnClick();
    EXPECT_EQ("Results exist", s.display.status);
    // Whatever ThreadCount is, both recorders must count no foreign calls.
    EXPECT_EQ(0, s.platform.thread.ForeignCalls() + s.display.thread.ForeignCalls());
    Outcome o;
    o.report = s.report.lines;
    o.gaugeAndCommands = s.display.events;
    // Member-function pointers let one loop run each save, through .* on the workspace.
    const std::vector<std::pair<std::string, void (Workspace::*)(const std::string&)>> saves = {
        {"procrustes.kmx", &Workspace::SaveProcrustesDistances},
        {"tangent.csv", &Workspace::SaveTangentDistances},
        {"procrustes-ref.kmx", &Workspace::SaveProcrustesDToReference},
        {"tangent-ref.m", &Workspace::SaveTangentDToReference},
    };
    // Every call reuses the same names in dir, so each file is read right after it is saved,
    // before the next run overwrites it.
    for (const auto& [name, save] : saves) {
        (s.ws.*save)(dir.file(name));
        o.files.push_back(ReadBytes(dir.file(name)));
    }
    return o;
}

TEST(ComputeThreads, ReportAndSavedFilesAreTheSameBytesForAnyNumberOfThreads)
{
    // Big enough for many blocks of rows and several chunks of columns.
    for (const auto& [dims, p, n] : {std::tuple{2, 30, 600}, std::tuple{3, 12, 200}}) {
        ScratchDir dir;
        const Outcome one = ComputeWithThreads(1, Sample(101, p, dims, n, 0.15), dir);
        ASSERT_EQ(4u, one.files.size());
        for (const std::string& f : one.files)
            EXPECT_GT(f.size(), static_cast<std::size_t>(n));
        for (const int threads : {2, 8, 0}) {
            // The same seed rebuilds the same data, because each run needs a fresh list.
            const Outcome other = ComputeWithThreads(threads, Sample(101, p, dims, n, 0.15), dir);
            EXPECT_EQ(one.report, other.report) << dims << "D, " << threads << " threads";
            // Compared whole: a listing of the differences would be huge.
            EXPECT_TRUE(one.files == other.files) << dims << "D, " << threads << " threads";
            EXPECT_EQ(one.gaugeAndCommands, other.gaugeAndCommands) << dims << "D, " << threads << " threads";
        }
    }
}

// Thrown from a yield, as the desktop program stops a command when its
// window closes; no ovalis::Error.
struct Stopped {};

TEST(ComputeThreads, AStopAtAYieldEndsTheComputeWithNoThreadLeftRunning)
{
    for (const int threads : {1, 2, 8}) {
        // 1500 specimens: the half store with its diagonal holds 1500 * 1501 / 2 = 1,125,750
        // doubles, 9,006,000 bytes, which the snapshot below copies.
        Session s(Sample(103, 30, 2, 1500, 0.1));
        s.ws.ThreadCount = threads;
        // Throws at the first yield of the distances phase, while the Procrustes matrix is only
        // partly filled.
        s.platform.onYield = [&] {
            if (s.display.status == "Computing distances")
                throw Stopped{};
        };
        EXPECT_THROW(s.ws.ComputeBtnClick(), Stopped);
        ASSERT_TRUE(s.ws.ProcrustesD);
        const std::string before(reinterpret_cast<const char*>(s.ws.ProcrustesD->halfData()),
                                 1500u * 1501u / 2 * sizeof(double));
        // Any worker still writing after the stop would change the matrix during this pause.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(0, std::memcmp(before.data(), s.ws.ProcrustesD->halfData(), before.size()))
            << "the matrix changed after the stop, " << threads << " threads";
        // The stop came before the tangent matrix was made, so nothing of the distance stage is
        // offered.
        EXPECT_FALSE(s.ws.TangentD);
        EXPECT_FALSE(s.ws.IsEnabled(WorkspaceCommand::ViewPlot));
        EXPECT_FALSE(s.ws.IsEnabled(WorkspaceCommand::SaveProcrustesDistances));
        EXPECT_FALSE(s.ws.Busy());
        EXPECT_EQ(0, s.platform.busyDepth);
        EXPECT_EQ(0, s.platform.thread.ForeignCalls() + s.display.thread.ForeignCalls());
    }
}

TEST(ComputeThreads, EventsAreHandledOftenDuringALongCompute)
{
    // Each look at the clock costs a millisecond of the test's time, so the
    // phases that pace their yields by time (50 ms) yield every few dozen
    // looks on any machine; the rows' fixed yields come on top. One thread
    // looks at the clock after each block it completes; with more it also
    // looks while it waits, as often as the machine lets it. Where one
    // phase's pacer hands over to the next, the stretch can reach two
    // intervals. (The real time between yields is in bench/analysis.)
    using namespace std::chrono_literals;
    for (const int threads : {1, 2}) {
        Session s(Sample(107, 20, 3, 1200, 0.1));
        s.ws.ThreadCount = threads;
        // The recording clock advances 1 ms on each read.
        s.platform.clock.step = 1ms;
        const auto start = s.platform.clock.Peek();
        s.ws.ComputeBtnClick();
        const auto end = s.platform.clock.Peek();
        ASSERT_EQ("Results exist", s.display.status);
        EXPECT_EQ(0, s.platform.thread.ForeignCalls());
        // With one thread, the pacing's reads alone must exceed five 50 ms intervals, 250 ms of
        // the clock.
        if (threads == 1)  // the pacing read the platform's clock all through
            EXPECT_GT(end - start, 5 * 50ms) << s.platform.clock.reads << " reads";
        std::vector<std::chrono::steady_clock::time_point> times = s.platform.yieldTimes;
        // Yields come at every 10th row of three loops over 1200 rows, at least 3 * 120 = 360 in
        // all.
        ASSERT_GE(times.size(), 3 * 1200u / 10);
        // The start and the end are added so the stretches before the first yield and after the
        // last one count too.
        times.insert(times.begin(), start);
        times.push_back(end);
        std::chrono::steady_clock::duration largest{};
        for (std::size_t i = 1; i < times.size(); ++i)
            largest = std::max(largest, times[i] - times[i - 1]);
        // Two intervals plus two clock steps: 2 * 50 + 2 * 1 = 102 ms.
        EXPECT_LE(largest, 2 * 50ms + 2 * s.platform.clock.step)
            << std::chrono::duration<double>(largest).count() << " s of the clock without a yield, in "
            << s.platform.clock.reads << " reads, " << threads << " threads";
    }
}

} // namespace

namespace {

// ---- the compute that streams the pairs ------------------------------------------

constexpr std::int32_t kPictureWidth = 640, kPictureHeight = 480;

// The picture of the plot as the core draws it into an EMF, every call in
// its bytes.
std::string Picture(Workspace& ws, const TOptionsOrd& options, PlotMode mode, std::int32_t width = kPictureWidth)
{
    // The options are copied, so drawing works on its own copy and the caller's options stay as
    // given.
    TOptionsOrd o = options;
    EmfCanvas canvas(width, kPictureHeight);
    DrawDistancePlot(canvas, width, kPictureHeight, o, PlotInputsOf(ws), mode);
    return canvas.Finish();
}

// The drawing the tests plan before a compute that streams: its pixel map
// for extents.
PlotPlan PlanOf(const TOptionsOrd& options, bool equalScales)
{
    // The lambda captures the options by value, so later changes the test makes to its options do
    // not change the plan. Density colours choose count marking, otherwise bit marking.
    return {[options, equalScales](const TDistanceExtents& e) -> std::optional<PixelMap> {
                TOptionsOrd o = options;
                EmfCanvas canvas(kPictureWidth, kPictureHeight);
                return PairPixelMap(canvas, kPictureWidth, kPictureHeight, o, e, equalScales);
            },
            options.DensityColors ? PairMarking::Counts : PairMarking::Bits};
}

// What the plot window says over every fifth pixel, drawn with an index.
std::vector<std::string> Hover(Workspace& ws, const TOptionsOrd& options)
{
    // Probes every fifth pixel: 128 columns by 96 rows, 12,288 points, each tagged with its
    // coordinates.
    TOptionsOrd o = options;
    DotIndex index;
    EmfCanvas canvas(kPictureWidth, kPictureHeight);
    DrawDistancePlot(canvas, kPictureWidth, kPictureHeight, o, PlotInputsOf(ws), PlotMode{}, &index);
    std::vector<std::string> said;
    for (int y = 0; y < kPictureHeight; y += 5)
        for (int x = 0; x < kPictureWidth; x += 5)
            if (const auto dot = index.DotAt(x, y))
                for (const std::string& line : DescribeDot(PlotInputsOf(ws), *dot))
                    said.push_back(std::to_string(x) + "," + std::to_string(y) + ": " + line);
    return said;
}

// The files of every matrix form and the vectors, in one folder.
std::vector<std::string> SavedFiles(Workspace& ws, const ScratchDir& dir)
{
    // The file name's extension picks the format, so each matrix is saved in all three forms and
    // each vector in one.
    const std::vector<std::pair<std::string, void (Workspace::*)(const std::string&)>> saves = {
        {"p.kmx", &Workspace::SaveProcrustesDistances}, {"p.m", &Workspace::SaveProcrustesDistances},
        {"p.csv", &Workspace::SaveProcrustesDistances}, {"t.kmx", &Workspace::SaveTangentDistances},
        {"t.m", &Workspace::SaveTangentDistances},      {"t.csv", &Workspace::SaveTangentDistances},
        {"pr.csv", &Workspace::SaveProcrustesDToReference}, {"tr.m", &Workspace::SaveTangentDToReference},
    };
    std::vector<std::string> files;
    // Each file is read back right after it is saved into dir.
    for (const auto& [name, save] : saves) {
        (ws.*save)(dir.file(name));
        files.push_back(ReadBytes(dir.file(name)));
    }
    return files;
}

TEST(ComputeStreaming, ReportFilesPicturesAndHoverAreTheKeepingComputesBytes)
{
    struct Case {
        int dims, p, n;
        double sigma;
    } cases[] = {{2, 30, 500, 0.1}, {3, 12, 160, 0.15}, {2, 4, 9, 0.3}};
    // Three sample sizes times three thread counts make nine pairs of computes, one keeping and
    // one streaming.
    for (const Case& c : cases)
        for (const int threads : {1, 2, 8}) {
            const std::string what = std::to_string(c.dims) + "D, n = " + std::to_string(c.n) + ", " +
                                     std::to_string(threads) + " threads";
            ScratchDir keptDir, streamedDir;
            TOptionsOrd options{std::string()};
            options.AxisNumbers = true;
            Session kept(Sample(211, c.p, c.dims, c.n, c.sigma));
            kept.ws.ThreadCount = threads;
            kept.ws.ComputeBtnClick();
            Session streamed(Sample(211, c.p, c.dims, c.n, c.sigma));
            streamed.ws.ThreadCount = threads;
            streamed.ws.Matrices = MatrixKeeping::Stream;
            // The plan is set before the compute, so the streaming pass can mark the planned
            // picture's dots as it goes.
            streamed.ws.PlannedPlot = PlanOf(options, true);
            streamed.ws.ComputeBtnClick();

            EXPECT_EQ(kept.report.lines, streamed.report.lines) << what;
            EXPECT_EQ(kept.ws.IsEnabled(WorkspaceCommand::ViewPlot), streamed.ws.IsEnabled(WorkspaceCommand::ViewPlot));
            EXPECT_EQ(kept.display.Enabled(), streamed.display.Enabled()) << what;
            EXPECT_EQ("Results exist (streamed)", streamed.display.status) << what;
            // A streaming compute keeps no matrices; the pairs object alone stands for them.
            EXPECT_FALSE(streamed.ws.ProcrustesD || streamed.ws.TangentD) << what;
            ASSERT_TRUE(streamed.ws.Pairs) << what;
            // The pass of the compute marked the planned picture's dots.
            EXPECT_TRUE(streamed.ws.PlotMarks) << what;

            // The statistics a caller reads, to the bit.
            auto bits = [](const TDistanceStatistics& s) {
                const double values[] = {s.MinProcrustesD,      s.MaxProcrustesD,         s.MeanProcrustesD,
                                         s.MinTangentD,         s.MaxTangentD,            s.MeanTangentD,
                                         s.Regression.Slope,    s.Regression.Correlation, s.Regression.Error,
                                         s.Regression.PearsonR2};
                std::vector<std::uint64_t> b;
                for (const double v : values)
                    b.push_back(std::bit_cast<std::uint64_t>(v));
                return b;
            };
            EXPECT_EQ(bits(kept.ws.PairStatistics), bits(streamed.ws.PairStatistics)) << what;
            EXPECT_EQ(bits(kept.ws.ReferenceStatistics), bits(streamed.ws.ReferenceStatistics)) << what;

            // Pictures in every mode, the planned one with no other pass.
            for (const bool numbers : {true, false})
                for (const bool density : {true, false})
                    for (const PlotMode mode :
                         {PlotMode{true, false}, PlotMode{false, false}, PlotMode{true, true}}) {
                        options.AxisNumbers = numbers;
                        options.DensityColors = density;
                        EXPECT_TRUE(Picture(kept.ws, options, mode) == Picture(streamed.ws, options, mode))
                            << what << ", equal scales " << mode.EqualScales << ", to reference "
                            << mode.DistanceToReference << ", numbers " << numbers << ", density " << density;
                    }
            options.DensityColors = true;
            const auto passes = [&] {
                return std::count(streamed.display.statusHistory.begin(), streamed.display.statusHistory.end(),
                                  "Drawing the pairs");
            };
            // Counts the passes before and after drawing the planned picture; an unchanged count
            // shows the marks made during the compute were reused.
            const auto before = passes();
            options.AxisNumbers = true;
            Picture(streamed.ws, options, PlotMode{});
            EXPECT_EQ(before, passes()) << what << ": the planned picture took a pass of its own";
            EXPECT_EQ(Hover(kept.ws, options), Hover(streamed.ws, options)) << what;
            EXPECT_TRUE(SavedFiles(kept.ws, keptDir) == SavedFiles(streamed.ws, streamedDir)) << what;
            EXPECT_EQ(0, streamed.platform.thread.ForeignCalls() + streamed.display.thread.ForeignCalls());
            EXPECT_EQ("Results exist (streamed)", streamed.display.status) << what;
        }
}

TEST(ComputeStreaming, ADrawingOfAnotherLayoutMarksThePairsAnewWithTheGauge)
{
    // 300 specimens streamed, with a plan at the default width of 640.
    Session s(Sample(223, 10, 2, 300, 0.1));
    s.ws.Matrices = MatrixKeeping::Stream;
    TOptionsOrd options{std::string()};
    s.ws.PlannedPlot = PlanOf(options, true);
    s.ws.ComputeBtnClick();
    const std::size_t from = s.display.events.size();
    // Width 500 differs from the planned 640, so the saved marks do not fit and a new pass must
    // run, with the gauge shown.
    Picture(s.ws, options, PlotMode{}, 500);
    const std::size_t marking = s.display.Find("status:Drawing the pairs", from);
    ASSERT_NE(std::string::npos, marking);
    EXPECT_NE(std::string::npos, s.display.Find("gauge-shown:1", marking));
    EXPECT_EQ(99, s.display.GaugePositions(marking, s.display.events.size()).back());
    EXPECT_FALSE(s.display.gaugeShown);
    EXPECT_EQ("Results exist (streamed)", s.display.status);
    EXPECT_FALSE(s.ws.Busy());

    // While another command's pass runs (a matrix saved), no pass: the
    // drawing shows no pairs.
    bool asked = false;
    // The hook clears itself first so it runs only once. While the save's own pass runs, MarkPairs
    // must refuse and return false.
    s.platform.onYield = [&] {
        s.platform.onYield = nullptr;
        asked = true;
        EXPECT_TRUE(s.ws.Busy());
        EXPECT_FALSE(s.ws.MarkPairs(PixelMap{}, PairMarking::Bits));
    };
    ScratchDir dir;
    s.ws.SaveProcrustesDistances(dir.file("p.kmx"));
    EXPECT_TRUE(asked);
    EXPECT_FALSE(s.ws.Busy());
}

TEST(ComputeStreaming, AFailureStopsTheCommandWhereTheKeepingComputeStops)
{
    // Four copies of a configuration of unit size: rho is exactly 0.
    const Shape diamond{2, {{0.5, 0, 0}, {0, 0.5, 0}, {-0.5, 0, 0}, {0, -0.5, 0}}};
    // The same four diamonds as the keeping test above, so both computes must stop at the same
    // point with the same report.
    Session kept(MakeList({diamond, diamond, diamond, diamond}));
    Session streamed(MakeList({diamond, diamond, diamond, diamond}));
    streamed.ws.Matrices = MatrixKeeping::Stream;
    EXPECT_THROW_MSG(kept.ws.ComputeBtnClick(), FloatingPointError,
                     "Invalid floating point operation\nall specimens have the same shape");
    EXPECT_THROW_MSG(streamed.ws.ComputeBtnClick(), FloatingPointError,
                     "Invalid floating point operation\nall specimens have the same shape");
    EXPECT_EQ(kept.report.lines, streamed.report.lines);
    EXPECT_EQ(kept.display.Enabled(), streamed.display.Enabled());
    EXPECT_EQ("Computing statistics", streamed.display.status);
}

TEST(ComputeStreaming, MatricesAreKeptWhenTheyTakeAtMostHalfThePhysicalMemory)
{
    Session s(Sample(227, 5, 2, 20, 0.1));
    // The default keeps the matrices even for 2,000,000 specimens.
    EXPECT_TRUE(s.ws.KeepsMatrices(2000000)) << "kept by default";
    s.ws.Matrices = MatrixKeeping::Stream;
    EXPECT_FALSE(s.ws.KeepsMatrices(3));
    s.ws.Matrices = MatrixKeeping::WhenTheyFit;
    const double memory = static_cast<double>(PhysicalMemory());
    ASSERT_GT(memory, 0.0);
    // n (n + 1) doubles for both half stores.
    const auto fits = static_cast<std::int32_t>(std::sqrt(memory / 2 / sizeof(double))) - 2;
    EXPECT_TRUE(s.ws.KeepsMatrices(fits));
    EXPECT_FALSE(s.ws.KeepsMatrices(fits + 10));
    s.ws.ComputeBtnClick();
    EXPECT_TRUE(s.ws.ProcrustesD && s.ws.TangentD);
    EXPECT_EQ("Results exist", s.display.status);
}

// ---- cancelling a compute ------------------------------------------------------------

// What a user or a later command can see of a workspace.
struct Seen {
    std::vector<WorkspaceCommand> enabled;
    std::string status;
    bool gauge = false;
    std::vector<std::string> files;
    std::string picture;
    // The defaulted == compares every field, so any visible difference fails the comparison.
    bool operator==(const Seen&) const = default;
};

Seen SeenOf(Session& s, const ScratchDir& dir)
{
    // Files and a picture exist only when some results do; otherwise both stay empty.
    Seen seen{s.display.Enabled(), s.display.status, s.display.gaugeShown, {}, {}};
    if (s.ws.ProcrustesD || s.ws.Pairs) {
        seen.files = SavedFiles(s.ws, dir);
        seen.picture = Picture(s.ws, TOptionsOrd{std::string()}, PlotMode{});
    }
    // Saving writes report lines, which a cancel does not take back.
    s.report.lines.clear();
    return seen;
}

TEST(ComputeCancel, ACancelAtAnyYieldPutsTheWorkspaceBackAndTheNextComputeIsAsUninterrupted)
{
    const int n = 120, p = 8;
    for (const MatrixKeeping keeping : {MatrixKeeping::Keep, MatrixKeeping::Stream})
        for (const bool earlier : {false, true}) {
            // The same history without the cancelled compute: what the
            // compute after the cancel must give (a compute normalises the
            // data set, so a later one starts from there).
            ScratchDir dir;
            // Without RestoreOnCancel this history gives the report and the visible state that a
            // compute after a cancel must reproduce.
            Session plain(Sample(229, p, 2, n, 0.1));
            plain.ws.Matrices = keeping;
            if (earlier)
                plain.ws.ComputeBtnClick();
            plain.ws.StereographicMenuClick();
            plain.report.lines.clear();
            plain.ws.ComputeBtnClick();
            const std::vector<std::string> report = plain.report.lines;
            const Seen uninterrupted = SeenOf(plain, dir);

            // Yields of a whole compute, to cancel at each in turn.
            plain.platform.yields = 0;
            plain.ws.ComputeBtnClick();
            const int yields = plain.platform.yields;
            ASSERT_GT(yields, 3);

            // The step max(1, yields / 7) gives about eight cancel points; for 30 yields the step
            // is 4, at yields 1, 5, 9 up to 29.
            for (int at = 1; at <= yields; at += std::max(1, yields / 7)) {
                const std::string what = std::string(keeping == MatrixKeeping::Keep ? "kept" : "streamed") +
                                         (earlier ? ", after a compute" : "") + ", at yield " +
                                         std::to_string(at) + " of " + std::to_string(yields);
                Session s(Sample(229, p, 2, n, 0.1));
                s.ws.Matrices = keeping;
                s.ws.RestoreOnCancel = true;
                if (earlier)
                    s.ws.ComputeBtnClick();  // results of the orthogonal projection, made stale below
                s.ws.StereographicMenuClick();
                const Seen before = SeenOf(s, dir);
                int count = 0;
                s.platform.onYield = [&] {
                    if (++count == at)
                        throw Cancelled{};
                };
                EXPECT_THROW(s.ws.ComputeBtnClick(), Cancelled) << what;
                s.platform.onYield = nullptr;
                EXPECT_FALSE(s.ws.Busy()) << what;
                EXPECT_EQ(0, s.platform.busyDepth) << what;
                // Drops the cancel line before the comparison, since a cancel does not take back
                // report lines.
                s.report.lines.clear();
                // After the cancel, what a user or a later command sees must equal the state taken
                // just before the compute.
                EXPECT_TRUE(before == SeenOf(s, dir)) << what;

                s.ws.ComputeBtnClick();
                // The next compute must match the uninterrupted history line for line and file for
                // file.
                EXPECT_EQ(report, s.report.lines) << what;
                EXPECT_TRUE(uninterrupted == SeenOf(s, dir)) << what;
            }
        }
}

TEST(ComputeCancel, WithoutRestoringACancelStopsTheComputeLikeAnyOtherException)
{
    Session s(Sample(233, 8, 2, 200, 0.1));
    s.platform.onYield = [&] {
        if (s.display.status == "Computing distances")
            throw Cancelled{};
    };
    EXPECT_THROW(s.ws.ComputeBtnClick(), Cancelled);
    // Without restoring, the GLS results made before the stop stay, and stage one stays enabled.
    EXPECT_TRUE(s.ws.AlignedSet);
    EXPECT_TRUE(s.ws.IsEnabled(WorkspaceCommand::SaveAlignedSpecimens));
    EXPECT_FALSE(s.ws.IsEnabled(WorkspaceCommand::ViewPlot));
    EXPECT_FALSE(s.ws.Busy());
}

TEST(ComputeCancel, ACancelledComputeOrSaveLeavesOneLineSayingWhenAndTheFileAsItWas)
{
    // A fixed clock of 14:03:07 through the LocalTime hook makes the cancel line's time
    // predictable.
    std::tm at{};
    at.tm_hour = 14;
    at.tm_min = 3;
    at.tm_sec = 7;
    const struct {
        const char* what;
        bool restore;     // RestoreOnCancel
        const char* file; // saved with the streamed Procrustes distances; none: the compute
        const char* line; // the report line, "PATH" for the file's path
    } cases[] = {
        {"compute, put back", true, nullptr, "Computation cancelled by the user at 14:03:07."},
        {"compute, left as it stops", false, nullptr, "Computation cancelled by the user at 14:03:07."},
        {"save of a matrix", true, "p.kmx", "Save of PATH cancelled by the user at 14:03:07."},
        {"save of a CSV file", true, "p.csv", "Save of PATH cancelled by the user at 14:03:07."},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        Session s(Sample(233, 8, 2, 150, 0.1));
        s.ws.Matrices = MatrixKeeping::Stream;
        s.ws.RestoreOnCancel = c.restore;
        s.ws.LocalTime = [&at] { return at; };
        std::string expected = c.line;
        std::string path;
        // The save cases compute first, with no hook yet set, then put an older file at the target
        // path.
        if (c.file) {
            s.ws.ComputeBtnClick();
            path = dir.file(c.file);
            WriteBytes(path, "earlier file");
            expected.replace(expected.find("PATH"), 4, path);
        }
        s.report.lines.clear();
        // Cancels at the very first yield of the compute or the save.
        s.platform.onYield = [] { throw Cancelled{}; };
        if (c.file)
            EXPECT_THROW(s.ws.SaveProcrustesDistances(path), Cancelled) << c.what;
        else
            EXPECT_THROW(s.ws.ComputeBtnClick(), Cancelled) << c.what;
        s.platform.onYield = nullptr;
        ASSERT_FALSE(s.report.lines.empty()) << c.what;
        EXPECT_EQ(expected, s.report.lines.back()) << c.what;
        // Exactly one line mentions cancelling, whichever command was stopped.
        EXPECT_EQ(1, std::count_if(
                         s.report.lines.begin(), s.report.lines.end(),
                         [](const std::string& l) { return l.find(" cancelled by the user") != std::string::npos; }))
            << c.what;
        if (c.file) {
            // The earlier file keeps its bytes, and the folder holds only that one entry, so no
            // partly written file is left beside it.
            EXPECT_EQ("earlier file", ReadBytes(path)) << c.what;
            EXPECT_EQ(1u, dir.entries().size()) << c.what;
        }
        EXPECT_FALSE(s.ws.Busy()) << c.what;
    }
}

TEST(ComputeCancel, AnUncancelledComputeOrSaveSaysNothingOfCancelling)
{
    ScratchDir dir;
    Session s(Sample(233, 8, 2, 150, 0.1));
    s.ws.Matrices = MatrixKeeping::Stream;
    s.ws.RestoreOnCancel = true;
    s.ws.ComputeBtnClick();
    s.ws.SaveProcrustesDistances(dir.file("p.kmx"));
    for (const std::string& line : s.report.lines)
        EXPECT_EQ(std::string::npos, line.find(" cancelled by the user")) << line;
    // The report must not be empty, so the loop above had lines to check.
    EXPECT_FALSE(s.report.lines.empty());
}

} // namespace
