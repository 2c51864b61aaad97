// Vectors of 32-bit integers (TiVect) and of doubles (TVect), 1-based and
// checked on every access.
#pragma once

#include "base/AddProc.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ovalis {

class TiVect {
public:
    // n elements, all 0. A negative n raises the range error.
    explicit TiVect(std::int32_t n);

    std::int32_t n() const noexcept { return static_cast<std::int32_t>(v_.size()); }

    std::int32_t geti(std::int32_t i) const;
    void Puti(std::int32_t i, std::int32_t value);

    // Creates dest (n elements) when empty; then copies 1..n through dest's
    // Puti, so a shorter dest fails with its subscript error after the
    // elements that fit, and a longer one keeps its tail.
    void CopyTo(std::unique_ptr<TiVect>& dest) const;

    // An empty line, then "%3d %*d" per element.
    void print(const AddProc& add, int width) const;

private:
    std::vector<std::int32_t> v_;
};

class TVect {
public:
    // n elements, all 0; comment empty, Average 0. Negative n: range error.
    explicit TVect(std::int32_t n);

    std::int32_t n() const noexcept { return static_cast<std::int32_t>(v_.size()); }

    double geti(std::int32_t i) const;
    void Puti(std::int32_t i, double value);

    const std::string& comment() const noexcept { return comment_; }
    void setComment(std::string comment) { comment_ = std::move(comment); }

    // What GetAverage computed last, or what a caller wrote.
    double Average() const noexcept { return average_; }
    void setAverage(double value) noexcept { average_ = value; }

    // As TiVect::CopyTo; comment and Average are not copied.
    void CopyTo(std::unique_ptr<TVect>& dest) const;

    // An empty line, then "%3d %*.*f" per element.
    void print(const AddProc& add, int width, int decimal) const;

    void Zero() noexcept;
    void ScalarMult(double f) noexcept;
    // First smallest and first largest element; range error when empty.
    void MinMax(double& min, double& max) const;
    // Average := sum in subscript order / n; floating-point error when empty.
    void GetAverage();

    // Raw storage for loops that have established their bounds.
    const double* data() const noexcept { return v_.data(); }
    double* data() noexcept { return v_.data(); }

private:
    std::vector<double> v_;
    std::string comment_;
    double average_ = 0.0;
};

} // namespace ovalis
