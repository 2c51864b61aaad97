// The rotations of RotationFromCrossProducts for several 3 x 3 matrices at
// once, one matrix per vector lane: the Golub-Reinsch decomposition of
// GolubReinsch.h, the ordering of the singular values, the signs and H = V Ut,
// written once more for lanes. Where the one-matrix routine branches, every
// lane runs both ways and keeps the way its own values take (a mask), so each
// lane performs the very operations the one-matrix routine performs on its
// matrix, in the same order: the same bits. A lane whose work would raise a
// floating-point error (or leave the routine's bounds) is marked, and its
// matrix goes through the one-matrix routine, which raises that error.
// Internal to the pair kernels; inlined into each of their vector clones.
#pragma once

#include "analysis/Fits.h"
#include "analysis/GolubReinsch.h"
#include "analysis/LinearAlgebra.h"

#include <cfloat>
#include <cmath>

namespace ovalis::lanes {

constexpr int kLanes = 8;
using V = double __attribute__((vector_size(kLanes * sizeof(double))));
using M = long long __attribute__((vector_size(kLanes * sizeof(long long))));

#define OVALIS_LANE [[gnu::always_inline]] inline

OVALIS_LANE V Splat(double x)
{
    V v;
    for (int j = 0; j < kLanes; ++j)
        v[j] = x;
    return v;
}
// Lane by lane: vector comparisons of a width the target lacks are beyond
// what this compiler lowers.
#define OVALIS_LANE_COMPARE(name, op)                                                                                  \
    OVALIS_LANE M name(V a, V b)                                                                                      \
    {                                                                                                                  \
        M m;                                                                                                           \
        for (int j = 0; j < kLanes; ++j)                                                                               \
            m[j] = a[j] op b[j] ? -1 : 0;                                                                              \
        return m;                                                                                                      \
    }
OVALIS_LANE_COMPARE(Lt, <)
OVALIS_LANE_COMPARE(Le, <=)
OVALIS_LANE_COMPARE(Ge, >=)
OVALIS_LANE_COMPARE(Eq, ==)
OVALIS_LANE_COMPARE(Ne, !=)
#undef OVALIS_LANE_COMPARE
OVALIS_LANE V Sel(M m, V a, V b) { return (V)(((M)a & m) | ((M)b & ~m)); }
OVALIS_LANE M Mask(bool on)
{
    M m;
    for (int j = 0; j < kLanes; ++j)
        m[j] = on ? -1 : 0;
    return m;
}
OVALIS_LANE bool Any(M m)
{
    long long any = 0;
    for (int j = 0; j < kLanes; ++j)
        any |= m[j];
    return any != 0;
}
// The sign bit cleared, as std::fabs does (-0 becomes 0).
OVALIS_LANE V Abs(V x) { return (V)((M)x & ~(M)Splat(-0.0)); }
OVALIS_LANE M Finite(V x) { return Le(Abs(x), Splat(DBL_MAX)); }
OVALIS_LANE V Sqrt(V x)
{
    V r;
    for (int j = 0; j < kLanes; ++j)
        r[j] = std::sqrt(x[j]);
    return r;
}

// svd::SignOf, svd::MaxOf, svd::Pythag.
OVALIS_LANE V SignOf(V a, V b) { return Sel(Ge(a, Splat(0.0)), Abs(b), -Abs(b)); }
OVALIS_LANE V MaxOf(V a, V b) { return Sel(Ge(a, b), a, b); }
OVALIS_LANE V Pythag(V a, V b)
{
    const V p = Abs(a), q = Abs(b);
    const V rp = q / p, rq = p / q;
    const V big = Sel(Eq(p, Splat(0.0)), Splat(0.0), p * Sqrt(1.0 + rp * rp));
    return Sel(Ge(p, q), big, q * Sqrt(1.0 + rq * rq));
}

// fp::div and fp::sqrt in the active lanes: what they would raise marks the
// lane bad.
OVALIS_LANE V Div(V a, V b, M active, M& bad)
{
    const V r = a / b;
    bad |= active & ~Finite(r);
    return r;
}
OVALIS_LANE V CheckedSqrt(V x, M active, M& bad)
{
    bad |= active & ~(Ge(x, Splat(0.0)) & Finite(x));
    return Sqrt(x);
}

// |x| + norm == norm formed in extended precision (svd::Negligible): with a
// significand of svd::kExtendedDigits bits and norm a double, the sum rounds
// back to norm exactly when |x| is at most half a unit of its last place,
// 2^(e - 64) for 2^e <= norm < 2^(e + 1) (a tie goes to norm, whose last bit
// is 0).
inline double NegligibleBound(double norm)
{
    if (!(norm > 0.0) || std::isinf(norm))
        return norm;  // 0: only 0 is negligible; infinite: all finite; NaN: none
    return std::ldexp(1.0, std::ilogb(norm) - svd::kExtendedDigits);
}

class Negligibility {
public:
    explicit Negligibility(V norm)
    {
        for (int j = 0; j < kLanes; ++j)
            bound_[j] = NegligibleBound(norm[j]);
    }
    M operator()(V x) const { return Le(Abs(x), bound_); }

private:
    V bound_;
};

// H of RotationFromCrossProducts for each lane j < lanes of m (m[3 i + k]:
// row i, column k).
OVALIS_LANE void Rotations(const double (&m)[9][kLanes], double (&out)[9][kLanes], int lanes)
{
    V a[3][3], v[3][3], w[3], e[3];
    for (int q = 0; q < 9; ++q) {
        for (int j = 0; j < kLanes; ++j)
            a[q / 3][q % 3][j] = m[q][j];
        v[q / 3][q % 3] = Splat(0.0);
    }
    const auto A = [&](int i, int k) -> V& { return a[i - 1][k - 1]; };
    const auto VV = [&](int i, int k) -> V& { return v[i - 1][k - 1]; };
    const auto W = [&](int i) -> V& { return w[i - 1]; };
    const auto E = [&](int i) -> V& { return e[i - 1]; };
    const V zero = Splat(0.0);
    const M all = Mask(true);
    M bad = Mask(false);

    // 1. Householder reduction to bidiagonal form.
    V g = zero, s = zero, scale = zero, norm = zero, f = zero, h = zero;
    for (int i = 1; i <= 3; ++i) {
        const int l = i + 1;
        E(i) = scale * g;
        g = s = scale = zero;
        // Column step.
        for (int r = i; r <= 3; ++r)
            scale += Abs(A(r, i));
        const M nz = Ne(scale, Splat(0.0));
        for (int r = i; r <= 3; ++r) {
            A(r, i) = Sel(nz, Div(A(r, i), scale, nz, bad), A(r, i));
            s = Sel(nz, s + A(r, i) * A(r, i), s);
        }
        {
            const V fi = A(i, i);
            const V gi = -SignOf(fi, CheckedSqrt(s, nz, bad));
            const V hi = fi * gi - s;
            f = Sel(nz, fi, f);
            g = Sel(nz, gi, g);
            h = Sel(nz, hi, h);
            A(i, i) = Sel(nz, fi - gi, A(i, i));
        }
        for (int k = l; k <= 3; ++k) {
            V sum = zero;
            for (int r = i; r <= 3; ++r)
                sum += A(r, i) * A(r, k);
            const V fk = Div(sum, h, nz, bad);
            f = Sel(nz, fk, f);
            for (int r = i; r <= 3; ++r)
                A(r, k) = Sel(nz, A(r, k) + fk * A(r, i), A(r, k));
        }
        for (int r = i; r <= 3; ++r)
            A(r, i) = Sel(nz, A(r, i) * scale, A(r, i));
        W(i) = scale * g;
        g = s = scale = zero;
        if (i != 3) {
            // Row step.
            for (int c = l; c <= 3; ++c)
                scale += Abs(A(i, c));
            const M nzRow = Ne(scale, Splat(0.0));
            for (int c = l; c <= 3; ++c) {
                A(i, c) = Sel(nzRow, Div(A(i, c), scale, nzRow, bad), A(i, c));
                s = Sel(nzRow, s + A(i, c) * A(i, c), s);
            }
            const V fi = A(i, l);
            const V gi = -SignOf(fi, CheckedSqrt(s, nzRow, bad));
            const V hi = fi * gi - s;
            f = Sel(nzRow, fi, f);
            g = Sel(nzRow, gi, g);
            h = Sel(nzRow, hi, h);
            A(i, l) = Sel(nzRow, fi - gi, A(i, l));
            for (int c = l; c <= 3; ++c)
                E(c) = Sel(nzRow, Div(A(i, c), h, nzRow, bad), E(c));
            for (int r = l; r <= 3; ++r) {
                V sum = zero;
                for (int c = l; c <= 3; ++c)
                    sum += A(r, c) * A(i, c);
                for (int c = l; c <= 3; ++c)
                    A(r, c) = Sel(nzRow, A(r, c) + sum * E(c), A(r, c));
            }
            for (int c = l; c <= 3; ++c)
                A(i, c) = Sel(nzRow, A(i, c) * scale, A(i, c));
        }
        norm = MaxOf(norm, Abs(W(i)) + Abs(E(i)));
    }
    const Negligibility negligible(norm);

    // 2. Accumulation of the right-hand transformations.
    for (int i = 3; i >= 1; --i) {
        const int l = i + 1;
        if (i < 3) {
            const M gz = Ne(g, Splat(0.0));
            for (int c = l; c <= 3; ++c)
                VV(c, i) = Sel(gz, Div(Div(A(i, c), A(i, l), gz, bad), g, gz, bad), VV(c, i));
            for (int k = l; k <= 3; ++k) {
                V sum = zero;
                for (int c = l; c <= 3; ++c)
                    sum += A(i, c) * VV(c, k);
                for (int c = l; c <= 3; ++c)
                    VV(c, k) = Sel(gz, VV(c, k) + sum * VV(c, i), VV(c, k));
            }
            for (int k = l; k <= 3; ++k) {
                VV(i, k) = zero;
                VV(k, i) = zero;
            }
        }
        VV(i, i) = Splat(1.0);
        g = E(i);
    }

    // 3. Accumulation of the left-hand transformations.
    for (int i = 3; i >= 1; --i) {
        const int l = i + 1;
        g = W(i);
        for (int k = l; k <= 3; ++k)
            A(i, k) = zero;
        const M gz = Ne(g, Splat(0.0));
        g = Sel(gz, Div(Splat(1.0), g, gz, bad), g);
        for (int k = l; k <= 3; ++k) {
            V sum = zero;
            for (int r = l; r <= 3; ++r)
                sum += A(r, i) * A(r, k);
            const V fk = Div(sum, A(i, i), gz, bad) * g;
            for (int r = i; r <= 3; ++r)
                A(r, k) = Sel(gz, A(r, k) + fk * A(r, i), A(r, k));
        }
        for (int r = i; r <= 3; ++r)
            A(r, i) = Sel(gz, A(r, i) * g, zero);
        A(i, i) += 1.0;
    }

    // 4. Diagonalisation by implicitly shifted QR, each lane its own sweeps.
    for (int k = 3; k >= 1; --k) {
        M done = ~all;
        for (int sweep = 1; sweep <= 30; ++sweep) {
            const M act = ~done;
            if (!Any(act))
                break;
            // 4.1 Split point: isL[t] where l = t; cancel where W(l - 1) was
            // found negligible.
            M isL[4] = {~all, ~all, ~all, ~all};
            M found = ~all, cancel = all;
            for (int t = k; t >= 1; --t) {
                const M ne = negligible(E(t)) & ~found;
                isL[t] |= ne;
                cancel &= ~ne;
                found |= ne;
                if (t > 1) {
                    const M nw = negligible(W(t - 1)) & ~found;
                    isL[t] |= nw;
                    found |= nw;
                }
            }
            bad |= act & ~found;
            // 4.2 Cancel e(l).
            for (int t = 2; t <= k; ++t) {
                M run = act & isL[t] & cancel;
                if (!Any(run))
                    continue;
                const int nm = t - 1;
                V c = zero, sn = Splat(1.0);
                for (int i = t; i <= k; ++i) {
                    const V fi = sn * E(i);
                    E(i) = Sel(run, c * E(i), E(i));
                    run &= ~negligible(fi);
                    const V gi = W(i);
                    const V hi = Pythag(fi, gi);
                    W(i) = Sel(run, hi, W(i));
                    const V hinv = Div(Splat(1.0), hi, run, bad);
                    c = Sel(run, gi * hinv, c);
                    sn = Sel(run, -fi * hinv, sn);
                    for (int jj = 1; jj <= 3; ++jj) {
                        const V y = A(jj, nm), z = A(jj, i);
                        A(jj, nm) = Sel(run, y * c + z * sn, y);
                        A(jj, i) = Sel(run, z * c - y * sn, z);
                    }
                }
            }
            // 4.3 Convergence: the value made non-negative.
            const V z = W(k);
            const M converged = act & isL[k];
            const M negative = converged & Lt(z, Splat(0.0));
            W(k) = Sel(negative, -z, W(k));
            for (int jj = 1; jj <= 3; ++jj)
                VV(jj, k) = Sel(negative, -VV(jj, k), VV(jj, k));
            done |= converged;
            const M go = act & ~converged & found;
            if (k == 1 || !Any(go))
                continue;
            // 4.4 Shift from the bottom 2 x 2 minor.
            V x = Sel(isL[1], W(1), Sel(isL[2], W(2), W(3)));
            V y = W(k - 1);
            g = E(k - 1);
            h = E(k);
            f = Div((y - z) * (y + z) + (g - h) * (g + h), 2.0 * h * y, go, bad);
            g = Pythag(f, Splat(1.0));
            f = Div((x - z) * (x + z) + h * (Div(y, f + SignOf(f, g), go, bad) - h), x, go, bad);
            // 4.5 QR sweep with Givens rotations over j = l..k-1.
            V c = Splat(1.0), sn = Splat(1.0);
            M from = ~all;  // l <= j
            for (int j = 1; j <= k - 1; ++j) {
                from |= isL[j];
                const M mj = go & from;
                const int i = j + 1;
                V gj = E(i);
                V yj = W(i);
                V hj = sn * gj;
                gj = c * gj;
                V zj = Pythag(f, hj);
                E(j) = Sel(mj, zj, E(j));
                V cj = Div(f, zj, mj, bad);
                V sj = Div(hj, zj, mj, bad);
                V fj = x * cj + gj * sj;
                gj = gj * cj - x * sj;
                hj = yj * sj;
                yj = yj * cj;
                for (int jj = 1; jj <= 3; ++jj) {
                    const V vx = VV(jj, j), vz = VV(jj, i);
                    VV(jj, j) = Sel(mj, vx * cj + vz * sj, vx);
                    VV(jj, i) = Sel(mj, vz * cj - vx * sj, vz);
                }
                zj = Pythag(fj, hj);
                W(j) = Sel(mj, zj, W(j));
                const M zn = mj & Ne(zj, Splat(0.0));
                const V zinv = Div(Splat(1.0), zj, zn, bad);
                cj = Sel(zn, fj * zinv, cj);
                sj = Sel(zn, hj * zinv, sj);
                fj = cj * gj + sj * yj;
                const V xj = cj * yj - sj * gj;
                for (int jj = 1; jj <= 3; ++jj) {
                    const V ay = A(jj, j), az = A(jj, i);
                    A(jj, j) = Sel(mj, ay * cj + az * sj, ay);
                    A(jj, i) = Sel(mj, az * cj - ay * sj, az);
                }
                c = Sel(mj, cj, c);
                sn = Sel(mj, sj, sn);
                f = Sel(mj, fj, f);
                x = Sel(mj, xj, x);
            }
            // 4.6
            for (int t = 1; t <= 3; ++t)
                E(t) = Sel(go & isL[t], zero, E(t));
            E(k) = Sel(go, f, E(k));
            W(k) = Sel(go, x, W(k));
        }
    }

    // 5. Singular values non-increasing (svd::HeapSortWithIndex of three),
    // columns of U and V along, in the lanes that need it.
    {
        const M sorted = Le(W(2), W(1)) & Le(W(3), W(2));
        V w1 = W(1), w2 = W(2), w3 = W(3);
        V i1 = Splat(1.0), i2 = Splat(2.0), i3 = Splat(3.0);
        // Build: sift w1 down within 1..3.
        {
            const V a0 = w1, ai = i1;
            const M third = Lt(w3, w2);
            const V wj = Sel(third, w3, w2), ij = Sel(third, i3, i2);
            const M move = Lt(wj, a0);
            w1 = Sel(move, wj, w1);
            i1 = Sel(move, ij, i1);
            w2 = Sel(move & ~third, a0, w2);
            i2 = Sel(move & ~third, ai, i2);
            w3 = Sel(move & third, a0, w3);
            i3 = Sel(move & third, ai, i3);
        }
        // Extraction with the heap ending at 3: w3 out, sift within 1..2.
        {
            const V a0 = w3, ai = i3;
            w3 = w1;
            i3 = i1;
            const M move = Lt(w2, a0);
            w1 = Sel(move, w2, a0);
            i1 = Sel(move, i2, ai);
            w2 = Sel(move, a0, w2);
            i2 = Sel(move, ai, i2);
        }
        // Extraction with the heap ending at 2.
        {
            const V a0 = w2, ai = i2;
            w2 = w1;
            i2 = i1;
            w1 = a0;
            i1 = ai;
        }
        const V order[3] = {i1, i2, i3};
        const V w0[3] = {w1, w2, w3};
        V ua[3][3], va[3][3];
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 3; ++col) {
                const V from = order[col];
                ua[r][col] = Sel(Eq(from, Splat(1.0)), a[r][0], Sel(Eq(from, Splat(2.0)), a[r][1], a[r][2]));
                va[r][col] = Sel(Eq(from, Splat(1.0)), v[r][0], Sel(Eq(from, Splat(2.0)), v[r][1], v[r][2]));
            }
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 3; ++col) {
                a[r][col] = Sel(sorted, a[r][col], ua[r][col]);
                v[r][col] = Sel(sorted, v[r][col], va[r][col]);
            }
        for (int t = 0; t < 3; ++t)
            w[t] = Sel(sorted, w[t], w0[t]);
    }

    // No reflection: the signs of both factors by their determinants.
    const auto determinant = [&](const V (&x)[3][3]) {
        return x[0][0] * x[1][1] * x[2][2] + x[0][1] * x[1][2] * x[2][0] + x[0][2] * x[1][0] * x[2][1] -
               x[0][0] * x[1][2] * x[2][1] - x[0][1] * x[1][0] * x[2][2] - x[0][2] * x[1][1] * x[2][0];
    };
    const M flipU = Lt(determinant(a), Splat(0.0));
    const M flipV = Lt(determinant(v), Splat(0.0));
    for (int r = 0; r < 3; ++r) {
        a[r][2] = Sel(flipU, -a[r][2], a[r][2]);
        v[r][2] = Sel(flipV, -v[r][2], v[r][2]);
    }
    // H := V Ut, summed as MultiplyABt does.
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) {
            V sum = zero;
            for (int l = 0; l < 3; ++l)
                sum += v[i][l] * a[k][l];
            for (int j = 0; j < kLanes; ++j)
                out[3 * i + k][j] = sum[j];
        }

    // What the lanes could not take, the one-matrix routine does (and
    // raises its error).
    for (int j = 0; j < lanes && j < kLanes; ++j)
        if (bad[j]) {
            Matrix3x3 one, rotation;
            for (int q = 0; q < 9; ++q)
                one.a[q / 3][q % 3] = m[q][j];
            RotationFromCrossProducts(one, rotation);
            for (int q = 0; q < 9; ++q)
                out[q][j] = rotation.a[q / 3][q % 3];
        }
}

#undef OVALIS_LANE

} // namespace ovalis::lanes
