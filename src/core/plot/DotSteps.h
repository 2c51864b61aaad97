// Stepping from dot to dot of the distance plot with the keyboard, in the
// order of the pairs.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

namespace ovalis {

// (i, j): pair i, j with j < i, or specimen i against the reference (j = 0).
using DotPair = std::pair<std::int32_t, std::int32_t>;

enum class DotStep { Next, Previous, NextRow, PreviousRow, First, Last };

// The dot a step goes to from `from` (nothing named yet: the first, or with
// Last the last) among the pairs of n specimens. The pairs go as the lower
// triangle of the distance matrix reads: Next and Previous along a row and
// on to the next or previous one, NextRow and PreviousRow to the same
// column of the next or previous row (the last column of a shorter row);
// to the reference the specimens go 1 to n, Next and NextRow onward.
// Nothing when there is no dot.
std::optional<DotPair> SteppedDot(DotStep step, std::optional<DotPair> from, std::int32_t n, bool toReference);

} // namespace ovalis
