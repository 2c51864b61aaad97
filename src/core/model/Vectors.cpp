/*
 * Gives checked 1-based access to vectors of 32-bit integers and of doubles, plus copying,
 * printing and, for doubles, zeroing, scaling, min/max and an average. Every element access goes
 * through geti or Puti, which test the subscript first, and CopyTo writes through the
 * destination's Puti so that its own test applies.
 */
#include "model/Vectors.h"

#include "base/Errors.h"
#include "base/FloatMath.h"
#include "base/Format.h"
#include "base/Subscript.h"

namespace ovalis {

namespace {

// Rejects a negative count before it is cast, since a negative int32 would become a huge size_t
// and the vector would try to allocate that many elements.
std::size_t checkedCount(std::int32_t n)
{
    if (n < 0)
        throw RangeError();
    return static_cast<std::size_t>(n);
}

} // namespace

TiVect::TiVect(std::int32_t n) : v_(checkedCount(n), 0) {}

std::int32_t TiVect::geti(std::int32_t i) const
{
    CheckSubscript(InRange(i, n()), "TiVect.geti: ", i);
    // Subscript i is stored at index i - 1, so valid subscripts run from 1 to n; for n = 0 every
    // subscript fails the test.
    return v_[static_cast<std::size_t>(i - 1)];
}

void TiVect::Puti(std::int32_t i, std::int32_t value)
{
    CheckSubscript(InRange(i, n()), "TiVect.puti: ", i);
    v_[static_cast<std::size_t>(i - 1)] = value;
}

void TiVect::CopyTo(std::unique_ptr<TiVect>& dest) const
{
    if (!dest)
        dest = std::make_unique<TiVect>(n());
    for (std::int32_t i = 1; i <= n(); ++i)
        dest->Puti(i, v_[static_cast<std::size_t>(i - 1)]);
}

void TiVect::print(const AddProc& add, int width) const
{
    if (!add)
        return;
    add("");
    for (std::int32_t k = 1; k <= n(); ++k)
        add(Format("%3d %*d", {k, width, v_[static_cast<std::size_t>(k - 1)]}));
}

TVect::TVect(std::int32_t n) : v_(checkedCount(n), 0.0) {}

double TVect::geti(std::int32_t i) const
{
    CheckSubscript(InRange(i, n()), "TVect.geti: ", i);
    return v_[static_cast<std::size_t>(i - 1)];
}

void TVect::Puti(std::int32_t i, double value)
{
    CheckSubscript(InRange(i, n()), "TVect.puti: ", i);
    v_[static_cast<std::size_t>(i - 1)] = value;
}

void TVect::CopyTo(std::unique_ptr<TVect>& dest) const
{
    if (!dest)
        dest = std::make_unique<TVect>(n());
    for (std::int32_t i = 1; i <= n(); ++i)
        dest->Puti(i, v_[static_cast<std::size_t>(i - 1)]);
}

void TVect::print(const AddProc& add, int width, int decimal) const
{
    if (!add)
        return;
    add("");
    for (std::int32_t k = 1; k <= n(); ++k)
        add(Format("%3d %*.*f", {k, width, decimal, v_[static_cast<std::size_t>(k - 1)]}));
}

void TVect::Zero() noexcept
{
    std::fill(v_.begin(), v_.end(), 0.0);
    // The stored average is reset too, so Average no longer reports a value computed from the old
    // elements.
    average_ = 0.0;
}

void TVect::ScalarMult(double f) noexcept
{
    for (double& x : v_)
        x *= f;
}

void TVect::MinMax(double& min, double& max) const
{
    if (v_.empty())
        throw RangeError();
    min = max = v_[0];
    for (std::size_t k = 1; k < v_.size(); ++k) {
        // The comparisons are strict, so ties keep the earliest element: for {2, 1, 1}, min stays
        // at the second element.
        if (v_[k] < min)
            min = v_[k];
        if (v_[k] > max)
            max = v_[k];
    }
}

void TVect::GetAverage()
{
    double sum = 0.0;
    for (double x : v_)
        sum += x;
    average_ = fp::div(sum, static_cast<double>(v_.size()));
}

} // namespace ovalis
