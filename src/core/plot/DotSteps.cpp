/*
 * Steps the keyboard selection through the plot's dots: pairs in lower-triangle order from (2, 1)
 * to (n, n - 1), or specimens 1 to n against the reference.
 */
#include "plot/DotSteps.h"

#include <algorithm>

namespace ovalis {

std::optional<DotPair> SteppedDot(DotStep step, std::optional<DotPair> from, std::int32_t n, bool toReference)
{
    const DotPair first = toReference ? DotPair{1, 0} : DotPair{2, 1};
    const DotPair last = toReference ? DotPair{n, 0} : DotPair{n, n - 1};
    // Fewer specimens than the first dot needs (two for pairs, one to the reference) leave no dot.
    if (n < first.first)
        return std::nullopt;
    if (!from || step == DotStep::First || step == DotStep::Last)
        return step == DotStep::Last ? last : first;
    const auto [i, j] = *from;
    if (toReference) {
        const bool onward = step == DotStep::Next || step == DotStep::NextRow;
        return DotPair{std::clamp(onward ? i + 1 : i - 1, 1, n), 0};
    }
    switch (step) {
    case DotStep::Next: return j + 1 < i ? DotPair{i, j + 1} : i < n ? DotPair{i + 1, 1} : *from;
    case DotStep::Previous: return j > 1 ? DotPair{i, j - 1} : i > 2 ? DotPair{i - 1, i - 2} : *from;
    case DotStep::NextRow: return i < n ? DotPair{i + 1, j} : *from;
    // From (5, 4) this goes to (4, 3), the shorter row's last column; (2, 1) stays.
    default: return i - 1 > j ? DotPair{i - 1, j} : i > 2 ? DotPair{i - 1, i - 2} : *from; // PreviousRow
    }
}

} // namespace ovalis
