// The one place where numbers become text and text becomes numbers.
//
// Format() understands the directive forms the program's report lines and
// file writers use: %d, %s, %f and %e with an optional '-' (left-justify),
// a width and a precision, either of which may be '*' (taken from the
// argument list), and %% for a percent sign. Real numbers are written with
// the program-wide decimal character; halves round away from zero.
//   %e  scientific form: precision (default 15) significant digits, "E",
//       the exponent's sign and at least three exponent digits,
//       e.g. 0.5 -> 5.00000000000000E-001
//   %f  fixed-point, precision decimals (default 2)
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace ovalis {

// The program-wide decimal character, '.' or ','. Anything else gives '.'.
char DecimalChar() noexcept;
void SetDecimalChar(char c) noexcept;

// Separator between values in written lists: ',' with the decimal character
// '.', and ';' with ','.
char ListSeparator() noexcept;

// Sets the decimal character for the lifetime of the object.
class DecimalScope {
public:
    explicit DecimalScope(char c) : before_(DecimalChar()) { SetDecimalChar(c); }
    ~DecimalScope() { SetDecimalChar(before_); }
    DecimalScope(const DecimalScope&) = delete;
    DecimalScope& operator=(const DecimalScope&) = delete;

private:
    char before_;
};

// One argument of Format(): an integer, a real number or a text.
class FormatArg {
public:
    enum class Type { Integer, Real, Text };

    FormatArg(int v) : type_(Type::Integer), int_(v) {}
    FormatArg(long v) : type_(Type::Integer), int_(v) {}
    FormatArg(long long v) : type_(Type::Integer), int_(v) {}
    FormatArg(unsigned v) : type_(Type::Integer), int_(v) {}
    FormatArg(unsigned long v) : type_(Type::Integer), int_(static_cast<long long>(v)) {}
    FormatArg(double v) : type_(Type::Real), real_(v) {}
    FormatArg(const char* v) : type_(Type::Text), text_(v) {}
    FormatArg(std::string_view v) : type_(Type::Text), text_(v) {}
    FormatArg(const std::string& v) : type_(Type::Text), text_(v) {}

    Type type() const noexcept { return type_; }
    long long integer() const noexcept { return int_; }
    double real() const noexcept { return real_; }
    std::string_view text() const noexcept { return text_; }

private:
    Type type_;
    long long int_ = 0;
    double real_ = 0.0;
    std::string_view text_;
};

// Formats args by fmt. A directive without a matching argument, or an
// argument of the wrong type, raises ConversionError (a programming error).
std::string Format(std::string_view fmt, std::initializer_list<FormatArg> args);

// Shorthands for the two number forms every writer uses.
std::string FormatFixed(double value, int decimals);  // "%.*f"
std::string FormatScientific(double value);           // "%e"

// A count with its digits in groups of three, set apart by ',' with the
// decimal character '.' and by '.' with ',': 1,234,567 or 1.234.567.
std::string FormatCount(long long value);

// Appends FormatScientific(value) to out without building a temporary.
void AppendScientific(std::string& out, double value);

// The most characters WriteScientific writes.
constexpr std::size_t kScientificMaxSize = 24;
// Writes FormatScientific(value) at out, which has room for
// kScientificMaxSize characters, and returns the end: for writers of
// millions of numbers, at the speed of the disk.
char* WriteScientific(char* out, double value);

// A real number in the current decimal notation: optional sign, digits with
// at most one decimal character, optional exponent (E or e, optional sign,
// digits). No blanks, no thousands separators.
bool TryStrToFloat(std::string_view text, double& value) noexcept;
// The same with the given decimal character instead of the current one.
bool TryStrToFloat(std::string_view text, char decimal, double& value) noexcept;
// As TryStrToFloat; raises ConversionError
// "'<text>' is not a valid floating point value" on failure.
double StrToFloat(std::string_view text);

// A decimal integer with an optional sign that fits 32 bits.
bool TryStrToInt(std::string_view text, std::int32_t& value) noexcept;
// As TryStrToInt; raises ConversionError "'<text>' is not a valid integer value".
std::int32_t StrToInt(std::string_view text);

// The conversion messages, for callers that add to them.
std::string InvalidFloatMessage(std::string_view text);
std::string InvalidIntegerMessage(std::string_view text);

} // namespace ovalis
