/*
 * Tests number and text formatting and parsing against fixed expectations and against references:
 * Format's general %e for the fast scientific writers, and std::from_chars for parsing. Every test
 * runs under a fixture that sets the program-wide decimal character back to '.'. This matters
 * because many tests switch it to ',', and both formatting and parsing follow it. Large sweeps
 * come from a seeded xorshift generator, so any failure repeats on the next run.
 */
#include "base/Errors.h"
#include "base/Format.h"

#include "TestSupport.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

using namespace ovalis;

namespace {

// A fixed sequence of 64-bit numbers (xorshift).
struct XorShift {
    // The state must start nonzero, because shifts and XORs of 0 stay 0.
    std::uint64_t state;
    std::uint64_t operator()()
    {
        // Three shift-and-XOR steps (13, 7, 17) update the state, which is then returned; the same
        // seed gives the same sequence.
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
};

// Restores the program-wide decimal character after each test.
class FormatTest : public ::testing::Test {
protected:
    // Runs after every test, even a failed one, so a ',' set in one test never leaks into the
    // next.
    void TearDown() override { SetDecimalChar('.'); }
};

TEST_F(FormatTest, ScientificForm)
{
    // The form has fifteen significant digits, the decimal character and a signed three-digit
    // exponent; minus zero prints without a sign.
    EXPECT_EQ("5.00000000000000E-001", FormatScientific(0.5));
    EXPECT_EQ("0.00000000000000E+000", FormatScientific(0.0));
    EXPECT_EQ("0.00000000000000E+000", FormatScientific(-0.0));
    EXPECT_EQ("-1.25000000000000E+002", FormatScientific(-125.0));
    EXPECT_EQ("1.00000000000000E+100", FormatScientific(1e100));
    EXPECT_EQ("1.23456789012346E-300", FormatScientific(1.234567890123456e-300));
    EXPECT_EQ("1.25000000000000E-001", Format("%e", {0.125}));
    SetDecimalChar(',');
    EXPECT_EQ("5,00000000000000E-001", FormatScientific(0.5));
    EXPECT_EQ("5,00000000000000E-001 ", Format("%e ", {0.5}));
}

TEST_F(FormatTest, ScientificTiesRoundAwayFromZero)
{
    // 16 significant digits ending in 5, exactly representable.
    EXPECT_EQ("1.23456789012346E+015", FormatScientific(1234567890123455.0));
    // 1234567890123455 has a 5 as its 16th digit and rounds to ...346 for either sign.
    EXPECT_EQ("-1.23456789012346E+015", FormatScientific(-1234567890123455.0));
}

// The writers' fast scientific form gives the bytes of the general one
// (Format's %e) for every number: awkward ones by name, and a sweep over
// the magnitudes a save meets, exact ties and the neighbours of powers of ten.
TEST_F(FormatTest, FastScientificFormEqualsTheGeneralOne)
{
    const struct {
        double value;
        const char* text;
    } named[] = {
        {0.0, "0.00000000000000E+000"},
        {-0.0, "0.00000000000000E+000"},
        {0.5, "5.00000000000000E-001"},
        {-2.5, "-2.50000000000000E+000"},
        {2.384185791015625e-7, "2.38418579101563E-007"},   // 2^-22: a tie, away from zero
        {-7.152557373046875e-7, "-7.15255737304688E-007"}, // 3 * 2^-22
        {123456789012345.5, "1.23456789012346E+014"},
        {12345678901234.25, "1.23456789012343E+013"},
        {0.1, "1.00000000000000E-001"},
        {2.0 / 3.0, "6.66666666666667E-001"},
        {0.99999999999999994, "1.00000000000000E+000"}, // rounds up into the next decade
        {999999999999999.9, "1.00000000000000E+015"},
        {1e-13, "1.00000000000000E-013"},
        {1e15, "1.00000000000000E+015"},
        {4.9406564584124654e-324, "4.94065645841247E-324"}, // the smallest subnormal
        {2.2250738585072014e-308, "2.22507385850720E-308"},
        {-1.7976931348623157e308, "-1.79769313486232E+308"},
        {std::numeric_limits<double>::infinity(), "INF"},
        {-std::numeric_limits<double>::infinity(), "-INF"},
        {std::numeric_limits<double>::quiet_NaN(), "NAN"},
    };
    for (char decimal : {'.', ','}) {
        SetDecimalChar(decimal);
        for (const auto& c : named) {
            std::string text = c.text;
            std::replace(text.begin(), text.end(), '.', decimal);
            EXPECT_EQ(text, FormatScientific(c.value)) << c.text;
            EXPECT_EQ(text, Format("%e", {c.value})) << c.text;
            // WriteScientific fills the buffer and returns the count of characters written, which
            // serves as the string's length.
            char buf[kScientificMaxSize];
            EXPECT_EQ(text, std::string(buf, WriteScientific(buf, c.value))) << c.text;
        }
    }

    XorShift next{2463534242ull};
    std::vector<double> sweep;
    for (int k = 0; k < 40000; ++k) {
        // Any significand at any magnitude from 1e-30 to 1e30.
        sweep.push_back(std::ldexp(static_cast<double>(next() >> 11), static_cast<int>(next() % 200) - 153));
        // A 16-digit number ending in 5, exact in binary: a tie at 15 digits.
        const std::uint64_t tie = (next() % 800000000000000ull + 100000000000000ull) * 10 + 5;
        // The 16-digit value is below 2^53, and a power-of-two factor keeps it exact. Its two
        // neighbours one step away test the rounding on both sides of the tie.
        const double exact = std::ldexp(static_cast<double>(tie), -static_cast<int>(next() % 60));
        sweep.insert(sweep.end(), {exact, std::nextafter(exact, 0.0), std::nextafter(exact, 1.0e300)});
    }
    for (int e = -16; e <= 16; ++e) {
        // The 20 doubles above and below each power of ten, from 1e-16 to 1e16, probe where the
        // digit count changes across a decade.
        double up = std::pow(10.0, e), down = up;
        for (int k = 0; k < 20; ++k) {
            sweep.insert(sweep.end(), {up, down});
            up = std::nextafter(up, 1.0e300);
            down = std::nextafter(down, 0.0);
        }
    }
    for (char decimal : {'.', ','}) {
        SetDecimalChar(decimal);
        int mismatches = 0;
        for (double v : sweep) {
            // Both signs of each value are checked; only the first five mismatches are printed,
            // but all are counted.
            for (double x : {v, -v}) {
                if (FormatScientific(x) != Format("%e", {x}) && ++mismatches <= 5)
                    ADD_FAILURE() << FormatScientific(x) << " against " << Format("%e", {x});
            }
        }
        EXPECT_EQ(0, mismatches);
    }
}

TEST_F(FormatTest, FixedWithWidthAndDecimalsFromArguments)
{
    // '*' takes the width, then the precision, from the arguments before the value.
    EXPECT_EQ("   1.50000", Format("%*.*f", {10, 5, 1.5}));
    EXPECT_EQ("  -2.00000", Format("%*.*f", {10, 5, -2.0}));
    EXPECT_EQ("123456.789", Format("%*.*f", {3, 3, 123456.789}));  // never cut
    EXPECT_EQ("0.13", Format("%.2f", {0.125}));                   // tie away from zero
    EXPECT_EQ("-0.13", Format("%.2f", {-0.125}));
    EXPECT_EQ("2", Format("%.0f", {1.5}));
    EXPECT_EQ("3", Format("%.0f", {2.5}));
    EXPECT_EQ("0.000000", Format("%.6f", {-1e-12}));  // no sign on a zero result
    // %f with no precision gives two decimals here.
    EXPECT_EQ("1.00", Format("%f", {1.0}));
    EXPECT_EQ("  0.123457", Format("%10.6f", {0.1234567}));
    // With %8.6f, 1.570796 is exactly 8 characters, so no padding appears.
    EXPECT_EQ("Largest possible Procrustes d = 1.570796",
              Format("Largest possible Procrustes d = %8.6f", {3.14159265358979323846 / 2}));
    SetDecimalChar(',');
    EXPECT_EQ("Largest possible Procrustes d = 1,570796",
              Format("Largest possible Procrustes d = %8.6f", {3.14159265358979323846 / 2}));
}

TEST_F(FormatTest, IntegersAndTexts)
{
    // Each %*d reads its width first: 3 prints as "  3", then 120 and -7 in width 5.
    EXPECT_EQ("  3   120    -7", Format("%3d %*d %*d", {3, 5, 120, 5, -7}));
    EXPECT_EQ(" iter     change", Format("%5s %10s", {"iter", "change"}));
    EXPECT_EQ("ab   |", Format("%-5s|", {"ab"}));
    EXPECT_EQ("abc", Format("%.3s", {"abcdef"}));
    EXPECT_EQ("100%", Format("%d%%", {100}));
    EXPECT_EQ("    1 0.12345678", Format("%5d %10.8f", {1, 0.123456784}));
    // " " padded to width 5 is five spaces, followed by the literal " |".
    EXPECT_EQ("      |", Format("%*s |", {5, " "}));
}

TEST_F(FormatTest, BadDirectivesAreErrors)
{
    // A missing argument, a double for %d, an integer for %s and an unknown directive each raise
    // ConversionError.
    EXPECT_THROW(Format("%d", {}), ConversionError);
    EXPECT_THROW(Format("%d", {1.5}), ConversionError);
    EXPECT_THROW(Format("%s", {3}), ConversionError);
    EXPECT_THROW(Format("%q", {3}), ConversionError);
}

TEST_F(FormatTest, ListSeparatorFollowsDecimalCharacter)
{
    EXPECT_EQ(',', ListSeparator());
    SetDecimalChar(',');
    // A ',' decimal changes the list separator to ';', so numbers and list items stay apart.
    EXPECT_EQ(';', ListSeparator());
    // 'x' is not kept as the decimal character; the result is '.', not the earlier ','.
    SetDecimalChar('x');
    EXPECT_EQ('.', DecimalChar());
}

TEST_F(FormatTest, CountsGroupTheirDigitsByThreesApartFromTheDecimalCharacter)
{
    struct Case {
        long long value;
        const char* period;
        const char* comma;
    } cases[] = {
        {0, "0", "0"},
        {999, "999", "999"},
        {1000, "1,000", "1.000"},
        {65535, "65,535", "65.535"},
        {100000, "100,000", "100.000"},
        {1234567, "1,234,567", "1.234.567"},
        {-1234, "-1,234", "-1.234"},
        {-123, "-123", "-123"},
        {4294967295LL, "4,294,967,295", "4.294.967.295"},
        {std::numeric_limits<long long>::min(), "-9,223,372,036,854,775,808", "-9.223.372.036.854.775.808"},
    };
    // The group separator is whichever of '.' and ',' is not the decimal character. Fewer than
    // four digits get none, the sign stays in front, and the smallest long long works although its
    // magnitude has no positive long long.
    for (const Case& c : cases) {
        SetDecimalChar('.');
        EXPECT_EQ(c.period, FormatCount(c.value)) << c.value;
        SetDecimalChar(',');
        EXPECT_EQ(c.comma, FormatCount(c.value)) << c.value;
    }
}

TEST_F(FormatTest, RealNumbersInTheCurrentNotation)
{
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    // Accepted: an optional sign, digits on either or both sides of the point, and an exponent
    // with digits. Rejected: leading spaces, trailing characters, the other decimal character, an
    // empty text, and a lone point, sign or exponent letter.
    const Case period[] = {
        {"1.5", true, 1.5},   {"-2", true, -2.0},     {"+3.25", true, 3.25},
        {".5", true, 0.5},    {"5.", true, 5.0},      {"1e3", true, 1000.0},
        {"2.5E-001", true, 0.25}, {"1,5", false, 0},  {".", false, 0},
        {"", false, 0},       {"1e", false, 0},       {"1.5x", false, 0},
        {" 1", false, 0},     {"1.2.3", false, 0},    {"-", false, 0},
    };
    for (const Case& c : period) {
        double v = 0;
        EXPECT_EQ(c.ok, TryStrToFloat(c.text, v)) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(c.value, v) << c.text;
        }
    }
    SetDecimalChar(',');
    double v = 0;
    EXPECT_TRUE(TryStrToFloat("1,5", v));
    EXPECT_DOUBLE_EQ(1.5, v);
    // Under ',' the '.' form is refused, and StrToFloat quotes the text in its message.
    EXPECT_FALSE(TryStrToFloat("1.5", v));
    EXPECT_THROW_MSG(StrToFloat("1.5"), ConversionError, "'1.5' is not a valid floating point value");
}

// Every conversion is correctly rounded: the same double as from_chars gives
// for the text, whichever way the digits are converted.
TEST_F(FormatTest, RealNumbersAreCorrectlyRounded)
{
    XorShift next{88172645463325252ull};
    const char* const fixed[] = {"9007199254740993", "9007199254740992.5", "0.1", "1e22", "1e23", "123456789012345678901",
                                 "4.9e-324", "2.2250738585072014e-308", "1.7976931348623157e308", "-0.0", "0.000000000000000000000000001"};
    auto check = [](const std::string& text) {
        double expected = 0, got = 0;
        // from_chars gives the correctly rounded double, so equality means the parse rounded the
        // same way.
        const auto r = std::from_chars(text.data(), text.data() + text.size(), expected);
        ASSERT_EQ(std::errc(), r.ec) << text;
        ASSERT_TRUE(TryStrToFloat(text, got)) << text;
        EXPECT_EQ(expected, got) << text;
        // signbit catches -0.0 parsed as +0.0, which equality alone would accept.
        EXPECT_EQ(std::signbit(expected), std::signbit(got)) << text;
    };
    for (const char* text : fixed)
        check(text);
    for (int k = 0; k < 20000; ++k) {
        // Up to 19 digits, with the point placed anywhere from the front to the end, and an
        // exponent from -30 to 29 on about half of them.
        const std::uint64_t digits = next() % 10000000000000000000ull;
        std::string text = std::to_string(digits);
        const std::size_t point = next() % (text.size() + 1);
        text.insert(point, ".");
        if (text == ".")
            continue;
        if (next() % 2)
            text += "e" + std::to_string(static_cast<int>(next() % 60) - 30);
        check(text);
    }
}

// Numbers beyond the fast path (many digits, large exponents) in both
// notations, and numbers as long as a file.
TEST_F(FormatTest, LongNumbersInEitherNotation)
{
    const std::string longPi = "3." + std::string(5000, '1') + "4";
    for (const std::string& text : {std::string("123456789012345678901.5"), std::string("1.5e300"), longPi,
                                    "0." + std::string(400, '0') + "1e400"}) {
        double expected = 0, got = 0;
        std::from_chars(text.data(), text.data() + text.size(), expected);
        SetDecimalChar('.');
        ASSERT_TRUE(TryStrToFloat(text, got)) << text.substr(0, 40);
        EXPECT_EQ(expected, got) << text.substr(0, 40);
        std::string comma = text;
        // Replaces the first '.' with ',' to write the same number in comma notation.
        comma[comma.find('.')] = ',';
        SetDecimalChar(',');
        ASSERT_TRUE(TryStrToFloat(comma, got)) << comma.substr(0, 40);
        EXPECT_EQ(expected, got) << comma.substr(0, 40);
    }
    SetDecimalChar('.');
    double v = 0;
    // 1 followed by 400 zeros is 10^400, above the largest double of about 1.8e308, so the parse
    // fails.
    EXPECT_FALSE(TryStrToFloat("1" + std::string(400, '0'), v)) << "beyond the largest double";
    // The quoted text is cut to its first 60 characters, followed by a fixed marker sequence.
    EXPECT_THROW_MSG(StrToFloat(std::string(100, '9') + "x"), ConversionError,
                     "'" + std::string(60, '9') + "\xE2\x80\xA6' is not a valid floating point value");
}

TEST_F(FormatTest, Integers)
{
    std::int32_t v = 0;
    // The whole int32 range is accepted, and 2147483648, one beyond it, is refused. A decimal
    // point, an empty text or a lone sign fail too.
    EXPECT_TRUE(TryStrToInt("-12", v));
    EXPECT_EQ(-12, v);
    EXPECT_TRUE(TryStrToInt("2147483647", v));
    EXPECT_TRUE(TryStrToInt("-2147483648", v));
    EXPECT_EQ(INT32_MIN, v);
    EXPECT_FALSE(TryStrToInt("2147483648", v));
    EXPECT_FALSE(TryStrToInt("1.0", v));
    EXPECT_FALSE(TryStrToInt("", v));
    EXPECT_FALSE(TryStrToInt("+", v));
    EXPECT_THROW_MSG(StrToInt("3x"), ConversionError, "'3x' is not a valid integer value");
    // A 61-character text is quoted as its first 60 characters plus the same marker as for reals.
    EXPECT_THROW_MSG(StrToInt(std::string(61, '4')), ConversionError,
                     "'" + std::string(60, '4') + "\xE2\x80\xA6' is not a valid integer value");
}

} // namespace
