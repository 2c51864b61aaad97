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

} // namespace ovalis::portable
