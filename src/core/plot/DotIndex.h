// Which dots of a drawing fall on each pixel: how many, and the first of
// them in drawing order. The plot window asks it which dot lies under the
// mouse; it costs 12 bytes per pixel (4 without the first dots), whatever
// the number of pairs.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace ovalis {

class DotIndex {
public:
    struct Dot {
        std::int32_t i = 0;  // the pair's specimens, j < i; j = 0: specimen i
        std::int32_t j = 0;  // against the reference
        std::int32_t x = 0;  // the dot's pixel
        std::int32_t y = 0;
        std::uint32_t count = 0;  // dots on that pixel (saturating)
    };

    // Empties the index; it then covers the pixels [left, left + width) x
    // [top, top + height), for dots of the given radius. Without firstDots
    // it keeps only the counts (DotAt then names no pair).
    void Reset(std::int64_t left, std::int64_t top, std::int64_t width, std::int64_t height, std::int64_t radius,
               bool firstDots = true);

    // A pair's place in drawing order: i first, then j.
    static std::uint64_t Key(std::int32_t i, std::int32_t j) noexcept
    {
        return std::uint64_t{static_cast<std::uint32_t>(i)} << 32 | static_cast<std::uint32_t>(j);
    }

    // Cell (y - top) * width + (x - left) holds one more dot.
    void Mark(std::size_t cell, std::int32_t i, std::int32_t j) noexcept
    {
        std::uint32_t& n = counts_[cell];
        if (n == 0 && !first_.empty())
            first_[cell] = Key(i, j);
        if (n != std::numeric_limits<std::uint32_t>::max())
            ++n;
    }
    // Cell holds count more dots, the earliest of them the pair of key:
    // safe while other threads add to the same index this way. The sums
    // saturate and the first dot is the least key, so the result does not
    // depend on the order of the adds.
    void AddShared(std::size_t cell, std::uint32_t count, std::uint64_t key) noexcept
    {
        // The compiler's atomic builtins: the web build's library has no
        // std::atomic_ref.
        constexpr std::uint32_t most = std::numeric_limits<std::uint32_t>::max();
        std::uint32_t* n = &counts_[cell];
        std::uint32_t v = __atomic_load_n(n, __ATOMIC_RELAXED);
        while (v != most
               && !__atomic_compare_exchange_n(n, &v, v + std::min(count, most - v), true, __ATOMIC_RELAXED,
                                               __ATOMIC_RELAXED)) { }
        if (first_.empty())
            return;
        std::uint64_t* f = &first_[cell];
        std::uint64_t k = __atomic_load_n(f, __ATOMIC_RELAXED);
        while (key < k && !__atomic_compare_exchange_n(f, &k, key, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED)) { }
    }
    std::uint32_t Count(std::size_t cell) const noexcept { return counts_[cell]; }
    bool Marked(std::size_t cell) const noexcept { return counts_[cell] != 0; }
    bool HasFirstDots() const noexcept { return !first_.empty() || counts_.empty(); }
    // The bytes the index holds for its pixels.
    std::size_t StoreBytes() const noexcept
    {
        return counts_.capacity() * sizeof(std::uint32_t) + first_.capacity() * sizeof(std::uint64_t);
    }
    // Adds the dots of other (the same pixels), made from other pairs: the
    // counts add up, the first dot is the earlier one in drawing order.
    void Merge(const DotIndex& other);
    // The radius of the dots DotAt looks for.
    void SetRadius(std::int64_t radius) noexcept { radius_ = radius; }

    // The dot whose disc covers pixel (x, y), the nearest when several do.
    std::optional<Dot> DotAt(std::int32_t x, std::int32_t y) const;

private:
    std::int64_t left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    std::int64_t radius_ = 0;
    std::vector<std::uint32_t> counts_;
    std::vector<std::uint64_t> first_;
};

} // namespace ovalis
