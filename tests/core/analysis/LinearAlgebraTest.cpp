/*
 * Tests the scalar helpers, the A*Bt product, the 2x2 and 3x3 determinants, the heap sort that
 * carries an index, and the singular value decomposition in its heap-matrix and fixed-size 3x3
 * forms, down to its negligibility test. Matrices are built from literal rows or from normal draws
 * with fixed seeds, so every run sees the same inputs. Decompose copies A into U and lets
 * SingularValueDecomposition overwrite it with the left factor and fill V and W.
 * ExpectDecomposition then compares the factors with the untouched A, using a tolerance scaled by
 * A's largest entry.
 */
#include "analysis/LinearAlgebra.h"
#include "analysis/GolubReinsch.h"
#include "base/Errors.h"

#include "Shapes.h"
#include "TestSupport.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace ovalis;
using ovalis::test::Random;
using ovalis::test::Subscript;

namespace {

// Builds a rectangular matrix named "M" with 1-based cells, filled row by row. It expects at least
// one row, because the column count is read from the first row.
std::unique_ptr<Tmatrix> MatrixOf(std::initializer_list<std::initializer_list<double>> rows)
{
    const auto m = static_cast<std::uint32_t>(rows.size());
    const auto n = static_cast<std::uint32_t>(rows.begin()->size());
    auto M = std::make_unique<Tmatrix>("M", Tkind::Rectangular, m, n);
    std::int64_t i = 1;
    for (const auto& row : rows) {
        std::int64_t j = 1;
        for (double x : row)
            M->Putij(i, j++, x);
        ++i;
    }
    return M;
}

// Draws the entries row by row, so a seed fixes both the values and the cell each one lands in.
std::unique_ptr<Tmatrix> RandomMatrix(Random& rnd, std::uint32_t m, std::uint32_t n)
{
    auto M = std::make_unique<Tmatrix>("M", Tkind::Rectangular, m, n);
    for (std::uint32_t i = 1; i <= m; ++i)
        for (std::uint32_t j = 1; j <= n; ++j)
            M->Putij(i, j, rnd.Normal());
    return M;
}

// Largest absolute entry, or 0 for an all-zero matrix. It scales the reconstruction tolerance.
double MaxAbs(const Tmatrix& M)
{
    double x = 0.0;
    for (std::uint32_t i = 1; i <= M.nRows(); ++i)
        for (std::uint32_t j = 1; j <= M.nCols(); ++j)
            x = std::max(x, std::fabs(M.Getij(i, j)));
    return x;
}

// Checks A = U diag(W) Vt, orthonormal columns of U (unless skipped), V
// orthogonal, W non-negative and non-increasing.
void ExpectDecomposition(const Tmatrix& A, const Tmatrix& U, const TVect& W, const Tmatrix& V,
                         bool orthonormalU = true)
{
    const std::uint32_t m = A.nRows();
    const std::uint32_t n = A.nCols();
    // The tolerance is relative for large matrices and absolute below 1. A largest entry of 40
    // gives 4e-12, and one of 0.3 gives 1e-13.
    const double tol = 1e-13 * std::max(1.0, MaxAbs(A));
    for (std::uint32_t i = 1; i <= m; ++i)
        for (std::uint32_t j = 1; j <= n; ++j) {
            double s = 0.0;
            // U is thin, m x n, so the sum runs over n columns. V is read as V(j,l) to apply its
            // transpose.
            for (std::uint32_t l = 1; l <= n; ++l)
                s += U.Getij(i, l) * W.geti(static_cast<std::int32_t>(l)) * V.Getij(j, l);
            EXPECT_NEAR(A.Getij(i, j), s, tol) << "cell " << i << "," << j;
        }
    for (std::uint32_t a = 1; a <= n; ++a)
        for (std::uint32_t b = 1; b <= n; ++b) {
            double uu = 0.0, vv = 0.0;
            for (std::uint32_t r = 1; r <= m; ++r)
                uu += U.Getij(r, a) * U.Getij(r, b);
            for (std::uint32_t r = 1; r <= n; ++r)
                vv += V.Getij(r, a) * V.Getij(r, b);
            // Callers pass false for rank-deficient inputs, whose U columns paired with a zero
            // value are not required to be unit vectors.
            if (orthonormalU) {
                EXPECT_NEAR(a == b ? 1.0 : 0.0, uu, 1e-13) << "UtU " << a << "," << b;
            }
            EXPECT_NEAR(a == b ? 1.0 : 0.0, vv, 1e-13) << "VtV " << a << "," << b;
        }
    for (std::int32_t j = 1; j <= static_cast<std::int32_t>(n); ++j) {
        EXPECT_GE(W.geti(j), 0.0);
        if (j > 1) {
            EXPECT_LE(W.geti(j), W.geti(j - 1));
        }
    }
}

struct Svd {
    std::unique_ptr<Tmatrix> U, V;
    std::unique_ptr<TVect> W;
};

Svd Decompose(const Tmatrix& A)
{
    Svd r;
    // SingularValueDecomposition overwrites its first argument in place with U, so it works on a
    // copy and A stays available for comparison.
    A.CopyTo(r.U);
    SingularValueDecomposition(r.U, static_cast<std::int32_t>(A.nRows()), static_cast<std::int32_t>(A.nCols()),
                               r.V, r.W);
    return r;
}

// From these cases, SignOf returns the magnitude of its second argument with the sign of its
// first, and a zero first argument counts as positive: SignOf(-0.5, 2) is -2.
TEST(LinearAlgebra, ScalarHelpers)
{
    EXPECT_EQ(0.0, Pythag(0, 0));
    EXPECT_EQ(5.0, Pythag(3, 4));
    EXPECT_EQ(5.0, Pythag(-4, 3));
    EXPECT_EQ(5.0, Pythag(4, -3));
    // Neither overflows nor underflows where the plain formula would.
    EXPECT_DOUBLE_EQ(1e300 * std::sqrt(2.0), Pythag(1e300, 1e300));
    EXPECT_DOUBLE_EQ(1e-300 * std::sqrt(2.0), Pythag(1e-300, -1e-300));

    EXPECT_EQ(-2.0, SignOf(-0.5, 2));
    EXPECT_EQ(2.0, SignOf(0, -2));
    EXPECT_EQ(1.0, SignOf(3, -1));
    EXPECT_EQ(-1.0, SignOf(-3, -1));

    EXPECT_EQ(2.0, MaxOf(2, 1));
    EXPECT_EQ(2.0, MaxOf(1, 2));
    EXPECT_EQ(-1.0, MaxOf(-1, -1));
}

TEST(LinearAlgebra, MultiplyABt)
{
    // A is 2x3 and B is 4x3, so C is 2x4. For example, C(2,4) is row (4,5,6) dotted with (1,1,1),
    // which is 15.
    const auto A = MatrixOf({{1, 2, 3}, {4, 5, 6}});
    const auto B = MatrixOf({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}});
    std::unique_ptr<Tmatrix> C;
    MultiplyABt(*A, *B, C);
    ASSERT_TRUE(C);
    EXPECT_EQ("A*Bt=C", C->comment());
    EXPECT_EQ(Tkind::Rectangular, C->kind());
    EXPECT_EQ(2u, C->nRows());
    EXPECT_EQ(4u, C->nCols());
    const double expected[2][4] = {{1, 2, 3, 6}, {4, 5, 6, 15}};
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 4; ++j)
            EXPECT_EQ(expected[i - 1][j - 1], C->Getij(i, j));

    // An existing C keeps its comment and receives the product.
    auto D = std::make_unique<Tmatrix>("H", Tkind::Rectangular, 3, 5);
    // A C larger than the product, here 3x5, is reused rather than replaced.
    Tmatrix* before = D.get();
    MultiplyABt(*A, *B, D);
    EXPECT_EQ(before, D.get());
    EXPECT_EQ("H", D->comment());
    EXPECT_EQ(15.0, D->Getij(2, 4));

    // A C smaller than the product fails at its first missing cell.
    auto small = std::make_unique<Tmatrix>("small", Tkind::Rectangular, 2, 3);
    // The first missing cell is (1,4) rather than (2,1), which shows C is filled row by row.
    EXPECT_THROW_MSG(MultiplyABt(*A, *B, small), ElmkException,
                     Subscript("TMatrix.Putij: 1 4. comment = small"));

    const auto B2 = MatrixOf({{1, 2}, {3, 4}, {5, 6}});
    std::unique_ptr<Tmatrix> none;
    // B2 has two columns against A's three, and the check comes before any allocation, so none
    // stays empty.
    EXPECT_THROW_MSG(MultiplyABt(*A, *B2, none), ElmkException, "Matrix operation (A*Bt) not defined");
    EXPECT_FALSE(none);
}

TEST(LinearAlgebra, Determinants)
{
    Random rnd(7);
    for (int t = 0; t < 20; ++t) {
        const auto R = ovalis::test::RandomRotation(rnd, 3);
        auto M = std::make_unique<Tmatrix>("R", Tkind::Rectangular, 3, 3);
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j)
                M->Putij(i, j, R[i - 1][j - 1]);
        EXPECT_NEAR(1.0, Determinant3(*M), 1e-14);
        NegateColumn3(*M);
        EXPECT_NEAR(-1.0, Determinant3(*M), 1e-14);
        for (int i = 1; i <= 3; ++i)
            EXPECT_EQ(-R[i - 1][2], M->Getij(i, 3));
    }
    EXPECT_EQ(-2.0, Determinant2(*MatrixOf({{1, 2}, {3, 4}})));
    // Expanding along the first row gives 2*(1*1-0*3) + 1*(1*3-1*0) = 2 + 3 = 5.
    EXPECT_EQ(5.0, Determinant3(*MatrixOf({{2, 0, 1}, {1, 1, 0}, {0, 3, 1}})));
    // On a 2x2 matrix the first out-of-range read reported is cell 3,3.
    EXPECT_THROW_MSG(Determinant3(*MatrixOf({{1, 2}, {3, 4}})), ElmkException,
                     Subscript("TMatrix.Getij: 3 3. comment = M"));
}

TEST(LinearAlgebra, HeapSortOrdersAndCarriesTheIndex)
{
    Random rnd(11);
    // Starting at n = 0 also covers the empty sort. The values floor(Uniform(0,6)) - 2 fall in
    // -2..3, so ties occur.
    for (int n = 0; n <= 40; ++n) {
        TVect w(n);
        TiVect idx(n);
        std::vector<double> original;
        for (int j = 1; j <= n; ++j) {
            // Few distinct values, so ties occur.
            const double v = std::floor(rnd.Uniform(0, 6)) - 2;
            w.Puti(j, v);
            idx.Puti(j, j);
            original.push_back(v);
        }
        // Sorts w into non-increasing order and applies the same permutation to idx.
        HeapSortWithIndex(w, idx, n);
        std::vector<int> seen;
        for (int j = 1; j <= n; ++j) {
            if (j > 1) {
                EXPECT_LE(w.geti(j), w.geti(j - 1)) << "n " << n;
            }
            // idx(j) still names the original position of the value now at w(j).
            EXPECT_EQ(original[static_cast<std::size_t>(idx.geti(j) - 1)], w.geti(j));
            seen.push_back(idx.geti(j));
        }
        // Sorted, the carried indices must be exactly 1..n, meaning none is lost or duplicated.
        std::sort(seen.begin(), seen.end());
        for (int j = 1; j <= n; ++j)
            EXPECT_EQ(j, seen[static_cast<std::size_t>(j - 1)]);
    }
}

TEST(LinearAlgebra, SvdOfRandomMatricesReconstructs)
{
    Random rnd(3);
    // Every shape has at least as many rows as columns.
    const std::pair<std::uint32_t, std::uint32_t> shapes[] = {{3, 3}, {2, 2}, {5, 2}, {12, 3}, {30, 2}, {8, 3}};
    for (const auto& [m, n] : shapes)
        for (int t = 0; t < 25; ++t) {
            const auto A = RandomMatrix(rnd, m, n);
            const Svd s = Decompose(*A);
            SCOPED_TRACE(testing::Message() << m << "x" << n << " #" << t);
            ExpectDecomposition(*A, *s.U, *s.W, *s.V);
        }
}

TEST(LinearAlgebra, SvdOfDegenerateMatrices)
{
    // Two equal columns (rank 1 in 2 columns), a scaled duplicate row set,
    // a zero matrix: the product is reproduced, W stays ordered and >= 0.
    const auto equalColumns = MatrixOf({{1, 1}, {2, 2}, {-1, -1}, {0.5, 0.5}});
    const Svd a = Decompose(*equalColumns);
    ExpectDecomposition(*equalColumns, *a.U, *a.W, *a.V, false);
    // Both columns are equal, so all the weight goes to the first value and the second is zero up
    // to rounding.
    EXPECT_NEAR(0.0, a.W->geti(2), 1e-15);

    const auto zero = std::make_unique<Tmatrix>("0", Tkind::Rectangular, 4, 3);
    const Svd z = Decompose(*zero);
    for (int j = 1; j <= 3; ++j)
        EXPECT_EQ(0.0, z.W->geti(j));
    ExpectDecomposition(*zero, *z.U, *z.W, *z.V);

    // A rank-2 3 x 3 cross-product, as of a flat configuration.
    const auto flat = MatrixOf({{2, 1, 0}, {1, 3, 0}, {0, 0, 0}});
    const Svd f = Decompose(*flat);
    ExpectDecomposition(*flat, *f.U, *f.W, *f.V, false);
    // The third row and column are zero, so the third value is exactly 0.
    EXPECT_EQ(0.0, f.W->geti(3));
}

TEST(LinearAlgebra, SvdSortsAndPermutesColumns)
{
    const auto A = MatrixOf({{1, 0, 0}, {0, 3, 0}, {0, 0, 2}});
    const Svd s = Decompose(*A);
    // The diagonal 1, 3, 2 comes back as 3, 2, 1, and the "sorted" comments mark that the columns
    // were reordered.
    EXPECT_EQ(3.0, s.W->geti(1));
    EXPECT_EQ(2.0, s.W->geti(2));
    EXPECT_EQ(1.0, s.W->geti(3));
    EXPECT_EQ("Left - sorted", s.U->comment());
    EXPECT_EQ("Right - sorted", s.V->comment());
    // Column j of U and V is the unit vector of the axis holding value j.
    const int axis[] = {2, 3, 1};
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) {
            EXPECT_EQ(i == axis[j - 1] ? 1.0 : 0.0, std::fabs(s.U->Getij(i, j)));
            EXPECT_EQ(i == axis[j - 1] ? 1.0 : 0.0, std::fabs(s.V->Getij(i, j)));
        }
    ExpectDecomposition(*A, *s.U, *s.W, *s.V);
}

TEST(LinearAlgebra, SvdKeepsItsMatricesWhenAlreadyOrdered)
{
    auto A = MatrixOf({{3, 0, 0}, {0, 2, 0}, {0, 0, 1}});
    const Tmatrix* a = A.get();
    std::unique_ptr<Tmatrix> V;
    std::unique_ptr<TVect> W;
    SingularValueDecomposition(A, 3, 3, V, W);
    // Already in order, so no reordering takes place: A keeps its object and its comment, and V
    // keeps its "Right" comment.
    EXPECT_EQ(a, A.get());
    EXPECT_EQ("M", A->comment());
    EXPECT_EQ("Right", V->comment());
    EXPECT_EQ(3, W->n());
    EXPECT_EQ(3.0, W->geti(1));
    EXPECT_EQ(1.0, W->geti(3));
}

TEST(LinearAlgebra, SvdMakesNegativeValuesPositive)
{
    // A reflection: the sweeps end with a negative value that becomes
    // positive with its column of V negated.
    const auto A = MatrixOf({{-2, 0, 0}, {0, 1, 0}, {0, 0, -3}});
    const Svd s = Decompose(*A);
    EXPECT_EQ(3.0, s.W->geti(1));
    EXPECT_EQ(2.0, s.W->geti(2));
    EXPECT_EQ(1.0, s.W->geti(3));
    ExpectDecomposition(*A, *s.U, *s.W, *s.V);
}

// The stack form must give the checked form's numbers exactly.
TEST(LinearAlgebra, FixedSizeSvdAgreesBitForBit)
{
    Random rnd(5);
    // The fixed-size call overwrites a with U, as the heap form does, and EXPECT_EQ demands
    // identical doubles. The determinant of U is compared as well, which includes its sign.
    auto compare = [](const Tmatrix& A) {
        const Svd s = Decompose(A);
        Matrix3x3 a, v;
        Vector3 w;
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j)
                a.put(i, j, A.Getij(i, j));
        SingularValueDecomposition(a, v, w);
        for (int i = 1; i <= 3; ++i) {
            EXPECT_EQ(s.W->geti(i), w.get(i));
            for (int j = 1; j <= 3; ++j) {
                EXPECT_EQ(s.U->Getij(i, j), a.get(i, j));
                EXPECT_EQ(s.V->Getij(i, j), v.get(i, j));
            }
        }
        EXPECT_EQ(Determinant3(*s.U), Determinant3(a));
    };
    for (int t = 0; t < 300; ++t) {
        const auto A = RandomMatrix(rnd, 3, 3);
        if (t % 3 == 1) // rank 2
            for (int i = 1; i <= 3; ++i)
                A->Putij(i, 3, A->Getij(i, 1) - 2 * A->Getij(i, 2));
        if (t % 3 == 2) // nearly diagonal, unsorted
            for (int i = 1; i <= 3; ++i)
                for (int j = 1; j <= 3; ++j)
                    A->Putij(i, j, i == j ? 4.0 - i * rnd.Uniform() : 1e-9 * A->Getij(i, j));
        SCOPED_TRACE(t);
        compare(*A);
    }
    compare(*MatrixOf({{1, 0, 0}, {0, 3, 0}, {0, 0, 2}}));
    // An all-zero input also has to match bit for bit.
    compare(Tmatrix("0", Tkind::Rectangular, 3, 3));
}

} // namespace

namespace {

// The decomposition's negligibility test is the sum in a 64-bit significand
// on every platform: the same answers as the x87's extended precision, here
// where long double is that, at and around the half unit where it turns.
TEST(LinearAlgebra, NegligibleAsInExtendedPrecision)
{
    // The reference below needs long double to have the 80-bit format's 64-bit significand.
    if (std::numeric_limits<long double>::digits != 64)
        GTEST_SKIP() << "long double is not the 64-bit significand here";
    const auto extended = [](double x, double norm) {
        const long double n = norm;
        // x counts as negligible exactly when adding |x| to norm in long double leaves norm
        // unchanged.
        return static_cast<long double>(std::fabs(x)) + n == n;
    };
    Random rnd(11);
    int turned = 0;
    for (int k = 0; k < 20000; ++k) {
        const double norm = std::ldexp(1.0 + rnd.Uniform(), static_cast<int>(rnd.Uniform() * 200) - 100);
        int e = 0;
        std::frexp(norm, &e);
        // frexp gives norm = f*2^e with f in [0.5,1), so a unit in the last place of a 64-bit
        // significand is 2^(e-64) and half of it is 2^(e-65). For norm = 1.5, e = 1 and half =
        // 2^-64.
        const double half = std::ldexp(1.0, e - 65);
        for (double x : {half, std::nextafter(half, 0.0), std::nextafter(half, 1.0), -half, half * rnd.Uniform() * 2,
                         0.0, norm, norm * rnd.Uniform(), std::numeric_limits<double>::quiet_NaN()}) {
            EXPECT_EQ(extended(x, norm), svd::Negligible(x, norm)) << x << " against " << norm;
            // Counts the non-negligible cases. Each round includes x = norm and a NaN, and neither
            // leaves norm unchanged, so the count has to exceed 20000.
            turned += svd::Negligible(x, norm) ? 0 : 1;
        }
    }
    EXPECT_GT(turned, 20000);
    // An infinite norm absorbs any finite x, while an infinite x is never negligible against 1.
    EXPECT_TRUE(svd::Negligible(1.0, std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(svd::Negligible(std::numeric_limits<double>::infinity(), 1.0));
}

} // namespace
