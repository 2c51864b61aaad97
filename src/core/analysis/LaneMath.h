// The arc cosine and arc sine of portable::acos and portable::asin for a
// vector of lanes: each lane takes the operations the one-value routine
// takes for its argument (both of its ways computed, each lane keeping its
// own), so every lane has that routine's bits. Only over the range the pair
// kernels feed them; a lane outside it is for the caller to take to the
// one-value routine. Internal to the pair kernels.
#pragma once

#include "analysis/LaneRotations.h"
#include "base/PortableMath.h"

#include <cstdint>

namespace ovalis::lanes {

// The high 32 bits of each lane's double.
[[gnu::always_inline]] inline M HighWords(V x) { return (M)x >> 32; }
// Each lane's double with its low 32 bits cleared.
[[gnu::always_inline]] inline V WithoutLowWords(V x)
{
    M high;
    for (int j = 0; j < kLanes; ++j)
        high[j] = -4294967296LL;  // 0xffffffff00000000
    return (V)((M)x & high);
}

// Whether each lane's integer is below (at most) a constant.
[[gnu::always_inline]] inline M Below(M a, long long b)
{
    M m;
    for (int j = 0; j < kLanes; ++j)
        m[j] = a[j] < b ? -1 : 0;
    return m;
}

// acos for 0 <= x < 1 in every lane.
[[gnu::always_inline]] inline V AcosFromZeroToOne(V x)
{
    using portable::detail::kPio2Hi;
    using portable::detail::kPio2Lo;
    const M hx = HighWords(x);
    const M small = Below(hx, 0x3fe00000);  // x < 0.5
    const M tiny = Below(hx, 0x3c600001);   // x < 2^-57, as the routine's high word has it
    // One ratio per lane, of the argument its way takes.
    const V z = Sel(small, x * x, (1.0 - x) * 0.5);
    const V r = portable::detail::AsinRatio(z);
    const V nearZero = kPio2Hi - (x - (kPio2Lo - x * r));
    const V s = Sqrt(z);
    const V df = WithoutLowWords(s);
    const V c = (z - df * df) / (s + df);
    const V w = r * s + c;
    const V upper = 2.0 * (df + w);
    return Sel(tiny, Splat(kPio2Hi), Sel(small, nearZero, upper));
}

// The largest argument AsinFromZero takes, as a high word: below 0.975.
constexpr long long kAsinLanesHigh = 0x3fef3333;

// asin for 0 <= x with a high word below kAsinLanesHigh in every lane.
[[gnu::always_inline]] inline V AsinFromZero(V x)
{
    using portable::detail::kPio2Hi;
    using portable::detail::kPio2Lo;
    const M hx = HighWords(x);
    const M tiny = Below(hx, 0x3e500000);   // x < 2^-26
    const M small = Below(hx, 0x3fe00000);  // x < 0.5
    const V z = Sel(small, x * x, (1.0 - x) * 0.5);
    const V r = portable::detail::AsinRatio(z);
    const V nearZero = x + x * r;
    const V s = Sqrt(z);
    const V f = WithoutLowWords(s);
    const V c = (z - f * f) / (s + f);
    const V upper = 0.5 * kPio2Hi - (2.0 * s * r - (kPio2Lo - 2.0 * c) - (0.5 * kPio2Hi - 2.0 * f));
    return Sel(tiny, x, Sel(small, nearZero, upper));
}

} // namespace ovalis::lanes
