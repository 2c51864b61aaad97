#include "base/NumberText.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace ovalis {

namespace {

// A non-negative integer of up to kLimbs 32-bit limbs, least significant
// first. The conversions below stay far inside that (a double's exact value
// needs 80 limbs, a parse about 90); an operation that would go beyond it
// marks the number as failed instead.
class BigInt {
public:
    static constexpr std::size_t kLimbs = 256;

    explicit BigInt(std::uint64_t v = 0) noexcept
    {
        while (v != 0) {
            limbs_[size_++] = static_cast<std::uint32_t>(v);
            v >>= 32;
        }
    }

    bool Failed() const noexcept { return failed_; }
    bool IsZero() const noexcept { return size_ == 0; }

    // *this = *this * factor + add.
    void MulAdd(std::uint32_t factor, std::uint32_t add) noexcept
    {
        std::uint64_t carry = add;
        for (std::size_t i = 0; i < size_; ++i) {
            const std::uint64_t t = std::uint64_t{limbs_[i]} * factor + carry;
            limbs_[i] = static_cast<std::uint32_t>(t);
            carry = t >> 32;
        }
        push(static_cast<std::uint32_t>(carry));
    }

    void MulPow5(std::int64_t k) noexcept
    {
        constexpr std::uint32_t k5To13 = 1220703125; // the largest power of 5 in 32 bits
        for (; k >= 13 && !failed_; k -= 13)
            MulAdd(k5To13, 0);
        std::uint32_t rest = 1;
        for (; k > 0; --k)
            rest *= 5;
        MulAdd(rest, 0);
    }

    void ShiftLeft(std::int64_t bits) noexcept
    {
        if (size_ == 0 || bits <= 0)
            return;
        const auto whole = static_cast<std::size_t>(bits / 32);
        const auto part = static_cast<unsigned>(bits % 32);
        if (size_ + whole + 1 > kLimbs) {
            failed_ = true;
            return;
        }
        if (part != 0) {
            limbs_[size_] = 0;
            for (std::size_t i = size_; i > 0; --i)
                limbs_[i] = limbs_[i] << part | limbs_[i - 1] >> (32 - part);
            limbs_[0] <<= part;
            ++size_;
        }
        std::memmove(limbs_.data() + whole, limbs_.data(), size_ * sizeof(std::uint32_t));
        std::fill_n(limbs_.data(), whole, 0u);
        size_ += whole;
        trim();
    }

    // Divides by d and returns the remainder.
    std::uint32_t DivSmall(std::uint32_t d) noexcept
    {
        std::uint64_t rem = 0;
        for (std::size_t i = size_; i > 0; --i) {
            const std::uint64_t cur = rem << 32 | limbs_[i - 1];
            limbs_[i - 1] = static_cast<std::uint32_t>(cur / d);
            rem = cur % d;
        }
        trim();
        return static_cast<std::uint32_t>(rem);
    }

    int Compare(const BigInt& o) const noexcept
    {
        if (size_ != o.size_)
            return size_ < o.size_ ? -1 : 1;
        for (std::size_t i = size_; i > 0; --i)
            if (limbs_[i - 1] != o.limbs_[i - 1])
                return limbs_[i - 1] < o.limbs_[i - 1] ? -1 : 1;
        return 0;
    }

    std::int64_t BitLength() const noexcept
    {
        if (size_ == 0)
            return 0;
        std::uint32_t top = limbs_[size_ - 1];
        std::int64_t bits = static_cast<std::int64_t>(size_ - 1) * 32;
        for (; top != 0; top >>= 1)
            ++bits;
        return bits;
    }

    // The leading 64 bits (fewer when the number is shorter) as a double,
    // and the power of two that scales them to the number: an estimate.
    double Leading(std::int64_t& scale) const noexcept
    {
        const std::int64_t bits = BitLength();
        scale = std::max<std::int64_t>(bits - 64, 0);
        std::uint64_t top = 0;
        for (std::int64_t b = bits - 1; b >= scale; --b)
            top = top << 1 | ((limbs_[static_cast<std::size_t>(b / 32)] >> (b % 32)) & 1u);
        return static_cast<double>(top);
    }

    // The decimal digits, most significant first ("" for zero).
    std::string Decimal() const
    {
        BigInt n = *this;
        std::string reversed;
        while (!n.IsZero()) {
            std::uint32_t chunk = n.DivSmall(1000000000);
            for (int i = 0; i < 9; ++i) {
                reversed += static_cast<char>('0' + chunk % 10);
                chunk /= 10;
            }
        }
        while (!reversed.empty() && reversed.back() == '0')
            reversed.pop_back();
        return std::string(reversed.rbegin(), reversed.rend());
    }

private:
    void push(std::uint32_t limb) noexcept
    {
        if (limb == 0)
            return;
        if (size_ == kLimbs) {
            failed_ = true;
            return;
        }
        limbs_[size_++] = limb;
    }
    void trim() noexcept
    {
        while (size_ > 0 && limbs_[size_ - 1] == 0)
            --size_;
    }

    std::array<std::uint32_t, kLimbs> limbs_;
    std::size_t size_ = 0;
    bool failed_ = false;
};

// |value| = mantissa * 2^exponent exactly, mantissa < 2^53.
void decompose(double value, std::uint64_t& mantissa, int& exponent) noexcept
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    mantissa = bits & ((std::uint64_t{1} << 52) - 1);
    if (biased == 0) {
        exponent = -1074;
    } else {
        mantissa |= std::uint64_t{1} << 52;
        exponent = biased - 1075;
    }
}

// Keeps the first `keep` digits of d, rounding by the digits dropped; d
// may grow by one digit (all nines rounded up). A negative keep drops every
// digit and the leading zeros in front of them.
void roundTo(std::string& d, std::int64_t keep, HalfRounding halves)
{
    if (keep < 0) {
        d.clear();
        return;
    }
    const auto k = static_cast<std::size_t>(keep);
    if (k >= d.size()) {
        d.append(k - d.size(), '0');
        return;
    }
    const char first = d[k];
    const bool beyondHalf = d.find_first_not_of('0', k + 1) != std::string::npos;
    const bool lastOdd = k > 0 && (d[k - 1] - '0') % 2 == 1;
    const bool up = first > '5' || (first == '5' && (beyondHalf || halves == HalfRounding::AwayFromZero || lastOdd));
    d.resize(k);
    if (!up)
        return;
    std::size_t i = k;
    while (i > 0 && d[i - 1] == '9')
        d[--i] = '0';
    if (i == 0)
        d.insert(d.begin(), '1');
    else
        ++d[i - 1];
}

std::string exponentText(std::int64_t e)
{
    std::string digits = std::to_string(e < 0 ? -e : e);
    if (digits.size() < 2)
        digits.insert(0, 1, '0');
    return (e < 0 ? "e-" : "e+") + digits;
}

constexpr std::size_t kMostDigits = 800; // beyond any double's midpoint
constexpr std::int64_t kExponentLimit = 1000000000;

// V = digits * 10^e10 against h * 2^f: the sign of V - h 2^f.
int compareWithBinary(const BigInt& digits, std::int64_t e10, std::uint64_t h, std::int64_t f, bool& failed) noexcept
{
    BigInt left = digits;
    BigInt right(h);
    std::int64_t leftTwos = 0, rightTwos = f;
    if (e10 >= 0) {
        left.MulPow5(e10);
        leftTwos = e10;
    } else {
        right.MulPow5(-e10);
        rightTwos -= e10;
    }
    if (leftTwos > rightTwos)
        left.ShiftLeft(leftTwos - rightTwos);
    else
        right.ShiftLeft(rightTwos - leftTwos);
    failed = failed || left.Failed() || right.Failed();
    return left.Compare(right);
}

} // namespace

std::string DecimalText(double value, DecimalForm form, int precision, HalfRounding halves)
{
    if (precision < 0)
        precision = 0;
    const bool negative = std::signbit(value);
    std::string out = negative ? "-" : "";
    if (std::isnan(value))
        return out + "nan";
    if (std::isinf(value))
        return out + "inf";

    // The exact value: digits * 10^lastPower.
    std::string digits;
    std::int64_t lastPower = 0;
    if (value != 0.0) {
        std::uint64_t mantissa = 0;
        int exponent = 0;
        decompose(value, mantissa, exponent);
        BigInt n(mantissa);
        if (exponent >= 0) {
            n.ShiftLeft(exponent);
        } else {
            n.MulPow5(-exponent); // m 2^-k = m 5^k 10^-k
            lastPower = exponent;
        }
        digits = n.Decimal();
        // Trailing zeros of an integer are part of the digits.
        const std::size_t lastNonZero = digits.find_last_not_of('0');
        lastPower += static_cast<std::int64_t>(digits.size() - 1 - lastNonZero);
        digits.resize(lastNonZero + 1);
    }

    if (form == DecimalForm::Fixed) {
        // Keep the digits down to 10^-precision.
        roundTo(digits, static_cast<std::int64_t>(digits.size()) + lastPower + precision, halves);
        const auto p = static_cast<std::size_t>(precision);
        if (digits.size() < p + 1)
            digits.insert(0, p + 1 - digits.size(), '0');
        out.append(digits, 0, digits.size() - p);
        if (p > 0)
            out.append(".").append(digits, digits.size() - p, p);
        return out;
    }

    std::int64_t e = digits.empty() ? 0 : static_cast<std::int64_t>(digits.size()) - 1 + lastPower;
    if (digits.empty())
        digits = "0";
    roundTo(digits, std::int64_t{precision} + 1, halves);
    if (digits.size() > static_cast<std::size_t>(precision) + 1) { // 9.99 -> 10.0
        digits.pop_back();
        ++e;
    }
    out += digits[0];
    if (precision > 0)
        out.append(".").append(digits, 1, std::string::npos);
    return out + exponentText(e);
}

bool ParseDecimal(std::string_view text, double& value) noexcept
{
    const char* p = text.data();
    const char* const end = p + text.size();
    const auto isDigit = [](char c) { return static_cast<unsigned char>(c - '0') < 10; };
    bool negative = false;
    if (p < end && *p == '-') {
        negative = true;
        ++p;
    }

    // The significant digits, at most kMostDigits of them; what lies beyond
    // only decides on which side of a midpoint the value is (`sticky`).
    std::array<char, kMostDigits + 1> kept{};
    std::size_t n = 0;
    bool sticky = false;
    std::int64_t scale = 0; // the power of ten of the last kept digit, from the digits alone
    bool anyDigit = false;
    const auto take = [&](char c, bool fraction) {
        anyDigit = true;
        if (n == 0 && c == '0') {
            if (fraction)
                --scale;
            return;
        }
        if (n < kMostDigits) {
            kept[n++] = c;
            if (fraction)
                --scale;
        } else {
            sticky = sticky || c != '0';
            if (!fraction)
                ++scale;
        }
    };
    for (; p < end && isDigit(*p); ++p)
        take(*p, false);
    if (p < end && *p == '.')
        for (++p; p < end && isDigit(*p); ++p)
            take(*p, true);
    if (!anyDigit)
        return false;
    std::int64_t exponent = 0;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool negativeExponent = false;
        if (p < end && (*p == '+' || *p == '-'))
            negativeExponent = *p++ == '-';
        if (p == end || !isDigit(*p))
            return false;
        for (; p < end && isDigit(*p); ++p)
            exponent = std::min(exponent * 10 + (*p - '0'), kExponentLimit);
        if (negativeExponent)
            exponent = -exponent;
    }
    if (p != end)
        return false;
    if (n == 0) {
        value = negative ? -0.0 : 0.0;
        return true;
    }

    std::int64_t e10 = exponent + scale;
    if (sticky) {
        kept[n++] = '1';
        --e10;
    } else {
        while (kept[n - 1] == '0') {
            --n;
            ++e10;
        }
    }
    // The value lies in [10^(n-1+e10), 10^(n+e10)): beyond the largest
    // double, or below half the smallest one (about 2.47e-324).
    const auto digitsCount = static_cast<std::int64_t>(n);
    if (digitsCount - 1 + e10 >= 309 || digitsCount + e10 <= -324)
        return false;

    BigInt digits;
    for (std::size_t i = 0; i < n; ++i)
        digits.MulAdd(10, static_cast<std::uint32_t>(kept[i] - '0'));

    // An estimate a few units in the last place off, from the leading bits.
    double z = 0.0;
    {
        std::int64_t shift = 0;
        double lead = digits.Leading(shift);
        BigInt powerOf5(1);
        powerOf5.MulPow5(e10 >= 0 ? e10 : -e10);
        std::int64_t shift5 = 0;
        const double lead5 = powerOf5.Leading(shift5);
        if (e10 >= 0) {
            lead *= lead5;
            shift += shift5 + e10;
        } else {
            lead /= lead5;
            shift -= shift5 - e10;
        }
        z = std::ldexp(lead, static_cast<int>(std::clamp<std::int64_t>(shift, -4000, 4000)));
        z = std::clamp(z, std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max());
    }

    // Then step by one unit until z is the nearest double: V lies between
    // the midpoints to z's neighbours, a tie going to the even mantissa.
    bool failed = false;
    for (int step = 0; step < 1000 && !failed; ++step) {
        std::uint64_t m = 0;
        int e = 0;
        decompose(z, m, e);
        const bool odd = (m & 1) != 0;
        const int above = compareWithBinary(digits, e10, 2 * m + 1, e - 1, failed);
        if (above > 0 || (above == 0 && odd)) {
            if (z == std::numeric_limits<double>::max())
                return false;
            z = std::nextafter(z, std::numeric_limits<double>::infinity());
            continue;
        }
        // The midpoint below: from a power of two the neighbour below is
        // half a unit closer.
        const bool binadeStart = m == (std::uint64_t{1} << 52) && e > -1074;
        const int below = binadeStart ? compareWithBinary(digits, e10, 4 * m - 1, e - 2, failed)
                                      : compareWithBinary(digits, e10, 2 * m - 1, e - 1, failed);
        if (below < 0 || (below == 0 && odd)) {
            if (z == std::numeric_limits<double>::denorm_min())
                return false; // rounds to zero
            z = std::nextafter(z, 0.0);
            continue;
        }
        value = negative ? -z : z;
        return true;
    }
    return false;
}

} // namespace ovalis
