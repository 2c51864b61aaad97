// The program's own number conversions against the standard library's on
// this platform: wherever the library has them, the bytes must agree, so
// that a platform without them (or with other ones) writes and reads the
// same numbers.
#include "base/NumberText.h"

#include "Shapes.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using namespace ovalis;

namespace {

template <class Real>
std::string standardText(Real v, DecimalForm form, int precision)
{
    std::vector<char> buf(static_cast<std::size_t>(precision) + 1200);
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v,
                                 form == DecimalForm::Fixed ? std::chars_format::fixed : std::chars_format::scientific,
                                 precision);
    EXPECT_EQ(std::errc(), r.ec);
    return std::string(buf.data(), r.ptr);
}

// When rounding v to the precision cuts its exact expansion at a 5
// followed only by zeros: the expansion cut there (rounded towards zero).
std::optional<std::string> exactTie(double v, DecimalForm form, int precision)
{
    // Enough digits for the exact value of any double.
    const std::string exact = standardText(v, form, form == DecimalForm::Fixed ? 1100 : 800);
    std::size_t pos = exact.find('.');
    if (pos == std::string::npos)
        return std::nullopt;
    pos += static_cast<std::size_t>(precision) + 1;
    const std::size_t end = exact.find('e');
    if (exact[pos] != '5' || exact.find_first_not_of('0', pos + 1) < end)
        return std::nullopt;
    const std::string kept = exact.substr(0, precision == 0 ? pos - 1 : pos);
    return end == std::string::npos ? kept : kept + exact.substr(end);
}

std::uint64_t bitsOf(double v)
{
    std::uint64_t b = 0;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// Doubles from every corner: any bit pattern, the magnitudes data and
// results have, subnormals, the extremes, powers of two and ten, exact
// ties at the precisions below.
std::vector<double> sampleDoubles()
{
    test::Random rnd(0x9E3779B97F4A7C15ull);
    std::vector<double> values = {0.0,
                                  -0.0,
                                  1.0,
                                  0.1,
                                  0.5,
                                  2.5,
                                  0.125,
                                  1e22,
                                  1e23,
                                  9007199254740993.0,
                                  std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::min(),
                                  std::numeric_limits<double>::denorm_min(),
                                  std::nextafter(std::numeric_limits<double>::min(), 0.0)};
    for (int k = 0; k < 1000; ++k) {
        double any = 0;
        const std::uint64_t bits = rnd.Next();
        std::memcpy(&any, &bits, sizeof any);
        if (std::isfinite(any))
            values.push_back(any);
        values.push_back(std::ldexp(static_cast<double>(rnd.Next() >> 11), static_cast<int>(rnd.Next() % 120) - 113));
        values.push_back(std::ldexp(static_cast<double>(rnd.Next() >> 11), -1074)); // subnormal
        // odd / 2^j has j decimals ending in 5: a tie one decimal earlier.
        values.push_back(std::ldexp(static_cast<double>((rnd.Next() >> 40) | 1), -static_cast<int>(rnd.Next() % 30)));
    }
    for (int e = -320; e <= 308; e += 7) {
        const double p = std::pow(10.0, e);
        values.insert(values.end(), {p, std::nextafter(p, 0.0), std::nextafter(p, 1e308), std::ldexp(1.0, e)});
    }
    const std::size_t n = values.size();
    for (std::size_t i = 0; i < n; ++i)
        values.push_back(-values[i]);
    return values;
}

// The precisions the program's number forms use (Format's %f with the
// model's decimals, the report's six, the files' 15 significant digits),
// and more.
const int kFixedPrecisions[] = {0, 1, 2, 3, 5, 6, 8, 9, 12, 15, 17, 20, 30};
const int kScientificPrecisions[] = {0, 1, 2, 5, 6, 13, 14, 15, 16, 17, 20, 40};

TEST(NumberText, DigitsAreTheStandardConversionsDigits)
{
    const std::vector<double> values = sampleDoubles();
    int mismatches = 0;
    for (double v : values) {
        for (int p : kFixedPrecisions) {
            const std::string expected = standardText(v, DecimalForm::Fixed, p);
            const std::string got = DecimalText(v, DecimalForm::Fixed, p, HalfRounding::ToEven);
            if (got != expected && ++mismatches <= 5)
                ADD_FAILURE() << "fixed " << p << ": " << got << " against " << expected;
        }
        for (int p : kScientificPrecisions) {
            const std::string expected = standardText(v, DecimalForm::Scientific, p);
            const std::string got = DecimalText(v, DecimalForm::Scientific, p, HalfRounding::ToEven);
            if (got != expected && ++mismatches <= 5)
                ADD_FAILURE() << "scientific " << p << ": " << got << " against " << expected;
        }
    }
    EXPECT_EQ(0, mismatches);
}

// The text one unit further from zero in its last digit ("0.129" ->
// "0.130", "-9.9e+05" -> "-1.0e+06").
std::string oneUnitUp(std::string text)
{
    const std::size_t e = text.find('e');
    std::size_t i = e == std::string::npos ? text.size() : e;
    while (i > 0) {
        char& c = text[--i];
        if (c == '.')
            continue;
        if (c < '0' || c > '9') {
            ++i;
            break;
        }
        if (c != '9') {
            ++c;
            return text;
        }
        c = '0';
    }
    text.insert(i, "1");
    if (e != std::string::npos) { // 10.0e+05 -> 1.00e+06
        const std::size_t point = text.find('.');
        if (point != std::string::npos) {
            std::swap(text[point], text[point - 1]);
            text.erase(text.find('e') - 1, 1);
        } else {
            text.erase(text.find('e') - 1, 1);
        }
        const std::size_t at = text.find('e');
        const int exponent = std::stoi(text.substr(at + 1)) + 1;
        std::string digits = std::to_string(std::abs(exponent));
        if (digits.size() < 2)
            digits.insert(0, "0");
        text = text.substr(0, at) + (exponent < 0 ? "e-" : "e+") + digits;
    }
    return text;
}

// Away from zero differs from to-even only at an exact tie, where to-even
// kept an even last digit.
TEST(NumberText, HalvesAwayFromZero)
{
    const std::vector<double> values = sampleDoubles();
    int ties = 0, mismatches = 0;
    const auto check = [&](double v, DecimalForm form, int p) {
        std::string expected = standardText(v, form, p);
        if (const auto cut = std::isfinite(v) && v != 0.0 ? exactTie(v, form, p) : std::nullopt) {
            ++ties;
            if (expected == *cut) // to-even went towards zero
                expected = oneUnitUp(expected);
        }
        const std::string got = DecimalText(v, form, p, HalfRounding::AwayFromZero);
        if (got != expected && ++mismatches <= 5)
            ADD_FAILURE() << got << " against " << expected;
    };
    for (double v : values) {
        for (int p : {0, 2, 6, 9})
            check(v, DecimalForm::Fixed, p);
        for (int p : {0, 5, 14})
            check(v, DecimalForm::Scientific, p);
    }
    EXPECT_EQ(0, mismatches);
    EXPECT_GT(ties, 300) << "the sample must hold many exact ties";

    EXPECT_EQ("0.13", DecimalText(0.125, DecimalForm::Fixed, 2, HalfRounding::AwayFromZero));
    EXPECT_EQ("0.12", DecimalText(0.125, DecimalForm::Fixed, 2, HalfRounding::ToEven));
    EXPECT_EQ("-1", DecimalText(-0.5, DecimalForm::Fixed, 0, HalfRounding::AwayFromZero));
    EXPECT_EQ("-0", DecimalText(-0.5, DecimalForm::Fixed, 0, HalfRounding::ToEven));
    EXPECT_EQ("3e+00", DecimalText(2.5, DecimalForm::Scientific, 0, HalfRounding::AwayFromZero));
    EXPECT_EQ("1.0e+02", DecimalText(99.5, DecimalForm::Scientific, 1, HalfRounding::AwayFromZero));
    EXPECT_EQ("-0.00", DecimalText(-0.001, DecimalForm::Fixed, 2, HalfRounding::AwayFromZero));
    // A tie at a precision finer than the spacing of doubles there: the
    // exact value decides, not its neighbour.
    EXPECT_EQ("1068826053303.881835938",
              DecimalText(1068826053303.8818359375, DecimalForm::Fixed, 9, HalfRounding::AwayFromZero));
}

TEST(NumberText, NonFiniteValues)
{
    for (const auto form : {DecimalForm::Fixed, DecimalForm::Scientific}) {
        EXPECT_EQ("inf", DecimalText(INFINITY, form, 3, HalfRounding::ToEven));
        EXPECT_EQ("-inf", DecimalText(-INFINITY, form, 3, HalfRounding::ToEven));
        EXPECT_EQ("nan", DecimalText(std::numeric_limits<double>::quiet_NaN(), form, 3, HalfRounding::ToEven));
    }
}

// What ParseDecimal and from_chars make of text: the same double, or both
// refuse it (from_chars then reports the value out of range).
void expectSameParse(const std::string& text, int& mismatches)
{
    double expected = 0.0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), expected);
    const bool standardOk = r.ec == std::errc() && r.ptr == text.data() + text.size();
    double got = 0.0;
    const bool ok = ParseDecimal(text, got);
    if ((ok != standardOk || (ok && bitsOf(got) != bitsOf(expected))) && ++mismatches <= 5)
        ADD_FAILURE() << text.substr(0, 80) << (text.size() > 80 ? "..." : "") << ": " << ok << " " << got
                      << " against " << standardOk << " " << expected;
}

TEST(NumberText, ParsesAsTheStandardConversion)
{
    test::Random rnd(0xD1B54A32D192ED03ull);
    int mismatches = 0;
    std::vector<std::string> texts = {"0",
                                      "-0",
                                      "0.0",
                                      "000123",
                                      "1.",
                                      ".5",
                                      "-.5e3",
                                      "1e0",
                                      "1E+05",
                                      "1e-05",
                                      "9007199254740993",
                                      "9007199254740992.5",
                                      "1e22",
                                      "1e23",
                                      "1.7976931348623157e308",
                                      "1.7976931348623158e308",
                                      "1.7976931348623159e308",
                                      "1e309",
                                      "4.9e-324",
                                      "2.4703282292062327e-324",
                                      "2.4703282292062328e-324",
                                      "1e-400",
                                      "0e999999",
                                      "1e-999999999999",
                                      "1e999999999999",
                                      "0." + std::string(400, '0') + "1e400"};
    const std::vector<double> values = sampleDoubles();
    for (std::size_t i = 0; i < values.size(); i += 3) {
        const double v = values[i];
        if (v == 0.0)
            continue;
        // The shortest text, 17 digits, and 40 digits (beyond any fast path).
        char buf[64];
        texts.emplace_back(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
        texts.push_back(standardText(v, DecimalForm::Scientific, 16));
        texts.push_back(standardText(v, DecimalForm::Scientific, 39));
        // The midpoint to the next double up, exactly and a hair either side:
        // ties go to the even neighbour, anything beside one to the nearer.
        const long double a = std::fabs(static_cast<long double>(v));
        const long double mid = (a + static_cast<long double>(std::nextafter(std::fabs(v), INFINITY))) / 2;
        if (!std::isfinite(mid))
            continue;
        const std::string sign = v < 0 ? "-" : "";
        for (long double m : {mid, std::nextafter(mid, 0.0L), std::nextafter(mid, INFINITY)})
            texts.push_back(sign + standardText(m, DecimalForm::Scientific, 800));
        // Far past the digits that can matter: only whether any is non-zero.
        const std::string exactMid = standardText(mid, DecimalForm::Scientific, 800);
        const std::size_t e = exactMid.find('e');
        texts.push_back(sign + exactMid.substr(0, e) + std::string(1500, '0') + exactMid.substr(e));
        texts.push_back(sign + exactMid.substr(0, e) + std::string(1500, '0') + "1" + exactMid.substr(e));
    }
    for (int k = 0; k < 10000; ++k) {
        // Random digits, point and exponent, leading and trailing zeros.
        std::string digits(1 + rnd.Next() % 40, '0');
        for (char& c : digits)
            c = static_cast<char>('0' + rnd.Next() % 10);
        if (rnd.Next() % 4 == 0)
            digits.insert(0, std::string(rnd.Next() % 30, '0'));
        digits.insert(rnd.Next() % (digits.size() + 1), ".");
        if (digits == ".")
            continue;
        texts.push_back((rnd.Next() % 2 ? "-" : "") + digits + "e"
                        + std::to_string(static_cast<int>(rnd.Next() % 700) - 350));
    }
    for (const std::string& text : texts)
        expectSameParse(text, mismatches);
    EXPECT_EQ(0, mismatches);
}

TEST(NumberText, RefusesAnythingButADecimalNumber)
{
    for (const char* text : {"", "-", ".", "-.", "+1", "1e", "1e+", "e5", "1.5x", " 1", "1 ", "1.2.3", "inf", "nan",
                             "0x10", "1,5", "--1", "1e5.5"}) {
        double v = 7.0;
        EXPECT_FALSE(ParseDecimal(text, v)) << text;
        EXPECT_EQ(7.0, v) << text;
    }
}

// A number as long as a file: only its first digits decide.
TEST(NumberText, LongTextsKeepTheirValue)
{
    const std::string ones = "0." + std::string(10000000, '3');
    double v = 0;
    ASSERT_TRUE(ParseDecimal(ones, v));
    EXPECT_EQ(1.0 / 3.0, v);
}

} // namespace
