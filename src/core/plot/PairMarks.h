// The dots of the pairs marked on the pixels of a drawing before it is
// drawn: from the distance matrices as the drawing goes, or as a pass over
// the pairs streams them past when no matrix is kept. Marks are made for one
// pixel map, the arithmetic DataToPixel does for one layout of the plot; a
// drawing uses them only when its own layout has the same map.
#pragma once

#include "analysis/PairStream.h"
#include "model/PointArrays.h"
#include "plot/DotIndex.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace ovalis {

// DataToPixel's arithmetic for one layout, straight to a cell of a grid of
// pixels: pixel x = shiftX + the nearest integer to (value - minX) * factX
// (halves to even), likewise y from maxY downward; cell (x - left, y - top)
// of a width x height grid.
struct PixelMap {
    double minX = 0, maxY = 0, factX = 0, factY = 0;
    std::int64_t shiftX = 0, shiftY = 0;  // margin and shift
    std::int64_t left = 0, top = 0, width = 0, height = 0;

    bool operator==(const PixelMap&) const = default;
    // Whether a value near a cell fits 32 bits (margins from a sane file).
    bool Fits() const;
};

// shift + the nearest integer to offset * fact (halves to even): one
// coordinate of DataToPixel. A non-finite product raises the invalid-
// operation error, a pixel beyond 32 bits the range error.
std::int32_t PixelCoordinate(std::int64_t shift, double offset, double fact);

// Marks the cells of the dots (xs[k], ys[k]), k < count, numbered k + 1:
// mark(cell, k + 1) for a dot on the grid, offGrid(k + 1) for every other
// one (far from the 32-bit limits or off the grid), which the caller checks
// the way DataToPixel does.
template <typename Mark, typename OffGrid>
void MarkRow(const double* xs, const double* ys, std::int32_t count, const PixelMap& m, Mark&& mark,
             OffGrid&& offGrid);

// What the marks of the pairs hold for each pixel: whether a dot lies there
// (a bit), how many do (a 32-bit count, for density colours), or the count
// and the first pair (the index of a plot that names the dot under the
// mouse). Each holds what the one before it does.
enum class PairMarking : std::uint8_t { Bits, Counts, Index };

// The pairs' dots for one pixel map: which cells hold a dot (with the count,
// and the first pair, of each as the marking asks), the dots off the grid in
// pair order, and the first dot whose pixel could not be taken. One store
// for the pixels, whatever the number of threads that mark them.
class PairMarks {
public:
    PairMarks(const PixelMap& map, PairMarking marking);
    PairMarks(const PixelMap& map, bool index) : PairMarks(map, index ? PairMarking::Index : PairMarking::Bits) { }

    const PixelMap& Map() const noexcept { return map_; }
    PairMarking Marking() const noexcept { return marking_; }
    bool HasIndex() const noexcept { return marking_ == PairMarking::Index; }
    bool HasCounts() const noexcept { return marking_ != PairMarking::Bits; }
    // The counts (and with HasIndex() the first pairs); only with HasCounts().
    const DotIndex& Index() const { return *index_; }
    bool Marked(std::size_t cell) const noexcept;
    // The bytes of the store of the pixels.
    std::size_t StoreBytes() const noexcept;
    // Dots off the grid, in pair order, and their pairs.
    struct Stray {
        Ticoords pixel;
        std::int32_t i, j;
    };
    const std::vector<Stray>& Strays() const noexcept { return strays_; }
    // The error of the first dot whose pixel could not be taken, or null.
    std::exception_ptr Fault() const noexcept { return fault_; }

    // The pairs (i, j), j = 1..count, of row i at (xs[j - 1], ys[j - 1]).
    // Rows come in increasing order.
    void MarkRow(std::int32_t i, const double* xs, const double* ys, std::int32_t count);
    // Adds the marks of other (the same map), made from other pairs.
    void Merge(const PairMarks& other);

    // One thread's marking into a store that other threads' writers mark at
    // the same time: its rows come in increasing order; its dots off the
    // grid and its first fault are its own until Finish hands them to the
    // store. The store's pixels are the same whatever the threads and the
    // order of their rows.
    class Writer {
    public:
        explicit Writer(PairMarks& store);
        void MarkRow(std::int32_t i, const double* xs, const double* ys, std::int32_t count);
        // Writes what is held back into the store; on one thread, once every
        // writer has done marking.
        void Finish();

    private:
        void mark(std::size_t cell, std::int32_t i, std::int32_t j) noexcept;
        void flush(std::size_t slot) noexcept;
        void offGrid(double x, double y, std::int32_t i, std::int32_t j);

        // Recent cells and their dots, added to the store when a slot is
        // taken for another cell: a pixel many dots share costs the store
        // one shared add per run of them, not one per dot.
        static constexpr std::size_t kSlots = 2048;
        static constexpr std::uint64_t kFree = ~std::uint64_t{0};
        struct Slot {
            std::uint64_t cell = kFree;
            std::uint64_t key = 0;
            std::uint32_t count = 0;
        };
        PairMarks& store_;
        std::vector<Slot> slots_;
        std::unique_ptr<PairMarks> side_; // strays and fault, no pixels
    };

private:
    // Only strays and faults, no pixels: a writer's own.
    struct SideTag { };
    PairMarks(const PixelMap& map, SideTag);
    void offGrid(double x, double y, std::int32_t i, std::int32_t j);
    // Takes the strays and fault of other, made from other pairs.
    void mergeStrays(const PairMarks& other);

    PixelMap map_;
    PairMarking marking_ = PairMarking::Bits;
    std::optional<DotIndex> index_;
    std::vector<std::uint64_t> bits_;
    std::vector<Stray> strays_;
    std::exception_ptr fault_;
    std::int32_t faultI_ = 0, faultJ_ = 0;
};

// The consumer of a pass over the pairs that marks their dots: one store,
// marked by a writer on each thread.
class PairMarker final : public PairConsumer {
public:
    PairMarker(const PixelMap& map, PairMarking marking, int threads);
    PairMarker(const PixelMap& map, bool index, int threads)
        : PairMarker(map, index ? PairMarking::Index : PairMarking::Bits, threads)
    {
    }
    void Block(const PairBlock& block) override;
    // The marks of every block; the marker is spent.
    std::shared_ptr<const PairMarks> Take();

private:
    std::shared_ptr<PairMarks> marks_;
    std::vector<std::unique_ptr<PairMarks::Writer>> perThread_;
};

// ---- implementation ------------------------------------------------------------

namespace detail {
// std::nearbyint for |v| < 2^51 in the default rounding mode, without a
// library call: adding 1.5 * 2^52 leaves no bits below the units.
inline double RoundHalfEven(double v)
{
    constexpr double kShifter = 6755399441055744.0;
    return (v + kShifter) - kShifter;
}
} // namespace detail

template <typename Mark, typename OffGrid>
void MarkRow(const double* xs, const double* ys, std::int32_t count, const PixelMap& m, Mark&& mark, OffGrid&& offGrid)
{
    // The cells of a block first, in a loop without branches, then the
    // marks: apart the two loops ran faster than interleaved.
    constexpr double kNear = 1073741824.0;
    constexpr std::int32_t kBlock = 256;
    constexpr std::uint64_t kOff = ~std::uint64_t{0};
    const auto width = static_cast<std::uint64_t>(m.width), height = static_cast<std::uint64_t>(m.height);
    const auto toCellX = static_cast<double>(m.shiftX - m.left), toCellY = static_cast<double>(m.shiftY - m.top);
    std::uint64_t cells[kBlock];
    for (std::int32_t start = 0; start < count; start += kBlock) {
        const std::int32_t size = std::min(kBlock, count - start);
        for (std::int32_t k = 0; k < size; ++k) {
            const double vx = (xs[start + k] - m.minX) * m.factX, vy = (m.maxY - ys[start + k]) * m.factY;
            const bool usable = std::fabs(vx) < kNear && std::fabs(vy) < kNear;
            const auto cx = static_cast<std::int32_t>(usable ? detail::RoundHalfEven(vx) + toCellX : -1.0);
            const auto cy = static_cast<std::int32_t>(usable ? detail::RoundHalfEven(vy) + toCellY : -1.0);
            const bool inside = static_cast<std::uint64_t>(cx) < width && static_cast<std::uint64_t>(cy) < height;
            cells[k] = inside ? static_cast<std::uint64_t>(cy) * width + static_cast<std::uint64_t>(cx) : kOff;
        }
        for (std::int32_t k = 0; k < size; ++k) {
            if (cells[k] != kOff)
                mark(static_cast<std::size_t>(cells[k]), start + k + 1);
            else
                offGrid(start + k + 1);
        }
    }
}

} // namespace ovalis
