/*
 * Holds a specimen's landmarks in one point array chosen by dimension (Txy for 2, Txyz for any
 * other value), plus optional curves and outlines, and keeps the centroid, centroid size and
 * bounding box alongside. coord and setCoord are the internal access path and read raw storage for
 * subscripts the loops have already bounded; the public Get/Put routines check subscripts first.
 * Centroids computes the centroid and size, falling back to a sum scaled by a power of two where
 * squares underflow or overflow. The stored centroid, size and bounds follow the coordinates only
 * through Centroids, Center, Normalize, MinMax and RestoreOrigScale, and RestoreOrigScale rests on
 * the values SaveOrigScale stored earlier.
 */
#include "model/Specimen.h"

#include "base/Errors.h"
#include "base/FloatMath.h"
#include "base/Subscript.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace ovalis {

namespace {

// From this sum of squares on, the plain sum has lost nothing to squares
// that fall below the normal doubles.
constexpr double kPlainSumFrom = 0x1p-900;

// Any k other than 1 or 2 selects z; callers keep k within 1..3.
double& component(Tcoords3& c, std::int32_t k) noexcept
{
    return k == 1 ? c.x : (k == 2 ? c.y : c.z);
}

double component(const Tcoords3& c, std::int32_t k) noexcept
{
    return k == 1 ? c.x : (k == 2 ? c.y : c.z);
}

// This gives 2 for Tcoords and 3 for Tcoords3, since both hold only doubles.
template <typename Point>
constexpr int kDimsOf = sizeof(Point) / sizeof(double);

template <typename Point>
double at(const Point& p, int k) noexcept
{
    if constexpr (kDimsOf<Point> == 3)
        return k == 1 ? p.x : (k == 2 ? p.y : p.z);
    else
        return k == 1 ? p.x : p.y;
}

// The centroid size from s, the sum of the `count` squared deviations that
// deviation(m) gives one by one. Shape does not depend on scale, so no fixed
// threshold applies: only landmarks at one point have size 0. Where squares
// leave the normal doubles, the deviations are summed again, scaled exactly by
// a power of two; a size beyond the doubles is infinite.
template <typename Deviation>
double SizeFromSquares(double s, std::int32_t count, Deviation deviation)
{
    // A sum that is too small, infinite or NaN falls through to the loop, where any infinite or
    // NaN deviation returns HUGE_VAL.
    if (s >= kPlainSumFrom && s <= DBL_MAX)
        return std::sqrt(s);
    double largest = 0.0;
    for (std::int32_t m = 0; m < count; ++m) {
        const double d = std::fabs(deviation(m));
        if (!(d <= DBL_MAX))
            return HUGE_VAL;
        largest = std::max(largest, d);
    }
    if (largest == 0.0)
        return 0.0;
    // Scaling by 2^-e puts the largest deviation in [1, 2), so no square underflows or overflows,
    // and ldexp changes only exponents. Example: deviations 3e-200 and 4e-200 square to 0 in the
    // plain sum; here they scale to about 1.15 and 1.53, and the result is 5e-200.
    const int e = std::ilogb(largest);
    double t = 0.0;
    for (std::int32_t m = 0; m < count; ++m) {
        const double d = std::ldexp(deviation(m), -e);
        t += d * d;
    }
    return std::ldexp(std::sqrt(t), e);
}

// Centroid and centroid size straight from a point array, summing in the
// same order as the general routine (readers call this for every specimen).
template <typename Point>
void centroidsOf(const Point* p, std::int32_t n, Tcoords3& centroid, double& csize)
{
    constexpr int K = kDimsOf<Point>;
    const auto atFirst = [&](const Point& q) {
        for (int k = 1; k <= K; ++k)
            if (at(q, k) != at(p[0], k))
                return false;
        return true;
    };
    // Coincident landmarks get point 1 as the centroid and a size of exactly 0, because an
    // averaged centroid could differ from the points by rounding and give a tiny non-zero size.
    // This needs n ≥ 1, which Centroids ensures.
    if (std::all_of(p + 1, p + n, atFirst)) {
        for (int k = 1; k <= K; ++k)
            component(centroid, k) = at(p[0], k);
        csize = 0.0;
        return;
    }
    for (int k = 1; k <= K; ++k) {
        double sum = 0.0;
        for (std::int32_t i = 0; i < n; ++i)
            sum += at(p[i], k);
        component(centroid, k) = sum / n;
    }
    // Deviation m belongs to landmark m / K and coordinate m % K + 1; in 2D, m 5 is the y of the
    // third landmark, matching the landmark-by-landmark order of the general routine.
    const auto deviation = [&](std::int32_t m) { return at(p[m / K], m % K + 1) - component(centroid, m % K + 1); };
    double s = 0.0;
    for (std::int32_t m = 0; m < n * K; ++m) {
        const double d = deviation(m);
        s += d * d;
    }
    csize = SizeFromSquares(s, n * K, deviation);
}

} // namespace

TSpecimen::TSpecimen(std::int32_t n, std::int32_t dims) : nLM_(n), nDims_(dims)
{
    if (n < 0 || dims < 0)
        throw RangeError();
    // With no landmarks neither array exists, so the checked accessors raise the subscript error.
    // Any dims other than 2, including 1, gets a Txyz.
    if (n > 0) {
        if (dims == 2)
            xy_ = std::make_unique<Txy>(n);
        else
            xyz_ = std::make_unique<Txyz>(n);
    }
}

TSpecimen::~TSpecimen() = default;

// ---- raw coordinate access ------------------------------------------------

double TSpecimen::coord(std::int32_t i, std::int32_t j) const
{
    // Only coordinate 1 of a 2D array is read raw, and other j go through Getij and its check. The
    // raw read assumes i lies in 1..n.
    if (xy_)
        return j == 1 ? xy_->data()[i - 1].x : xy_->Getij(i, j);
    // Coordinates up to 3 of a 3D array are read raw; a larger j reaches Getij, which raises.
    if (xyz_ && j <= 3) {
        const Tcoords3& p = xyz_->data()[i - 1];
        return j == 1 ? p.x : (j == 2 ? p.y : p.z);
    }
    if (xyz_)
        return xyz_->Getij(i, j);
    // With no array at all the subscript error is raised.
    ThrowSubscriptError("TXY.get: ", {i, j});
}

void TSpecimen::setCoord(std::int32_t i, std::int32_t j, double v)
{
    // Follows the same split as coord: a raw write for x in 2D and for j ≤ 3 in 3D, and a checked
    // Putij otherwise.
    if (xy_) {
        if (j == 1)
            xy_->data()[i - 1].x = v;
        else
            xy_->Putij(i, j, v);
        return;
    }
    if (xyz_ && j <= 3) {
        Tcoords3& p = xyz_->data()[i - 1];
        (j == 1 ? p.x : (j == 2 ? p.y : p.z)) = v;
        return;
    }
    if (xyz_)
        xyz_->Putij(i, j, v);
    else
        ThrowSubscriptError("TXY.put: ", {i, j});
}

double& TSpecimen::centroidAt(std::int32_t k) noexcept
{
    return component(centroid_, k);
}

const Txy* TSpecimen::curve(std::int32_t i) const noexcept
{
    // Returns nullptr when i is outside 1..nCurves, which lets the curve accessors fold a missing
    // curve into their subscript check.
    return InRange(i, nCurves()) ? &curves_->Items(i - 1) : nullptr;
}

// ---- checked accessors ------------------------------------------------------

Tcoords TSpecimen::GetXY(std::int32_t i) const
{
    CheckSubscript(xy_ && InRange(i, nLM_), "TSpecimen.getXY: ", i);
    return xy_->GetXY(i);
}

void TSpecimen::PutXY(std::int32_t i, Tcoords xy)
{
    CheckSubscript(xy_ && InRange(i, nLM_), "TSpecimen.putXY: ", i);
    xy_->PutXY(i, xy);
}

Tcoords TSpecimen::GetXYc(std::int32_t i) const
{
    CheckSubscript(xy_ && InRange(i, nLM_), "TSpecimen.GetXYc: ", i);
    const Tcoords p = xy_->GetXY(i);
    // Uses the centroid as stored by the last Centroids, Center or Normalize, not one computed
    // from the current points.
    return {p.x - centroid_.x, p.y - centroid_.y};
}

double TSpecimen::getXY3(std::int32_t i, std::int32_t j) const
{
    // i and j are both checked before nDims_ picks the array, so a specimen without landmarks
    // never reaches a null array.
    CheckSubscript(InRange(i, nLM_) && InRange(j, nDims_), "TSpecimen.GetXY3: ", i, j);
    return nDims_ == 2 ? xy_->Getij(i, j) : xyz_->Getij(i, j);
}

void TSpecimen::putXY3(std::int32_t i, std::int32_t j, double x)
{
    CheckSubscript(InRange(i, nLM_) && InRange(j, nDims_), "TSpecimen.putXY3: ", i, j);
    if (nDims_ == 2)
        xy_->Putij(i, j, x);
    else
        xyz_->Putij(i, j, x);
}

std::int32_t TSpecimen::GetNcurvesI(std::int32_t i) const
{
    CheckSubscript(InRange(i, nCurves()), "TSpecimen.GetNcurves: ", i);
    return curve(i)->n();
}

Tcoords TSpecimen::getCXY(std::int32_t i, std::int32_t j) const
{
    const Txy* c = curve(i);
    CheckSubscript(c && InRange(j, c->n()), "TSpecimen.GetCXY: ", i, j);
    return c->GetXY(j);
}

void TSpecimen::putCXY(std::int32_t i, std::int32_t j, Tcoords xy)
{
    const Txy* c = curve(i);
    CheckSubscript(c && InRange(j, c->n()), "TSpecimen.PutCXY: ", i, j);
    curves_->Items(i - 1).PutXY(j, xy);
}

double TSpecimen::GetCxy3(std::int32_t i, std::int32_t j, std::int32_t k) const
{
    const Txy* c = curve(i);
    CheckSubscript(c && InRange(j, c->n()) && InRange(k, 2), "TSpecimen.GetCXY3: ", i, j, k);
    return c->Getij(j, k);
}

void TSpecimen::PutCxy3(std::int32_t i, std::int32_t j, std::int32_t k, double x)
{
    const Txy* c = curve(i);
    CheckSubscript(c && InRange(j, c->n()) && InRange(k, 2), "TSpecimen.PutCXY3: ", i, j, k);
    curves_->Items(i - 1).Putij(j, k, x);
}

// ---- operations --------------------------------------------------------------

Txy& TSpecimen::CreateCurve(std::int32_t nPts)
{
    if (!curves_)
        curves_ = std::make_unique<TxyList>();
    // A negative nPts raises in the Txy constructor before anything is added. The list itself is
    // created on first use.
    return curves_->Add(std::make_unique<Txy>(nPts));
}

void TSpecimen::Centroids()
{
    // With no landmarks the centroid and size keep their old values.
    if (nLM_ == 0)
        return;
    // Takes the fast path when the array holds at least nLM_ points; otherwise the loops below do
    // the same sums through coord, in the same order.
    if (nDims_ == 2 && xy_ && xy_->n() >= nLM_)
        return centroidsOf(xy_->data(), nLM_, centroid_, csize_);
    if (nDims_ == 3 && xyz_ && xyz_->n() >= nLM_)
        return centroidsOf(xyz_->data(), nLM_, centroid_, csize_);
    // Uses the same exact-coincidence test as centroidsOf, so both paths give size 0 and point 1
    // as centroid for coincident landmarks.
    bool onePoint = true;
    for (std::int32_t i = 2; i <= nLM_ && onePoint; ++i)
        for (std::int32_t k = 1; k <= nDims_ && onePoint; ++k)
            onePoint = coord(i, k) == coord(1, k);
    for (std::int32_t k = 1; k <= nDims_; ++k) {
        double sum = 0.0;
        for (std::int32_t i = 1; i <= nLM_; ++i)
            sum += coord(i, k);
        // Writes only components 1..nDims_, so in 2D the z component keeps its value.
        centroidAt(k) = onePoint ? coord(1, k) : sum / nLM_;
    }
    const auto deviation = [&](std::int32_t m) {
        const std::int32_t k = m % nDims_ + 1;
        return coord(m / nDims_ + 1, k) - centroidAt(k);
    };
    double s = 0.0;
    for (std::int32_t m = 0; m < nLM_ * nDims_; ++m) {
        const double d = deviation(m);
        s += d * d;
    }
    csize_ = onePoint ? 0.0 : SizeFromSquares(s, nLM_ * nDims_, deviation);
}

void TSpecimen::Center()
{
    if (nLM_ == 0)
        return;
    // Recomputes the centroid from the current points before subtracting it; a shift does not
    // change the size, so csize stays as computed.
    Centroids();
    for (std::int32_t i = 1; i <= nLM_; ++i)
        for (std::int32_t k = 1; k <= nDims_; ++k)
            setCoord(i, k, coord(i, k) - centroidAt(k));
    for (std::int32_t k = 1; k <= nDims_ && k <= 3; ++k)
        centroidAt(k) = 0.0;
}

void TSpecimen::Normalize()
{
    // Centroids runs first so that the size checks below see the current points; both checks raise
    // before any coordinate moves.
    Centroids();
    // A size beyond the doubles, or one whose reciprocal is, cannot be
    // scaled to 1: stop before anything moves.
    // Below the normal doubles the coordinates have lost digits already.
    if (csize_ > 0.0 && csize_ < DBL_MIN)
        throw ElmkException(kCoordinatesTooSmall);
    // !(x <= DBL_MAX) is true for infinity and NaN alike.
    if (!(csize_ <= DBL_MAX) || (csize_ > 0.0 && !std::isfinite(1.0 / csize_)))
        fp::raise(FloatingPointError::Kind::Overflow);
    // The bounds are taken from the unshifted landmarks and curves, then shifted by the centroid
    // along with the landmarks.
    MinMax();
    for (std::int32_t i = 1; i <= nLM_; ++i)
        for (std::int32_t k = 1; k <= nDims_; ++k)
            setCoord(i, k, coord(i, k) - centroidAt(k));
    xMin_ -= centroid_.x;
    xMax_ -= centroid_.x;
    yMin_ -= centroid_.y;
    yMax_ -= centroid_.y;
    if (nDims_ == 3) {
        zMin_ -= centroid_.z;
        zMax_ -= centroid_.z;
    }
    // A size of 0 skips the scaling, so coincident landmarks end at the origin with csize 0.
    if (csize_ > 0.0) {
        const double size = csize_;
        // A reciprocal below the normal doubles would lose digits: first a
        // power of two, which scales exactly.
        if (1.0 / size < DBL_MIN)
            Mult(std::ldexp(1.0, -std::ilogb(size)));
        // Uses csize_ as the previous Mult left it, so the two factors together make 1/size; Mult
        // also scales the x and y bounds and csize_ itself.
        Mult(1.0 / csize_);
        if (nDims_ == 3) {
            // Mult leaves the z bounds alone, so they are divided by the original size here.
            zMin_ /= size;
            zMax_ /= size;
        }
        csize_ = 1.0;
    }
    for (std::int32_t k = 1; k <= nDims_ && k <= 3; ++k)
        centroidAt(k) = 0.0;
    scale_ = 0.0;
}

void TSpecimen::Mult(double s)
{
    // Scales every point the array holds, even beyond nLM_; the centroid and the z bounds are not
    // touched.
    if (xy_)
        xy_->MultBy(s);
    else if (xyz_)
        for (std::int32_t i = 0; i < xyz_->n(); ++i) {
            Tcoords3& p = xyz_->data()[i];
            p.x *= s;
            p.y *= s;
            p.z *= s;
        }
    csize_ *= s;
    xMin_ *= s;
    xMax_ *= s;
    yMin_ *= s;
    yMax_ *= s;
}

void TSpecimen::MinMax()
{
    // With no landmarks the old bounds stay, even when curves exist; otherwise the bounds start at
    // landmark 1 and widen over the rest.
    if (nLM_ == 0)
        return;
    xMin_ = xMax_ = coord(1, 1);
    yMin_ = yMax_ = coord(1, 2);
    if (nDims_ == 3)
        zMin_ = zMax_ = coord(1, 3);
    auto widen = [](double v, double& lo, double& hi) {
        if (v < lo)
            lo = v;
        if (v > hi)
            hi = v;
    };
    if (nDims_ == 2 && xy_ && xy_->n() >= nLM_) {
        for (const Tcoords* p = xy_->data() + 1; p < xy_->data() + nLM_; ++p) {
            widen(p->x, xMin_, xMax_);
            widen(p->y, yMin_, yMax_);
        }
    } else if (nDims_ == 3 && xyz_ && xyz_->n() >= nLM_) {
        for (const Tcoords3* p = xyz_->data() + 1; p < xyz_->data() + nLM_; ++p) {
            widen(p->x, xMin_, xMax_);
            widen(p->y, yMin_, yMax_);
            widen(p->z, zMin_, zMax_);
        }
    } else {
        for (std::int32_t i = 2; i <= nLM_; ++i) {
            widen(coord(i, 1), xMin_, xMax_);
            widen(coord(i, 2), yMin_, yMax_);
            if (nDims_ == 3)
                widen(coord(i, 3), zMin_, zMax_);
        }
    }
    // Curve points widen only the x and y bounds.
    for (int c = 0; c < nCurves(); ++c) {
        const Txy& cv = curves_->Items(c);
        for (std::int32_t j = 0; j < cv.n(); ++j) {
            widen(cv.data()[j].x, xMin_, xMax_);
            widen(cv.data()[j].y, yMin_, yMax_);
        }
    }
}

void TSpecimen::Reflect()
{
    // Negates y in 2D and z otherwise; the centroid and bounds are left as they were.
    const std::int32_t k = xy_ ? 2 : 3;
    for (std::int32_t i = 1; i <= nLM_; ++i)
        setCoord(i, k, -coord(i, k));
}

void TSpecimen::KeepLandmarks(const TSetOfByte& keep)
{
    // Landmark numbers above 255 are never kept.
    auto kept = [&](std::int32_t k) { return k <= 255 && keep.test(static_cast<std::size_t>(k)); };
    std::int32_t count = 0;
    // Example: keeping {1, 3} of four landmarks leaves two, in their old order, with old 3
    // becoming new 2.
    for (std::int32_t k = 1; k <= nLM_; ++k)
        if (kept(k))
            ++count;
    if (xy_) {
        auto fresh = std::make_unique<Txy>(count);
        std::int32_t m = 0;
        for (std::int32_t k = 1; k <= nLM_; ++k)
            if (kept(k))
                fresh->data()[m++] = xy_->data()[k - 1];
        xy_ = std::move(fresh);
    } else if (xyz_) {
        auto fresh = std::make_unique<Txyz>(count);
        std::int32_t m = 0;
        for (std::int32_t k = 1; k <= nLM_; ++k)
            if (kept(k))
                fresh->data()[m++] = xyz_->data()[k - 1];
        xyz_ = std::move(fresh);
    }
    nLM_ = count;
    // Curves and outlines are untouched, and the centroid and size are recomputed for the kept
    // landmarks (left as they were when none remain).
    Centroids();
}

void TSpecimen::Sum(const TSpecimen& other)
{
    // other is read through getXY3, so it needs at least nLM_ landmarks and nDims_ coordinates, or
    // it raises the subscript error after earlier coordinates have been summed. The centroid, size
    // and bounds are not updated.
    for (std::int32_t i = 1; i <= nLM_; ++i)
        for (std::int32_t j = 1; j <= nDims_; ++j)
            setCoord(i, j, coord(i, j) + other.getXY3(i, j));
}

double TSpecimen::Diff(const TSpecimen& other) const
{
    // Returns the sum of squared differences, not its root; other must meet the same subscript
    // rule as in Sum.
    double s = 0.0;
    for (std::int32_t i = 1; i <= nLM_; ++i)
        for (std::int32_t j = 1; j <= nDims_; ++j) {
            const double d = coord(i, j) - other.getXY3(i, j);
            s += d * d;
        }
    return s;
}

void TSpecimen::Copy(const TSpecimen& other)
{
    for (std::int32_t i = 1; i <= nLM_; ++i)
        for (std::int32_t j = 1; j <= nDims_; ++j) {
            double v;
            // Reads other's array of this specimen's dimension; if other lacks it, the subscript
            // error names the accessor of that dimension.
            if (nDims_ == 2 && other.xy_)
                v = other.xy_->Getij(i, j);
            else if (nDims_ != 2 && other.xyz_)
                v = other.xyz_->Getij(i, j);
            else
                ThrowSubscriptError(nDims_ == 2 ? "TXY.get: " : "TXYZ.get: ", {i, j});
            setCoord(i, j, v);
        }
    // Copies only coordinates, size, centroid, bounds, image file and scales; curves, outlines,
    // identity, comment and variables stay as they were.
    csize_ = other.csize_;
    for (std::int32_t k = 1; k <= nDims_ && k <= 3; ++k)
        centroidAt(k) = component(other.centroid_, k);
    xMin_ = other.xMin_;
    xMax_ = other.xMax_;
    yMin_ = other.yMin_;
    yMax_ = other.yMax_;
    zMin_ = other.zMin_;
    zMax_ = other.zMax_;
    imageFn_ = other.imageFn_;
    scale_ = other.scale_;
    origScale_ = other.origScale_;
}

void TSpecimen::CopyTo(std::unique_ptr<TSpecimen>& other) const
{
    // A new other gets this specimen's count and dimension; a given other that is shorter raises
    // in the array copy.
    if (!other)
        other = std::make_unique<TSpecimen>(nLM_, nDims_);
    TSpecimen& o = *other;
    // The array copy creates other's array when it has none, for example a 3D other receiving a 2D
    // specimen.
    if (xy_)
        xy_->CopyTo(o.xy_);
    else if (xyz_)
        xyz_->CopyTo(o.xyz_);
    o.csize_ = csize_;
    for (std::int32_t k = 1; k <= nDims_ && k <= 3; ++k)
        o.centroidAt(k) = component(centroid_, k);
    o.xMin_ = xMin_;
    o.xMax_ = xMax_;
    o.yMin_ = yMin_;
    o.yMax_ = yMax_;
    o.zMin_ = zMin_;
    o.zMax_ = zMax_;
    // When this specimen has no curves or outlines, other keeps its own.
    if (curves_)
        curves_->CopyTo(o.curves_);
    if (outlines_)
        outlines_->CopyTo(o.outlines_);
    o.imageFn_ = imageFn_;
    o.scale_ = scale_;
    o.id_ = id_;
    o.comment_ = comment_;
    o.variables_ = variables_;
    o.origScale_ = origScale_;
}

void TSpecimen::clear()
{
    // The landmark count, outlines, identity, comment and variables survive, but the curves are
    // dropped.
    for (std::int32_t i = 1; i <= nLM_; ++i)
        for (std::int32_t j = 1; j <= nDims_; ++j)
            setCoord(i, j, 0.0);
    csize_ = 0.0;
    for (std::int32_t k = 1; k <= nDims_ && k <= 3; ++k)
        centroidAt(k) = 0.0;
    xMin_ = xMax_ = yMin_ = yMax_ = zMin_ = zMax_ = 0.0;
    curves_.reset();
    scale_ = 0.0;
}

void TSpecimen::SaveOrigScale()
{
    // Records scale, size and centroid for RestoreOrigScale, which maps the points back with them.
    origScale_ = scale_;
    FOrigCsize = csize_;
    for (std::int32_t k = 1; k <= nDims_ && k <= 3; ++k)
        component(FOrigCentroid, k) = centroidAt(k);
}

void TSpecimen::RestoreOrigScale()
{
    scale_ = origScale_;
    // Maps each c to (c - centroid) · origSize / size + origCentroid: with a saved size of 10 and
    // centroid (5, 5), a normalised point (0.1, 0) returns to (6, 5). fp::div raises when csize_
    // is 0.
    for (std::int32_t i = 1; i <= nLM_; ++i)
        for (std::int32_t k = 1; k <= nDims_; ++k)
            setCoord(i, k, fp::div((coord(i, k) - centroidAt(k)) * FOrigCsize, csize_)
                               + component(FOrigCentroid, k));
    csize_ = FOrigCsize;
    for (std::int32_t k = 1; k <= nDims_ && k <= 3; ++k)
        centroidAt(k) = component(FOrigCentroid, k);
    // The bounds are recomputed from the restored points.
    MinMax();
}

void TSpecimen::print(const AddProc& add, int width, int decimal) const
{
    // Prints the landmarks only; curves and outlines are not printed.
    if (xy_)
        xy_->print(add, width, decimal);
    else if (xyz_)
        xyz_->print(add, width, decimal);
}

} // namespace ovalis
