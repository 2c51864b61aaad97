#include "analysis/Fits.h"
#include "analysis/PairKernels.h"
#include "base/Errors.h"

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

} // namespace
