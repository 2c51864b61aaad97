#include "analysis/PairStream.h"
#include "base/Errors.h"
#include "plot/PairMarks.h"

#include "Shapes.h"
#include "TestSupport.h"

#include <algorithm>
#include <limits>
#include <vector>

using namespace ovalis;
using namespace ovalis::test;

namespace {

// A 20 x 10 grid over [0, 1] x [0, 1], pixel = round(value * 19) (y down).
PixelMap SmallMap()
{
    PixelMap m;
    m.minX = 0.0;
    m.maxY = 1.0;
    m.factX = 19.0;
    m.factY = 9.0;
    m.width = 20;
    m.height = 10;
    return m;
}

std::size_t CellOf(const PixelMap& m, double x, double y)
{
    const auto cx = static_cast<std::int64_t>(std::nearbyint(x * m.factX));
    const auto cy = static_cast<std::int64_t>(std::nearbyint((m.maxY - y) * m.factY));
    return static_cast<std::size_t>(cy * m.width + cx);
}

// A map of width x height pixels on which the largest distances of the
// stream's first row span spanX and spanY pixels.
PixelMap MapOverFirstRow(const PairStream& stream, int n, int width, int height, double spanX, double spanY)
{
    double maxX = 0, maxY = 0;
    for (int j = 2; j <= n; ++j) {
        maxX = std::max(maxX, stream.ProcrustesDistance(1, j));
        maxY = std::max(maxY, stream.TangentDistance(1, j));
    }
    PixelMap map;
    map.minX = 0.0;
    map.maxY = maxY;
    map.factX = spanX / maxX;
    map.factY = spanY / maxY;
    map.width = width;
    map.height = height;
    return map;
}

TEST(PairMarks, MergedMarksAreThoseOfOneRunInPairOrder)
{
    // Rows 2..7, each split between two markers, against one marking them
    // all in order: counts add up and each cell keeps its first pair.
    const PixelMap map = SmallMap();
    std::vector<std::vector<double>> xs, ys;
    Random rnd(3);
    for (int r = 2; r <= 7; ++r) {
        xs.emplace_back();
        ys.emplace_back();
        for (int c = 1; c < r; ++c) {
            // Few distinct values: many dots share a cell.
            xs.back().push_back(std::floor(rnd.Uniform() * 4) / 4);
            ys.back().push_back(std::floor(rnd.Uniform() * 3) / 3);
        }
    }
    for (const bool index : {true, false}) {
        PairMarks all(map, index), odd(map, index), even(map, index);
        for (int r = 2; r <= 7; ++r) {
            const auto& x = xs[static_cast<std::size_t>(r - 2)];
            const auto& y = ys[static_cast<std::size_t>(r - 2)];
            all.MarkRow(r, x.data(), y.data(), r - 1);
            (r % 2 ? odd : even).MarkRow(r, x.data(), y.data(), r - 1);
        }
        odd.Merge(even);
        for (std::size_t cell = 0; cell < 200; ++cell)
            ASSERT_EQ(all.Marked(cell), odd.Marked(cell)) << cell;
        if (!index)
            continue;
        const DotIndex& a = all.Index();
        const DotIndex& m = odd.Index();
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 20; ++x) {
                const auto da = a.DotAt(x, y), dm = m.DotAt(x, y);
                ASSERT_EQ(da.has_value(), dm.has_value());
                if (da) {
                    EXPECT_EQ(da->i, dm->i);
                    EXPECT_EQ(da->j, dm->j);
                    EXPECT_EQ(da->count, dm->count);
                }
            }
        // The first pair of the cell of (0, 0) is the first dot there.
        const std::size_t origin = CellOf(map, 0.0, 0.0);
        for (int r = 2; r <= 7; ++r)
            for (int c = 1; c < r; ++c)
                if (CellOf(map, xs[static_cast<std::size_t>(r - 2)][static_cast<std::size_t>(c - 1)],
                           ys[static_cast<std::size_t>(r - 2)][static_cast<std::size_t>(c - 1)]) == origin) {
                    const auto dot = m.DotAt(0, 9);
                    ASSERT_TRUE(dot);
                    EXPECT_EQ(r, dot->i);
                    EXPECT_EQ(c, dot->j);
                    r = 8;
                    break;
                }
    }
}

TEST(PairMarks, DotsOffTheGridAreKeptInPairOrderAndTheFirstFailureWins)
{
    const PixelMap map = SmallMap();
    const double huge = 1e300, nan = std::numeric_limits<double>::quiet_NaN();
    // Row 3: a dot off the grid (x = 2: pixel 38), row 4: a dot beyond 32
    // bits, row 5: a dot off the grid and a NaN.
    const double x3[] = {0.5, 2.0}, y3[] = {0.5, 0.5};
    const double x4[] = {0.5, huge, -1.0}, y4[] = {0.5, 0.5, 0.5};
    const double x5[] = {3.0, nan, 0.1, 0.2}, y5[] = {0.5, 0.5, 0.5, 0.5};
    PairMarks later(map, false), earlier(map, false);
    later.MarkRow(5, x5, y5, 4);
    earlier.MarkRow(3, x3, y3, 2);
    earlier.MarkRow(4, x4, y4, 3);
    ASSERT_TRUE(earlier.Fault());
    EXPECT_THROW(std::rethrow_exception(earlier.Fault()), RangeError);
    ASSERT_EQ(1u, earlier.Strays().size()) << "nothing after the failing dot of its row";
    later.Merge(earlier);
    EXPECT_THROW(std::rethrow_exception(later.Fault()), RangeError);
    // Only the strays before the first failure stay.
    ASSERT_EQ(1u, later.Strays().size());
    EXPECT_EQ(3, later.Strays()[0].i);
    EXPECT_EQ(2, later.Strays()[0].j);
    EXPECT_EQ(38, later.Strays()[0].pixel.x);
}

TEST(PairMarker, APassMarksTheSameDotsOnAnyNumberOfThreads)
{
    const int n = 300, p = 6;
    auto data = RandomSample(7, p, 2, n, 0.2);
    auto aligned = RandomSample(8, p, 2, n, 0.2);
    const PairStream stream(*data, *aligned, n, 2, p);
    // Over the distances of the first row, and beyond.
    const PixelMap map = MapOverFirstRow(stream, n, 400, 320, 400, 320);
    std::vector<std::vector<std::int32_t>> results;
    for (const int threads : {1, 2, 8}) {
        PairMarker marker(map, true, threads);
        stream.Run({true, true, false}, {&marker}, threads, {});
        const auto marks = marker.Take();
        results.emplace_back();
        for (int y = 0; y < 320; y += 3)
            for (int x = 0; x < 400; x += 3)
                if (const auto dot = marks->Index().DotAt(x, y))
                    results.back().insert(results.back().end(),
                                          {dot->i, dot->j, dot->x, dot->y, static_cast<std::int32_t>(dot->count)});
        EXPECT_GT(results.back().size(), 500u);
    }
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[0], results[2]);
}

} // namespace

namespace {

TEST(PairMarker, CountsAreOneStoreOfFourBytesAPixelOnAnyNumberOfThreads)
{
    // Few distinct distances, so that many pairs share a pixel and the
    // threads' writers add to the same cells.
    const int n = 400, p = 5;
    auto data = RandomSample(11, p, 2, n, 0.3);
    auto aligned = RandomSample(12, p, 2, n, 0.3);
    const PairStream stream(*data, *aligned, n, 2, p);
    const PixelMap map = MapOverFirstRow(stream, n, 32, 24, 30, 20);
    const std::size_t cells = 32 * 24;
    std::vector<std::uint32_t> first;
    for (const int threads : {1, 3, 8}) {
        PairMarker marker(map, PairMarking::Counts, threads);
        stream.Run({true, true, false}, {&marker}, threads, {});
        const auto marks = marker.Take();
        ASSERT_TRUE(marks->HasCounts());
        EXPECT_FALSE(marks->HasIndex());
        EXPECT_EQ(cells * sizeof(std::uint32_t), marks->StoreBytes()) << threads;
        std::vector<std::uint32_t> counts(cells);
        std::uint64_t total = 0;
        for (std::size_t c = 0; c < cells; ++c)
            total += counts[c] = marks->Index().Count(c);
        total += marks->Strays().size();
        EXPECT_EQ(std::uint64_t{n} * (n - 1) / 2, total) << "every pair once";
        EXPECT_GT(*std::max_element(counts.begin(), counts.end()), 100u);
        if (first.empty())
            first = counts;
        EXPECT_EQ(first, counts) << threads;
    }
    // An index adds the first pair of each pixel: 12 bytes, still one store.
    PairMarker marker(map, PairMarking::Index, 8);
    stream.Run({true, true, false}, {&marker}, 8, {});
    EXPECT_EQ(cells * (sizeof(std::uint32_t) + sizeof(std::uint64_t)), marker.Take()->StoreBytes());
}

} // namespace
