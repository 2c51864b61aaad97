/*
 * Tests the two superimposition entry points in two and three dimensions: a generalized fit that
 * iterates towards a consensus, and a one-pass fit to a given reference. Each test builds an
 * Alignment, which owns the input list, the reference, the aligned output and the axes. It also
 * owns recorders for the report lines, the display gauge and the platform. The test runs one entry
 * point through it, then reads back the recorded lines, gauge events, error places and the
 * normalised specimens. Later tests give missing landmarks as NaN, and their estimates and
 * centroid sizes come back through a size matrix passed in the items.
 */
#include "analysis/Fits.h"
#include "analysis/Superimposition.h"
#include "base/Errors.h"

#include "FailingAllocation.h"
#include "Recorders.h"
#include "Shapes.h"
#include "TestSupport.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <regex>

using namespace ovalis;
using namespace ovalis::test;

namespace {

// One superimposition on its own items, with recorders around it.
struct Alignment {
    // Takes ownership of the input list; reference, aligned and axes start empty, so each test
    // decides whether a reference is given before running.
    explicit Alignment(std::unique_ptr<TdataList> d) : data(std::move(d)) {}

    // Builds the items afresh on each call from the current members, so a reference set after
    // construction is seen. The file names given here are the ones error places carry: data.lmk
    // for specimens of the list, ref.lmk for the reference.
    bool Gls(ScalingMethod s = ScalingMethod::UnitCentroidSize, ProjectionMethod p = ProjectionMethod::Orthogonal)
    {
        const SuperimpositionItems items{*data, reference, aligned, s, p, "data.lmk", "ref.lmk", &iterationsRun};
        return GeneralizedAlignment(items, axes, report.sink(), display);
    }
    // Same items as Gls, but for the one-pass fit to the reference, which the test must have set
    // beforehand.
    bool ToReference(ScalingMethod s = ScalingMethod::UnitCentroidSize,
                     ProjectionMethod p = ProjectionMethod::Orthogonal)
    {
        const SuperimpositionItems items{*data, reference, aligned, s, p, "data.lmk", "ref.lmk", &iterationsRun};
        return AlignWithReference(items, axes, report.sink(), display);
    }
    // The iteration lines of a GLS run, as (iteration, change).
    std::vector<std::pair<int, double>> Iterations() const
    {
        // regex_match needs the whole line to match, so only lines of an integer and one number
        // with exactly eight decimals count. "    1 0.00000000" gives (1, 0.0), while rows
        // carrying a third estimates column do not match.
        static const std::regex line(R"( *(\d+) (\d\.\d{8}))");
        std::vector<std::pair<int, double>> found;
        std::smatch m;
        for (const std::string& l : report.lines)
            if (std::regex_match(l, m, line))
                found.emplace_back(std::stoi(m[1]), std::stod(m[2]));
        return found;
    }

    // The tests read errors with their places, busyShown, busyDepth and yields from this recorder
    // after a run.
    RecordingPlatform platform;
    // Stays -1 until a run writes its count through the pointer in the items, so a run that never
    // sets it is told apart from one reporting 0.
    int iterationsRun = -1;
    std::unique_ptr<TdataList> data;
    std::unique_ptr<TSpecimen> reference;
    std::unique_ptr<TdataList> aligned;
    std::unique_ptr<Tmatrix> axes;
    // Collects the lines written to report.sink(); tests compare them in order against expected
    // text.
    Report report;
    // Gauge values and shown/hidden changes are recorded as strings in events, and gaugeShown
    // holds the last state.
    RecordingDisplay display;
};

// Everything is drawn from one Random seeded here, which the tests' exact iteration counts rely
// on.
std::unique_ptr<TdataList> Sample(std::uint64_t seed, int p, int dims, int n, double sigma)
{
    Random rnd(seed);
    const Shape mean = RandomShape(rnd, p, dims);
    return MakeSample(mean, n, sigma, rnd);
}

// Prints s into a scratch Report with the arguments 10 and 5 and returns the lines, so expected
// report tails can be built from them.
std::vector<std::string> Printed(const TSpecimen& s)
{
    Report r;
    s.print(r.sink(), 10, 5);
    return r.lines;
}

// Sums products coordinate by coordinate over a's landmarks and dimensions, both counted from 1; b
// needs at least as many. For a unit-size reference r, a point x of the tangent plane at r has
// Dot(x, r) = 1.
double Dot(const TSpecimen& a, const TSpecimen& b)
{
    double s = 0.0;
    for (int i = 1; i <= a.nLM(); ++i)
        for (int c = 1; c <= a.nDims(); ++c)
            s += a.getXY3(i, c) * b.getXY3(i, c);
    return s;
}

// The stored size must be exactly 1, and a copy with its centroid and size recomputed must agree
// to 1e-14 with the centre at the origin. Recomputing on a copy leaves s as the run left it; z is
// checked in 2D as well.
void ExpectNormalised(const TSpecimen& s)
{
    EXPECT_EQ(1.0, s.csize());
    std::unique_ptr<TSpecimen> check;
    s.CopyTo(check);
    check->Centroids();
    EXPECT_NEAR(1.0, check->csize(), 1e-14);
    EXPECT_NEAR(0.0, check->Centroid().x, 1e-14);
    EXPECT_NEAR(0.0, check->Centroid().y, 1e-14);
    EXPECT_NEAR(0.0, check->Centroid().z, 1e-14);
}

// The parameter is the number of dimensions, 2 or 3.
class Gls : public testing::TestWithParam<int> {};

TEST_P(Gls, ReportsIterationsAndTheConsensus)
{
    const int dims = GetParam();
    // Seven landmarks, twelve specimens, spread 0.3: enough noise to need several iterations, yet
    // settling before the cap of 16.
    Alignment run(Sample(1, 7, dims, 12, 0.3));
    ASSERT_TRUE(run.Gls());
    const auto& lines = run.report.lines;
    const auto iterations = run.Iterations();
    const std::size_t k = iterations.size();
    // k lies in 2..15: more than one iteration, and convergence before the sixteen-iteration cap.
    ASSERT_GE(k, 2u);
    ASSERT_LT(k, 16u);
    EXPECT_EQ(static_cast<int>(k), run.iterationsRun);

    EXPECT_EQ("@H.....GPA iterations .....", lines[0]);
    EXPECT_EQ(" iter     change", lines[1]);
    for (std::size_t i = 0; i < k; ++i) {
        EXPECT_EQ(static_cast<int>(i + 1), iterations[i].first);
        // Each row is formatted as "%5d %10.8f", giving 5 + 1 + 10 = 16 characters.
        EXPECT_EQ(16u, lines[2 + i].size()) << lines[2 + i];
        // Every change but the last is at least 1e-7 (printed rounded).
        if (i + 1 < k) {
            EXPECT_GE(iterations[i].second, 1e-7);
        } else {
            EXPECT_LE(iterations[i].second, 1e-7);
        }
    }
    // After the header, the column header and the k rows come the closing text and the printed
    // consensus, and nothing else.
    std::vector<std::string> tail(lines.begin() + static_cast<long>(2 + k), lines.end());
    std::vector<std::string> expected = {"Reference aligned with its PCA axes.", " ", "Consensus configuration:", " "};
    ASSERT_TRUE(run.reference);
    for (const std::string& l : Printed(*run.reference))
        expected.push_back(l);
    EXPECT_EQ(expected, tail);

    // The consensus: the normalised mean, named as such.
    EXPECT_EQ("Consensus configuration", run.reference->ID());
    ExpectNormalised(*run.reference);

    // Gauge: 0 when shown, then (1 - change) * 100 per iteration, hidden.
    const auto& ev = run.display.events;
    // There are k + 3 events: the reset to 0, showing, one value per iteration, then hiding. A
    // change of 0.3 shows as lround(70.0) = 70, and one of 1e-8 as 100.
    ASSERT_EQ(k + 3, ev.size());
    EXPECT_EQ("gauge:0", ev[0]);
    EXPECT_EQ("gauge-shown:1", ev[1]);
    for (std::size_t i = 0; i < k; ++i)
        EXPECT_EQ("gauge:" + std::to_string(std::lround((1 - iterations[i].second) * 100)), ev[2 + i]);
    EXPECT_EQ("gauge-shown:0", ev.back());
    // The busy indicator is raised once, and its depth is back to 0 at the end.
    EXPECT_EQ(1, run.platform.busyShown);
    EXPECT_EQ(0, run.platform.busyDepth);
}

TEST_P(Gls, SameShapesSettleInOneIteration)
{
    const int dims = GetParam();
    Random rnd(5);
    const Shape s = RandomShape(rnd, 6, dims);
    // Four similar copies of one shape already agree after the first fit, so the first iteration
    // moves the consensus by 0.
    Alignment run(MakeList({SimilarCopy(s, rnd), SimilarCopy(s, rnd), SimilarCopy(s, rnd), SimilarCopy(s, rnd)}));
    ASSERT_TRUE(run.Gls());
    const auto iterations = run.Iterations();
    ASSERT_EQ(1u, iterations.size());
    EXPECT_EQ(1, run.iterationsRun);
    // For a zero change, four spaces pad the 1 to width 5.
    EXPECT_EQ("    1 0.00000000", run.report.lines[2]);
}

TEST_P(Gls, StopsAfterSixteenIterations)
{
    const int dims = GetParam();
    // Shapes that hardly share a mean: the change stays above 1e-7.
    Alignment run(Sample(2, 6, dims, 8, 3.0));
    ASSERT_TRUE(run.Gls());
    const auto iterations = run.Iterations();
    // Sixteen rows numbered 1 to 16, the last still above the 1e-7 criterion: the count, not the
    // change, ended the loop.
    ASSERT_EQ(16u, iterations.size());
    EXPECT_EQ(16, run.iterationsRun);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(i + 1, iterations[static_cast<std::size_t>(i)].first);
    EXPECT_GT(iterations.back().second, 1e-7);
    // The event loop runs after the 10th iteration only.
    EXPECT_EQ(1, run.platform.yields);
}

TEST_P(Gls, AlignedSpecimensAndTheirSizes)
{
    const int dims = GetParam();
    // Both scalings run on the same sample, rebuilt on each pass from seed 9.
    for (const ScalingMethod scaling : {ScalingMethod::UnitCentroidSize, ScalingMethod::CosRho}) {
        Alignment run(Sample(9, 8, dims, 6, 0.4));
        // An empty ID is replaced by "Aligned " and the 1-based position, here 4; the other
        // specimens keep IDs S1, S2 and so on.
        run.data->Items(3).setID("");
        run.data->Items(1).setComment("juvenile");
        run.data->Items(2).setOrigScale(0.25);
        // ProjectionMethod::None keeps the sizes the scaling gives, so they can be checked
        // directly.
        ASSERT_TRUE(run.Gls(scaling, ProjectionMethod::None));
        ASSERT_EQ(6, run.aligned->Count());
        for (int i = 0; i < 6; ++i) {
            const TSpecimen& a = run.aligned->Items(i);
            EXPECT_EQ(i == 3 ? "Aligned 4" : "S" + std::to_string(i + 1), a.ID());
            EXPECT_EQ(8, a.nLM());
            EXPECT_EQ(dims, a.nDims());
            if (scaling == ScalingMethod::UnitCentroidSize) {
                EXPECT_NEAR(1.0, a.csize(), 1e-14);
            } else {
                // Under CosRho each size is the cosine of a nonzero Procrustes distance, so below
                // 1; with spread 0.4 it stays above 0.8.
                EXPECT_LT(a.csize(), 1.0);
                EXPECT_GT(a.csize(), 0.8);
            }
            // The run also normalises the input specimens in place.
            ExpectNormalised(run.data->Items(i));
        }
        // The generalized fit carries the comment and the scale from input to aligned specimen.
        EXPECT_EQ("juvenile", run.aligned->Items(1).comment());
        EXPECT_EQ(0.25, run.aligned->Items(2).OrigScale());
    }
}

TEST_P(Gls, ProjectionsLandInTheTangentPlaneAtTheConsensus)
{
    const int dims = GetParam();
    // The orthogonal projection for any size, the stereographic one for
    // configurations of unit size.
    const std::pair<ScalingMethod, ProjectionMethod> cases[] = {
        {ScalingMethod::CosRho, ProjectionMethod::Orthogonal},
        {ScalingMethod::UnitCentroidSize, ProjectionMethod::Orthogonal},
        {ScalingMethod::UnitCentroidSize, ProjectionMethod::Stereographic}};
    for (const auto& [scaling, projection] : cases) {
        // The sample from seed 13 is remade for each case, so the runs share no state.
        Alignment run(Sample(13, 6, dims, 10, 0.5));
        ASSERT_TRUE(run.Gls(scaling, projection));
        for (int i = 0; i < run.aligned->Count(); ++i)
            EXPECT_NEAR(1.0, Dot(run.aligned->Items(i), *run.reference), 1e-13);
    }
}

// Every TEST_P of the suite runs once in 2D and once in 3D.
INSTANTIATE_TEST_SUITE_P(Dims, Gls, testing::Values(2, 3));

class ToReference : public testing::TestWithParam<int> {};

TEST_P(ToReference, FitsEverySpecimenOnceToTheGivenReference)
{
    const int dims = GetParam();
    Random rnd(21);
    const Shape mean = RandomShape(rnd, 7, dims);
    // mean and rnd are shared across both scalings, so the second pass draws a different sample
    // from the first.
    for (const ScalingMethod scaling : {ScalingMethod::UnitCentroidSize, ScalingMethod::CosRho}) {
        Alignment run(MakeSample(mean, 5, 0.3, rnd));
        // The comment set on this input must not reach the aligned specimen in this fit.
        run.data->Items(0).setComment("not copied");
        run.reference = MakeSpecimen(SimilarCopy(mean, rnd), "ref");
        // Size and centroid of the reference before the run, to be found again in OrigCsize and
        // FOrigCentroid afterwards.
        const double size = run.reference->csize();
        const Tcoords3 centre = run.reference->Centroid();
        ASSERT_TRUE(run.ToReference(scaling, ProjectionMethod::None));
        // The one-pass fit reports 0 iterations.
        EXPECT_EQ(0, run.iterationsRun);

        // The report starts with an empty line and the LS header, then the PCA line and the
        // normalised reference as printed after the run.
        std::vector<std::string> expected = {"", "LS computations:", "Reference aligned with its PCA axes.", " ",
                                             "Normalized reference configuration:", " "};
        for (const std::string& l : Printed(*run.reference))
            expected.push_back(l);
        EXPECT_EQ(expected, run.report.lines);

        const TSpecimen& ref = *run.reference;
        // The reference keeps its earlier centroid size and centroid exactly, while its
        // coordinates are normalised.
        EXPECT_EQ(size, ref.OrigCsize());
        EXPECT_EQ(centre.x, ref.FOrigCentroid.x);
        EXPECT_EQ(centre.y, ref.FOrigCentroid.y);
        ExpectNormalised(ref);
        for (int i = 0; i < 5; ++i) {
            const TSpecimen& x = run.data->Items(i);
            const TSpecimen& a = run.aligned->Items(i);
            ExpectNormalised(x);
            EXPECT_EQ("", a.comment());
            // Fitted once to the reference as it ends up, and left as fitted.
            std::unique_ptr<TSpecimen> fit = std::make_unique<TSpecimen>(7, dims);
            if (dims == 2) {
                FitSimilarity2D(*x.xy(), ref, *fit->xy());
            } else {
                FitRotation3D(7, *x.xyz(), *ref.xyz(), *fit->xyz());
            }
            fit->Centroids();
            // rho is the Procrustes distance between the normalised specimen and the reference.
            const double cosRho = std::cos(dims == 2 ? ProcrustesDistance2D(x, ref).rho
                                                     : ProcrustesDistance3D(7, *x.xyz(), *ref.xyz()).rho);
            // Unit scaling rescales the fit to size 1. Under CosRho the 2D similarity fit already
            // has size cos rho, while the 3D rotation keeps size 1 and must be multiplied by it;
            // rho = 0.1 gives about 0.995.
            if (scaling == ScalingMethod::UnitCentroidSize) {
                EXPECT_NEAR(1.0, a.csize(), 1e-14);
                fit->Mult(1.0 / fit->csize());
            } else {
                EXPECT_NEAR(cosRho, a.csize(), 1e-12);
                if (dims == 3)
                    fit->Mult(cosRho);
            }
            // The square root of Diff must stay under 1e-13, so the aligned and expected specimens
            // agree to rounding.
            EXPECT_LT(std::sqrt(fit->Diff(a)), 1e-13);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Dims, ToReference, testing::Values(2, 3));

// Each block holds one failed run: first GLS, then the fit to a reference.
TEST(Superimposition, OutOfMemoryReportsFailure)
{
    // 5000 landmarks: the first large block a run allocates is its own.
    Random rnd(2);
    const Shape big = RandomShape(rnd, 5000, 2);
    {
        Alignment run(MakeList({big, Perturbed(big, 0.1, rnd), Perturbed(big, 0.1, rnd)}));
        run.reference = MakeSpecimen(big, "old");
        // A 5000-landmark 2D specimen of doubles takes 5000 × 2 × 8 = 80,000 bytes, more than 64 ×
        // 1024 = 65,536.
        FailNextAllocationOf(64 * 1024);
        EXPECT_FALSE(run.Gls());
        // Running out of memory goes to the platform as one message placed at the data file, and
        // the run returns false rather than throwing.
        EXPECT_EQ(std::vector<std::string>{"Out of memory allocating arrays"}, run.platform.errors);
        EXPECT_EQ("data.lmk", run.platform.places.at(0).file);
        // A failed generalized run leaves reference and aligned empty, even though a reference was
        // set beforehand; the gauge is hidden and the busy depth is back to 0.
        EXPECT_FALSE(run.reference);
        EXPECT_FALSE(run.aligned);
        EXPECT_FALSE(run.display.gaugeShown);
        EXPECT_EQ(0, run.platform.busyDepth);
    }
    {
        Alignment run(MakeList({big, Perturbed(big, 0.1, rnd), Perturbed(big, 0.1, rnd)}));
        run.reference = MakeSpecimen(big, "ref");
        FailNextAllocationOf(64 * 1024);
        EXPECT_FALSE(run.ToReference());
        EXPECT_EQ(std::vector<std::string>{"Out of memory allocating arrays"}, run.platform.errors);
        EXPECT_EQ("data.lmk", run.platform.places.at(0).file);
        // A failed fit to a reference keeps the given reference.
        EXPECT_TRUE(run.reference);
        EXPECT_FALSE(run.aligned);
        EXPECT_FALSE(run.display.gaugeShown);
        EXPECT_EQ(0, run.platform.busyDepth);
    }
}

// s with all its landmarks at one point.
Shape AtOnePoint(Shape s)
{
    // Every landmark at (2, 3, 0) gives a centroid size of zero, which no fit can scale.
    for (auto& q : s.points)
        q = {2.0, 3.0, 0.0};
    return s;
}

TEST(Superimposition, OtherErrorsPassThroughAndHideTheGauge)
{
    // A specimen whose landmarks coincide cannot be fitted in 2D.
    Random rnd(3);
    const Shape s = RandomShape(rnd, 5, 2);
    Alignment run(MakeList({s, Perturbed(s, 0.1, rnd), AtOnePoint(s)}));
    // This error reaches the caller as an exception, with the coincidence text after the floating
    // point line.
    EXPECT_THROW_MSG(run.Gls(), FloatingPointError,
                     std::string("Invalid floating point operation\n") + kLandmarksCoincide);
    // Gauge hidden and busy depth 0 even though the run was left by an exception, and the platform
    // recorded no error.
    EXPECT_FALSE(run.display.gaugeShown);
    EXPECT_EQ(0, run.platform.busyDepth);
    EXPECT_TRUE(run.platform.errors.empty());
}

// s with one landmark moved so far that its centroid overflows.
Shape BeyondTheDoubles(Shape s)
{
    // Two landmarks at the largest double: their sum for the centroid is already beyond it and
    // becomes infinite.
    const double big = std::numeric_limits<double>::max();
    s.points[0] = {big, big, 0.0};
    s.points[1] = {big, big, 0.0};
    return s;
}

// An error caused by one specimen (all its landmarks at one point, or a size
// beyond the doubles) names that specimen, its identifier and its file, in
// either fit, in 2D and in 3D.
TEST(Superimposition, AnErrorCausedByOneSpecimenNamesIt)
{
    for (const int dims : {2, 3}) {
        Random rnd(5);
        const Shape s = RandomShape(rnd, 5, dims);
        const Shape point = AtOnePoint(s);
        const Shape huge = BeyondTheDoubles(s);
        Shape tiny = s;
        for (auto& q : tiny.points)
            q = {q[0] * 1e-312, q[1] * 1e-312, q[2] * 1e-312};
        struct Case {
            const char* what;
            std::vector<Shape> data;
            bool toReference;
            const Shape* reference;
            const char* message;
            ErrorPlace place;
        };
        const std::string coincide = std::string("Invalid floating point operation\n") + kLandmarksCoincide;
        // invalid points into coincide, which lives to the end of this pass, longer than the cases
        // using it.
        const char* const invalid = coincide.c_str();
        const char* const overflow = "Floating point overflow";
        const Case cases[] = {
            {"GLS, 3rd", {s, Perturbed(s, 0.1, rnd), point, s}, false, nullptr, invalid, {"data.lmk", 0, 3, "wing3 "}},
            {"GLS, 1st", {point, s, Perturbed(s, 0.1, rnd)}, false, nullptr, invalid, {"data.lmk", 0, 1, "wing1 "}},
            {"to a reference, 2nd", {s, point, s}, true, &s, invalid, {"data.lmk", 0, 2, "wing2 "}},
            {"the reference", {s, s, s}, true, &point, invalid, {"ref.lmk", 0, 1, "Ref"}},
            {"huge, GLS, 2nd", {s, huge, s}, false, nullptr, overflow, {"data.lmk", 0, 2, "wing2 "}},
            {"huge, GLS, 1st", {huge, s, s}, false, nullptr, overflow, {"data.lmk", 0, 1, "wing1 "}},
            {"huge, to a reference, 3rd", {s, s, huge}, true, &s, overflow, {"data.lmk", 0, 3, "wing3 "}},
            {"a huge reference", {s, s, s}, true, &huge, overflow, {"ref.lmk", 0, 1, "Ref"}},
            {"tiny, GLS, 2nd", {s, tiny, s}, false, nullptr, kCoordinatesTooSmall, {"data.lmk", 0, 2, "wing2 "}},
            {"a tiny reference", {s, s, s}, true, &tiny, kCoordinatesTooSmall, {"ref.lmk", 0, 1, "Ref"}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " in " + std::to_string(dims) + "D");
            Alignment run(MakeList(c.data));
            for (int i = 0; i < run.data->Count(); ++i)
                run.data->Items(i).setID("wing" + std::to_string(i + 1) + " ");
            if (c.toReference)
                run.reference = MakeSpecimen(*c.reference, "Ref");
            try {
                // A run that throws nothing fails the case; an exception other than Error escapes
                // the catch and fails the test.
                c.toReference ? run.ToReference() : run.Gls();
                ADD_FAILURE() << "no error";
            } catch (const Error& e) {
                EXPECT_STREQ(c.message, e.what());
                EXPECT_EQ(c.place.file, e.Place().file);
                EXPECT_EQ(0, e.Place().line);
                EXPECT_EQ(c.place.specimen, e.Place().specimen);
                EXPECT_EQ(c.place.specimenId, e.Place().specimenId);
            }
        }
    }
}

} // namespace

namespace {

// The specimens of shapes with the listed landmarks (numbered from 1) of
// some of them missing (NaN), as a reader hands them on.
std::unique_ptr<TdataList> WithMissing(const std::vector<Shape>& shapes,
                                       const std::vector<std::pair<int, int>>& missing)
{
    // landmark is 1-based as putXY3 takes it, and specimen is the 0-based list index. dims is read
    // from shapes[0], so shapes must not be empty.
    auto list = MakeList(shapes);
    for (const auto& [specimen, landmark] : missing)
        for (int d = 1; d <= shapes[0].dims; ++d)
            list->Items(specimen).putXY3(landmark, d, std::nan(""));
    return list;
}

double LargestDifference(const TSpecimen& a, const TSpecimen& b)
{
    // Largest absolute difference over all coordinates, 0 for equal specimens; b needs at least
    // a's landmark and dimension counts.
    double most = 0.0;
    for (int i = 1; i <= a.nLM(); ++i)
        for (int d = 1; d <= a.nDims(); ++d)
            most = std::max(most, std::abs(a.getXY3(i, d) - b.getXY3(i, d)));
    return most;
}

} // namespace

// The parameter is the number of dimensions, 2 or 3.
class Estimate : public testing::TestWithParam<int> {};

// Specimens of one shape: a missing landmark comes back as the full data
// give it, whichever specimens lack which landmarks.
TEST_P(Estimate, SimilarCopiesGetTheirMissingLandmarksBack)
{
    const int dims = GetParam();
    const struct {
        const char* what;
        int copies;
        std::vector<std::pair<int, int>> missing; // (specimen from 0, landmark from 1)
        std::string line;
    } cases[] = {
        {"one landmark of the second", 2, {{1, 3}}, "Missing landmarks estimated: 1 landmarks of 1 specimens."},
        {"the first specimen lacks one", 2, {{0, 1}}, "Missing landmarks estimated: 1 landmarks of 1 specimens."},
        {"several in several", 4, {{1, 2}, {1, 5}, {3, 4}, {0, 6}},
         "Missing landmarks estimated: 4 landmarks of 3 specimens."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Random rnd(41);
        const Shape shape = RandomShape(rnd, 6, dims);
        std::vector<Shape> shapes;
        // Every copy comes from the same shape, so filling a hole from the others recovers the
        // full value.
        for (int k = 0; k < c.copies; ++k)
            shapes.push_back(SimilarCopy(shape, rnd));
        for (const bool toReference : {false, true}) {
            SCOPED_TRACE(toReference ? "to a reference" : "generalized");
            // full has every landmark; holed holds the same shapes with the listed landmarks set
            // to NaN.
            Alignment full(MakeList(shapes));
            Alignment holed(WithMissing(shapes, c.missing));
            // The sizes of the specimens that lack landmarks wait for them.
            auto sizes = std::make_unique<Tmatrix>("Centroid size", Tkind::Rectangular, c.copies, 1);
            const auto lacks = [&c](int k) {
                return std::any_of(c.missing.begin(), c.missing.end(), [k](const auto& m) { return m.first == k; });
            };
            // NaN marks the entries the run must fill; -1 marks specimens with every landmark,
            // whose entries must be left as they are.
            for (int k = 0; k < c.copies; ++k)
                sizes->fullData()[k] = lacks(k) ? std::nan("") : -1.0;
            // The items are built by hand so the size matrix can be passed; reference and aligned
            // are holed's own members.
            const SuperimpositionItems items{*holed.data, holed.reference, holed.aligned,
                                             ScalingMethod::UnitCentroidSize, ProjectionMethod::Orthogonal,
                                             "data.lmk", "ref.lmk", &holed.iterationsRun, nullptr, sizes.get()};
            if (toReference) {
                full.reference = MakeSpecimen(SimilarCopy(shape, rnd), "ref");
                // Copied before full.ToReference runs, because that run normalises full.reference;
                // this way both runs start from the same reference.
                full.reference->CopyTo(holed.reference);
                ASSERT_TRUE(full.ToReference());
                ASSERT_TRUE(AlignWithReference(items, holed.axes, holed.report.sink(), holed.display));
            } else {
                ASSERT_TRUE(full.Gls());
                ASSERT_TRUE(GeneralizedAlignment(items, holed.axes, holed.report.sink(), holed.display));
            }
            for (int k = 0; k < c.copies; ++k) {
                const double size = MakeSpecimen(shapes[static_cast<std::size_t>(k)])->csize();
                // A lacking specimen gets the centroid size of its complete shape, to 1e-12
                // relative; the others still hold -1.
                EXPECT_NEAR(lacks(k) ? size : -1.0, sizes->fullData()[k], 1e-12 * size) << k;
            }
            for (int k = 0; k < c.copies; ++k) {
                // Normalised in their own frames, with the estimates kept:
                // the distances read them.
                EXPECT_LT(LargestDifference(full.data->Items(k), holed.data->Items(k)), 1e-12) << k;
                // One shape: every specimen lands on the consensus (the start,
                // and so the axes, may differ from the full data's).
                EXPECT_LT(LargestDifference(*holed.reference, holed.aligned->Items(k)), 1e-12) << k;
            }
            const auto& lines = holed.report.lines;
            // The holed run reports its count line, while the full run writes no line containing
            // "estimate" at all.
            EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end());
            const auto& plain = full.report.lines;
            EXPECT_EQ(std::find_if(plain.begin(), plain.end(),
                                   [](const std::string& l) { return l.find("estimate") != std::string::npos; }),
                      plain.end());
        }
    }
}

// Noisy specimens, fitted to a reference: the estimate is the reference's
// landmark under the inverse of the fit on the present landmarks, here
// computed in long double from the raw coordinates.
TEST(Estimate, ToAReferenceIsTheInverseOfTheFitOnThePresentLandmarks)
{
    Random rnd(43);
    const Shape mean = RandomShape(rnd, 7, 2);
    const Shape raw = SimilarCopy(Perturbed(mean, 0.3, rnd), rnd);
    // Only the first specimen, a noisy copy, lacks landmarks (2 and 6); the other two are
    // complete.
    Alignment run(WithMissing({raw, SimilarCopy(mean, rnd), SimilarCopy(mean, rnd)}, {{0, 2}, {0, 6}}));
    run.reference = MakeSpecimen(SimilarCopy(mean, rnd), "ref");
    ASSERT_TRUE(run.ToReference(ScalingMethod::UnitCentroidSize, ProjectionMethod::None));
    // Read after the run, so this is the normalised reference the fit used.
    const TSpecimen& ref = *run.reference;

    using Point = std::complex<long double>;
    // 0-based: entries 1 and 5 stand for landmarks 2 and 6.
    const std::vector<bool> absent = {false, true, false, false, false, true, false};
    Point xMean, tMean;
    for (int i = 0; i < 7; ++i)
        if (!absent[static_cast<std::size_t>(i)]) {
            xMean += Point(raw.points[static_cast<std::size_t>(i)][0], raw.points[static_cast<std::size_t>(i)][1]);
            tMean += Point(ref.getXY3(i + 1, 1), ref.getXY3(i + 1, 2));
        }
    // The means are over the five present landmarks only.
    xMean /= 5.0L;
    tMean /= 5.0L;
    Point cross;
    long double size = 0;
    for (int i = 0; i < 7; ++i)
        if (!absent[static_cast<std::size_t>(i)]) {
            const Point x =
                Point(raw.points[static_cast<std::size_t>(i)][0], raw.points[static_cast<std::size_t>(i)][1]) - xMean;
            cross += std::conj(x) * (Point(ref.getXY3(i + 1, 1), ref.getXY3(i + 1, 2)) - tMean);
            size += std::norm(x);
        }
    // a = Σ conj(x)(t − t̄) / Σ|x|² is the complex least-squares similarity, rotation and scale
    // together, mapping the centred present landmarks onto the reference's.
    const Point a = cross / size;
    // The fitted specimen: present landmarks under the fit, missing ones
    // on the reference's; then centred and scaled to unit size.
    std::vector<Point> fitted;
    Point centre;
    for (int i = 0; i < 7; ++i) {
        const Point t = Point(ref.getXY3(i + 1, 1), ref.getXY3(i + 1, 2));
        const Point x =
            Point(raw.points[static_cast<std::size_t>(i)][0], raw.points[static_cast<std::size_t>(i)][1]) - xMean;
        // A missing landmark takes the reference's position: the inverse fit puts its estimate
        // there, and the fit brings it back.
        fitted.push_back(absent[static_cast<std::size_t>(i)] ? t : a * x + tMean);
        // The centre is taken over all seven landmarks, estimates included, and so is the size
        // below.
        centre += fitted.back() / 7.0L;
    }
    long double norm = 0;
    for (Point& f : fitted) {
        f -= centre;
        norm += std::norm(f);
    }
    const TSpecimen& aligned = run.aligned->Items(0);
    for (int i = 0; i < 7; ++i) {
        // Dividing by the square root of the summed squared norms scales the configuration to unit
        // centroid size.
        const Point expected = fitted[static_cast<std::size_t>(i)] / std::sqrt(norm);
        EXPECT_NEAR(static_cast<double>(expected.real()), aligned.getXY3(i + 1, 1), 1e-12) << i;
        EXPECT_NEAR(static_cast<double>(expected.imag()), aligned.getXY3(i + 1, 2), 1e-12) << i;
    }
}

// The iterations settle the consensus and the estimates together; every
// specimen lacking a landmark leaves no complete one to start from.
TEST_P(Estimate, IteratesUntilTheEstimatesSettle)
{
    const int dims = GetParam();
    // Seed 7 gives ten specimens of eight landmarks with spread 0.2.
    auto sample = Sample(7, 8, dims, 10, 0.2);
    std::vector<Shape> shapes;
    // Copies the sample's coordinates into Shapes, with z = 0 in 2D, so WithMissing can rebuild a
    // list from them.
    for (int k = 0; k < sample->Count(); ++k) {
        Shape s{dims, {}};
        for (int i = 1; i <= 8; ++i)
            s.points.push_back({sample->Items(k).getXY3(i, 1), sample->Items(k).getXY3(i, 2),
                                dims == 3 ? sample->Items(k).getXY3(i, 3) : 0.0});
        shapes.push_back(s);
    }
    std::vector<std::pair<int, int>> missing;
    // Specimen k lacks landmark k % 8 + 1, which gives landmarks 1 to 8, then 1 and 2 again. Every
    // specimen lacks one, so none is complete.
    for (int k = 0; k < 10; ++k)
        missing.emplace_back(k, k % 8 + 1);
    Alignment run(WithMissing(shapes, missing));
    auto sizes = std::make_unique<Tmatrix>("Centroid size", Tkind::Rectangular, 10, 1);
    for (int k = 0; k < 10; ++k)
        sizes->fullData()[k] = k == 3 ? 7.5 : std::nan("");
    const SuperimpositionItems items{*run.data,        run.reference, run.aligned, ScalingMethod::UnitCentroidSize,
                                     ProjectionMethod::None, "data.lmk", "ref.lmk", &run.iterationsRun,
                                     nullptr,          sizes.get()};
    ASSERT_TRUE(GeneralizedAlignment(items, run.axes, run.report.sink(), run.display));

    const auto& lines = run.report.lines;
    // With estimates, the column header gains an estimates column.
    EXPECT_EQ(" iter     change  estimates", lines[1]);
    static const std::regex row(R"( *(\d+) (\d\.\d{8}) (\d\.\d{8}))");
    std::smatch m;
    // lines[3] is the row of the second iteration, since the headers occupy indices 0 and 1.
    ASSERT_TRUE(std::regex_match(lines[3], m, row)) << lines[3];
    ASSERT_GE(run.iterationsRun, 3);
    ASSERT_LT(run.iterationsRun, 16);
    // The last row sits at index 1 + iterationsRun, so 5 iterations put it at index 6. Both the
    // consensus change and the estimate change there must be at most 1e-7.
    ASSERT_TRUE(std::regex_match(lines[static_cast<std::size_t>(1 + run.iterationsRun)], m, row));
    EXPECT_LE(std::stod(m[2]), 1e-7);
    EXPECT_LE(std::stod(m[3]), 1e-7);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Missing landmarks estimated: 10 landmarks of 10 specimens."),
              lines.end());

    // At rest the fit of each aligned specimen onto the consensus leaves no
    // residual at its estimated landmark, and some at the others.
    const TSpecimen& c = *run.reference;
    for (int k = 0; k < 10; ++k) {
        const TSpecimen& a = run.aligned->Items(k);
        auto fit = std::make_unique<TSpecimen>(8, dims);
        if (dims == 2) {
            FitSimilarity2D(*a.xy(), c, *fit->xy());
        } else {
            FitRotation3D(8, *a.xyz(), *c.xyz(), *fit->xyz());
            // The rotation alone keeps the size, so it is followed by the least-squares scale
            // Dot(fit, c) / Dot(fit, fit); this makes both fits similarities.
            fit->Mult(Dot(*fit, c) / Dot(*fit, *fit));
        }
        const int i = k % 8 + 1;
        double residual = 0.0, others = 0.0;
        for (int j = 1; j <= 8; ++j)
            for (int d = 1; d <= dims; ++d)
                (j == i ? residual : others) += std::pow(fit->getXY3(j, d) - c.getXY3(j, d), 2);
        // The last fit was onto the consensus before the last step, which
        // moved by less than the square root of the criterion, 1e-7.
        EXPECT_LT(std::sqrt(residual), std::sqrt(1e-7)) << k;
        // Noise of 0.2 leaves the present landmarks well off the consensus, which sets them apart
        // from the estimated one.
        EXPECT_GT(std::sqrt(others), 1e-2) << k;
    }
    // Sizes: with the estimates, on the raw scale; a known size kept.
    EXPECT_EQ(7.5, sizes->fullData()[3]);
    // Filled sizes must be finite and within 20 % of the complete shape's centroid size, since the
    // estimates differ from the true landmarks.
    for (int k = 0; k < 10; ++k)
        if (k != 3) {
            std::unique_ptr<TSpecimen> raw = MakeSpecimen(shapes[static_cast<std::size_t>(k)]);
            EXPECT_TRUE(std::isfinite(sizes->fullData()[k]));
            EXPECT_NEAR(raw->csize(), sizes->fullData()[k], 0.2 * raw->csize()) << k;
        }
}

// Where the sixteenth iteration comes first, the report says so.
TEST_P(Estimate, EstimatesStillMovingAtTheLastIterationAreSaid)
{
    const int dims = GetParam();
    for (const bool holed : {false, true}) {
        // Seed 2 with spread 3.0 is the sample that reaches the sixteen-iteration cap in the Gls
        // suite.
        Alignment run(Sample(2, 6, dims, 8, 3.0));
        if (holed)
            for (int d = 1; d <= dims; ++d)
                run.data->Items(2).putXY3(4, d, std::nan(""));
        ASSERT_TRUE(run.Gls());
        EXPECT_EQ(16, run.iterationsRun);
        const auto& lines = run.report.lines;
        // The unsettled-estimates line must appear in the holed pass and be absent from the
        // complete one.
        EXPECT_EQ(holed, std::find(lines.begin(), lines.end(), "The estimates had not settled after 16 iterations.") !=
                             lines.end());
    }
}

TEST_P(Estimate, APresentConfigurationAtOnePointIsRefusedByName)
{
    const int dims = GetParam();
    Random rnd(3);
    const Shape s = RandomShape(rnd, 5, dims);
    Shape flat = s;
    // Four of the five landmarks sit at (1, 2, 3) and the fifth is missing, so the landmarks that
    // remain coincide.
    for (int i = 0; i < 4; ++i)
        flat.points[static_cast<std::size_t>(i)] = {1.0, 2.0, 3.0};
    Alignment run(WithMissing({s, flat, SimilarCopy(s, rnd)}, {{1, 5}}));
    try {
        // The return value is ignored because the run must throw.
        run.Gls();
        ADD_FAILURE() << "no error";
    } catch (const FloatingPointError& e) {
        // The error names the second specimen by its 1-based number and its ID, S2.
        EXPECT_EQ(2, e.Place().specimen);
        EXPECT_EQ("S2", e.Place().specimenId);
    }
}

INSTANTIATE_TEST_SUITE_P(Dims, Estimate, testing::Values(2, 3));
