/*
 * Converts between numbers and text under one process-wide decimal character, gDecimal, which the
 * writers, FormatCount, ListSeparator and the two-argument TryStrToFloat all read. Format() walks
 * a printf-like pattern and sends each real to fixed() or scientific(), both built on DecimalText
 * with halves rounded away from zero. WriteScientific is a faster route to the default 15-digit %e
 * text: digits15 finds the digits with exact 128-bit integer arithmetic and hands other values
 * back to scientific(). TryStrToFloat checks the shape in one pass, converts simple cases with a
 * single double operation and passes the rest to ParseDecimal.
 */
#include "base/Format.h"

#include "base/Errors.h"
#include "base/InputText.h"
#include "base/NumberText.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace ovalis {

namespace {

// Only '.' or ',' is ever stored here, because SetDecimalChar maps any other character to '.'.
char gDecimal = '.';

// Looks only for the digits 1 to 9, so a sign, a decimal point or zeros do not count; callers use
// it to spot text that rounded to zero.
bool allZeroDigits(const std::string& s)
{
    for (char c : s)
        if (c >= '1' && c <= '9')
            return false;
    return true;
}

std::string fixed(double value, int decimals)
{
    // A negative decimal count is treated as zero decimals.
    if (decimals < 0)
        decimals = 0;
    // The exact binary value rounded once, halves away from zero.
    std::string s = DecimalText(value, DecimalForm::Fixed, decimals, HalfRounding::AwayFromZero);
    // A value that rounds to zero carries no sign.
    if (!s.empty() && s[0] == '-' && allZeroDigits(s))
        s.erase(0, 1);
    // DecimalText writes '.', and the first '.' is swapped for ',' only when that is the
    // program-wide character.
    if (gDecimal != '.') {
        const std::size_t dot = s.find('.');
        if (dot != std::string::npos)
            s[dot] = gDecimal;
    }
    return s;
}

std::string scientific(double value, int significant)
{
    if (significant < 1)
        significant = 1;
    // Infinities and NaN skip DecimalText and come out as fixed words.
    if (!std::isfinite(value))
        return std::isnan(value) ? "NAN" : (value > 0 ? "INF" : "-INF");
    // One digit stands before the point, so 15 significant digits means 14 decimals.
    std::string s = DecimalText(value, DecimalForm::Scientific, significant - 1, HalfRounding::AwayFromZero);
    std::size_t e = s.find('e');
    if (e == std::string::npos)
        return s;
    s[e] = 'E';
    // Only the part before 'E' is tested, so the exponent's digits cannot stop a rounded zero from
    // losing its sign.
    if (s[0] == '-' && allZeroDigits(s.substr(0, e))) {
        s.erase(0, 1);
        // e moves back with the erased sign, so it still indexes the 'E'.
        --e;
    }
    // Widen the exponent to at least three digits.
    if (e != std::string::npos && e + 2 < s.size()) {
        // Counts the digits after 'E' and its sign: with two, as in E-01, one zero is inserted to
        // give E-001.
        const std::size_t expDigits = s.size() - (e + 2);
        if (expDigits < 3)
            s.insert(e + 2, 3 - expDigits, '0');
    }
    if (gDecimal != '.') {
        const std::size_t dot = s.find('.');
        if (dot != std::string::npos)
            s[dot] = gDecimal;
    }
    return s;
}

// __extension__ silences pedantic warnings about the non-standard 128-bit type, which holds exact
// products of a 53-bit significand and a power of five below 2^64.
__extension__ typedef unsigned __int128 Uint128;

// 5^0 .. 5^27, the powers that fit 64 bits.
constexpr auto kPow5 = [] {
    // 5^27 is about 7.45e18 and fits 64 bits; 5^28 would not, hence 28 entries.
    std::array<std::uint64_t, 28> t{};
    t[0] = 1;
    for (std::size_t i = 1; i < t.size(); ++i)
        t[i] = t[i - 1] * 5;
    return t;
}();
// A 15-digit integer lies in [kE14, kE15).
constexpr std::uint64_t kE14 = 100000000000000ULL;
constexpr std::uint64_t kE15 = 1000000000000000ULL;

// The 15 significant digits of a > 0 as an integer n in [10^14, 10^15) and
// its decimal exponent, rounded as scientific() rounds (halves of the exact
// binary value away from zero). The product of the 53-bit significand and
// 5^p is exact in 128 bits, so the digits and the tie test are exact; false
// outside 1e-13 <= a < 1e15 (roughly), where scientific() takes over.
bool digits15(double a, std::uint64_t& digits, int& exponent) noexcept
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &a, sizeof bits);
    // A subnormal gives b = -1023, whose p lies far above 27, so the check below rejects it.
    const int b = static_cast<int>((bits >> 52) & 0x7ff) - 1023; // a = m 2^(b - 52)
    // Restores the implicit leading 1, so m lies in [2^52, 2^53).
    const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    // floor(b log10 2): the decimal exponent of a, or one less.
    const int e0 = (b * 78913) >> 18;
    // Because e0 is the true exponent or one less, a·10^p has 15 or 16 integer digits.
    const int p = 14 - e0;
    // a·10^p = m·2^(b-52)·5^p·2^p, so its integer part is product >> shift.
    const int shift = 52 - b - p; // a 10^p = m 5^p / 2^shift
    // A value needing a negative or too large p, or no fractional bits to shift away, returns
    // false and is left to scientific().
    if (p < 0 || p > 27 || shift <= 0 || shift >= 128)
        return false;
    // For a = 1: b = 0, e0 = 0, p = 14, shift = 38, and product >> 38 = 2^14·5^14 = 10^14, with no
    // bits left over, so the digits are 10^14 and the exponent is 0.
    const Uint128 product = Uint128{m} * kPow5[static_cast<std::size_t>(p)];
    std::uint64_t n = static_cast<std::uint64_t>(product >> shift);
    int e = e0;
    bool up = false;
    // Because halves round away from zero, the dropped sixteenth digit alone decides: 5 or more
    // rounds up, whatever bits lie below it.
    if (n >= kE15) {
        // One digit too many: the dropped digit and the fraction decide.
        const unsigned dropped = static_cast<unsigned>(n % 10);
        n /= 10;
        ++e;
        up = dropped >= 5;
    } else if (n >= kE14) {
        // The bits shifted out decide: at least half of 2^shift rounds up, so an exact half rounds
        // away from zero.
        up = (product & ((Uint128{1} << shift) - 1)) >= (Uint128{1} << (shift - 1));
    } else {
        return false;
    }
    // Rounding 999999999999999 up reaches 10^15, which is renormalised to 10^14 with the exponent
    // raised by one.
    if (up && ++n == kE15) {
        n = kE14;
        ++e;
    }
    digits = n;
    exponent = e;
    return true;
}

// The text of every pair from 00 to 99 in order, so pair k starts at offset 2k.
constexpr char kDigitPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                               "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                               "8081828384858687888990919293949596979899";

[[noreturn]] void badFormat(std::string_view fmt)
{
    throw ConversionError("Format '" + std::string(fmt) + "' invalid or incompatible with argument");
}

// Width is a minimum: a longer body is never cut, and a width of -1 or any negative width adds
// nothing.
void pad(std::string& out, const std::string& body, int width, bool left)
{
    const int fill = width - static_cast<int>(body.size());
    if (fill > 0 && !left)
        out.append(static_cast<std::size_t>(fill), ' ');
    out += body;
    if (fill > 0 && left)
        out.append(static_cast<std::size_t>(fill), ' ');
}

} // namespace

char DecimalChar() noexcept { return gDecimal; }

void SetDecimalChar(char c) noexcept { gDecimal = (c == ',') ? ',' : '.'; }

char ListSeparator() noexcept { return gDecimal == '.' ? ',' : ';'; }

std::string Format(std::string_view fmt, std::initializer_list<FormatArg> args)
{
    std::string out;
    out.reserve(fmt.size() + 16 * args.size());
    auto next = args.begin();
    // Arguments are consumed in order, one per directive plus one per '*'; running out raises
    // ConversionError, and unused arguments are ignored.
    auto take = [&]() -> const FormatArg& {
        if (next == args.end())
            badFormat(fmt);
        return *next++;
    };
    // A '*' width or precision must be an Integer argument and is taken before the directive's own
    // value.
    auto takeInt = [&]() -> int {
        const FormatArg& a = take();
        if (a.type() != FormatArg::Type::Integer)
            badFormat(fmt);
        return static_cast<int>(a.integer());
    };

    for (std::size_t i = 0; i < fmt.size(); ++i) {
        const char c = fmt[i];
        if (c != '%') {
            out += c;
            continue;
        }
        // A lone '%' at the end of the pattern is an error.
        if (++i >= fmt.size())
            badFormat(fmt);
        if (fmt[i] == '%') {
            out += '%';
            continue;
        }
        bool left = false;
        if (fmt[i] == '-') {
            left = true;
            ++i;
        }
        // -1 means no width was given; "%12d" builds 12 digit by digit.
        int width = -1;
        if (i < fmt.size() && fmt[i] == '*') {
            width = takeInt();
            ++i;
        } else {
            while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') {
                width = (width < 0 ? 0 : width * 10) + (fmt[i] - '0');
                ++i;
            }
        }
        int precision = -1;
        // A '.' without digits leaves precision 0, so "%.f" prints no decimals.
        if (i < fmt.size() && fmt[i] == '.') {
            ++i;
            precision = 0;
            if (i < fmt.size() && fmt[i] == '*') {
                precision = takeInt();
                ++i;
            } else {
                while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') {
                    precision = precision * 10 + (fmt[i] - '0');
                    ++i;
                }
            }
        }
        if (i >= fmt.size())
            badFormat(fmt);
        const char conv = fmt[i];
        const FormatArg& a = take();
        std::string body;
        switch (conv) {
        case 'd':
        case 'D':
            // %d takes no Real argument; there is no implicit conversion from real to integer.
            if (a.type() != FormatArg::Type::Integer)
                badFormat(fmt);
            body = std::to_string(a.integer());
            break;
        case 's':
        case 'S':
            if (a.type() != FormatArg::Type::Text)
                badFormat(fmt);
            body = std::string(a.text());
            // For text, precision is a maximum length: "%.3s" of "abcdef" gives "abc".
            if (precision >= 0 && body.size() > static_cast<std::size_t>(precision))
                body.resize(static_cast<std::size_t>(precision));
            break;
        case 'f':
        case 'F':
        case 'e':
        case 'E': {
            double v;
            // %f and %e also take Integer arguments, converted to double.
            if (a.type() == FormatArg::Type::Real)
                v = a.real();
            else if (a.type() == FormatArg::Type::Integer)
                v = static_cast<double>(a.integer());
            else
                badFormat(fmt);
            // Without a precision, %f shows 2 decimals and %e shows 15 significant digits.
            if (conv == 'f' || conv == 'F')
                body = fixed(v, precision < 0 ? 2 : precision);
            else
                body = scientific(v, precision < 0 ? 15 : precision);
            break;
        }
        default:
            badFormat(fmt);
        }
        pad(out, body, width, left);
    }
    return out;
}

std::string FormatFixed(double value, int decimals) { return fixed(value, decimals); }

std::string FormatCount(long long value)
{
    // For 1234567 with '.' as the decimal character, separators go before k = 1 and k = 4, where
    // the remaining digit count is a multiple of three, giving 1,234,567.
    const std::string digits = std::to_string(value);
    const std::size_t sign = value < 0 ? 1 : 0;
    const char separator = gDecimal == ',' ? '.' : ',';
    // The sign, if any, is copied first and is not part of any group.
    std::string out(digits, 0, sign);
    for (std::size_t k = sign; k < digits.size(); ++k) {
        if (k > sign && (digits.size() - k) % 3 == 0)
            out += separator;
        out += digits[k];
    }
    return out;
}

std::string FormatScientific(double value)
{
    char buf[kScientificMaxSize];
    return std::string(buf, WriteScientific(buf, value));
}

void AppendScientific(std::string& out, double value)
{
    char buf[kScientificMaxSize];
    out.append(buf, WriteScientific(buf, value));
}

char* WriteScientific(char* out, double value)
{
    // Both zeros print without a sign; index 1 then receives the current decimal character.
    if (value == 0.0) { // negative zero too
        std::memcpy(out, "0.00000000000000E+000", 21);
        out[1] = gDecimal;
        return out + 21;
    }
    std::uint64_t n = 0;
    int e = 0;
    // Infinities, NaN and values outside digits15's range use the general scientific() path.
    if (!std::isfinite(value) || !digits15(std::fabs(value), n, e)) {
        const std::string s = scientific(value, 15);
        return std::copy(s.begin(), s.end(), out);
    }
    char* p = out;
    if (value < 0)
        *p++ = '-';
    // d1..d7 and d8..d15, each pair taken straight from one of them: short
    // chains of divisions instead of one long one.
    const auto high = static_cast<std::uint32_t>(n / 100000000);
    const auto low = static_cast<std::uint32_t>(n % 100000000);
    auto pair = [](char* at, std::uint32_t twoDigits) { std::memcpy(at, kDigitPairs + 2 * twoDigits, 2); };
    p[0] = static_cast<char>('0' + high / 1000000);
    p[1] = gDecimal;
    pair(p + 2, high / 10000 % 100);
    pair(p + 4, high / 100 % 100);
    pair(p + 6, high % 100);
    pair(p + 8, low / 1000000);
    pair(p + 10, low / 10000 % 100);
    pair(p + 12, low / 100 % 100);
    pair(p + 14, low % 100);
    // The leading digit, the decimal character and 14 digits take 16 characters.
    p += 16;
    p[0] = 'E';
    p[1] = e < 0 ? '-' : '+';
    // digits15 succeeds only for p in 0..27, which keeps the exponent between about -13 and 15, so
    // the hundreds digit is always 0.
    p[2] = '0';
    std::memcpy(p + 3, kDigitPairs + 2 * (e < 0 ? -e : e), 2);
    return p + 5;
}

bool TryStrToFloat(std::string_view text, double& value) noexcept { return TryStrToFloat(text, gDecimal, value); }

bool TryStrToFloat(std::string_view text, char decimal, double& value) noexcept
{
    // Check the shape, gathering all digits as one integer on the way (it
    // wraps beyond 19 digits; such numbers take the exact slow path below).
    const char* p = text.data();
    const char* const e = p + text.size();
    // Unsigned wrap-around turns every non-digit into a value of 10 or more.
    const auto isDigit = [](char c) { return static_cast<unsigned char>(c - '0') < 10; };
    bool negative = false;
    if (p < e && (*p == '+' || *p == '-'))
        negative = *p++ == '-';
    std::uint64_t mantissa = 0;
    const char* const intStart = p;
    for (; p < e && isDigit(*p); ++p)
        mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
    std::size_t digits = static_cast<std::size_t>(p - intStart);
    std::size_t fractionDigits = 0;
    const char* point = nullptr;
    if (p < e && *p == decimal) {
        point = p++;
        const char* const fracStart = p;
        for (; p < e && isDigit(*p); ++p)
            mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
        fractionDigits = static_cast<std::size_t>(p - fracStart);
        digits += fractionDigits;
    }
    // At least one digit is needed in total: "5." and ".5" pass, but "-", "." and "e5" fail.
    if (digits == 0)
        return false;
    int exponent = 0;
    if (p < e && (*p == 'E' || *p == 'e')) {
        ++p;
        bool negativeExponent = false;
        if (p < e && (*p == '+' || *p == '-'))
            negativeExponent = *p++ == '-';
        const char* const from = p;
        for (; p < e && isDigit(*p); ++p)
            if (exponent < 100000)
                exponent = exponent * 10 + (*p - '0');
        if (p == from)
            return false;
        if (negativeExponent)
            exponent = -exponent;
    }
    // Any trailing character, including a blank, rejects the text.
    if (p != e)
        return false;

    // Exact fast path: an integer up to 2^53 times or divided by a power of
    // ten up to 10^22 (both exact doubles) is rounded once, correctly, as
    // ParseDecimal would round it.
    static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    // scale is the power of ten that applies to the integer made of all the digits: "12.5e1" gives
    // mantissa 125, one fraction digit and exponent 1, so scale 0; past 19 digits the wrapped
    // mantissa is unusable and the test below fails.
    const int scale = digits <= 19 ? exponent - static_cast<int>(fractionDigits) : 0;
    if (digits <= 19 && mantissa <= (std::uint64_t{1} << 53) && scale >= -22 && scale <= 22) {
        double v = static_cast<double>(mantissa);
        v = scale < 0 ? v / kPow10[-scale] : v * kPow10[scale];
        value = negative ? -v : v;
        return true;
    }

    // Otherwise convert exactly, with '.' as the decimal point and no
    // leading '+'. Only a decimal comma needs a copy, so a number as long as
    // the file costs no second file in memory.
    const std::string_view digitsText = text.substr((!text.empty() && text[0] == '+') ? 1 : 0);
    std::string withPoint;
    std::string_view convert = digitsText;
    // digitsText starts at text or one character later, so point minus its start is the decimal
    // character's index in the copy.
    if (point && *point != '.') {
        try {
            withPoint.assign(digitsText);
        } catch (const std::bad_alloc&) {
            return false;
        }
        withPoint[static_cast<std::size_t>(point - digitsText.data())] = '.';
        convert = withPoint;
    }
    return ParseDecimal(convert, value);
}

double StrToFloat(std::string_view text)
{
    double v = 0.0;
    if (!TryStrToFloat(text, v))
        throw ConversionError(InvalidFloatMessage(text));
    return v;
}

bool TryStrToInt(std::string_view text, std::int32_t& value) noexcept
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // An empty text or a sign alone fails.
    if (i == text.size())
        return false;
    long long v = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
        // The limit is the magnitude of the lowest int32, so -2147483648 is accepted, +2147483648
        // fails after the sign is applied, and v never overflows.
        if (v > 2147483648LL)
            return false;
    }
    if (negative)
        v = -v;
    if (v > std::numeric_limits<std::int32_t>::max())
        return false;
    value = static_cast<std::int32_t>(v);
    return true;
}

std::int32_t StrToInt(std::string_view text)
{
    std::int32_t v = 0;
    if (!TryStrToInt(text, v))
        throw ConversionError(InvalidIntegerMessage(text));
    return v;
}

std::string InvalidFloatMessage(std::string_view text)
{
    return "'" + Excerpt(text) + "' is not a valid floating point value";
}

std::string InvalidIntegerMessage(std::string_view text)
{
    return "'" + Excerpt(text) + "' is not a valid integer value";
}

} // namespace ovalis
