// The dense linear algebra of the superimposition: A*Bt, the Golub-Reinsch
// singular value decomposition with its scalar helpers, the ordering of the
// singular values, and 2 x 2 / 3 x 3 determinants. The routines work on the
// model's own Tmatrix (kind Rectangular) and TVect, 1-based, and inherit
// their subscript checks. A fixed 3 x 3 form of the decomposition, running
// the same steps on the stack, serves the pair loops.
#pragma once

#include "model/Matrix.h"
#include "model/Vectors.h"

#include <cstdint>
#include <memory>

namespace ovalis {

// C(i, j) := sum over l of A(i, l) * B(j, l). C is created m x n ("A*Bt=C")
// when absent; an existing C must be at least m x n. Different column
// counts raise ElmkException "Matrix operation (A*Bt) not defined" before C
// is touched. Yields to the event loop after every 200th row.
void MultiplyABt(const Tmatrix& A, const Tmatrix& B, std::unique_ptr<Tmatrix>& C);

// A = U diag(W) Vt for the m x n matrix held by A (which must exist). On
// return A holds U, W the n singular values (>= 0, non-increasing) and V the
// n x n right singular vectors. W (n) and V (n x n, "Right") are created
// when absent. When the values had to be reordered, A and V are replaced by
// new matrices "Left - sorted" and "Right - sorted". Never fails for lack of
// convergence.
void SingularValueDecomposition(std::unique_ptr<Tmatrix>& A, std::int32_t m, std::int32_t n,
                                std::unique_ptr<Tmatrix>& V, std::unique_ptr<TVect>& W);

// Orders W non-increasing and permutes the columns of U (m x n) and V (n x n)
// alike; already ordered values leave everything as it is.
void SortSingularValues(std::unique_ptr<Tmatrix>& U, std::unique_ptr<Tmatrix>& V, TVect& W,
                        std::int32_t m, std::int32_t n);

// Sorts w(1..n) non-increasing in place (a heap sort); idx moves along.
void HeapSortWithIndex(TVect& w, TiVect& idx, std::int32_t n);

double Determinant2(const Tmatrix& M);
double Determinant3(const Tmatrix& M);
// M(i, 3) := -M(i, 3), i = 1..3.
void NegateColumn3(Tmatrix& M);

// sqrt(a^2 + b^2) without destructive overflow or underflow.
double Pythag(double a, double b);
// |b| with the sign of a (a = 0 counts as positive).
double SignOf(double a, double b);
double MaxOf(double a, double b);

// ---- fixed 3 x 3 form -------------------------------------------------------

struct Matrix3x3 {
    double a[3][3]{};
    double get(int i, int j) const noexcept { return a[i - 1][j - 1]; }
    void put(int i, int j, double x) noexcept { a[i - 1][j - 1] = x; }
};

struct Vector3 {
    double a[3]{};
    double get(int i) const noexcept { return a[i - 1]; }
    void put(int i, double x) noexcept { a[i - 1] = x; }
};

// SingularValueDecomposition of a 3 x 3 matrix, sort included, without the
// heap: the same operations in the same order, so the same numbers.
void SingularValueDecomposition(Matrix3x3& a, Matrix3x3& v, Vector3& w);
double Determinant3(const Matrix3x3& M) noexcept;
void NegateColumn3(Matrix3x3& M) noexcept;

} // namespace ovalis
