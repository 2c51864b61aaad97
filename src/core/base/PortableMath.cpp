// The classic polynomial and rational approximations with their exact
// coefficients, evaluated in plain double arithmetic (compiled without fused
// multiply-add, so the same operations round the same way everywhere).
//
// The algorithms and coefficients come from:
// ====================================================
// Copyright (C) 1993 by Sun Microsystems, Inc. All rights reserved.
//
// Developed at SunSoft, a Sun Microsystems, Inc. business.
// Permission to use, copy, modify, and distribute this
// software is freely granted, provided that this notice
// is preserved.
// ====================================================
#include "base/PortableMath.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace ovalis::portable {

namespace {

std::uint64_t bitsOf(double x) noexcept
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}
std::uint32_t highWord(double x) noexcept
{
    return static_cast<std::uint32_t>(bitsOf(x) >> 32);
}
std::uint32_t lowWord(double x) noexcept
{
    return static_cast<std::uint32_t>(bitsOf(x));
}
double withoutLowWord(double x) noexcept
{
    const std::uint64_t bits = bitsOf(x) & 0xffffffff00000000ULL;
    double y = 0.0;
    std::memcpy(&y, &bits, sizeof y);
    return y;
}

constexpr double pio2_hi = detail::kPio2Hi;
constexpr double pio2_lo = detail::kPio2Lo;

double R(double z) noexcept { return detail::AsinRatio(z); }

// sin(x + y) and cos(x + y) on [-pi/4, pi/4], y the tail of a reduced
// argument (|y| < 2^-52 |x| or so).
double kernelSin(double x, double y, bool withTail) noexcept
{
    constexpr double S1 = -1.66666666666666324348e-01, S2 = 8.33333333332248946124e-03,
                     S3 = -1.98412698298579493134e-04, S4 = 2.75573137070700676789e-06,
                     S5 = -2.50507602534068634195e-08, S6 = 1.58969099521155010221e-10;
    const double z = x * x;
    const double w = z * z;
    const double r = S2 + z * (S3 + z * S4) + z * w * (S5 + z * S6);
    const double v = z * x;
    if (!withTail)
        return x + v * (S1 + z * r);
    return x - ((z * (0.5 * y - v * r) - y) - v * S1);
}

double kernelCos(double x, double y) noexcept
{
    constexpr double C1 = 4.16666666666666019037e-02, C2 = -1.38888888888741095749e-03, C3 = 2.48015872894767294178e-05,
                     C4 = -2.75573143513906633035e-07, C5 = 2.08757232129817482790e-09,
                     C6 = -1.13596475577881948265e-11;
    const double z = x * x;
    const double w = z * z;
    const double r = z * (C1 + z * (C2 + z * C3)) + w * w * (C4 + z * (C5 + z * C6));
    const double hz = 0.5 * z;
    const double one = 1.0 - hz;
    return one + (((1.0 - one) - hz) + (z * r - x * y));
}

// x = n pi/2 + y0 + y1 with |y0 + y1| <= pi/4, for pi/4 < |x| < 2^20 pi/2:
// pi/2 in three parts of 33 bits and their tails, as many as the
// cancellation needs.
int reduce(double x, double& y0, double& y1) noexcept
{
    constexpr double invpio2 = 6.36619772367581382433e-01;
    constexpr double pio2_1 = 1.57079632673412561417e+00, pio2_1t = 6.07710050650619224932e-11;
    constexpr double pio2_2 = 6.07710050630396597660e-11, pio2_2t = 2.02226624879595063154e-21;
    constexpr double pio2_3 = 2.02226624871116645580e-21, pio2_3t = 8.47842766036889956997e-32;
    constexpr double pio4 = 0x1.921fb54442d18p-1;

    double fn = std::nearbyint(x * invpio2);
    double r = x - fn * pio2_1;
    double w = fn * pio2_1t;
    if (r - w < -pio4) {
        fn -= 1.0;
        r = x - fn * pio2_1;
        w = fn * pio2_1t;
    } else if (r - w > pio4) {
        fn += 1.0;
        r = x - fn * pio2_1;
        w = fn * pio2_1t;
    }
    y0 = r - w;
    const auto exponentOf = [](double v) { return static_cast<int>(highWord(v) >> 20 & 0x7ff); };
    const int ex = exponentOf(x);
    if (ex - exponentOf(y0) > 16) {
        double t = r;
        w = fn * pio2_2;
        r = t - w;
        w = fn * pio2_2t - ((t - r) - w);
        y0 = r - w;
        if (ex - exponentOf(y0) > 49) {
            t = r;
            w = fn * pio2_3;
            r = t - w;
            w = fn * pio2_3t - ((t - r) - w);
            y0 = r - w;
        }
    }
    y1 = (r - y0) - w;
    return static_cast<int>(fn);
}

constexpr std::uint32_t kPiOver4High = 0x3fe921fb;
constexpr std::uint32_t kReducibleHigh = 0x413921fb; // 2^20 pi/2

} // namespace

double acos(double x) noexcept
{
    const std::uint32_t hx = highWord(x);
    const std::uint32_t ix = hx & 0x7fffffff;
    if (ix >= 0x3ff00000) { // |x| >= 1 or NaN
        if (((ix - 0x3ff00000) | lowWord(x)) == 0)
            return (hx >> 31) ? 2 * pio2_hi : 0.0;
        return std::numeric_limits<double>::quiet_NaN();
    }
    if (ix < 0x3fe00000) {    // |x| < 0.5
        if (ix <= 0x3c600000) // |x| < 2^-57
            return pio2_hi;
        return pio2_hi - (x - (pio2_lo - x * R(x * x)));
    }
    if (hx >> 31) { // x < -0.5
        const double z = (1.0 + x) * 0.5;
        const double s = std::sqrt(z);
        const double w = R(z) * s - pio2_lo;
        return 2 * (pio2_hi - (s + w));
    }
    // x > 0.5: 2 asin(sqrt((1 - x) / 2)), the root carried in two parts.
    const double z = (1.0 - x) * 0.5;
    const double s = std::sqrt(z);
    const double df = withoutLowWord(s);
    const double c = (z - df * df) / (s + df);
    const double w = R(z) * s + c;
    return 2 * (df + w);
}

double asin(double x) noexcept
{
    const std::uint32_t hx = highWord(x);
    const std::uint32_t ix = hx & 0x7fffffff;
    if (ix >= 0x3ff00000) { // |x| >= 1 or NaN
        if (((ix - 0x3ff00000) | lowWord(x)) == 0)
            return x * pio2_hi;
        return std::numeric_limits<double>::quiet_NaN();
    }
    if (ix < 0x3fe00000) {   // |x| < 0.5
        if (ix < 0x3e500000) // |x| < 2^-26
            return x;
        return x + x * R(x * x);
    }
    const double z = (1 - std::fabs(x)) * 0.5;
    const double s = std::sqrt(z);
    const double r = R(z);
    double result;
    if (ix >= 0x3fef3333) { // |x| > 0.975
        result = pio2_hi - (2 * (s + s * r) - pio2_lo);
    } else {
        const double f = withoutLowWord(s);
        const double c = (z - f * f) / (s + f);
        result = 0.5 * pio2_hi - (2 * s * r - (pio2_lo - 2 * c) - (0.5 * pio2_hi - 2 * f));
    }
    return (hx >> 31) ? -result : result;
}

double sin(double x) noexcept
{
    const std::uint32_t ix = highWord(x) & 0x7fffffff;
    if (ix <= kPiOver4High) {
        if (ix < 0x3e500000) // |x| < 2^-26
            return x;
        return kernelSin(x, 0.0, false);
    }
    if (ix >= 0x7ff00000)
        return x - x;
    if (ix >= kReducibleHigh)
        return std::sin(x);
    double y0 = 0.0, y1 = 0.0;
    switch (reduce(x, y0, y1) & 3) {
    case 0: return kernelSin(y0, y1, true);
    case 1: return kernelCos(y0, y1);
    case 2: return -kernelSin(y0, y1, true);
    default: return -kernelCos(y0, y1);
    }
}

double cos(double x) noexcept
{
    const std::uint32_t ix = highWord(x) & 0x7fffffff;
    if (ix <= kPiOver4High) {
        if (ix < 0x3e46a09e) // |x| < 2^-27 sqrt(2)
            return 1.0;
        return kernelCos(x, 0.0);
    }
    if (ix >= 0x7ff00000)
        return x - x;
    if (ix >= kReducibleHigh)
        return std::cos(x);
    double y0 = 0.0, y1 = 0.0;
    switch (reduce(x, y0, y1) & 3) {
    case 0: return kernelCos(y0, y1);
    case 1: return -kernelSin(y0, y1, true);
    case 2: return -kernelCos(y0, y1);
    default: return kernelSin(y0, y1, true);
    }
}

} // namespace ovalis::portable
