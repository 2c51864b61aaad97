/*
 * Runs the generic decomposition, sort and determinant steps in namespace svd either on the
 * model's heap Tmatrix and TVect or on the fixed stack 3 x 3 structs, by wrapping each in a small
 * get/put policy. The decomposition overwrites A with the left vectors, then the sort either
 * returns at once or permutes the columns of U and V to follow the sorted values. MultiplyABt
 * stands apart as a plain triple loop over 1-based indices.
 */
#include "analysis/LinearAlgebra.h"

#include "analysis/GolubReinsch.h"
#include "base/Errors.h"
#include "base/Platform.h"

namespace ovalis {

namespace {

// The checked access policies of the decomposition: every read and write
// goes through the container's own subscript test.
struct CheckedMatrix {
    // A policy holds only a reference, so it must not outlive the container it wraps.
    Tmatrix& m;
    double get(int i, int j) const { return m.Getij(i, j); }
    void put(int i, int j, double x) { m.Putij(i, j, x); }
};

struct CheckedConstMatrix {
    const Tmatrix& m;
    double get(int i, int j) const { return m.Getij(i, j); }
};

struct CheckedVector {
    TVect& v;
    double get(int i) const { return v.geti(i); }
    void put(int i, double x) { v.Puti(i, x); }
};

struct CheckedIndex {
    TiVect& v;
    std::int32_t get(int i) const { return v.geti(i); }
    void put(int i, std::int32_t x) { v.Puti(i, x); }
};

// A 1-based, three-entry index for the fixed form, with no subscript test, so i must be 1 to 3.
struct FixedIndex {
    int a[3];
    int get(int i) const noexcept { return a[i - 1]; }
    void put(int i, int x) noexcept { a[i - 1] = x; }
};

} // namespace

void MultiplyABt(const Tmatrix& A, const Tmatrix& B, std::unique_ptr<Tmatrix>& C)
{
    if (A.nCols() != B.nCols())
        throw ElmkException("Matrix operation (A*Bt) not defined");
    const std::int64_t m = A.nRows();
    const std::int64_t n = B.nRows();
    const std::int64_t k = A.nCols();
    // An existing C is reused as it stands; only the subscript test in Putij guards its size.
    if (!C)
        C = std::make_unique<Tmatrix>("A*Bt=C", Tkind::Rectangular, A.nRows(), B.nRows());
    for (std::int64_t i = 1; i <= m; ++i) {
        for (std::int64_t j = 1; j <= n; ++j) {
            double s = 0.0;
            for (std::int64_t l = 1; l <= k; ++l)
                s += A.Getij(i, l) * B.Getij(j, l);
            C->Putij(i, j, s);
        }
        // Yields after every 200th row, so a product of 450 rows yields after rows 200 and 400.
        if (i % 200 == 0)
            ProcessPendingEvents();
    }
}

void SingularValueDecomposition(std::unique_ptr<Tmatrix>& A, std::int32_t m, std::int32_t n,
                                std::unique_ptr<Tmatrix>& V, std::unique_ptr<TVect>& W)
{
    if (!W)
        W = std::make_unique<TVect>(n);
    if (!V)
        V = std::make_unique<Tmatrix>("Right", Tkind::Rectangular, static_cast<std::uint32_t>(n),
                                      static_cast<std::uint32_t>(n));
    // Scratch vector of length n for the decomposition, dropped on return.
    TVect e(n);
    CheckedMatrix a{*A};
    CheckedMatrix v{*V};
    CheckedVector w{*W};
    CheckedVector work{e};
    svd::Decompose(a, m, n, v, w, work);
    SortSingularValues(A, V, *W, m, n);
}

void SortSingularValues(std::unique_ptr<Tmatrix>& U, std::unique_ptr<Tmatrix>& V, TVect& W,
                        std::int32_t m, std::int32_t n)
{
    CheckedVector w{W};
    // Already ordered values return here, so A and V stay the same objects and nothing is
    // allocated.
    if (svd::NonIncreasing(w, n))
        return;
    TiVect idx(n);
    // idx starts as the identity, so after the sort idx(j) names the original column that belongs
    // in place j; W = (1, 3, 2) sorts to (3, 2, 1) with idx = (2, 3, 1).
    for (std::int32_t j = 1; j <= n; ++j)
        idx.Puti(j, j);
    CheckedIndex index{idx};
    svd::HeapSortWithIndex(w, index, n);
    const auto rows = static_cast<std::uint32_t>(m);
    const auto cols = static_cast<std::uint32_t>(n);
    // The results go to new matrices because copying columns in place would overwrite source
    // columns still to be read.
    auto left = std::make_unique<Tmatrix>("Left - sorted", Tkind::Rectangular, rows, cols);
    auto right = std::make_unique<Tmatrix>("Right - sorted", Tkind::Rectangular, cols, cols);
    for (std::int32_t j = 1; j <= n; ++j) {
        const std::int32_t from = idx.geti(j);
        for (std::int32_t r = 1; r <= m; ++r)
            left->Putij(r, j, U->Getij(r, from));
        for (std::int32_t r = 1; r <= n; ++r)
            right->Putij(r, j, V->Getij(r, from));
    }
    // Assigning the unique_ptr destroys the unsorted matrices.
    U = std::move(left);
    V = std::move(right);
}

void HeapSortWithIndex(TVect& w, TiVect& idx, std::int32_t n)
{
    CheckedVector values{w};
    CheckedIndex index{idx};
    svd::HeapSortWithIndex(values, index, n);
}

double Determinant2(const Tmatrix& M)
{
    // Uses only the top-left 2 x 2 block: ad - cb.
    return M.Getij(1, 1) * M.Getij(2, 2) - M.Getij(2, 1) * M.Getij(1, 2);
}

double Determinant3(const Tmatrix& M)
{
    return svd::Determinant3(CheckedConstMatrix{M});
}

void NegateColumn3(Tmatrix& M)
{
    CheckedMatrix m{M};
    svd::NegateColumn3(m);
}

double Pythag(double a, double b) { return svd::Pythag(a, b); }
double SignOf(double a, double b) { return svd::SignOf(a, b); }
double MaxOf(double a, double b) { return svd::MaxOf(a, b); }

// ---- fixed 3 x 3 form -------------------------------------------------------

void SingularValueDecomposition(Matrix3x3& a, Matrix3x3& v, Vector3& w)
{
    Vector3 e;
    svd::Decompose(a, 3, 3, v, w, e);
    if (svd::NonIncreasing(w, 3))
        return;
    FixedIndex idx{{1, 2, 3}};
    svd::HeapSortWithIndex(w, idx, 3);
    // Copies kept for the same reason as the new matrices of the heap form.
    const Matrix3x3 u0 = a;
    const Matrix3x3 v0 = v;
    for (int j = 1; j <= 3; ++j)
        for (int r = 1; r <= 3; ++r) {
            a.put(r, j, u0.get(r, idx.get(j)));
            v.put(r, j, v0.get(r, idx.get(j)));
        }
}

double Determinant3(const Matrix3x3& M) noexcept { return svd::Determinant3(M); }

void NegateColumn3(Matrix3x3& M) noexcept { svd::NegateColumn3(M); }

} // namespace ovalis
