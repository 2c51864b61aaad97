// The elementary functions the analysis needs, computed by code of the
// program's own so that every platform gives the same bits: the system's
// math libraries differ in the last place for a few percent of arguments,
// which would change written results from one platform to another.
// Accurate to within one unit in the last place.
#pragma once

namespace ovalis::portable {

// NaN outside [-1, 1].
double acos(double x) noexcept;
double asin(double x) noexcept;

// The same bits everywhere for |x| < 2^20 pi/2 (angles far beyond any the
// program forms); the system's result beyond.
double sin(double x) noexcept;
double cos(double x) noexcept;

namespace detail {

constexpr double kPio2Hi = 1.57079632679489655800e+00; // 0x3FF921FB 54442D18
constexpr double kPio2Lo = 6.12323399573676603587e-17; // 0x3C91A626 33145C07

// asin(x) = x + x^3 R(x^2) on [0, 0.5]: R of z, for a double or a vector of
// them (the pair kernels' lanes take the very same operations).
template <class T>
inline T AsinRatio(T z) noexcept
{
    constexpr double pS0 = 1.66666666666666657415e-01, pS1 = -3.25565818622400915405e-01,
                     pS2 = 2.01212532134862925881e-01, pS3 = -4.00555345006794114027e-02,
                     pS4 = 7.91534994289814532176e-04, pS5 = 3.47933107596021167570e-05,
                     qS1 = -2.40339491173441421878e+00, qS2 = 2.02094576023350569471e+00,
                     qS3 = -6.88283971605453293030e-01, qS4 = 7.70381505559019352791e-02;
    const T p = z * (pS0 + z * (pS1 + z * (pS2 + z * (pS3 + z * (pS4 + z * pS5)))));
    const T q = 1.0 + z * (qS1 + z * (qS2 + z * (qS3 + z * qS4)));
    return p / q;
}

} // namespace detail

} // namespace ovalis::portable
