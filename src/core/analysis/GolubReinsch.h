// The singular value decomposition and its helpers written once over an
// access policy, so the checked routine on Tmatrix/TVect and the fixed 3 x 3
// path of the pair loops run the very same operations in the same order.
//
// A matrix policy offers get(i, j) and put(i, j, x), a vector policy get(i)
// and put(i, x), all 1-based. Internal to the analysis layer.
#pragma once

#include "base/FloatMath.h"

#include <cmath>

namespace ovalis::svd {

inline double Pythag(double a, double b)
{
    const double p = std::fabs(a);
    const double q = std::fabs(b);
    if (p >= q) {
        if (p == 0.0)
            return 0.0;
        const double r = q / p;
        return p * std::sqrt(1.0 + r * r);
    }
    const double r = p / q;
    return q * std::sqrt(1.0 + r * r);
}

inline double SignOf(double a, double b) { return a >= 0.0 ? std::fabs(b) : -std::fabs(b); }

inline double MaxOf(double a, double b) { return a >= b ? a : b; }

// The significand of the extended precision the original platform formed
// the negligibility test in, whatever precision long double has here.
constexpr int kExtendedDigits = 64;

// |x| + N = N, formed in extended precision: the sum rounds back to N
// exactly when |x| is at most half a unit in the 64th place of N (a tie
// keeps N, whose lower 11 bits are zero).
inline bool Negligible(double x, double norm)
{
    const double a = std::fabs(x);
    if (std::isnan(a) || std::isnan(norm))
        return false;
    if (a == 0.0 || std::isinf(norm))
        return true;
    if (!(a < norm))
        return false;
    int e = 0;
    std::frexp(norm, &e); // norm = f 2^e, 1/2 <= f < 1: its 64th place is 2^(e - 64)
    return std::ldexp(a, kExtendedDigits + 1 - e) <= 1.0;
}

// Steps 1 to 4 of Golub-Reinsch: a (m x n) becomes U, w the singular values
// (unsorted, >= 0), v the right singular vectors; e is a work vector of n.
template <class Mat, class Vec>
void Decompose(Mat& a, int m, int n, Mat& v, Vec& w, Vec& e)
{
    double g = 0.0, s = 0.0, scale = 0.0, norm = 0.0;
    double f = 0.0, h = 0.0;

    // 1. Householder reduction to bidiagonal form.
    for (int i = 1; i <= n; ++i) {
        const int l = i + 1;
        e.put(i, scale * g);
        g = s = scale = 0.0;
        if (i <= m) {
            // Column step.
            for (int r = i; r <= m; ++r)
                scale += std::fabs(a.get(r, i));
            if (scale != 0.0) {
                for (int r = i; r <= m; ++r) {
                    a.put(r, i, fp::div(a.get(r, i), scale));
                    s += a.get(r, i) * a.get(r, i);
                }
                f = a.get(i, i);
                g = -SignOf(f, fp::sqrt(s));
                h = f * g - s;
                a.put(i, i, f - g);
                for (int j = l; j <= n; ++j) {
                    double sum = 0.0;
                    for (int r = i; r <= m; ++r)
                        sum += a.get(r, i) * a.get(r, j);
                    f = fp::div(sum, h);
                    for (int r = i; r <= m; ++r)
                        a.put(r, j, a.get(r, j) + f * a.get(r, i));
                }
                for (int r = i; r <= m; ++r)
                    a.put(r, i, a.get(r, i) * scale);
            }
        }
        w.put(i, scale * g);
        g = s = scale = 0.0;
        if (i <= m && i != n) {
            // Row step.
            for (int c = l; c <= n; ++c)
                scale += std::fabs(a.get(i, c));
            if (scale != 0.0) {
                for (int c = l; c <= n; ++c) {
                    a.put(i, c, fp::div(a.get(i, c), scale));
                    s += a.get(i, c) * a.get(i, c);
                }
                f = a.get(i, l);
                g = -SignOf(f, fp::sqrt(s));
                h = f * g - s;
                a.put(i, l, f - g);
                for (int c = l; c <= n; ++c)
                    e.put(c, fp::div(a.get(i, c), h));
                for (int r = l; r <= m; ++r) {
                    double sum = 0.0;
                    for (int c = l; c <= n; ++c)
                        sum += a.get(r, c) * a.get(i, c);
                    for (int c = l; c <= n; ++c)
                        a.put(r, c, a.get(r, c) + sum * e.get(c));
                }
                for (int c = l; c <= n; ++c)
                    a.put(i, c, a.get(i, c) * scale);
            }
        }
        norm = MaxOf(norm, std::fabs(w.get(i)) + std::fabs(e.get(i)));
    }

    // 2. Accumulation of the right-hand transformations.
    for (int i = n; i >= 1; --i) {
        const int l = i + 1;
        if (i < n) {
            if (g != 0.0) {
                for (int c = l; c <= n; ++c)
                    v.put(c, i, fp::div(fp::div(a.get(i, c), a.get(i, l)), g));
                for (int j = l; j <= n; ++j) {
                    double sum = 0.0;
                    for (int c = l; c <= n; ++c)
                        sum += a.get(i, c) * v.get(c, j);
                    for (int c = l; c <= n; ++c)
                        v.put(c, j, v.get(c, j) + sum * v.get(c, i));
                }
            }
            for (int j = l; j <= n; ++j) {
                v.put(i, j, 0.0);
                v.put(j, i, 0.0);
            }
        }
        v.put(i, i, 1.0);
        g = e.get(i);
    }

    // 3. Accumulation of the left-hand transformations.
    for (int i = m < n ? m : n; i >= 1; --i) {
        const int l = i + 1;
        g = w.get(i);
        for (int j = l; j <= n; ++j)
            a.put(i, j, 0.0);
        if (g != 0.0) {
            g = fp::div(1.0, g);
            for (int j = l; j <= n; ++j) {
                double sum = 0.0;
                for (int r = l; r <= m; ++r)
                    sum += a.get(r, i) * a.get(r, j);
                f = fp::div(sum, a.get(i, i)) * g;
                for (int r = i; r <= m; ++r)
                    a.put(r, j, a.get(r, j) + f * a.get(r, i));
            }
            for (int r = i; r <= m; ++r)
                a.put(r, i, a.get(r, i) * g);
        } else {
            for (int r = i; r <= m; ++r)
                a.put(r, i, 0.0);
        }
        a.put(i, i, a.get(i, i) + 1.0);
    }

    // 4. Diagonalisation of the bidiagonal form by implicitly shifted QR.
    // Without convergence after the 30th sweep W(k) keeps its last value.
    for (int k = n; k >= 1; --k) {
        for (int sweep = 1; sweep <= 30; ++sweep) {
            // 4.1 Split point l.
            bool cancel = true;
            int l = k;
            for (; l >= 1; --l) {
                if (Negligible(e.get(l), norm)) {
                    cancel = false;
                    break;
                }
                if (l > 1 && Negligible(w.get(l - 1), norm))
                    break;
            }
            // 4.2 Cancel e(l) when W(l - 1) is negligible.
            if (cancel) {
                const int nm = l - 1;
                double c = 0.0;
                s = 1.0;
                for (int i = l; i <= k; ++i) {
                    f = s * e.get(i);
                    e.put(i, c * e.get(i));
                    if (Negligible(f, norm))
                        break;
                    g = w.get(i);
                    h = Pythag(f, g);
                    w.put(i, h);
                    h = fp::div(1.0, h);
                    c = g * h;
                    s = -f * h;
                    for (int j = 1; j <= m; ++j) {
                        const double y = a.get(j, nm);
                        const double z = a.get(j, i);
                        a.put(j, nm, y * c + z * s);
                        a.put(j, i, z * c - y * s);
                    }
                }
            }
            // 4.3 Convergence: make the value non-negative.
            double z = w.get(k);
            if (l == k) {
                if (z < 0.0) {
                    w.put(k, -z);
                    for (int j = 1; j <= n; ++j)
                        v.put(j, k, -v.get(j, k));
                }
                break;
            }
            // 4.4 Shift from the bottom 2 x 2 minor.
            double x = w.get(l);
            double y = w.get(k - 1);
            g = e.get(k - 1);
            h = e.get(k);
            f = fp::div((y - z) * (y + z) + (g - h) * (g + h), 2.0 * h * y);
            g = Pythag(f, 1.0);
            f = fp::div((x - z) * (x + z) + h * (fp::div(y, f + SignOf(f, g)) - h), x);
            // 4.5 QR sweep with Givens rotations.
            double c = 1.0;
            s = 1.0;
            for (int j = l; j <= k - 1; ++j) {
                const int i = j + 1;
                g = e.get(i);
                y = w.get(i);
                h = s * g;
                g = c * g;
                z = Pythag(f, h);
                e.put(j, z);
                c = fp::div(f, z);
                s = fp::div(h, z);
                f = x * c + g * s;
                g = g * c - x * s;
                h = y * s;
                y = y * c;
                for (int jj = 1; jj <= n; ++jj) {
                    const double vx = v.get(jj, j);
                    const double vz = v.get(jj, i);
                    v.put(jj, j, vx * c + vz * s);
                    v.put(jj, i, vz * c - vx * s);
                }
                z = Pythag(f, h);
                w.put(j, z);
                if (z != 0.0) {
                    z = fp::div(1.0, z);
                    c = f * z;
                    s = h * z;
                }
                f = c * g + s * y;
                x = c * y - s * g;
                for (int jj = 1; jj <= m; ++jj) {
                    const double ay = a.get(jj, j);
                    const double az = a.get(jj, i);
                    a.put(jj, j, ay * c + az * s);
                    a.put(jj, i, az * c - ay * s);
                }
            }
            // 4.6
            e.put(l, 0.0);
            e.put(k, f);
            w.put(k, x);
        }
    }
}

// Sifts a (with its index ai) down from position i within 1..r of a heap
// whose root holds the smallest value.
template <class Vec, class IVec>
void SiftDown(Vec& w, IVec& idx, int i, int r, double a, int ai)
{
    int j = 2 * i;
    while (j <= r) {
        if (j < r && w.get(j + 1) < w.get(j))
            ++j;
        if (w.get(j) < a) {
            w.put(i, w.get(j));
            idx.put(i, idx.get(j));
            i = j;
            j = 2 * j;
        } else {
            break;
        }
    }
    w.put(i, a);
    idx.put(i, ai);
}

// Heap sort into non-increasing order, idx moving along with w.
template <class Vec, class IVec>
void HeapSortWithIndex(Vec& w, IVec& idx, int n)
{
    if (n < 2)
        return;
    int r = n;
    for (int l = n / 2; l >= 1; --l)
        SiftDown(w, idx, l, r, w.get(l), idx.get(l));
    for (;;) {
        const double a = w.get(r);
        const int ai = idx.get(r);
        w.put(r, w.get(1));
        idx.put(r, idx.get(1));
        if (r == 2) {
            w.put(1, a);
            idx.put(1, ai);
            return;
        }
        --r;
        SiftDown(w, idx, 1, r, a, ai);
    }
}

template <class Vec>
bool NonIncreasing(const Vec& w, int n)
{
    for (int j = 1; j <= n - 1; ++j)
        if (!(w.get(j + 1) <= w.get(j)))
            return false;
    return true;
}

template <class Mat>
double Determinant3(const Mat& m)
{
    return m.get(1, 1) * m.get(2, 2) * m.get(3, 3) + m.get(1, 2) * m.get(2, 3) * m.get(3, 1)
         + m.get(1, 3) * m.get(2, 1) * m.get(3, 2) - m.get(1, 1) * m.get(2, 3) * m.get(3, 2)
         - m.get(1, 2) * m.get(2, 1) * m.get(3, 3) - m.get(1, 3) * m.get(2, 2) * m.get(3, 1);
}

template <class Mat>
void NegateColumn3(Mat& m)
{
    for (int i = 1; i <= 3; ++i)
        m.put(i, 3, -m.get(i, 3));
}

} // namespace ovalis::svd
