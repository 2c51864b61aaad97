#include "plot/DotIndex.h"

#include <algorithm>
#include <cstdlib>

namespace ovalis {

void DotIndex::Reset(std::int64_t left, std::int64_t top, std::int64_t width, std::int64_t height, std::int64_t radius,
                     bool firstDots)
{
    left_ = left;
    top_ = top;
    width_ = std::max<std::int64_t>(width, 0);
    height_ = std::max<std::int64_t>(height, 0);
    radius_ = radius;
    const auto cells = static_cast<std::size_t>(width_ * height_);
    counts_.assign(cells, 0);
    // The least key wins, so an empty cell holds the greatest.
    if (firstDots)
        first_.assign(cells, ~std::uint64_t{0});
    else
        std::vector<std::uint64_t>().swap(first_);
}

void DotIndex::Merge(const DotIndex& other)
{
    const std::size_t cells = std::min(counts_.size(), other.counts_.size());
    for (std::size_t c = 0; c < cells; ++c) {
        const std::uint32_t more = other.counts_[c];
        if (more == 0)
            continue;
        std::uint32_t& n = counts_[c];
        // A pair's number orders it: i first, then j.
        if (!first_.empty() && c < other.first_.size() && (n == 0 || other.first_[c] < first_[c]))
            first_[c] = other.first_[c];
        n = more > std::numeric_limits<std::uint32_t>::max() - n ? std::numeric_limits<std::uint32_t>::max()
                                                                 : n + more;
    }
}

std::optional<DotIndex::Dot> DotIndex::DotAt(std::int32_t x, std::int32_t y) const
{
    // A dot at (cx, cy) covers [cx - r, cx + r) both ways: its centre lies
    // half a pixel up and left of pixel (cx, cy)'s centre. Distances are
    // doubled to stay whole.
    const std::int64_t r = std::max<std::int64_t>(std::llabs(radius_), 1);
    const double reach = 4.0 * static_cast<double>(r) * static_cast<double>(r);
    const std::int64_t x0 = std::max(x - r, left_), x1 = std::min(x + r, left_ + width_ - 1);
    const std::int64_t y0 = std::max(y - r, top_), y1 = std::min(y + r, top_ + height_ - 1);
    std::optional<Dot> nearest;
    double best = 0;
    for (std::int64_t cy = y0; cy <= y1; ++cy)
        for (std::int64_t cx = x0; cx <= x1; ++cx) {
            const auto cell = static_cast<std::size_t>((cy - top_) * width_ + (cx - left_));
            if (counts_[cell] == 0)
                continue;
            const std::int64_t dx = 2 * (x - cx) + 1, dy = 2 * (y - cy) + 1;
            const auto d = static_cast<double>(dx * dx + dy * dy);
            if (d <= reach && (!nearest || d < best)) {
                best = d;
                const std::uint64_t pair = first_.empty() ? 0 : first_[cell];
                nearest = Dot{static_cast<std::int32_t>(pair >> 32), static_cast<std::int32_t>(pair & 0xFFFFFFFFu),
                              static_cast<std::int32_t>(cx), static_cast<std::int32_t>(cy), counts_[cell]};
            }
        }
    return nearest;
}

} // namespace ovalis
