#include "analysis/Fits.h"
#include "analysis/PairKernels.h"
#include "base/Errors.h"
#include "base/PortableMath.h"

#include "Shapes.h"
#include "TestSupport.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace ovalis;
using namespace ovalis::test;

namespace {

constexpr int kL = kRotationLanes;
using Cross = std::array<double, 9>;

// H of the one-matrix routine, or its error's message.
std::string OneAtATime(const Cross& m, Cross& h)
{
    Matrix3x3 a, rotation;
    for (int q = 0; q < 9; ++q)
        a.a[q / 3][q % 3] = m[static_cast<std::size_t>(q)];
    try {
        RotationFromCrossProducts(a, rotation);
    } catch (const Error& e) {
        return e.what();
    }
    for (int q = 0; q < 9; ++q)
        h[static_cast<std::size_t>(q)] = rotation.a[q / 3][q % 3];
    return {};
}

// Matrices of every kind the decomposition meets: full rank, planar and
// collinear configurations (rank 2 and 1), zero, diagonal in any order,
// repeated singular values, reflections, the extremes of scale.
std::vector<Cross> Matrices()
{
    std::vector<Cross> out;
    Random rnd(19);
    auto random = [&](double scale) {
        Cross m;
        for (double& x : m)
            x = scale * rnd.Normal();
        return m;
    };
    for (int k = 0; k < 200; ++k)
        out.push_back(random(1.0));
    for (const double scale : {1e-300, 1e-150, 1e-20, 1e20, 1e150, 1e300})
        for (int k = 0; k < 8; ++k)
            out.push_back(random(scale));
    for (int k = 0; k < 40; ++k) {
        // Rank 1 and rank 2: outer products.
        const Cross u = random(1.0), v = random(1.0);
        Cross one{}, two{};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                one[3 * i + j] = u[i] * v[j];
                two[3 * i + j] = u[i] * v[j] + u[3 + i] * v[3 + j];
            }
        out.push_back(one);
        out.push_back(two);
    }
    // Small integers: many singular, with repeated rows and columns, whose
    // decomposition cancels a superdiagonal element (every seventh of those
    // of -1, 0, 1 and 2).
    for (int code = 0; code < 262144; code += 7) {
        Cross m;
        for (int q = 0, c = code; q < 9; ++q, c /= 4)
            m[static_cast<std::size_t>(q)] = c % 4 - 1.0;
        out.push_back(m);
    }
    out.push_back(Cross{});
    for (const auto& d : {std::array<double, 3>{1, 3, 2}, {3, 2, 1}, {1, 2, 3}, {2, 2, 2}, {2, 2, 1}, {1, 2, 2},
                          {-1, 2, 3}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {-2, -2, 5}})
        out.push_back(Cross{d[0], 0, 0, 0, d[1], 0, 0, 0, d[2]});
    // Turns of a rotation, and the same mirrored: H is the rotation itself.
    for (int k = 0; k < 16; ++k) {
        const auto r = RandomRotation(rnd, 3);
        Cross m, mirrored;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                m[3 * i + j] = r[i][j];
                mirrored[3 * i + j] = j == 2 ? -r[i][j] : r[i][j];
            }
        out.push_back(m);
        out.push_back(mirrored);
    }
    return out;
}

TEST(RotationsFromCrossProducts, EachLaneIsTheOneMatrixRoutineToTheLastBit)
{
    const std::vector<Cross> all = Matrices();
    // Every matrix in every lane, beside every other kind.
    for (std::size_t first = 0; first < all.size(); ++first) {
        double m[9][kL], h[9][kL];
        for (int j = 0; j < kL; ++j)
            for (int q = 0; q < 9; ++q)
                m[q][j] = all[(first + static_cast<std::size_t>(j) * 37) % all.size()][static_cast<std::size_t>(q)];
        std::vector<Cross> expected(kL);
        std::string failure;
        for (int j = 0; j < kL && failure.empty(); ++j)
            failure = OneAtATime(all[(first + static_cast<std::size_t>(j) * 37) % all.size()],
                                 expected[static_cast<std::size_t>(j)]);
        if (!failure.empty()) {
            // The first lane that fails, as the one-matrix routine fails.
            EXPECT_THROW_MSG(RotationsFromCrossProducts(m, h, kL), FloatingPointError, failure);
            continue;
        }
        RotationsFromCrossProducts(m, h, kL);
        for (int j = 0; j < kL; ++j) {
            const Cross& e = expected[static_cast<std::size_t>(j)];
            for (int q = 0; q < 9; ++q)
                ASSERT_EQ(0, std::memcmp(&e[static_cast<std::size_t>(q)], &h[q][j], sizeof(double)))
                    << "matrix " << (first + static_cast<std::size_t>(j) * 37) % all.size() << ", lane " << j
                    << ", element " << q << ": " << e[static_cast<std::size_t>(q)] << " against " << h[q][j];
        }
    }
}

TEST(RotationsFromCrossProducts, AFailingLaneRaisesTheOneMatrixRoutinesErrorOnlyWhenTaken)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const Cross& failing : {Cross{nan, 0, 0, 0, 1, 0, 0, 0, 1}, Cross{inf, 1, 0, 0, 1, 0, 0, 0, 1},
                                 Cross{1e308, 1e308, 1e308, 1e308, 1e308, 1e308, 1e308, 1e308, 1e308}}) {
        Cross ignored{};
        const std::string message = OneAtATime(failing, ignored);
        ASSERT_NE("", message);
        double m[9][kL] = {}, h[9][kL];
        for (int q = 0; q < 9; ++q)
            m[q][5] = failing[static_cast<std::size_t>(q)];
        EXPECT_THROW_MSG(RotationsFromCrossProducts(m, h, kL), FloatingPointError, message);
        // Beyond the lanes taken it is padding, and raises nothing.
        RotationsFromCrossProducts(m, h, 5);
    }
}

// Arguments at every turn of the one-value routines (the ends of their
// ways and of the lanes' range, the smallest numbers, either side of each
// edge) and spread over every binade from 2^-60 to 1: the lanes must give
// the routine's bits for each, and the lanes the routine takes back too
// (beyond the range, negative, not a number).
std::vector<double> HardArguments()
{
    std::vector<double> x = {0.0,    -0.0,   0.5,   0.975, 1.0,   0x1p-57, 0x1p-26, 0x1.0000000000001p-57,
                             0x1.00001p-57, 0x1.fef3333p-1, 0x1.fef3332ffffffp-1, 0.99999999999999989,
                             4.9e-324, 2.2250738585072014e-308, 1.0 - 1.0 / 512, 0.7071067811865476,
                             -0.25,  -1.0,   1.5,   std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity()};
    for (const double edge : {0.5, 0.975, 0x1p-57, 0x1p-26, 1.0 - 1.0 / 512})
        for (int k = 1; k <= 3; ++k) {
            x.push_back(std::nextafter(edge, 0.0));
            x.push_back(std::nextafter(edge, 2.0));
            x.push_back(edge * (1.0 - k * 1e-9));
        }
    Random rnd(2024);
    for (int e = -60; e < 0; ++e)
        for (int k = 0; k < 200; ++k)
            x.push_back(std::ldexp(rnd.Uniform(1.0, 2.0), e));
    return x;
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(LaneArcFunctions, EachLaneHasTheOneValueRoutinesBits)
{
    const std::vector<double> x = HardArguments();
    const struct {
        const char* name;
        void (*lanes)(const double*, double*, std::int32_t);
        double (*one)(double) noexcept;
    } functions[] = {{"acos", ArcCosines, portable::acos}, {"asin", ArcSines, portable::asin}};
    for (const auto& f : functions)
        // Every count, so that each argument meets every lane and short ends.
        for (const std::size_t from : {std::size_t{0}, std::size_t{1}, std::size_t{5}}) {
            std::vector<double> out(x.size(), -7.0);
            const auto count = static_cast<std::int32_t>(x.size() - from);
            f.lanes(x.data() + from, out.data(), count);
            for (std::size_t i = from; i < x.size(); ++i) {
                const double expected = f.one(x[i]);
                EXPECT_TRUE(SameBits(expected, out[i - from]) || (std::isnan(expected) && std::isnan(out[i - from])))
                    << f.name << "(" << x[i] << "): " << out[i - from] << " against " << expected;
            }
        }
}

TEST(LaneArcFunctions, AreWithinAUnitInTheLastPlaceOfTheLongDoubleFunctions)
{
    const std::vector<double> x = HardArguments();
    std::vector<double> acos(x.size()), asin(x.size());
    ArcCosines(x.data(), acos.data(), static_cast<std::int32_t>(x.size()));
    ArcSines(x.data(), asin.data(), static_cast<std::int32_t>(x.size()));
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (!(x[i] >= 0.0 && x[i] < 0.975))
            continue;
        const long double exactAcos = std::acos(static_cast<long double>(x[i]));
        const long double exactAsin = std::asin(static_cast<long double>(x[i]));
        EXPECT_LE(std::fabs(acos[i] - exactAcos), std::nextafter(acos[i], 4.0) - acos[i]) << "acos(" << x[i] << ")";
        if (x[i] > 0.0) {
            EXPECT_LE(std::fabs(asin[i] - exactAsin), std::nextafter(asin[i], 4.0) - asin[i]) << "asin(" << x[i] << ")";
        }
    }
}

} // namespace
