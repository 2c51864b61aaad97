// rho against an independent computation in long double, on the data that
// make the closed forms cancel: identical and near-identical specimens,
// turned and scaled copies, mirrored triangles, specimens near 90 degrees
// apart.
#include "analysis/DistanceComparison.h"
#include "analysis/Fits.h"
#include "analysis/PairStream.h"

#include "CheckedDistances.h"
#include "Recorders.h"
#include "Shapes.h"

#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <mutex>
#include <numbers>
#include <string>
#include <vector>

using namespace ovalis;
using namespace ovalis::test;

namespace {

using LD = long double;
using Points = std::vector<std::array<LD, 3>>;

static_assert(LDBL_MANT_DIG >= 64, "the reference needs more digits than a double");

// The centred points each routine reads (2D: point minus stored centroid;
// 3D: the stored points, which are centred), scaled to unit size here.
Points UnitPoints(const TSpecimen& s)
{
    Points x;
    LD ss = 0;
    for (int i = 1; i <= s.nLM(); ++i) {
        std::array<LD, 3> q{};
        for (int j = 1; j <= s.nDims(); ++j) {
            q[static_cast<std::size_t>(j - 1)]
                = s.nDims() == 2 ? (j == 1 ? s.GetXYc(i).x : s.GetXYc(i).y) : static_cast<LD>(s.getXY3(i, j));
            ss += q[static_cast<std::size_t>(j - 1)] * q[static_cast<std::size_t>(j - 1)];
        }
        x.push_back(q);
    }
    const LD size = std::sqrt(ss);
    for (auto& q : x)
        for (LD& v : q)
            v /= size;
    return x;
}

// The angle between unit a and b with a turned by the 3 x 3 rotation q
// (rows of points times q): 2 atan(|aq - b| / |aq + b|), good at every angle.
LD Angle(const Points& a, const Points& b, const std::array<std::array<LD, 3>, 3>& q)
{
    LD minus = 0, plus = 0;
    for (std::size_t r = 0; r < a.size(); ++r)
        for (std::size_t i = 0; i < 3; ++i) {
            LD t = 0;
            for (std::size_t k = 0; k < 3; ++k)
                t += a[r][k] * q[k][i];
            minus += (t - b[r][i]) * (t - b[r][i]);
            plus += (t + b[r][i]) * (t + b[r][i]);
        }
    return 2 * std::atan2(std::sqrt(minus), std::sqrt(plus));
}

// 2D: the best turn of a onto b is the angle of sum conj(a) b.
LD ReferenceRho2D(const TSpecimen& sa, const TSpecimen& sb)
{
    const Points a = UnitPoints(sa), b = UnitPoints(sb);
    LD re = 0, im = 0;
    for (std::size_t r = 0; r < a.size(); ++r) {
        re += a[r][0] * b[r][0] + a[r][1] * b[r][1];
        im += a[r][0] * b[r][1] - a[r][1] * b[r][0];
    }
    const LD n = std::hypot(re, im);
    if (n == 0)
        return std::numbers::pi_v<LD> / 2;
    const LD c = re / n, s = im / n;
    // Row vector (x, y) times q is (c x - s y, s x + c y).
    return Angle(a, b, {{{c, s, 0}, {-s, c, 0}, {0, 0, 1}}});
}

using M3 = std::array<std::array<LD, 3>, 3>;

LD Det(const M3& m)
{
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0])
           + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

M3 Times(const M3& a, const M3& b)
{
    M3 c{};
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t k = 0; k < 3; ++k)
            for (std::size_t l = 0; l < 3; ++l)
                c[i][k] += a[i][l] * b[l][k];
    return c;
}

M3 Transposed(const M3& a)
{
    M3 t{};
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t k = 0; k < 3; ++k)
            t[i][k] = a[k][i];
    return t;
}

// The transposed cofactors: det(m) times the inverse of m.
M3 Adjugate(const M3& m)
{
    M3 c{};
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t k = 0; k < 3; ++k) {
            const std::size_t i1 = (i + 1) % 3, i2 = (i + 2) % 3, k1 = (k + 1) % 3, k2 = (k + 2) % 3;
            c[k][i] = m[i1][k1] * m[i2][k2] - m[i1][k2] * m[i2][k1];
        }
    return c;
}

// 3D: the best rotation of a onto b from the polar decomposition x = P H of
// x = at b, by Newton's iteration rather than the program's singular value
// decomposition; when P reflects, the rotation is P (I - 2 v vt) with v the
// axis of H's smallest eigenvalue, by inverse iteration. x must be regular.
LD ReferenceRho3D(const TSpecimen& sa, const TSpecimen& sb)
{
    const Points a = UnitPoints(sa), b = UnitPoints(sb);
    M3 x{};
    for (std::size_t r = 0; r < a.size(); ++r)
        for (std::size_t i = 0; i < 3; ++i)
            for (std::size_t k = 0; k < 3; ++k)
                x[i][k] += a[r][i] * b[r][k];
    const M3 cross = x;
    EXPECT_NE(0, Det(x)) << "a fixture the polar factor serves";
    for (int iteration = 0; iteration < 100; ++iteration) {
        // x := (x + inverse(x)t) / 2.
        const LD d = Det(x);
        const M3 inverseT = Transposed(Adjugate(x));
        for (std::size_t i = 0; i < 3; ++i)
            for (std::size_t k = 0; k < 3; ++k)
                x[i][k] = (x[i][k] + inverseT[i][k] / d) / 2;
    }
    if (Det(x) < 0) {
        const M3 h = Times(Transposed(x), cross);
        const M3 inverse = Adjugate(h);
        std::array<LD, 3> v{1, 0.5L, 0.25L};
        for (int iteration = 0; iteration < 200; ++iteration) {
            std::array<LD, 3> w{};
            LD norm = 0;
            for (std::size_t i = 0; i < 3; ++i) {
                for (std::size_t k = 0; k < 3; ++k)
                    w[i] += inverse[i][k] * v[k];
                norm += w[i] * w[i];
            }
            for (std::size_t i = 0; i < 3; ++i)
                v[i] = w[i] / std::sqrt(norm);
        }
        M3 flip{};
        for (std::size_t i = 0; i < 3; ++i)
            for (std::size_t k = 0; k < 3; ++k)
                flip[i][k] = (i == k ? 1 : 0) - 2 * v[i] * v[k];
        x = Times(x, flip);
    }
    return Angle(a, b, x);
}

LD ReferenceRho(const TSpecimen& a, const TSpecimen& b)
{
    return a.nDims() == 2 ? ReferenceRho2D(a, b) : ReferenceRho3D(a, b);
}

// Within 1e-15 of the reference near 0, within 1e-12 of it relatively
// elsewhere.
void ExpectAccurate(double rho, LD reference, const std::string& what)
{
    const auto ref = static_cast<double>(reference);
    if (ref < 1e-3)
        EXPECT_NEAR(ref, rho, 1e-15) << what;
    else
        EXPECT_NEAR(ref, rho, 1e-12 * ref) << what;
}

Shape Scaled(Shape s, double factor)
{
    for (auto& q : s.points)
        for (double& v : q)
            v *= factor;
    return s;
}

// s turned by 180 degrees (about the z axis in 3D): signs flipped exactly.
Shape HalfTurned(Shape s)
{
    for (auto& q : s.points) {
        q[0] = -q[0];
        q[1] = -q[1];
    }
    return s;
}

struct Pair {
    std::string what;
    Shape a, b;
};

// The hard cases of one dimension: identical, 1e-9 apart, a half-turned
// and scaled copy, triangles and their mirror images 1.3e-7 apart, near
// and at 90 degrees, and pairs at every distance from 1e-12 to the largest.
std::vector<Pair> HardPairs(int dims)
{
    std::vector<Pair> out;
    Random rnd(71 + dims);
    const Shape s = RandomShape(rnd, 12, dims);
    out.push_back({"identical", s, s});
    Shape close = s;
    close.points[3][0] += 1.3e-9;
    close.points[7][1] -= 0.9e-9;
    out.push_back({"1e-9 apart", s, close});
    out.push_back({"1e-9 apart, turned and scaled", s, SimilarCopy(close, rnd)});
    out.push_back({"half-turned and scaled copy", s, Scaled(HalfTurned(s), 2.5)});
    out.push_back({"half-turned and scaled copy, moved", SimilarCopy(s, rnd), Scaled(HalfTurned(s), 0.37)});

    // In 3D a tetrahedron, as a triangle's mirror image is a turn of it.
    Shape triangle{dims, {{0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}, {0.3, 0.8, 0.0}}};
    if (dims == 3)
        triangle.points.push_back({0.2, 0.3, 0.9});
    Shape nudged = triangle;
    nudged.points[2][1] += 1.28e-7;
    for (const bool mirrored : {false, true}) {
        const Shape t = mirrored ? Mirrored(triangle) : triangle;
        const Shape u = mirrored ? Mirrored(nudged) : nudged;
        const std::string how = mirrored ? "mirrored triangles" : "triangles";
        out.push_back({how + " 1.3e-7 apart", t, u});
        out.push_back({how + " 1.3e-7 apart, turned", SimilarCopy(t, rnd), SimilarCopy(u, rnd)});
        out.push_back({how + " and the other's mirror image", t, Mirrored(u)});
    }

    // At 90 degrees: points 1..4 against points 5..8, each set centred, so
    // that no turn overlaps them; then mixed in towards 90 degrees.
    Shape left{dims, {}}, right{dims, {}};
    for (int i = 0; i < 8; ++i) {
        left.points.push_back({});
        right.points.push_back({});
    }
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < dims; ++j) {
            left.points[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = rnd.Normal();
            right.points[static_cast<std::size_t>(4 + i)][static_cast<std::size_t>(j)] = rnd.Normal();
        }
    for (auto* half : {&left, &right})
        for (int j = 0; j < dims; ++j) {
            const std::size_t from = half == &left ? 0 : 4;
            double mean = 0.0;
            for (std::size_t i = from; i < from + 4; ++i)
                mean += half->points[i][static_cast<std::size_t>(j)] / 4;
            for (std::size_t i = from; i < from + 4; ++i)
                half->points[i][static_cast<std::size_t>(j)] -= mean;
        }
    out.push_back({"90 degrees", left, right});
    for (const double t : {1e-9, 1e-5, 1e-2}) {
        Shape mix = right;
        for (std::size_t i = 0; i < 8; ++i)
            for (std::size_t j = 0; j < 3; ++j)
                mix.points[i][j] = std::cos(t) * right.points[i][j] + std::sin(t) * left.points[i][j];
        out.push_back({"90 degrees less " + std::to_string(t), left, mix});
    }

    for (const double sigma : {1e-12, 1e-10, 1e-8, 1e-6, 1e-4, 1e-3, 3e-3, 1e-2, 3e-2, 0.1, 0.3, 1.0, 3.0})
        for (int k = 0; k < 4; ++k) {
            const Shape mean = RandomShape(rnd, 5 + 3 * k, dims);
            out.push_back({"sigma " + std::to_string(sigma) + " #" + std::to_string(k),
                           SimilarCopy(Perturbed(mean, sigma, rnd), rnd), SimilarCopy(mean, rnd)});
        }
    return out;
}

class ProcrustesAccuracy : public testing::TestWithParam<int> { };

TEST_P(ProcrustesAccuracy, RhoIsWithinItsRoundingOfTheExactAngleAtEveryDistance)
{
    const int dims = GetParam();
    for (const Pair& pair : HardPairs(dims)) {
        const auto a = MakeSpecimen(pair.a, "a", true);
        const auto b = MakeSpecimen(pair.b, "b", true);
        // Exactly 90 degrees by construction: no turn overlaps the two.
        const LD reference = pair.what == "90 degrees" ? std::numbers::pi_v<LD> / 2 : ReferenceRho(*a, *b);
        const double ab = CheckedRho(*a, *b);
        const double ba = CheckedRho(*b, *a);
        ExpectAccurate(ab, reference, pair.what);
        ExpectAccurate(ba, reference, pair.what + ", turned round");
        if (dims == 2) {
            EXPECT_EQ(0, std::memcmp(&ab, &ba, sizeof ab)) << pair.what;
            const TProcrustesDistance d = ProcrustesDistance2D(*a, *b);
            ExpectAccurate(d.chord, 2 * std::sin(reference / 2), pair.what + ", chord");
        }
    }
    // Identical 2D specimens are exactly 0 apart (in 3D the decomposition
    // leaves its rounding).
    if (dims == 2) {
        const auto s = MakeSpecimen(HardPairs(dims)[0].a, "s", true);
        EXPECT_EQ(0.0, CheckedRho(*s, *s));
    }
}

// The unchecked form and the pair loops (every thread count, the rows that
// take four at a time and the upper cells the loops turn round) give the
// checked routine's bits on every hard pair, beside ordinary pairs in the
// same groups of lanes.
TEST_P(ProcrustesAccuracy, PairLoopsGiveTheCheckedRoutinesBitsOnHardPairs)
{
    const int dims = GetParam();
    std::vector<Shape> shapes;
    for (const Pair& pair : HardPairs(dims))
        if (pair.a.p() == 12) {
            shapes.push_back(pair.a);
            shapes.push_back(pair.b);
        }
    Random rnd(5);
    for (int i = 0; i < 20; ++i)
        shapes.push_back(SimilarCopy(Perturbed(shapes[0], 0.2, rnd), rnd));
    const int n = static_cast<int>(shapes.size());
    const int p = 12;
    auto data = MakeList(shapes);
    for (int i = 0; i < n; ++i)
        data->Items(i).Normalize();
    std::string first;
    for (const int threads : {1, 2, 8}) {
        Tmatrix P("D", Tkind::HalfdSymmetric, static_cast<std::uint32_t>(n), static_cast<std::uint32_t>(n));
        GaugeDisplay quiet;
        PairwiseProcrustesDistances(*data, n, dims, P, quiet, threads);
        for (int r = 2; r <= n; ++r)
            for (int c = 1; c < r; ++c) {
                const TSpecimen& a = data->Items(r - 1);
                const TSpecimen& b = data->Items(c - 1);
                const double rho = CheckedRho(a, b);
                const double kept = P.Getij(r, c);
                ASSERT_EQ(0, std::memcmp(&rho, &kept, sizeof rho))
                    << r << ", " << c << ": " << rho << " against " << kept;
                if (dims == 2) {
                    const double raw = ProcrustesRho2D(p, a.xy()->data(), a.Centroid(), a.csize(), b.xy()->data(),
                                                       b.Centroid(), b.csize());
                    ASSERT_EQ(0, std::memcmp(&rho, &raw, sizeof rho)) << r << ", " << c;
                } else {
                    const double raw = ProcrustesRho3D(p, a.xyz()->data(), b.xyz()->data());
                    ASSERT_EQ(0, std::memcmp(&rho, &raw, sizeof rho)) << r << ", " << c;
                }
            }
        const std::string bytes(reinterpret_cast<const char*>(P.halfData()),
                                static_cast<std::size_t>(n) * (n + 1) / 2 * sizeof(double));
        if (first.empty())
            first = bytes;
        EXPECT_EQ(first, bytes) << threads << " threads";
    }
}

// Every cell of a pass, copied.
class Cells final : public PairConsumer {
public:
    explicit Cells(int n) : p_(Count(n)), t_(Count(n)) {}
    void Block(const PairBlock& b) override
    {
        const std::lock_guard lock(m_);
        for (std::int32_t r = std::max(b.First, 2); r < b.End; ++r)
            for (std::int32_t c = 1; c < r; ++c) {
                p_[At(r, c)] = b.Procrustes(r)[c - 1];
                t_[At(r, c)] = b.Tangent(r)[c - 1];
            }
    }
    double P(int r, int c) const { return p_[At(r, c)]; }
    double T(int r, int c) const { return t_[At(r, c)]; }
    std::string Bytes() const
    {
        return std::string(reinterpret_cast<const char*>(p_.data()), p_.size() * sizeof(double))
               + std::string(reinterpret_cast<const char*>(t_.data()), t_.size() * sizeof(double));
    }

private:
    static std::size_t Count(int n) { return static_cast<std::size_t>(n) * static_cast<std::size_t>(n - 1) / 2; }
    static std::size_t At(int r, int c) { return Count(r - 1) + static_cast<std::size_t>(c - 1); }
    std::mutex m_;
    std::vector<double> p_, t_;
};

std::string RunBytes(const TDistanceRun& a)
{
    return std::string(reinterpret_cast<const char*>(&a.Min), 3 * sizeof(double)) + std::to_string(a.Count);
}

std::string RegressionBytes(const TRegression& a)
{
    return std::string(reinterpret_cast<const char*>(&a), sizeof a);
}

// The tangent distance of the stored coordinates in long double.
LD ReferenceTangent(const TSpecimen& a, const TSpecimen& b)
{
    LD ss = 0;
    for (int l = 1; l <= a.nLM(); ++l)
        for (int c = 1; c <= a.nDims(); ++c) {
            const LD d = static_cast<LD>(a.getXY3(l, c)) - static_cast<LD>(b.getXY3(l, c));
            ss += d * d;
        }
    return std::sqrt(ss);
}

// The pass that streams the pairs, both kinds together, against the long
// double references and against itself: every thread count and the loops
// that keep the matrices give the same bytes, statistics too. The sample
// mixes the hard pairs with ordinary, near-identical and (in 2D) degenerate
// specimens: collinear landmarks, all landmarks but two in one point.
TEST_P(ProcrustesAccuracy, StreamedPairsAreAccurateAndTheSameBytesForAnyThreadsOrKept)
{
    const int dims = GetParam();
    const int p = 12;
    std::vector<Shape> shapes;
    for (const Pair& pair : HardPairs(dims))
        if (pair.a.p() == p) {
            shapes.push_back(pair.a);
            shapes.push_back(pair.b);
        }
    Random rnd(17 + dims);
    const Shape mean = RandomShape(rnd, p, dims);
    for (const double sigma : {1e-10, 1e-6, 0.01, 0.03, 0.05, 0.2})
        for (int k = 0; k < 12; ++k)
            shapes.push_back(SimilarCopy(Perturbed(mean, sigma, rnd), rnd));
    std::vector<bool> degenerate(shapes.size(), false);
    if (dims == 2) {
        Shape line{2, {}}, lumped{2, {}};
        for (int i = 0; i < p; ++i) {
            line.points.push_back({0.3 * i - 1.0, 0.7 * i + 2.0, 0.0});
            lumped.points.push_back(i == 0 ? std::array<double, 3>{4.0, 1.0, 0.0}
                                           : (i == 1 ? std::array<double, 3>{-1.0, 3.0, 0.0}
                                                     : std::array<double, 3>{0.5, 0.5, 0.0}));
        }
        for (const Shape& d : {line, lumped, Mirrored(line), SimilarCopy(lumped, rnd), Perturbed(line, 1e-9, rnd)}) {
            shapes.push_back(d);
            degenerate.push_back(true);
        }
    }
    // Enough ordinary ones after them for several blocks of rows and chunks
    // of columns; the references are taken for the rows before them.
    const int checkedRows = static_cast<int>(shapes.size());
    for (int k = 0; k < 600; ++k)
        shapes.push_back(SimilarCopy(Perturbed(mean, 0.04, rnd), rnd));
    degenerate.resize(shapes.size(), false);
    const int n = static_cast<int>(shapes.size());
    auto data = MakeList(shapes);
    // Tangent coordinates of the same size: the shapes moved a little more.
    std::vector<Shape> moved;
    for (const Shape& s : shapes)
        moved.push_back(Perturbed(s, 0.01, rnd));
    auto aligned = MakeList(moved);
    for (int i = 0; i < n; ++i) {
        data->Items(i).Normalize();
        aligned->Items(i).Normalize();
    }

    GaugeDisplay quiet;
    Tmatrix P("P", Tkind::HalfdSymmetric, static_cast<std::uint32_t>(n), static_cast<std::uint32_t>(n));
    Tmatrix T("T", Tkind::HalfdSymmetric, static_cast<std::uint32_t>(n), static_cast<std::uint32_t>(n));
    const TDistanceRun keptP = PairwiseProcrustesDistances(*data, n, dims, P, quiet, 3);
    const TDistanceRun keptT = PairwiseTangentDistances(*aligned, n, p, T, quiet, 3);
    const TRegression keptRegression = PairRegression(P, T, n, quiet, 3);

    std::string first;
    for (const int threads : {1, 2, 7}) {
        const std::string how = std::to_string(threads) + " threads";
        const PairStream stream(*data, *aligned, n, dims, p);
        Cells cells(n);
        StreamedStatistics statistics(n, P.Getij(2, 1), T.Getij(2, 1));
        stream.Run({true, true, false}, {&cells, &statistics}, threads, {});
        for (int r = 2; r <= n; ++r)
            for (int c = 1; c < r; ++c) {
                const TSpecimen& a = data->Items(r - 1);
                const TSpecimen& b = data->Items(c - 1);
                const std::string where = how + ", pair " + std::to_string(r) + ", " + std::to_string(c);
                const double rho = cells.P(r, c), kept = P.Getij(r, c);
                ASSERT_EQ(0, std::memcmp(&rho, &kept, sizeof rho)) << where;
                if (threads == 1) {
                    const double checked = CheckedRho(a, b);
                    ASSERT_EQ(0, std::memcmp(&rho, &checked, sizeof rho)) << where;
                }
                const double tangent = cells.T(r, c), keptTangent = T.Getij(r, c);
                ASSERT_EQ(0, std::memcmp(&tangent, &keptTangent, sizeof tangent)) << where;
                const LD exactTangent = ReferenceTangent(aligned->Items(r - 1), aligned->Items(c - 1));
                ASSERT_NEAR(static_cast<double>(exactTangent), tangent, 1e-13 * static_cast<double>(exactTangent))
                    << where;
                // Against the references once (the other passes' bytes are
                // the same); in 3D they need regular cross products.
                if (threads == 1 && r <= checkedRows
                    && (dims == 2 || !(degenerate[static_cast<std::size_t>(r - 1)]
                                       || degenerate[static_cast<std::size_t>(c - 1)])))
                    ExpectAccurate(rho, ReferenceRho(a, b), where);
            }
        const std::string bytes = cells.Bytes() + RunBytes(statistics.Procrustes()) + RunBytes(statistics.Tangent())
                                  + RegressionBytes(statistics.Regression());
        EXPECT_EQ(RunBytes(keptP), RunBytes(statistics.Procrustes())) << how;
        EXPECT_EQ(RunBytes(keptT), RunBytes(statistics.Tangent())) << how;
        EXPECT_EQ(RegressionBytes(keptRegression), RegressionBytes(statistics.Regression())) << how;
        if (first.empty())
            first = bytes;
        EXPECT_EQ(first, bytes) << how;
    }
}

INSTANTIATE_TEST_SUITE_P(Dims, ProcrustesAccuracy, testing::Values(2, 3));

} // namespace
