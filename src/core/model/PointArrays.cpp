/*
 * Keeps arrays of 2D integer, 2D real and 3D real points in vectors. It maps the 1-based
 * subscripts that callers use to 0-based slots only after CheckSubscript has tested the point
 * number and the coordinate number. Around these checked accessors sit size changes, copies
 * (whole, or rounded to integers), scaling, normalisation to unit centroid size, and printing
 * through an AddProc callback. The data pointers declared in the header bypass every check.
 */
#include "model/PointArrays.h"

#include "base/Errors.h"
#include "base/FloatMath.h"
#include "base/Format.h"
#include "base/Subscript.h"

#include <cmath>

namespace ovalis {

namespace {

std::size_t checkedCount(std::int32_t n)
{
    // Without this test a negative count would convert to a huge size_t and request an enormous
    // allocation.
    if (n < 0)
        throw RangeError();
    return static_cast<std::size_t>(n);
}

// Does no check itself; every caller tests i against 1..n first, so point 1 lands in slot 0.
std::size_t slot(std::int32_t i) { return static_cast<std::size_t>(i - 1); }

template <typename Point>
auto& coord(Point& p, std::int32_t j)
{
    // Only Tcoords3 has a z member, so the requires-expression picks the three-way choice for it.
    // For the 2D types any j other than 1 selects y, which is why callers test j before calling.
    if constexpr (requires { p.z; })
        return j == 1 ? p.x : (j == 2 ? p.y : p.z);
    else
        return j == 1 ? p.x : p.y;
}

} // namespace

// ---- Tixy ------------------------------------------------------------------

Tixy::Tixy(std::int32_t n) : p_(checkedCount(n)) {}

Ticoords Tixy::GetXY(std::int32_t i) const
{
    CheckSubscript(InRange(i, n()), "TiXY.putXY: ", i);
    return p_[slot(i)];
}

void Tixy::PutXY(std::int32_t i, Ticoords ixy)
{
    CheckSubscript(InRange(i, n()), "TiXY.putXY: ", i);
    p_[slot(i)] = ixy;
}

std::int32_t Tixy::Getij(std::int32_t i, std::int32_t j) const
{
    CheckSubscript(InRange(i, n()) && InRange(j, 2), "TiXY.get: ", i, j);
    return coord(p_[slot(i)], j);
}

void Tixy::Putij(std::int32_t i, std::int32_t j, std::int32_t xx)
{
    CheckSubscript(InRange(i, n()) && InRange(j, 2), "TiXY.put: ", i, j);
    coord(p_[slot(i)], j) = xx;
}

void Tixy::Getixy(std::int32_t i, std::int32_t& xx, std::int32_t& yy) const
{
    CheckSubscript(InRange(i, n()), "TiXY.get: ", i);
    xx = p_[slot(i)].x;
    yy = p_[slot(i)].y;
}

void Tixy::Putixy(std::int32_t i, std::int32_t xx, std::int32_t yy)
{
    CheckSubscript(InRange(i, n()), "TiXY.put: ", i);
    p_[slot(i)] = {xx, yy};
}

void Tixy::IncreaseSize(std::int32_t num)
{
    // Summed in long long so a large n plus a large num cannot overflow int32. num may be negative
    // to shrink: n 5 with num -7 gives -2 and raises the range error.
    const long long newSize = static_cast<long long>(n()) + num;
    if (newSize < 0 || newSize > INT32_MAX)
        throw RangeError();
    p_.resize(static_cast<std::size_t>(newSize));
}

void Tixy::DeletePoint(std::int32_t i)
{
    // An array of one point or none is left as it is, without looking at i.
    if (n() <= 1)
        return;
    if (i < 1)
        throw RangeError();
    // Shifts the points after i down one slot: with n 4 and i 2, point 3 moves to 2 and point 4 to
    // 3, then the last slot is dropped. For i > n the loop does nothing and only the last point
    // goes.
    for (std::int32_t k = i; k <= n() - 1; ++k)
        p_[slot(k)] = p_[slot(k + 1)];
    p_.pop_back();
    // pop_back keeps the vector's capacity; this hands the freed capacity back.
    p_.shrink_to_fit();
}

void Tixy::CopyTo(std::unique_ptr<Tixy>& another) const
{
    // Copy-constructs, so the new array has exactly this array's size and points.
    another = std::make_unique<Tixy>(*this);
}

void Tixy::print(const AddProc& add, int width) const
{
    if (!add)
        return;
    for (std::int32_t k = 1; k <= n(); ++k) {
        const Ticoords& p = p_[slot(k)];
        add(Format("%3d %*d %*d", {k, width, p.x, width, p.y}));
    }
}

// ---- Txy -------------------------------------------------------------------

Txy::Txy(std::int32_t n) : p_(checkedCount(n)) {}

Tcoords Txy::GetXY(std::int32_t i) const
{
    CheckSubscript(InRange(i, n()), "TXY.putXY: ", i);
    return p_[slot(i)];
}

void Txy::PutXY(std::int32_t i, Tcoords xy)
{
    CheckSubscript(InRange(i, n()), "TXY.putXY: ", i);
    p_[slot(i)] = xy;
}

double Txy::Getij(std::int32_t i, std::int32_t j) const
{
    CheckSubscript(InRange(i, n()) && InRange(j, 2), "TXY.get: ", i, j);
    return coord(p_[slot(i)], j);
}

void Txy::Putij(std::int32_t i, std::int32_t j, double xx)
{
    CheckSubscript(InRange(i, n()) && InRange(j, 2), "TXY.put: ", i, j);
    coord(p_[slot(i)], j) = xx;
}

void Txy::CopyTo(std::unique_ptr<Txy>& other) const
{
    if (!other)
        other = std::make_unique<Txy>(n());
    if (other->n() < n())
        throw RangeError();
    // Copies into the front of the existing vector; points of other beyond n are left untouched.
    std::copy(p_.begin(), p_.end(), other->p_.begin());
}

void Txy::CopyToInt(std::unique_ptr<Tixy>& other) const
{
    if (!other)
        other = std::make_unique<Tixy>(n());
    // A given other must hold at least n points, or Putixy raises the subscript error after the
    // earlier points have been written.
    for (std::int32_t i = 1; i <= n(); ++i) {
        const Tcoords& p = p_[slot(i)];
        const std::int32_t x = fp::roundToInt32(p.x);
        const std::int32_t y = fp::roundToInt32(p.y);
        other->Putixy(i, x, y);
    }
}

void Txy::MultBy(double s) noexcept
{
    for (Tcoords& p : p_) {
        p.x *= s;
        p.y *= s;
    }
}

void Txy::Normalize(double& csize)
{
    const double count = static_cast<double>(p_.size());
    double sum = 0.0;
    for (const Tcoords& p : p_)
        sum += p.x;
    // fp::div raises its error when count is 0, so an empty array stops here with nothing changed.
    const double meanX = fp::div(sum, count);
    for (Tcoords& p : p_)
        p.x -= meanX;
    sum = 0.0;
    for (const Tcoords& p : p_)
        sum += p.y;
    const double meanY = fp::div(sum, count);
    for (Tcoords& p : p_)
        p.y -= meanY;

    double ss = 0.0;
    for (const Tcoords& p : p_)
        ss += p.x * p.x;
    for (const Tcoords& p : p_)
        ss += p.y * p.y;
    // Example: points (0,0) and (2,0) have mean (1,0) and deviations ±1, so ss is 2, size is √2,
    // the points become (±0.707, 0) and csize is √2.
    const double size = std::sqrt(ss);
    for (Tcoords& p : p_) {
        // A size of 0 (all points on the centroid) makes fp::div raise here, after the centring
        // has already been done.
        p.x = fp::div(p.x, size);
        p.y = fp::div(p.y, size);
    }
    csize = size;
}

void Txy::print(const AddProc& add, int width, int decimal) const
{
    if (!add)
        return;
    // The ID heading line is printed even when the array has no points.
    add("---" + id_);
    for (std::int32_t k = 1; k <= n(); ++k) {
        const Tcoords& p = p_[slot(k)];
        add(Format("%3d %*.*f %*.*f", {k, width, decimal, p.x, width, decimal, p.y}));
    }
}

// ---- Txyz ------------------------------------------------------------------

Txyz::Txyz(std::int32_t n) : p_(checkedCount(n)) {}

Tcoords3 Txyz::GetXYZ(std::int32_t i) const
{
    CheckSubscript(InRange(i, n()), "TXYZ.putXYZ: ", i);
    return p_[slot(i)];
}

void Txyz::PutXYZ(std::int32_t i, Tcoords3 xyz)
{
    CheckSubscript(InRange(i, n()), "TXYZ.putXYZ: ", i);
    p_[slot(i)] = xyz;
}

double Txyz::Getij(std::int32_t i, std::int32_t j) const
{
    CheckSubscript(InRange(i, n()) && InRange(j, 3), "TXYZ.get: ", i, j);
    return coord(p_[slot(i)], j);
}

void Txyz::Putij(std::int32_t i, std::int32_t j, double xx)
{
    CheckSubscript(InRange(i, n()) && InRange(j, 3), "TXYZ.put: ", i, j);
    coord(p_[slot(i)], j) = xx;
}

void Txyz::CopyTo(std::unique_ptr<Txyz>& other) const
{
    if (!other)
        other = std::make_unique<Txyz>(n());
    if (other->n() < n())
        throw RangeError();
    std::copy(p_.begin(), p_.end(), other->p_.begin());
}

void Txyz::Normalize()
{
    // Centre x, then y, then z, summing the squares in the same pass.
    const double count = static_cast<double>(p_.size());
    // Squares are summed while each coordinate is centred, so one pass over the points per
    // coordinate does both jobs.
    double ss = 0.0;
    for (std::int32_t j = 1; j <= 3; ++j) {
        double sum = 0.0;
        for (Tcoords3& p : p_)
            sum += coord(p, j);
        const double mean = fp::div(sum, count);
        for (Tcoords3& p : p_) {
            double& c = coord(p, j);
            c -= mean;
            ss += c * c;
        }
    }
    // Uses one reciprocal and multiplications instead of Txy's divisions, so results can differ
    // from Txy::Normalize in the last bit.
    const double r = fp::div(1.0, std::sqrt(ss));
    for (Tcoords3& p : p_) {
        p.x *= r;
        p.y *= r;
        p.z *= r;
    }
}

void Txyz::print(const AddProc& add, int width, int decimal) const
{
    if (!add)
        return;
    for (std::int32_t k = 1; k <= n(); ++k) {
        const Tcoords3& p = p_[slot(k)];
        add(Format("%3d %*.*f %*.*f %*.*f",
                   {k, width, decimal, p.x, width, decimal, p.y, width, decimal, p.z}));
    }
}

} // namespace ovalis
