/*
 * Keeps one outline of a specimen in the single store that its kind selects, using 1-based element
 * subscripts and a count n that each put raises to the subscript it writes. Reads past n give 0
 * for chain codes, radii and radius end points, but outline points are read without that test. The
 * three copy routines all run through copyInto, which builds a destination with the same capacity,
 * origin, kind and centroid when none is given. TOutlineList copies its outlines one by one
 * through the full copy.
 */
#include "model/Outline.h"

#include "base/Errors.h"
#include "base/FloatMath.h"

#include <climits>

namespace ovalis {

TOutline::TOutline(std::uint32_t max, std::int32_t x1, std::int32_t y1, TOutlineKind kind,
                   double xBar, double yBar)
    : max_(max), x1_(x1), y1_(y1), xBar_(xBar), yBar_(yBar), kind_(kind)
{
    switch (kind) {
    case TOutlineKind::OutlineChain:
        // Only the chain has a fixed ceiling; toIndex limits the other stores to what a signed
        // 32-bit count holds.
        if (max > kMaxChain)
            throw RangeError();
        chain_ = std::make_unique<std::vector<std::uint8_t>>(max, 0);
        break;
    case TOutlineKind::OutlineRadii:
        radii_ = std::make_unique<TVect>(toIndex(max));
        break;
    case TOutlineKind::OutlineRadiiXY:
        radiiXY_ = std::make_unique<Tixy>(toIndex(max));
        break;
    case TOutlineKind::OutlineXY:
        points_ = std::make_unique<Tixy>(toIndex(max));
        break;
    }
}

std::int32_t TOutline::toIndex(std::uint32_t i)
{
    // The point and vector stores take signed 32-bit subscripts, so an unsigned value above
    // INT32_MAX raises the range error instead of wrapping to a negative one.
    if (i > static_cast<std::uint32_t>(INT32_MAX))
        throw RangeError();
    return static_cast<std::int32_t>(i);
}

void TOutline::add(std::uint8_t c)
{
    // Once n reaches max the count stops and the last code is overwritten: with max 3 and n 3,
    // add(7) rewrites code 3. With max 0, Puti gets subscript 0 and raises.
    if (n_ < max_)
        ++n_;
    Puti(n_, c);
}

std::uint8_t TOutline::geti(std::uint32_t i) const
{
    if (i < 1 || i > kMaxChain || !chain_)
        throw RangeError();
    // The n test follows the bounds and store tests, so subscript 0 or a missing chain still
    // raises even when n is 0.
    if (i > n_)
        return 0;
    if (i > chain_->size())
        throw RangeError();
    return (*chain_)[i - 1];
}

void TOutline::Puti(std::uint32_t i, std::uint8_t c)
{
    // Writing beyond the capacity is refused like any other bad subscript.
    if (i < 1 || i > kMaxChain || !chain_ || i > chain_->size())
        throw RangeError();
    raiseN(i);
    (*chain_)[i - 1] = c;
}

double TOutline::getri(std::uint32_t i) const
{
    if (i > n_)
        return 0.0;
    if (!radii_)
        throw RangeError();
    return radii_->geti(toIndex(i));
}

void TOutline::putri(std::uint32_t i, double c)
{
    if (!radii_)
        throw RangeError();
    raiseN(i);
    radii_->Puti(toIndex(i), c);
}

std::int32_t TOutline::getRij(std::uint32_t i, std::int32_t j) const
{
    if (i > n_)
        return 0;
    if (!radiiXY_)
        throw RangeError();
    return radiiXY_->Getij(toIndex(i), j);
}

void TOutline::putRij(std::uint32_t i, std::int32_t j, std::int32_t x)
{
    if (!radiiXY_)
        throw RangeError();
    raiseN(i);
    radiiXY_->Putij(toIndex(i), j, x);
}

std::int32_t TOutline::getPij(std::uint32_t i, std::int32_t j) const
{
    if (!points_)
        throw RangeError();
    return points_->Getij(toIndex(i), j);
}

void TOutline::putPij(std::uint32_t i, std::int32_t j, std::int32_t x)
{
    if (!points_)
        throw RangeError();
    raiseN(i);
    points_->Putij(toIndex(i), j, x);
}

// Only the stores the source holds are copied, each through the destination's checked put, so a
// given destination without that store raises the range error part way. With Flag::Keep a new
// destination keeps clockwise false and a given one keeps its own.
void TOutline::copyInto(std::unique_ptr<TOutline>& dest, Flag flag, const double* reflectBase) const
{
    if (!dest)
        dest = std::make_unique<TOutline>(max_, x1_, y1_, kind_, xBar_, yBar_);
    TOutline& d = *dest;
    if (flag == Flag::Copy)
        d.clockwise_ = clockwise_;
    if (chain_)
        for (std::uint32_t i = 1; i <= n_; ++i)
            d.Puti(i, geti(i));
    if (radii_)
        for (std::uint32_t i = 1; i <= n_; ++i)
            d.putri(i, getri(i));
    if (radiiXY_)
        for (std::uint32_t i = 1; i <= n_; ++i) {
            d.putRij(i, 1, radiiXY_->Getij(toIndex(i), 1));
            d.putRij(i, 2, radiiXY_->Getij(toIndex(i), 2));
        }
    if (points_)
        for (std::uint32_t i = 1; i <= n_; ++i) {
            d.putPij(i, 1, points_->Getij(toIndex(i), 1));
            const std::int32_t y = points_->Getij(toIndex(i), 2);
            // With base 100.0 a y of 30 becomes 70; fp::roundToInt32 is needed because a base with
            // a fraction gives a non-integer.
            d.putPij(i, 2, reflectBase ? fp::roundToInt32(*reflectBase - y) : y);
        }
    // Set after the puts so the destination's n equals the source's, even when the source n is 0
    // or a given destination already counted more.
    d.n_ = n_;
    d.hObj_ = hObj_;
}

void TOutline::CreateCopy(std::unique_ptr<TOutline>& another) const
{
    copyInto(another, Flag::Keep, nullptr);
}

void TOutline::CopyTo(std::unique_ptr<TOutline>& other) const
{
    copyInto(other, Flag::Copy, nullptr);
}

void TOutline::CreateCopyRefl(std::unique_ptr<TOutline>& another, double base) const
{
    copyInto(another, Flag::Copy, &base);
}

void TOutline::TruncateRadii(std::uint32_t nNew)
{
    // Entries up to the old n come from getri, and later ones are 0 because getri returns 0 beyond
    // n: with n 5 and nNew 8, radii 6 to 8 are 0.
    auto fresh = std::make_unique<TVect>(toIndex(nNew));
    for (std::uint32_t k = 1; k <= nNew; ++k)
        fresh->Puti(static_cast<std::int32_t>(k), getri(k));
    radii_ = std::move(fresh);
    n_ = nNew;
    max_ = nNew;
}

void TOutlineList::CopyTo(std::unique_ptr<TOutlineList>& other) const
{
    if (!other)
        other = std::make_unique<TOutlineList>();
    else
        other->Clear();
    // Each outline goes through TOutline::CopyTo with an empty pointer, so every copy is a new
    // outline that carries its direction flag.
    for (int k = 0; k < Count(); ++k) {
        std::unique_ptr<TOutline> copy;
        Items(k).CopyTo(copy);
        other->Add(std::move(copy));
    }
}

} // namespace ovalis
