// Exact conversions between doubles and decimal text, written out in full
// so that every platform gives the same bytes: the digits of a double come
// from its exact binary value, rounded once, and a decimal text becomes the
// double nearest to it. Format builds every number the program writes or
// reads on these two.
#pragma once

#include <string>
#include <string_view>

namespace ovalis {

enum class DecimalForm {
    Fixed,      // [-]digits[.decimals]: precision decimals
    Scientific, // [-]d[.digits]e(+|-)dd: precision digits after the first, two or more exponent digits
};

// Where a value lies exactly halfway between two roundings.
enum class HalfRounding { ToEven, AwayFromZero };

// The exact binary value of value rounded once to the form and precision
// (a negative precision counts as 0). Negative zero keeps its sign;
// non-finite values give "inf", "-inf", "nan" or "-nan".
std::string DecimalText(double value, DecimalForm form, int precision, HalfRounding halves);

// Text of the form [-]digits[.digits][(e|E)[+|-]digits], at least one digit
// before the exponent and nothing else, as the double nearest to it (halves
// to even). False for any other text and for a value beyond the finite
// doubles or so small that it would round to zero. Costs time in proportion
// to the text's length and at most a few hundred digits of exact arithmetic.
bool ParseDecimal(std::string_view text, double& value) noexcept;

} // namespace ovalis
