// The program's own elementary functions against the system's: within one
// unit in the last place everywhere, and exact where the value is.
#include "base/PortableMath.h"

#include "Shapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>

using namespace ovalis;

namespace {

// Units in the last place between two finite doubles of one sign.
std::uint64_t ulpsApart(double a, double b)
{
    // The bits of each double are read as a signed integer; for finite doubles of one sign,
    // neighbouring values differ by one, so the integer difference counts the doubles between
    // them.
    std::int64_t ia = 0, ib = 0;
    std::memcpy(&ia, &a, sizeof ia);
    std::memcpy(&ib, &b, sizeof ib);
    return ia > ib ? static_cast<std::uint64_t>(ia - ib) : static_cast<std::uint64_t>(ib - ia);
}

TEST(PortableMath, WithinAUnitOfTheSystemsFunctions)
{
    test::Random rnd(0x2545F4914F6CDD1Dull);
    struct Worst {
        std::uint64_t ulps = 0;
        double at = 0;
    } acosWorst, asinWorst, sinWorst, cosWorst;
    // Keeps the largest distance and the argument that gave it, so a failure message names where
    // the worst case was.
    const auto track = [](Worst& w, double got, double expected, double x) {
        const std::uint64_t d = ulpsApart(got, expected);
        if (d > w.ulps)
            w = {d, x};
    };
    // Each of the 400000 rounds checks four arguments for acos and asin and five for sin and cos.
    for (int k = 0; k < 400000; ++k) {
        // All of [-1, 1], and the arguments near 1 that small distances give.
        const double q = 2 * rnd.Uniform() - 1;
        // A product of two uniforms leans toward 0, so the argument clusters just below 1, where
        // acos is steep; for example, 1 - 0.5*0.5*1e-3 = 0.99975.
        const double nearOne = 1 - rnd.Uniform() * rnd.Uniform() * 1e-3;
        for (double x : {q, nearOne, -nearOne, q * 1e-9}) {
            track(acosWorst, portable::acos(x), std::acos(x), x);
            track(asinWorst, portable::asin(x), std::asin(x), x);
        }
        // Angles the program forms (0 to pi), and far beyond.
        const double angle = rnd.Uniform() * std::numbers::pi;
        const double wide = (2 * rnd.Uniform() - 1) * 1.6e6;
        for (double x : {angle, angle / 2, -angle, wide, angle * 1e-9}) {
            track(sinWorst, portable::sin(x), std::sin(x), x);
            track(cosWorst, portable::cos(x), std::cos(x), x);
        }
    }
    EXPECT_LE(acosWorst.ulps, 1u) << "acos at " << acosWorst.at;
    EXPECT_LE(asinWorst.ulps, 1u) << "asin at " << asinWorst.at;
    EXPECT_LE(sinWorst.ulps, 1u) << "sin at " << sinWorst.at;
    EXPECT_LE(cosWorst.ulps, 1u) << "cos at " << cosWorst.at;
}

TEST(PortableMath, ExactValuesAndEdges)
{
    // Exact equality, not ulps: these points must come out bit for bit.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double pi = std::numbers::pi;
    EXPECT_EQ(0.0, portable::acos(1.0));
    EXPECT_EQ(pi, portable::acos(-1.0));
    EXPECT_EQ(pi / 2, portable::acos(0.0));
    EXPECT_EQ(pi / 2, portable::asin(1.0));
    EXPECT_EQ(-pi / 2, portable::asin(-1.0));
    // asin and sin keep the sign of negative zero.
    EXPECT_TRUE(std::signbit(portable::asin(-0.0)));
    // Tiny arguments come back unchanged, since asin x and sin x differ from x by far less than
    // half an ulp there.
    EXPECT_EQ(1e-300, portable::asin(1e-300));
    EXPECT_EQ(0.0, portable::sin(0.0));
    EXPECT_TRUE(std::signbit(portable::sin(-0.0)));
    EXPECT_EQ(1.0, portable::cos(0.0));
    EXPECT_EQ(1e-20, portable::sin(1e-20));
    // Just above 1, below -1 and NaN all give NaN from both inverse functions.
    for (double outside : {std::nextafter(1.0, 2.0), -1.5, nan})
        EXPECT_TRUE(std::isnan(portable::acos(outside)) && std::isnan(portable::asin(outside))) << outside;
    // Infinities and NaN have no sine or cosine, so the result is NaN.
    for (double x : {double(INFINITY), -double(INFINITY), nan})
        EXPECT_TRUE(std::isnan(portable::sin(x)) && std::isnan(portable::cos(x))) << x;
}

} // namespace
