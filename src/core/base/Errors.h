// The program's exceptions. Every error a command can meet derives from
// ovalis::Error, so a command catches "any error of the program" in one place
// and shows what() to the user.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace ovalis {

// Where the input that caused an error lies, as far as it is known. The code
// that knows a place fills it in while the error passes (catch by reference,
// set, rethrow); what() stays the message alone.
struct ErrorPlace {
    std::string file;              // the file read; empty: unknown
    std::int64_t line = 0;         // 1-based line of file; 0: unknown
    std::int32_t specimen = 0;     // 1-based specimen number; 0: unknown
    std::string specimenId;        // that specimen's identifier
};

// The message of a command that ran out of memory.
inline constexpr const char* kOutOfMemory = "Out of memory allocating arrays";

// Where the input that caused an error lies, as the programs put it in
// front of the message: "FILE:LINE", "FILE: specimen 3 (ID=wing3)",
// "FILE", or empty when nothing is known.
std::string PlaceText(const ErrorPlace& place);

// "PLACE: message", or the message alone when the place is not known.
std::string PlacedMessage(const std::string& message, const ErrorPlace& place);

// Base of every error the program raises itself: a message and its place.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;

    const ErrorPlace& Place() const noexcept { return place_; }
    ErrorPlace& Place() noexcept { return place_; }

private:
    ErrorPlace place_;
};

// Data, file and subscript errors of the program.
class ElmkException : public Error {
public:
    using Error::Error;
};

// An index left the storage of a container ("Range check error").
class RangeError : public Error {
public:
    RangeError() : Error(kMessage) {}
    static constexpr const char* kMessage = "Range check error";
};

// A floating-point fault that the arithmetic helpers check for explicitly.
class FloatingPointError : public Error {
public:
    enum class Kind { DivisionByZero, InvalidOperation, Overflow };

    explicit FloatingPointError(Kind kind) : Error(message(kind)), kind_(kind) {}
    // The fault's message followed, on a line of its own, by its cause in the data.
    FloatingPointError(Kind kind, const std::string& cause)
        : Error(std::string(message(kind)) + "\n" + cause), kind_(kind)
    {
    }
    Kind kind() const noexcept { return kind_; }

    static const char* message(Kind kind) noexcept
    {
        switch (kind) {
        case Kind::DivisionByZero: return "Floating point division by zero";
        case Kind::InvalidOperation: return "Invalid floating point operation";
        case Kind::Overflow: return "Floating point overflow";
        }
        return "Invalid floating point operation";
    }

private:
    Kind kind_;
};

// Text that is not a number ("'%s' is not a valid integer value" and the like).
class ConversionError : public Error {
public:
    using Error::Error;
};

// A label list shorter than the rows or columns it must name.
class ListIndexError : public Error {
public:
    explicit ListIndexError(long long index)
        : Error("List index out of bounds (" + std::to_string(index) + ")") {}
};

// A file that cannot be opened, read or written.
class FileError : public Error {
public:
    using Error::Error;
};

// A command stopped on purpose, without a message for the user.
class Abort : public Error {
public:
    using Error::Error;
};

} // namespace ovalis
