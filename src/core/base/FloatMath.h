// Arithmetic that raises the program's floating-point errors instead of
// producing infinities or NaN: a division by zero, a square root of a negative
// number or an arc cosine outside [-1, 1] ends the command with its message.
#pragma once

#include "base/Errors.h"
#include "base/PortableMath.h"

#include <cmath>
#include <cstdint>

namespace ovalis::fp {

[[noreturn]] inline void raise(FloatingPointError::Kind kind)
{
    throw FloatingPointError(kind);
}

// An overflowing or undefined result of ordinary arithmetic.
inline double checked(double r)
{
    if (std::isnan(r))
        raise(FloatingPointError::Kind::InvalidOperation);
    if (std::isinf(r))
        raise(FloatingPointError::Kind::Overflow);
    return r;
}

inline double div(double a, double b)
{
    if (b == 0.0 || std::isnan(b)) {
        if (a == 0.0 || std::isnan(a) || std::isnan(b))
            raise(FloatingPointError::Kind::InvalidOperation);
        raise(FloatingPointError::Kind::DivisionByZero);
    }
    return checked(a / b);
}

inline double sqrt(double x)
{
    if (!(x >= 0.0))
        raise(FloatingPointError::Kind::InvalidOperation);
    return checked(std::sqrt(x));
}

inline double acos(double x)
{
    if (!(x >= -1.0 && x <= 1.0))
        raise(FloatingPointError::Kind::InvalidOperation);
    return portable::acos(x);
}

inline double asin(double x)
{
    if (!(x >= -1.0 && x <= 1.0))
        raise(FloatingPointError::Kind::InvalidOperation);
    return portable::asin(x);
}

// Nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4); a value
// outside the signed 32-bit range raises the range error.
inline std::int32_t roundToInt32(double x)
{
    const double r = std::nearbyint(x);
    if (!(r >= -2147483648.0 && r <= 2147483647.0))
        throw RangeError();
    return static_cast<std::int32_t>(r);
}

} // namespace ovalis::fp
