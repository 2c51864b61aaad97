// The density raster of plot(): how many dots fall on each cell of a grid,
// marked by the core's plot as the other programs' plots mark their pixels,
// and the colours those plots give the counts.
//
// The core's headers come before R's (in glue.h), whose macros clash with
// C++ names.
#include "plot/DistancePlot.h"

#include "glue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ovalis::r {

namespace {

// A map of a width x height raster over [x0, x1] x [y0, y1]: the corners'
// cells centred on the corners.
PixelMap gridMap(double x0, double x1, double y0, double y1, int width, int height)
{
    PixelMap map;
    map.minX = x0;
    map.maxY = y1;
    map.factX = (width - 1) / (x1 > x0 ? x1 - x0 : 1.0);
    map.factY = (height - 1) / (y1 > y0 ? y1 - y0 : 1.0);
    map.width = width;
    map.height = height;
    return map;
}

// The dots (x[k], y[k]) marked in rows of at most 2^20, as rows of pairs.
SEXP pixelCounts(SEXP x, SEXP y, SEXP limits, SEXP size)
{
    if (TYPEOF(x) != REALSXP || TYPEOF(y) != REALSXP || XLENGTH(x) != XLENGTH(y) || TYPEOF(limits) != REALSXP
        || XLENGTH(limits) != 4 || TYPEOF(size) != INTSXP || XLENGTH(size) != 2)
        throw Error("invalid raster from R");
    const double* l = REAL(limits);
    const int* cells = INTEGER(size);
    if (cells[0] < 2 || cells[1] < 2 || cells[0] > 8192 || cells[1] > 8192)
        throw Error("invalid raster from R");
    PairMarks marks(gridMap(l[0], l[1], l[2], l[3], cells[0], cells[1]), PairMarking::Counts);
    constexpr R_xlen_t kRow = R_xlen_t{1} << 20;
    const R_xlen_t count = XLENGTH(x);
    std::int32_t row = 1;
    for (R_xlen_t start = 0; start < count; start += kRow, ++row)
        marks.MarkRow(row, REAL(x) + start, REAL(y) + start, static_cast<std::int32_t>(std::min(kRow, count - start)));
    if (marks.Fault())
        std::rethrow_exception(marks.Fault());
    return BuildR([&] { return CountsOf(marks); });
}

// "#RRGGBB" of each count's density colour (the fullest pixel holding most),
// "transparent" for none.
SEXP densityColors(SEXP counts, SEXP most)
{
    if (TYPEOF(counts) != REALSXP || TYPEOF(most) != REALSXP || XLENGTH(most) != 1 || !(REAL(most)[0] >= 1))
        throw Error("invalid counts from R");
    const auto fullest = static_cast<std::uint32_t>(std::min(REAL(most)[0], 4294967295.0));
    return BuildR([&] {
        const R_xlen_t n = XLENGTH(counts);
        SEXP out = PROTECT(Rf_allocVector(STRSXP, n));
        SEXP none = PROTECT(Rf_mkChar("transparent"));
        for (R_xlen_t k = 0; k < n; ++k) {
            const double c = REAL(counts)[k];
            if (!(c >= 1)) {
                SET_STRING_ELT(out, k, none);
                continue;
            }
            // A TColor is 0x00BBGGRR.
            const TColor color = DensityColor(static_cast<std::uint32_t>(std::min(c, 4294967295.0)), fullest);
            char text[8];
            std::snprintf(text, sizeof text, "#%02X%02X%02X", color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
            SET_STRING_ELT(out, k, Rf_mkChar(text));
        }
        UNPROTECT(2);
        return out;
    });
}

} // namespace

PixelMap SquareMap(const TDistanceExtents& extents, int cells)
{
    const double largest = std::max(extents.MaxProcrustesD, extents.MaxTangentD);
    const double upper = largest > 0.0 && std::isfinite(largest) ? RoundedUp(largest) : 1.0;
    return gridMap(0.0, upper, 0.0, upper, cells, cells);
}

double RoundedUp(double x)
{
    const double unit = std::pow(10.0, std::floor(std::log10(x)) - 1.0);
    return std::ceil(x / unit) * unit;
}

SEXP CountsOf(const PairMarks& marks)
{
    const R_xlen_t width = marks.Map().width, height = marks.Map().height;
    SEXP out = PROTECT(Rf_allocMatrix(REALSXP, static_cast<int>(height), static_cast<int>(width)));
    double* cell = REAL(out);
    for (R_xlen_t y = 0; y < height; ++y)
        for (R_xlen_t x = 0; x < width; ++x)
            cell[x * height + y] = marks.Index().Count(static_cast<std::size_t>(y * width + x));
    UNPROTECT(1);
    return out;
}

} // namespace ovalis::r

extern "C" SEXP ovalis_pixel_counts(SEXP x, SEXP y, SEXP limits, SEXP size)
{
    BEGIN_RCPP
    return ovalis::r::Guarded([&](ovalis::r::RPlatform&) { return ovalis::r::pixelCounts(x, y, limits, size); });
    END_RCPP
}

extern "C" SEXP ovalis_density_colors(SEXP counts, SEXP most)
{
    BEGIN_RCPP
    return ovalis::r::Guarded([&](ovalis::r::RPlatform&) { return ovalis::r::densityColors(counts, most); });
    END_RCPP
}
