/*
 * Checks the all-pairs and to-reference distance loops, and the pair regression, against checked
 * one-pair routines and plain sums. Each test runs the same sample at 1, 2 and 8 threads and
 * requires identical bytes and run statistics, the same gauge values and at least a set number of
 * yields. The recording platform and display also count calls made from foreign threads, which
 * must be zero. The error tests plant coincident, oversized or mismatched specimens and require
 * the message, and the specimen it names, of the first failing row whatever the thread count.
 */
#include "analysis/DistanceComparison.h"
#include "analysis/Fits.h"
#include "base/Errors.h"

#include "CheckedDistances.h"
#include "Recorders.h"
#include "Shapes.h"
#include "TestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace ovalis;
using namespace ovalis::test;

namespace {

// One thread comes first, so its results become the reference that the 2 and 8 thread runs are
// compared with.
constexpr int kThreadCounts[] = {1, 2, 8};

// Builds an n-by-n symmetric matrix stored as a half. The tests read only its lower triangle and
// diagonal through Getij.
Tmatrix Half(int n)
{
    return Tmatrix("D", Tkind::HalfdSymmetric, static_cast<std::uint32_t>(n), static_cast<std::uint32_t>(n));
}

// Copies the stored half as raw bytes: n(n+1)/2 doubles, so n = 41 gives 861 doubles or 6888
// bytes. Comparing these strings compares every bit, so -0.0 against 0.0 or a last-place rounding
// difference counts as a mismatch.
std::string Bytes(const Tmatrix& D, int n)
{
    return std::string(reinterpret_cast<const char*>(D.halfData()),
                       static_cast<std::size_t>(n) * (n + 1) / 2 * sizeof(double));
}

// Compares Min, Max and Sum with memcmp rather than ==, so a sum added in another order that
// differs only in its last bit fails, while identical NaNs match.
bool SameRun(const TDistanceRun& a, const TDistanceRun& b)
{
    return std::memcmp(&a.Min, &b.Min, sizeof(double)) == 0 && std::memcmp(&a.Max, &b.Max, sizeof(double)) == 0
           && std::memcmp(&a.Sum, &b.Sum, sizeof(double)) == 0 && a.Count == b.Count;
}

// Dimensions, landmarks p and specimens n, with the spread passed to RandomSample.
struct LoopCase {
    int dims, p, n;
    double sigma = 0.1;
};

// Many blocks of rows, several chunks of columns (400 landmarks in 3D make
// chunks of 16 columns), rows that end inside a group of lanes; samples so
// close that every pair, or some of each group of lanes, takes the
// accurate form for near-identical specimens.
const LoopCase kLoopCases[] = {{2, 30, 700}, {2, 5, 41},         {3, 20, 150},        {3, 400, 40},
                               {2, 12, 90, 1e-9}, {2, 30, 300, 0.045}, {3, 12, 60, 1e-9}};

// For each case, the distance matrices and run statistics must match bit for bit across thread
// counts and equal the checked routines pair by pair.
TEST(PairLoops, EveryDistanceIsTheCheckedRoutinesWhateverTheThreads)
{
    for (const LoopCase& lc : kLoopCases) {
        const std::string what
            = std::to_string(lc.dims) + "D, " + std::to_string(lc.p) + " landmarks, n = " + std::to_string(lc.n);
        // The seed n + p gives each case its own sample.
        auto data = RandomSample(static_cast<std::uint64_t>(lc.n + lc.p), lc.p, lc.dims, lc.n, lc.sigma);
        std::string procrustesBytes, tangentBytes;
        TDistanceRun procrustes1, tangent1;
        for (const int threads : kThreadCounts) {
            RecordingPlatform platform;
            RecordingDisplay display;
            Tmatrix P = Half(lc.n), T = Half(lc.n);
            const TDistanceRun procrustes = PairwiseProcrustesDistances(*data, lc.n, lc.dims, P, display, threads);
            const TDistanceRun tangent = PairwiseTangentDistances(*data, lc.n, lc.p, T, display, threads);
            // Every platform and display call came from the calling thread.
            EXPECT_EQ(0, platform.thread.ForeignCalls() + display.thread.ForeignCalls()) << what;
            // The single-thread run is kept as the reference for the later runs in the same case.
            if (threads == 1) {
                procrustesBytes = Bytes(P, lc.n);
                tangentBytes = Bytes(T, lc.n);
                procrustes1 = procrustes;
                tangent1 = tangent;
            } else {
                EXPECT_EQ(procrustesBytes, Bytes(P, lc.n)) << what << ", " << threads << " threads";
                EXPECT_EQ(tangentBytes, Bytes(T, lc.n)) << what << ", " << threads << " threads";
                EXPECT_TRUE(SameRun(procrustes1, procrustes)) << what << ", " << threads << " threads";
                EXPECT_TRUE(SameRun(tangent1, tangent)) << what << ", " << threads << " threads";
            }

            // The gauge as the loops in order drive it.
            std::vector<int> expected;
            // The Procrustes loop reports every tenth row r as 25*r/n. The tangent loop reports
            // every row from 2 on as 25*r/n + 25, so together they cover 0 to 50. For n = 41 the
            // first loop gives 6, 12, 18, 24 and the second runs from 26 to 50.
            for (int r = 10; r <= lc.n; r += 10)
                expected.push_back(25 * r / lc.n);
            for (int r = 2; r <= lc.n; ++r)
                expected.push_back(25 * r / lc.n + 25);
            EXPECT_EQ(expected, display.gauge) << what;
            // At least one yield for each ten rows in each of the two loops.
            EXPECT_GE(platform.yields, 2 * (lc.n / 10)) << what;
        }

        // The loops normalised the specimens; the checked routines see them
        // as the loops did.
        Tmatrix P = Half(lc.n), T = Half(lc.n);
        GaugeDisplay quiet;
        // The specimens are now in the state the loops left them in, so a further run at 2 threads
        // gives matrices that the checked routines can be compared with directly.
        PairwiseProcrustesDistances(*data, lc.n, lc.dims, P, quiet, 2);
        PairwiseTangentDistances(*data, lc.n, lc.p, T, quiet, 2);
        // minP and maxP start outside any rho, which lies within 0 to pi/2, so the first pair sets
        // both.
        double minP = 9, maxP = -1, sumP = 0;
        for (int r = 1; r <= lc.n; ++r) {
            EXPECT_EQ(0.0, P.Getij(r, r));
            EXPECT_EQ(0.0, T.Getij(r, r));
            for (int c = 1; c < r; ++c) {
                const TSpecimen& a = data->Items(r - 1);
                const TSpecimen& b = data->Items(c - 1);
                const double rho = CheckedRho(a, b);
                // Exact equality: the loop's distance must be the checked routine's, bit for bit.
                ASSERT_EQ(rho, P.Getij(r, c)) << what << ": " << r << ", " << c;
                ASSERT_EQ(CheckedTangentDistance(a, b, lc.p), T.Getij(r, c)) << what << ": " << r << ", " << c;
                minP = std::min(minP, rho);
                maxP = std::max(maxP, rho);
                sumP += rho;
            }
        }
        // One entry per unordered pair: n = 700 gives 244650.
        EXPECT_EQ(lc.n * (lc.n - 1) / 2, procrustes1.Count);
        EXPECT_EQ(minP, procrustes1.Min) << what;
        EXPECT_EQ(maxP, procrustes1.Max) << what;
        // Only near, because this row-by-row order of adding need not be the order the loop adds
        // in.
        EXPECT_NEAR(sumP, procrustes1.Sum, 1e-12 * sumP) << what;
    }
}

// The regression over 900 specimens must be identical at every thread count and agree with sums
// taken here in plain row order.
TEST(PairLoops, RegressionSumsDoNotDependOnTheThreads)
{
    const int n = 900;
    auto data = RandomSample(5, 12, 2, n, 0.2);
    Tmatrix P = Half(n), T = Half(n);
    GaugeDisplay quiet;
    PairwiseProcrustesDistances(*data, n, 2, P, quiet, 2);
    PairwiseTangentDistances(*data, n, 12, T, quiet, 2);

    // Uncentred sums over the lower triangle: squares, cross product, squared differences and the
    // two plain totals.
    double sxx = 0, syy = 0, sxy = 0, see = 0, sx = 0, sy = 0;
    for (int r = 2; r <= n; ++r)
        for (int c = 1; c < r; ++c) {
            const double x = P.Getij(r, c), y = T.Getij(r, c);
            sxx += x * x, syy += y * y, sxy += x * y, see += (x - y) * (x - y), sx += x, sy += y;
        }
    // The centred correlation in two passes: the means, then the sums about them.
    const double pairs = n * 0.5 * (n - 1), mx = sx / pairs, my = sy / pairs;
    // Second pass: the sums about the means, so the centred R squared keeps its digits.
    double cxx = 0, cyy = 0, cxy = 0;
    for (int r = 2; r <= n; ++r)
        for (int c = 1; c < r; ++c) {
            const double x = P.Getij(r, c) - mx, y = T.Getij(r, c) - my;
            cxx += x * x, cyy += y * y, cxy += x * y;
        }
    TRegression first;
    for (const int threads : kThreadCounts) {
        RecordingDisplay display;
        const TRegression r = PairRegression(P, T, n, display, threads);
        if (threads == 1)
            first = r;
        // The whole result struct must be bitwise the same as the single-thread one.
        EXPECT_EQ(0, std::memcmp(&first, &r, sizeof r)) << threads << " threads";
        // Slope through the origin sxy/sxx, the uncentred correlation, and the root mean square
        // difference over all n(n-1)/2 pairs.
        EXPECT_NEAR(sxy / sxx, r.Slope, 1e-13);
        EXPECT_NEAR(sxy / std::sqrt(sxx * syy), r.Correlation, 1e-13);
        EXPECT_NEAR(std::sqrt(see / (n * 0.5 * (n - 1))), r.Error, 1e-13);
        // Centred R squared, cxy squared over cxx times cyy.
        EXPECT_NEAR(cxy * cxy / (cxx * cyy), r.PearsonR2, 1e-12);
        // One gauge entry for each row from 2 to n.
        ASSERT_EQ(static_cast<std::size_t>(n - 1), display.gauge.size());
        // The regression's gauge runs from 50 to 99: for n = 900, 98/900 is 0, so the first entry
        // is 50.
        EXPECT_EQ(49 * 2 / n + 50, display.gauge.front());
        EXPECT_EQ(99, display.gauge.back());
    }
}

// Distances whose spread is small beside their size keep the digits of
// their centred correlation; distances that do not vary have none.
TEST(Regressions, CentredCorrelation)
{
    // Distances near 1000 that vary by about 1 must still give an accurate centred R squared, and
    // constant values must give NaN.
    const int n = 40;
    Tmatrix P = Half(n), T = Half(n);
    TVect p(n), t(n);
    double sx = 0, sy = 0;
    for (int r = 2; r <= n; ++r)
        for (int c = 1; c < r; ++c) {
            // y follows half of x's variation plus a small 1e-3 term, so the centred R squared is
            // high but below 1, while the uncentred sums are dominated by 1000 squared.
            const double x = 1000.0 + std::sin(r * 7.0 + c), y = 1000.0 + 0.5 * std::sin(r * 7.0 + c) + 1e-3 * std::cos(r + 3.0 * c);
            P.Putij(r, c, x);
            T.Putij(r, c, y);
            sx += x, sy += y;
        }
    const double pairs = n * 0.5 * (n - 1);
    double cxx = 0, cyy = 0, cxy = 0;
    for (int r = 2; r <= n; ++r)
        for (int c = 1; c < r; ++c) {
            const double x = P.Getij(r, c) - sx / pairs, y = T.Getij(r, c) - sy / pairs;
            cxx += x * x, cyy += y * y, cxy += x * y;
        }
    GaugeDisplay quiet;
    EXPECT_NEAR(cxy * cxy / (cxx * cyy), PairRegression(P, T, n, quiet, 2).PearsonR2, 1e-12);

    // t is an exact linear function of p, so R squared is 1.
    for (int i = 1; i <= n; ++i) {
        p.Puti(i, 2.0 + i);
        t.Puti(i, 2.0 + i * 0.9);
    }
    EXPECT_NEAR(1.0, ReferenceRegression(p, t, n, quiet).PearsonR2, 1e-15);
    // A constant t has no spread: cyy is 0 and R squared is 0/0, NaN, while the slope stays
    // positive.
    for (int i = 1; i <= n; ++i)
        t.Puti(i, 0.25);
    const TRegression flat = ReferenceRegression(p, t, n, quiet);
    EXPECT_TRUE(std::isnan(flat.PearsonR2));
    EXPECT_GT(flat.Slope, 0.0);
}

// Makes the landmarks of a 2D specimen coincide: rho with it is 0 / 0.
void Collapse(TSpecimen& x, const std::string& id)
{
    // Puts every landmark at (3, 4), then recomputes the centroid and size from the new
    // coordinates.
    for (int i = 1; i <= x.nLM(); ++i) {
        x.putXY3(i, 1, 3.0);
        x.putXY3(i, 2, 4.0);
    }
    x.Centroids();
    x.setID(id);
}

// The first failing row decides the exception, whether that failure is an invalid operation or an
// overflow, and whatever the thread count.
TEST(PairLoops, AnErrorIsThatOfTheFirstFailingRowWhateverTheThreads)
{
    // Specimen 502 coincides: its row fails at its first column. Specimens
    // 451 and 501 are huge and taken as they are (centroid size 1): only
    // their own pair overflows, at a column of row 501 that a loop taking
    // columns chunk by chunk reaches after row 502's first columns.
    const int n = 600, p = 30;
    // With huge, the overflow in row 501 is expected; without it, only the invalid operation of
    // specimen 502 remains.
    for (const bool huge : {true, false}) {
        for (const int threads : kThreadCounts) {
            auto data = RandomSample(17, p, 2, n, 0.1);
            // Items is zero-based: index 501 is specimen 502.
            Collapse(data->Items(501), "S502");
            if (huge)
                for (const int i : {451, 501}) {
                    // i - 1 selects specimens 451 and 501.
                    TSpecimen& x = data->Items(i - 1);
                    // Normalised, then scaled by 1e100, with the size set back to 1 so the loops
                    // take them as unit configurations. Only the pair of the two large specimens
                    // reaches the overflow.
                    x.Normalize();
                    x.Mult(1e100);
                    x.Centroids();
                    x.setCsize(1.0);
                }
            RecordingPlatform platform;
            RecordingDisplay display;
            Tmatrix P = Half(n);
            // The expected message depends on which fault is planted.
            EXPECT_THROW_MSG(PairwiseProcrustesDistances(*data, n, 2, P, display, threads), FloatingPointError,
                             huge ? "Floating point overflow" : "Invalid floating point operation");
            EXPECT_EQ(0, platform.thread.ForeignCalls() + display.thread.ForeignCalls());
            // The gauge showed rows as far as the failing row's block.
            ASSERT_FALSE(display.gauge.empty());
            // The last reported row is at most 500: 25*500/600 = 20.
            EXPECT_LE(display.gauge.back(), 25 * 500 / n);
        }
    }
}

// Specimen 5 carries one extra landmark. The loops must throw the same subscript error that the
// checked routine gives for it, having first filled the rows before it.
TEST(PairLoops, CheckedFormsFailAtTheFirstFailingRowWhateverTheThreads)
{
    // Specimen 5 has one landmark more than the others: not a set the
    // unchecked loops take; its row meets the subscript error first.
    const int n = 200, p = 7;
    for (const int dims : {2, 3}) {
        Random rnd(23);
        const Shape mean = RandomShape(rnd, p, dims);
        std::vector<Shape> shapes;
        for (int i = 0; i < n; ++i)
            shapes.push_back(Perturbed(mean, 0.1, rnd));
        // Index 4 is specimen 5; with p = 7, it now has 8 landmarks.
        shapes[4].points.push_back({1.0, 2.0, 3.0});
        for (const int threads : kThreadCounts) {
            auto data = MakeList(shapes);
            std::string message;
            // Records the checked routine's own message for specimen 5 against specimen 1. The
            // loop must throw exactly this message.
            try {
                CheckedRho(data->Items(4), data->Items(0));
            } catch (const ElmkException& e) {
                message = e.what();
            }
            ASSERT_FALSE(message.empty());
            RecordingDisplay display;
            Tmatrix P = Half(n);
            EXPECT_THROW_MSG(PairwiseProcrustesDistances(*data, n, dims, P, display, threads), ElmkException, message);
            // Rows 2 to 4 come before the failing row, so they are complete and equal the checked
            // values.
            for (int r = 2; r < 5; ++r)
                for (int c = 1; c < r; ++c)
                    EXPECT_EQ(CheckedRho(data->Items(r - 1), data->Items(c - 1)), P.Getij(r, c));
        }
    }
}

// Distances from each specimen to one reference equal the checked routines exactly, and their run
// statistics equal those added in specimen order 1 to n.
TEST(DistancesToReference, EqualTheCheckedRoutinesAndAddUpInSpecimenOrder)
{
    for (const int dims : {2, 3}) {
        const int n = 700, p = 8;
        Random rnd(29);
        const Shape mean = RandomShape(rnd, p, dims);
        // data gives the Procrustes distances and aligned gives the tangent distances; they are
        // two independent samples around the same mean.
        auto data = MakeSample(mean, n, 0.1, rnd);
        auto aligned = MakeSample(mean, n, 0.1, rnd);
        const auto reference = MakeSpecimen(mean, "ref", true);
        for (const int threads : kThreadCounts) {
            RecordingPlatform platform;
            TVect pd(n), td(n);
            TDistanceRun procrustes, tangent;
            DistancesToReference(*data, *aligned, *reference, n, dims, p, pd, td, procrustes, tangent, threads);
            TDistanceRun expectP, expectT;
            for (int i = 1; i <= n; ++i) {
                const double rho = CheckedRho(data->Items(i - 1), *reference);
                const double t = CheckedTangentDistance(aligned->Items(i - 1), *reference, p);
                ASSERT_EQ(rho, pd.geti(i)) << i;
                ASSERT_EQ(t, td.geti(i)) << i;
                // Adding in specimen order here, then requiring a bitwise equal run, means the
                // loop's sums use that order at every thread count.
                expectP.Add(rho);
                expectT.Add(t);
            }
            EXPECT_TRUE(SameRun(expectP, procrustes));
            EXPECT_TRUE(SameRun(expectT, tangent));
            // At least one yield for each ten specimens.
            EXPECT_GE(platform.yields, n / 10);
            EXPECT_EQ(0, platform.thread.ForeignCalls());
        }
    }
}

// Two collapsed specimens, 437 and 601: the error must name the earlier one, by its 1-based number
// and by its id.
TEST(DistancesToReference, AnErrorCarriesTheSpecimenThatCausedIt)
{
    const int n = 700, p = 6;
    for (const int threads : kThreadCounts) {
        Random rnd(31);
        const Shape mean = RandomShape(rnd, p, 2);
        auto data = MakeSample(mean, n, 0.1, rnd);
        Collapse(data->Items(436), "flat one");
        Collapse(data->Items(600), "later");
        auto aligned = MakeSample(mean, n, 0.1, rnd);
        const auto reference = MakeSpecimen(mean, "ref", true);
        TVect pd(n), td(n);
        TDistanceRun procrustes, tangent;
        try {
            DistancesToReference(*data, *aligned, *reference, n, 2, p, pd, td, procrustes, tangent, threads);
            ADD_FAILURE() << "no error";
        } catch (const FloatingPointError& e) {
            EXPECT_STREQ("Invalid floating point operation", e.what());
            EXPECT_EQ(437, e.Place().specimen) << threads << " threads";
            EXPECT_EQ("flat one", e.Place().specimenId);
        }
    }
}

} // namespace
