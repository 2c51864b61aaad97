/*
 * Marks the pixel cells of the pairs' dots, either into one PairMarks store on a single thread or
 * through Writers, one per thread, that share the store's bit words or DotIndex counts. The
 * MarkRow template settles most dots. Any dot it cannot settle goes through offGrid, which redoes
 * the arithmetic with range checks and then marks the cell, keeps a stray, or keeps the first
 * exception together with its pair. A Writer keeps its own strays and fault in a side store and
 * gathers counted cells in hash slots. Its Finish adds the slots to the shared index and merges
 * the side store. PairMarker gives each worker a Writer, and Take finishes every Writer before
 * handing out the store.
 */
#include "plot/PairMarks.h"

#include "base/Errors.h"
#include "base/FloatMath.h"
#include "base/Parallel.h"

#include <limits>

namespace ovalis {

std::int32_t PixelCoordinate(std::int64_t shift, double offset, double fact)
{
    const double v = offset * fact;
    if (!std::isfinite(v))
        fp::raise(FloatingPointError::Kind::InvalidOperation);
    // Example: shift 10, offset 2.5, fact 1 gives nearbyint(2.5) = 2, so the result is 12.
    const double r = std::nearbyint(v) + static_cast<double>(shift);
    // The test covers the int32 range exactly: a sum of 2147483648.0 throws RangeError.
    if (!(r >= -2147483648.0 && r <= 2147483647.0))
        throw RangeError();
    return static_cast<std::int32_t>(r);
}

bool PixelMap::Fits() const
{
    // Below 2^30 on each axis, so a rounded value under 2^30 (MarkRow's kNear) plus this offset
    // stays under 2^31 and fits the int32 casts there.
    return std::fabs(static_cast<double>(shiftX - left)) < 1073741824.0 &&
           std::fabs(static_cast<double>(shiftY - top)) < 1073741824.0;
}

PairMarks::PairMarks(const PixelMap& map, PairMarking marking) : map_(map), marking_(marking)
{
    if (marking != PairMarking::Bits) {
        index_.emplace();
        index_->Reset(map.left, map.top, map.width, map.height, 0, marking == PairMarking::Index);
    } else {
        // One bit per cell, rounded up to whole words: a 10 x 10 grid has 100 cells, and (100 +
        // 63) / 64 = 2 words.
        bits_.assign(static_cast<std::size_t>((map.width * map.height + 63) / 64), 0);
    }
}

// A side store has neither an index nor bits, only strays and a fault.
PairMarks::PairMarks(const PixelMap& map, SideTag) : map_(map) { }

bool PairMarks::Marked(std::size_t cell) const noexcept
{
    if (index_)
        return index_->Marked(cell);
    // Cell 70 is bit 6 of word 1.
    return (bits_[cell >> 6] >> (cell & 63)) & 1u;
}

std::size_t PairMarks::StoreBytes() const noexcept
{
    return (index_ ? index_->StoreBytes() : 0) + bits_.capacity() * sizeof(std::uint64_t);
}

void PairMarks::offGrid(double x, double y, std::int32_t i, std::int32_t j)
{
    // Once a dot has failed, later ones are not drawn (they come after it).
    if (fault_)
        return;
    try {
        const Ticoords p{PixelCoordinate(map_.shiftX, x - map_.minX, map_.factX),
                         PixelCoordinate(map_.shiftY, map_.maxY - y, map_.factY)};
        // This takes the cell relative to the grid's top-left corner, in 64 bits so that no int32
        // pixel overflows here.
        const std::int64_t cx = p.x - map_.left, cy = p.y - map_.top;
        if (cx >= 0 && cx < map_.width && cy >= 0 && cy < map_.height) {
            const auto cell = static_cast<std::size_t>(cy * map_.width + cx);
            if (index_)
                index_->Mark(cell, i, j);
            else
                bits_[cell >> 6] |= std::uint64_t{1} << (cell & 63);
        } else {
            strays_.push_back({p, i, j});
        }
    } catch (...) {
        // Keeping the exception with its pair lets mergeStrays find the earliest fault across
        // stores.
        fault_ = std::current_exception();
        faultI_ = i;
        faultJ_ = j;
    }
}

void PairMarks::MarkRow(std::int32_t i, const double* xs, const double* ys, std::int32_t count)
{
    // j counts from 1, the arrays from 0.
    auto off = [&](std::int32_t j) { offGrid(xs[j - 1], ys[j - 1], i, j); };
    if (fault_)
        return;
    // When the offsets could overflow the template's 32-bit casts, every dot goes through the
    // checked path instead.
    if (!map_.Fits()) {
        for (std::int32_t j = 1; j <= count; ++j)
            off(j);
        return;
    }
    if (index_) {
        DotIndex& index = *index_;
        ovalis::MarkRow(
            xs, ys, count, map_, [&](std::size_t cell, std::int32_t j) { index.Mark(cell, i, j); }, off);
    } else {
        std::uint64_t* bits = bits_.data();
        ovalis::MarkRow(
            xs, ys, count, map_,
            [bits](std::size_t cell, std::int32_t) { bits[cell >> 6] |= std::uint64_t{1} << (cell & 63); }, off);
    }
}

void PairMarks::Merge(const PairMarks& other)
{
    // With an index on both sides the indexes merge; otherwise only the bit words both stores have
    // are ORed.
    if (index_ && other.index_)
        index_->Merge(*other.index_);
    else
        for (std::size_t w = 0; w < bits_.size() && w < other.bits_.size(); ++w)
            bits_[w] |= other.bits_[w];
    mergeStrays(other);
}

void PairMarks::mergeStrays(const PairMarks& other)
{
    const auto before = [](std::int32_t i1, std::int32_t j1, std::int32_t i2, std::int32_t j2) {
        return i1 < i2 || (i1 == i2 && j1 < j2);
    };
    strays_.insert(strays_.end(), other.strays_.begin(), other.strays_.end());
    // Sorting by (i, j) restores pair order after appending another store's strays.
    std::sort(strays_.begin(), strays_.end(),
              [&](const Stray& a, const Stray& b) { return before(a.i, a.j, b.i, b.j); });
    // The earlier fault wins. If this store failed at (5, 3) and other failed at (4, 9), other's
    // fault is taken because 4 < 5.
    if (other.fault_ && (!fault_ || before(other.faultI_, other.faultJ_, faultI_, faultJ_))) {
        fault_ = other.fault_;
        faultI_ = other.faultI_;
        faultJ_ = other.faultJ_;
    }
    // Nothing after the first fault is drawn.
    if (fault_)
        std::erase_if(strays_, [&](const Stray& s) { return !before(s.i, s.j, faultI_, faultJ_); });
}

// ---- one thread's writer -----------------------------------------------------------

PairMarks::Writer::Writer(PairMarks& store) : store_(store), side_(new PairMarks(store.map_, SideTag{}))
{
    // Slots are used only with counts; a Bits store is marked straight into the shared words.
    if (store.HasCounts())
        slots_.resize(kSlots);
}

void PairMarks::Writer::flush(std::size_t slot) noexcept
{
    Slot& s = slots_[slot];
    if (s.cell != kFree)
        store_.index_->AddShared(static_cast<std::size_t>(s.cell), s.count, s.key);
    s = Slot{};
}

void PairMarks::Writer::mark(std::size_t cell, std::int32_t i, std::int32_t j) noexcept
{
    if (slots_.empty()) {
        std::uint64_t& word = store_.bits_[cell >> 6];
        const std::uint64_t bit = std::uint64_t{1} << (cell & 63);
        // Most dots of a dense plot land on pixels already marked. (Builtins:
        // the web build's library has no std::atomic_ref.)
        if (!(__atomic_load_n(&word, __ATOMIC_RELAXED) & bit))
            __atomic_fetch_or(&word, bit, __ATOMIC_RELAXED);
        return;
    }
    // The top 11 bits of the product (64 − 53) pick a slot from 0 to 2047, one for each of kSlots.
    const auto slot = static_cast<std::size_t>((std::uint64_t{cell} * 0x9E3779B97F4A7C15u) >> 53);
    Slot& s = slots_[slot];
    if (s.cell == cell) {
        // A writer's pairs come in drawing order: the slot's first stays.
        s.count += s.count != std::numeric_limits<std::uint32_t>::max();
        return;
    }
    // Another cell in the slot is added to the store before the new run starts with count 1.
    flush(slot);
    s = {cell, DotIndex::Key(i, j), 1};
}

// The same checks as PairMarks::offGrid, but cells on the grid go through the slots and shared
// store, while strays and the fault go to this writer's side store.
void PairMarks::Writer::offGrid(double x, double y, std::int32_t i, std::int32_t j)
{
    PairMarks& side = *side_;
    if (side.fault_)
        return;
    try {
        const PixelMap& m = store_.map_;
        const Ticoords p{PixelCoordinate(m.shiftX, x - m.minX, m.factX),
                         PixelCoordinate(m.shiftY, m.maxY - y, m.factY)};
        const std::int64_t cx = p.x - m.left, cy = p.y - m.top;
        if (cx >= 0 && cx < m.width && cy >= 0 && cy < m.height)
            mark(static_cast<std::size_t>(cy * m.width + cx), i, j);
        else
            side.strays_.push_back({p, i, j});
    } catch (...) {
        side.fault_ = std::current_exception();
        side.faultI_ = i;
        side.faultJ_ = j;
    }
}

void PairMarks::Writer::MarkRow(std::int32_t i, const double* xs, const double* ys, std::int32_t count)
{
    auto off = [&](std::int32_t j) { offGrid(xs[j - 1], ys[j - 1], i, j); };
    if (side_->fault_)
        return;
    if (!store_.map_.Fits()) {
        for (std::int32_t j = 1; j <= count; ++j)
            off(j);
        return;
    }
    ovalis::MarkRow(
        xs, ys, count, store_.map_, [&](std::size_t cell, std::int32_t j) { mark(cell, i, j); }, off);
}

void PairMarks::Writer::Finish()
{
    for (std::size_t slot = 0; slot < slots_.size(); ++slot)
        flush(slot);
    store_.mergeStrays(*side_);
    // A fresh side store lets the writer take rows again after Finish.
    side_.reset(new PairMarks(store_.map_, SideTag{}));
}

// ---- the consumer of a pass ---------------------------------------------------------

PairMarker::PairMarker(const PixelMap& map, PairMarking marking, int threads)
    : marks_(std::make_shared<PairMarks>(map, marking))
{
    // Block indexes writers by block.Worker, so each Worker must be below the resolved thread
    // count.
    for (int t = 0; t < ResolveThreads(threads); ++t)
        perThread_.push_back(std::make_unique<PairMarks::Writer>(*marks_));
}

void PairMarker::Block(const PairBlock& block)
{
    PairMarks::Writer& writer = *perThread_[static_cast<std::size_t>(block.Worker)];
    // Row r holds pairs j = 1..r-1, so row 1 holds none and rows start at 2.
    for (std::int32_t r = std::max(block.First, 2); r < block.End; ++r)
        writer.MarkRow(r, block.Procrustes(r), block.Tangent(r), r - 1);
}

std::shared_ptr<const PairMarks> PairMarker::Take()
{
    for (const std::unique_ptr<PairMarks::Writer>& writer : perThread_)
        writer->Finish();
    perThread_.clear();
    // Moving the pointer out leaves the marker without a store.
    return std::move(marks_);
}

} // namespace ovalis
