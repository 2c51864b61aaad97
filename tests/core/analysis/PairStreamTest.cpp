/*
 * Tests that PairStream, which hands rows of pairwise Procrustes and tangent distances to
 * consumers, reproduces bit for bit the matrices, run statistics and regression filled by the
 * pairwise loops that keep the matrices. Each case is run with 1, 2 and 8 threads, in
 * lower-triangle and whole-row passes, through the Capture and StreamedStatistics consumers.
 * Single-pair and whole-row lookups are checked against the same matrices. The second test checks
 * that a specimen with an extra landmark fails the pass with the checked routine's own message.
 */
#include "analysis/PairStream.h"

#include "analysis/DistanceComparison.h"
#include "base/Errors.h"

#include "CheckedDistances.h"
#include "Recorders.h"
#include "Shapes.h"
#include "TestSupport.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

using namespace ovalis;
using namespace ovalis::test;

namespace {

constexpr int kThreadCounts[] = {1, 2, 8};

// An n by n matrix stored as one symmetric half, so a cell is read with the larger index first.
Tmatrix Half(int n)
{
    return Tmatrix("D", Tkind::HalfdSymmetric, static_cast<std::uint32_t>(n), static_cast<std::uint32_t>(n));
}

// Compares bits rather than values, so -0.0 and 0.0 differ and identical NaNs match; the test
// demands identical bytes, not closeness.
bool Same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool SameRun(const TDistanceRun& a, const TDistanceRun& b)
{
    return Same(a.Min, b.Min) && Same(a.Max, b.Max) && Same(a.Sum, b.Sum) && a.Count == b.Count;
}

// Every row a pass hands on, copied whole, and the order the calling thread
// saw them complete in.
class Capture final : public PairConsumer {
public:
    // Both row tables get n + 1 slots so the 1-based row number indexes them directly; slot 0
    // stays empty.
    Capture(int n, bool whole) : n_(n), whole_(whole), p_(static_cast<std::size_t>(n) + 1), t_(p_.size()) {}

    void Block(const PairBlock& b) override
    {
        for (std::int32_t r = b.First; r < b.End; ++r) {
            // A lower pass gives row r its r - 1 cells before the diagonal; a whole pass gives all
            // n cells, diagonal included.
            const std::size_t width = whole_ ? static_cast<std::size_t>(n_) : static_cast<std::size_t>(r - 1);
            const double* x = b.Procrustes(r);
            const double* y = b.Tangent(r);
            // A null row pointer becomes an empty vector, so a kind the pass did not compute would
            // fail at the later indexing.
            std::vector<double> p = x ? std::vector<double>(x, x + width) : std::vector<double>();
            std::vector<double> t = y ? std::vector<double>(y, y + width) : std::vector<double>();
            // Blocks may arrive from several threads, so only the store is locked; the copies are
            // made outside the lock.
            const std::lock_guard lock(m_);
            p_[static_cast<std::size_t>(r)] = std::move(p);
            t_[static_cast<std::size_t>(r)] = std::move(t);
        }
    }
    // Unlike Block this takes no lock, so rows are recorded in the order RowDone is called.
    void RowDone(std::int32_t r) override { done.push_back(r); }

    const std::vector<double>& P(int r) const { return p_[static_cast<std::size_t>(r)]; }
    const std::vector<double>& T(int r) const { return t_[static_cast<std::size_t>(r)]; }
    std::vector<std::int32_t> done;

private:
    int n_;
    bool whole_;
    std::mutex m_;
    std::vector<std::vector<double>> p_, t_;
};

struct Case {
    int dims, p, n;
    double sigma = 0.1;
};

// Many blocks of rows, several chunks of columns, rows that end inside a
// group of lanes, and specimens the raw arrays cannot serve (one landmark
// more stored than counted is still raw; a 2D set with a 3D specimen is not).
// Near-identical samples take the accurate form of rho for all or some
// pairs.
const Case kCases[] = {{2, 30, 700}, {2, 5, 41}, {3, 20, 150}, {3, 400, 40}, {2, 12, 90, 1e-9}, {2, 30, 300, 0.045}};

TEST(PairStream, EveryCellIsThatOfTheMatricesBothTrianglesWhateverTheThreads)
{
    for (const Case& k : kCases) {
        const std::string what =
            std::to_string(k.dims) + "D, " + std::to_string(k.p) + " landmarks, n = " + std::to_string(k.n);
        // The matrices of the loops that keep them.
        auto kept = RandomSample(static_cast<std::uint64_t>(k.n + k.p), k.p, k.dims, k.n, k.sigma);
        auto keptAligned = RandomSample(static_cast<std::uint64_t>(k.n + 3 * k.p), k.p, k.dims, k.n, k.sigma);
        Tmatrix P = Half(k.n), T = Half(k.n);
        GaugeDisplay quiet;
        const TDistanceRun runP = PairwiseProcrustesDistances(*kept, k.n, k.dims, P, quiet, 2);
        const TDistanceRun runT = PairwiseTangentDistances(*keptAligned, k.n, k.p, T, quiet, 2);
        const TRegression regression = PairRegression(P, T, k.n, quiet, 2);

        for (const int threads : kThreadCounts)
            for (const bool whole : {false, true}) {
                const std::string how = what + ", " + std::to_string(threads) + " threads" + (whole ? ", whole" : "");
                auto data = RandomSample(static_cast<std::uint64_t>(k.n + k.p), k.p, k.dims, k.n, k.sigma);
                auto aligned = RandomSample(static_cast<std::uint64_t>(k.n + 3 * k.p), k.p, k.dims, k.n, k.sigma);
                RecordingPlatform platform;
                const PairStream stream(*data, *aligned, k.n, k.dims, k.p);
                Capture capture(k.n, whole);
                // The statistics consumer is given the kept (2,1) cells of both matrices before
                // the pass.
                StreamedStatistics statistics(k.n, P.Getij(2, 1), T.Getij(2, 1));
                int yields = 0;
                // The callback counts calls and returns true on rows 10, 20, ..., yet every row
                // must still be completed, as the checks below require.
                stream.Run({true, true, whole}, {&capture, &statistics}, threads, [&](std::int32_t r) {
                    ++yields;
                    return r % 10 == 0;
                });
                EXPECT_EQ(0, platform.thread.ForeignCalls()) << how;
                // Row 1 has no cells below the diagonal, so a lower pass starts at row 2; with n =
                // 41 it finishes 40 rows, a whole pass 41.
                const int first = whole ? 1 : 2;
                ASSERT_EQ(static_cast<std::size_t>(k.n - first + 1), capture.done.size()) << how;
                // Rows must be reported done in strictly ascending order, whatever the thread
                // count.
                for (int r = first; r <= k.n; ++r)
                    ASSERT_EQ(r, capture.done[static_cast<std::size_t>(r - first)]) << how;
                EXPECT_EQ(k.n - first + 1, yields) << how;

                for (int r = first; r <= k.n; ++r) {
                    for (int c = 1; c <= (whole ? k.n : r - 1); ++c) {
                        const double p = capture.P(r)[static_cast<std::size_t>(c - 1)];
                        const double t = capture.T(r)[static_cast<std::size_t>(c - 1)];
                        // max/min reads the stored half, so an upper cell (c > r) must equal its
                        // mirror (c, r), and a diagonal cell the stored diagonal.
                        ASSERT_TRUE(Same(P.Getij(std::max(r, c), std::min(r, c)), p)) << how << ": " << r << ", " << c;
                        ASSERT_TRUE(Same(T.Getij(std::max(r, c), std::min(r, c)), t)) << how << ": " << r << ", " << c;
                    }
                }
                // The streamed minimum, maximum, sum and count must be the kept loops' bytes, so
                // summation order cannot depend on threads.
                EXPECT_TRUE(SameRun(runP, statistics.Procrustes())) << how;
                EXPECT_TRUE(SameRun(runT, statistics.Tangent())) << how;
                const TRegression s = statistics.Regression();
                EXPECT_TRUE(Same(regression.Slope, s.Slope) && Same(regression.Correlation, s.Correlation)
                            && Same(regression.Error, s.Error) && Same(regression.PearsonR2, s.PearsonR2))
                    << how;
            }

        // Single pairs and whole rows, in either order of the specimens.
        auto data = RandomSample(static_cast<std::uint64_t>(k.n + k.p), k.p, k.dims, k.n, k.sigma);
        auto aligned = RandomSample(static_cast<std::uint64_t>(k.n + 3 * k.p), k.p, k.dims, k.n, k.sigma);
        const PairStream stream(*data, *aligned, k.n, k.dims, k.p);
        std::vector<double> row(static_cast<std::size_t>(k.n));
        // The first row, the first with a lower cell, a middle row and the last.
        for (const int r : {1, 2, k.n / 2, k.n}) {
            stream.WholeRow(r, true, row.data());
            for (int c = 1; c <= k.n; ++c) {
                const double expected = P.Getij(std::max(r, c), std::min(r, c));
                ASSERT_TRUE(Same(expected, row[static_cast<std::size_t>(c - 1)])) << what << ": " << r << ", " << c;
                if (c != r) {
                    ASSERT_TRUE(Same(expected, stream.ProcrustesDistance(r, c))) << what;
                    // The column comes first here, so the lookup must not depend on argument
                    // order.
                    ASSERT_TRUE(Same(T.Getij(std::max(r, c), std::min(r, c)), stream.TangentDistance(c, r))) << what;
                }
            }
            stream.WholeRow(r, false, row.data());
            for (int c = 1; c <= k.n; ++c)
                ASSERT_TRUE(Same(T.Getij(std::max(r, c), std::min(r, c)), row[static_cast<std::size_t>(c - 1)]))
                    << what;
        }
        // A specimen against itself is rejected, and so is the 0 index below the 1-based range.
        EXPECT_THROW(stream.ProcrustesDistance(3, 3), RangeError);
        EXPECT_THROW(stream.TangentDistance(0, 1), RangeError);
    }
}

TEST(PairStream, SpecimensTheRawArraysCannotServeTakeTheCheckedRoutines)
{
    // One specimen has a landmark more than the others.
    const int n = 60, p = 7;
    for (const int dims : {2, 3}) {
        Random rnd(41);
        const Shape mean = RandomShape(rnd, p, dims);
        std::vector<Shape> shapes;
        for (int i = 0; i < n; ++i)
            shapes.push_back(Perturbed(mean, 0.1, rnd));
        // Specimen 41 stores p + 1 landmarks while p is passed to the stream.
        shapes[40].points.push_back({1.0, 2.0, 3.0});
        auto data = MakeList(shapes);
        auto aligned = MakeList(shapes);
        const PairStream stream(*data, *aligned, n, dims, p);
        Capture capture(n, false);
        // Row 41 fails in the checked routine, with its own message.
        std::string message;
        try {
            // Row 41, column 1 is the first pair holding that specimen; its message is what the
            // stream must repeat.
            CheckedRho(data->Items(40), data->Items(0));
        } catch (const ElmkException& e) {
            message = e.what();
        }
        ASSERT_FALSE(message.empty());
        EXPECT_THROW_MSG(stream.Run({true, false, false}, {&capture}, 2, {}), ElmkException, message);
        // Rows reported done before the failure all lie before the failing row.
        for (const std::int32_t r : capture.done)
            EXPECT_LT(r, 41);
        // Whole passes are the checked routine's, turned for the upper cells.
        const PairStream whole(*data, *aligned, 40, dims, p);
        Capture rows(40, true);
        whole.Run({true, false, true}, {&rows}, 2, {});
        for (int r = 1; r <= 40; ++r)
            for (int c = 1; c <= 40; ++c)
                ASSERT_EQ(r == c ? 0.0 : CheckedRho(data->Items(std::max(r, c) - 1), data->Items(std::min(r, c) - 1)),
                          rows.P(r)[static_cast<std::size_t>(c - 1)]);
    }
}

} // namespace
