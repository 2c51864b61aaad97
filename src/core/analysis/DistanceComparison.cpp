#include "analysis/DistanceComparison.h"

#include "analysis/Fits.h"
#include "base/Errors.h"
#include "base/FloatMath.h"
#include "base/Platform.h"

#include <type_traits>
#include <utility>
#include <vector>

namespace ovalis {

namespace {

void NormaliseUnlessUnit(TSpecimen& s)
{
    if (s.csize() != 1.0)
        s.Normalize();
}

// The first n specimens of a list (the list's own range test applies).
template <class List>
auto SpecimensOf(List& list, std::int32_t n)
{
    using Specimen = std::remove_reference_t<decltype(list.Items(0))>;
    std::vector<Specimen*> s;
    s.reserve(static_cast<std::size_t>(n > 0 ? n : 0));
    for (std::int32_t i = 0; i < n; ++i)
        s.push_back(&list.Items(i));
    return s;
}

std::int32_t StoredPoints(const TSpecimen& s, std::int32_t dims)
{
    if (dims == 2)
        return s.xy() ? s.xy()->n() : -1;
    if (dims == 3)
        return s.xyz() ? s.xyz()->n() : -1;
    return -1;
}

// Whether every specimen keeps at least `landmarks` landmarks, counted and
// stored, in the array of `dims`: then the raw arrays can be read for them.
template <class Specimen>
bool StoredAlike(const std::vector<Specimen*>& s, std::int32_t dims, std::int32_t landmarks, bool sameCount)
{
    for (const Specimen* x : s) {
        if (x->nDims() != dims || x->nLM() < landmarks || StoredPoints(*x, dims) < landmarks)
            return false;
        if (sameCount && x->nLM() != landmarks)
            return false;
    }
    return true;
}

void RequireHalfMatrix(const Tmatrix& D, std::int32_t n)
{
    if (!IsHalfKind(D.kind()) || n < 0 || D.nRows() < static_cast<std::uint32_t>(n))
        throw RangeError();
}

// Fills the lower triangle of D row by row with distance(r, c), the diagonal
// with 0, and calls rowDone(r) after each row r >= 2.
template <class Distance, class RowDone>
TDistanceRun FillLowerTriangle(std::int32_t n, Tmatrix& D, Distance distance, RowDone rowDone)
{
    RequireHalfMatrix(D, n);
    TDistanceRun run;
    if (n < 1)
        return run;
    double* half = D.halfData();
    half[0] = 0.0;
    for (std::int32_t r = 2; r <= n; ++r) {
        double* row = half + (Tmatrix::HalfIndex(static_cast<std::size_t>(r), 1) - 1);
        for (std::int32_t c = 1; c < r; ++c) {
            const double d = distance(r, c);
            row[c - 1] = d;
            run.Add(d);
        }
        row[r - 1] = 0.0;
        rowDone(r);
    }
    return run;
}

double TangentDistance(const TSpecimen& a, const TSpecimen& b, std::int32_t landmarks)
{
    double ss = 0.0;
    for (std::int32_t l = 1; l <= landmarks; ++l)
        for (std::int32_t c = 1; c <= a.nDims(); ++c) {
            const double d = a.getXY3(l, c) - b.getXY3(l, c);
            ss += d * d;
        }
    return fp::sqrt(ss);
}

int GaugeBand(long long i, long long n, int width, int offset)
{
    return static_cast<int>(width * i / n + offset);
}

struct RegressionSums {
    double Sxx = 0.0, Syy = 0.0, Sxy = 0.0, See = 0.0;

    void Add(double x, double y) noexcept
    {
        Sxx += x * x;
        Syy += y * y;
        Sxy += x * y;
        See += (x - y) * (x - y);
    }

    TRegression Finish(double count) const
    {
        TRegression r;
        r.Slope = fp::div(Sxy, Sxx);
        r.Correlation = fp::div(Sxy, fp::sqrt(Sxx * Syy));
        r.Error = fp::sqrt(fp::div(See, count));
        return r;
    }
};

} // namespace

TDistanceRun PairwiseProcrustesDistances(TdataList& data, std::int32_t n, std::int32_t dims, Tmatrix& D,
                                         GaugeDisplay& gauge)
{
    const std::vector<TSpecimen*> s = SpecimensOf(data, n);
    const std::int32_t p = n > 0 ? s[0]->nLM() : 0;
    const bool raw = StoredAlike(s, dims == 2 ? 2 : 3, p, true);
    auto rowDone = [&](std::int32_t r) {
        if (r % 10 == 0) {
            gauge.SetGaugePosition(GaugeBand(r, n, 25, 0));
            ProcessPendingEvents();
        }
    };
    auto pair = [&](std::int32_t r, std::int32_t c) -> std::pair<TSpecimen&, TSpecimen&> {
        TSpecimen& a = *s[static_cast<std::size_t>(r - 1)];
        TSpecimen& b = *s[static_cast<std::size_t>(c - 1)];
        NormaliseUnlessUnit(a);
        NormaliseUnlessUnit(b);
        return {a, b};
    };

    if (dims == 2) {
        if (raw)
            return FillLowerTriangle(n, D, [&](std::int32_t r, std::int32_t c) {
                auto [a, b] = pair(r, c);
                return ProcrustesRho2D(p, a.xy()->data(), a.Centroid(), a.csize(), b.xy()->data(),
                                       b.Centroid(), b.csize());
            }, rowDone);
        return FillLowerTriangle(n, D, [&](std::int32_t r, std::int32_t c) {
            auto [a, b] = pair(r, c);
            return ProcrustesDistance2D(a, b).rho;
        }, rowDone);
    }
    if (raw)
        return FillLowerTriangle(n, D, [&](std::int32_t r, std::int32_t c) {
            auto [a, b] = pair(r, c);
            return ProcrustesRho3D(p, a.xyz()->data(), b.xyz()->data());
        }, rowDone);
    return FillLowerTriangle(n, D, [&](std::int32_t r, std::int32_t c) {
        auto [a, b] = pair(r, c);
        return ProcrustesDistance3D(a.nLM(), LandmarksXYZ(a), LandmarksXYZ(b)).rho;
    }, rowDone);
}

TDistanceRun PairwiseTangentDistances(const TdataList& aligned, std::int32_t n, std::int32_t landmarks,
                                      Tmatrix& D, GaugeDisplay& gauge)
{
    const std::vector<const TSpecimen*> s = SpecimensOf(aligned, n);
    const std::int32_t k = n > 0 ? s[0]->nDims() : 2;
    const bool raw = StoredAlike(s, k, landmarks, false);
    auto rowDone = [&](std::int32_t r) {
        gauge.SetGaugePosition(GaugeBand(r, n, 25, 25));
        if (r % 10 == 0)
            ProcessPendingEvents();
    };
    const auto at = [&](std::int32_t i) -> const TSpecimen& { return *s[static_cast<std::size_t>(i - 1)]; };

    if (raw && k == 2)
        return FillLowerTriangle(n, D, [&](std::int32_t r, std::int32_t c) {
            const Tcoords* a = at(r).xy()->data();
            const Tcoords* b = at(c).xy()->data();
            double ss = 0.0;
            for (std::int32_t l = 0; l < landmarks; ++l) {
                const double dx = a[l].x - b[l].x;
                ss += dx * dx;
                const double dy = a[l].y - b[l].y;
                ss += dy * dy;
            }
            return fp::sqrt(ss);
        }, rowDone);
    if (raw && k == 3)
        return FillLowerTriangle(n, D, [&](std::int32_t r, std::int32_t c) {
            const Tcoords3* a = at(r).xyz()->data();
            const Tcoords3* b = at(c).xyz()->data();
            double ss = 0.0;
            for (std::int32_t l = 0; l < landmarks; ++l) {
                const double dx = a[l].x - b[l].x;
                ss += dx * dx;
                const double dy = a[l].y - b[l].y;
                ss += dy * dy;
                const double dz = a[l].z - b[l].z;
                ss += dz * dz;
            }
            return fp::sqrt(ss);
        }, rowDone);
    return FillLowerTriangle(n, D, [&](std::int32_t r, std::int32_t c) {
        return TangentDistance(at(r), at(c), landmarks);
    }, rowDone);
}

TRegression PairRegression(const Tmatrix& procrustesD, const Tmatrix& tangentD, std::int32_t n,
                           GaugeDisplay& gauge)
{
    RequireHalfMatrix(procrustesD, n);
    RequireHalfMatrix(tangentD, n);
    const double* x = procrustesD.halfData();
    const double* y = tangentD.halfData();
    RegressionSums sums;
    for (std::int32_t r = 2; r <= n; ++r) {
        const std::size_t row = Tmatrix::HalfIndex(static_cast<std::size_t>(r), 1) - 1;
        for (std::int32_t c = 1; c < r; ++c)
            sums.Add(x[row + static_cast<std::size_t>(c - 1)], y[row + static_cast<std::size_t>(c - 1)]);
        gauge.SetGaugePosition(GaugeBand(r, n, 49, 50));
    }
    return sums.Finish(n * 0.5 * (n - 1));
}

void DistancesToReference(TdataList& data, const TdataList& aligned, const TSpecimen& reference,
                          std::int32_t n, std::int32_t dims, std::int32_t landmarks, TVect& procrustesD,
                          TVect& tangentD, TDistanceRun& procrustes, TDistanceRun& tangent)
{
    procrustes = {};
    tangent = {};
    for (std::int32_t i = 1; i <= n; ++i) {
        TSpecimen& x = data.Items(i - 1);
        NormaliseUnlessUnit(x);
        const double rho = dims == 2
            ? ProcrustesDistance2D(x, reference).rho
            : ProcrustesDistance3D(x.nLM(), LandmarksXYZ(x), LandmarksXYZ(reference)).rho;
        procrustesD.Puti(i, rho);
        const double t = TangentDistance(aligned.Items(i - 1), reference, landmarks);
        tangentD.Puti(i, t);
        procrustes.Add(rho);
        tangent.Add(t);
        if (i % 10 == 0)
            ProcessPendingEvents();
    }
}

TRegression ReferenceRegression(const TVect& procrustesD, const TVect& tangentD, std::int32_t n,
                                GaugeDisplay& gauge)
{
    RegressionSums sums;
    for (std::int32_t i = 1; i <= n; ++i) {
        sums.Add(procrustesD.geti(i), tangentD.geti(i));
        gauge.SetGaugePosition(GaugeBand(i, n, 49, 50));
    }
    return sums.Finish(n);
}

} // namespace ovalis
