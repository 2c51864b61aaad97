#include "plot/DistancePlot.h"

#include "base/Errors.h"
#include "base/FloatMath.h"
#include "base/Format.h"
#include "base/Platform.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace ovalis {

namespace {

std::int32_t toInt32(std::int64_t v)
{
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        throw RangeError();
    return static_cast<std::int32_t>(v);
}

// margin + the nearest integer to offset * fact (halves to even).
std::int32_t toPixel(std::int32_t margin, double offset, double fact)
{
    const double v = offset * fact;
    if (!std::isfinite(v))
        fp::raise(FloatingPointError::Kind::InvalidOperation);
    const double r = std::nearbyint(v) + static_cast<double>(margin);
    if (!(r >= -2147483648.0 && r <= 2147483647.0))
        throw RangeError();
    return static_cast<std::int32_t>(r);
}

// Equal distances leave an axis without extent (a division by zero in its
// scale); spread it a tenth of the value to each side instead, or over
// 0 .. 0.1 at 0. A range lost in rounding counts as none, since its scale
// would throw the reference lines beyond any pixel.
void widenDegenerateRange(double& lo, double& hi)
{
    const double magnitude = std::fmax(std::fabs(lo), std::fabs(hi));
    if (!(hi - lo <= magnitude * 1e-5))
        return;
    const double mid = lo + (hi - lo) / 2;
    if (mid == 0.0) {
        lo = 0.0;
        hi = 0.1;
    } else {
        lo = mid - std::fabs(mid) / 10;
        hi = mid + std::fabs(mid) / 10;
    }
}

// Ticks along one axis, counted k = 1, 2, ... in each of two runs: from the
// lower corner upward while within the upper one, then from -step downward
// while within the lower one. Positions are lower + m * step rather than a
// running sum, so a tick that falls on the axis end is not lost to rounding.
template <typename Tick>
void tickRuns(double lower, double upper, double step, Tick&& tick)
{
    const double slack = step * 1e-9;
    std::int32_t k = 0;
    for (std::int64_t m = 0;; ++m) {
        const double t = lower + static_cast<double>(m) * step;
        if (!(t <= upper + slack))
            break;
        tick(t, ++k);
    }
    k = 0;
    for (std::int64_t m = 1;; ++m) {
        const double t = -static_cast<double>(m) * step;
        if (!(t >= lower - slack))
            break;
        tick(t, ++k);
    }
}

} // namespace

Ticoords DataToPixel(const TOptions& o, double x, double y)
{
    return {toPixel(o.xMargin, x - o.min_x, o.FactX), toPixel(o.yMargin, o.max_y - y, o.FactY)};
}

double TickStep(double rangeX, double rangeY) noexcept
{
    double step = 0.01;
    if (rangeX > 0.3 || rangeY > 0.3)
        step = 0.1;
    if (rangeX > 3 || rangeY > 3)
        step = 1;
    if (rangeX > 30 || rangeY > 30)
        step = 10;
    if (rangeX > 300 || rangeY > 300)
        step = 100;
    return step;
}

void DrawAxes(PlotCanvas& surface, const TOptionsOrd& o, std::int32_t width, std::int32_t height, double x0,
              double y0, double x1, double y1)
{
    surface.Brush = {o.BackgroundColor, BrushStyle::Solid};
    surface.FillRect(0, 0, width, height);

    surface.Pen = {o.AxesColor, o.AxesWidth, PenStyleOf(o.AxesStyle)};
    const double step = TickStep(x1 - x0, y1 - y0);
    const std::int64_t r = o.radius;

    const Ticoords origin = DataToPixel(o, x0, y0);
    const Ticoords top = DataToPixel(o, x0, y1);
    surface.MoveTo(origin.x, origin.y);
    surface.Pen.Width = 2;
    surface.LineTo(top.x, top.y);
    surface.Pen.Width = 1;
    tickRuns(y0, y1, step, [&](double t, std::int32_t k) {
        const Ticoords p = DataToPixel(o, x0, t);
        const std::int64_t half = k % 10 == 0 ? 2 * r : r;
        surface.MoveTo(toInt32(p.x - half), p.y);
        surface.LineTo(toInt32(p.x + half), p.y);
    });

    const Ticoords right = DataToPixel(o, x1, y0);
    surface.MoveTo(origin.x, origin.y);
    surface.Pen.Width = 2;
    surface.LineTo(right.x, right.y);
    surface.Pen.Width = 1;
    tickRuns(x0, x1, step, [&](double t, std::int32_t k) {
        const Ticoords p = DataToPixel(o, t, y0);
        const std::int64_t half = k % 10 == 0 ? 2 * r : r;
        surface.MoveTo(p.x, toInt32(p.y - half));
        surface.LineTo(p.x, toInt32(p.y + half));
    });
}

PlotExtent DrawDistancePlot(PlotCanvas& surface, std::int32_t width, std::int32_t height, TOptionsOrd& o,
                            const PlotInputs& data, PlotMode mode)
{
    TDistanceExtents none;
    TDistanceExtents& ext = data.DistanceExtents ? *data.DistanceExtents : none;
    const std::int32_t n = data.SpecimenCount;
    const bool toReference = mode.DistanceToReference && data.ProcrustesDToRef && data.TangentDToRef;

    // 1. The data rectangle.
    if (mode.DistanceToReference) {
        // The raised maxima stay in the workspace until the next compute.
        for (std::int32_t i = 1; toReference && i <= n; ++i) {
            const double p = data.ProcrustesDToRef->geti(i);
            const double t = data.TangentDToRef->geti(i);
            if (p > ext.MaxProcrustesD)
                ext.MaxProcrustesD = p;
            if (t > ext.MaxTangentD)
                ext.MaxTangentD = t;
        }
        o.min_x = o.min_y = 0.0;
        o.max_x = ext.MaxProcrustesD;
        o.max_y = ext.MaxTangentD;
    } else if (mode.EqualScales) {
        o.min_x = o.min_y = 0.0;
        o.max_x = o.max_y = ext.MaxProcrustesD > ext.MaxTangentD ? ext.MaxProcrustesD : ext.MaxTangentD;
    } else {
        o.min_x = ext.MinProcrustesD;
        o.min_y = ext.MinTangentD;
        o.max_x = ext.MaxProcrustesD;
        o.max_y = ext.MaxTangentD;
    }
    widenDegenerateRange(o.min_x, o.max_x);
    widenDegenerateRange(o.min_y, o.max_y);

    // 2.-3. Ranges and scales.
    o.range_x = o.max_x - o.min_x;
    o.range_y = o.max_y - o.min_y;
    o.FactX = fp::div(static_cast<double>(width) - 2.0 * o.xMargin, o.range_x);
    o.FactY = fp::div(static_cast<double>(height) - 2.0 * o.yMargin, o.range_y);

    // 4. The drawn extent, margins included.
    const Ticoords corner = DataToPixel(o, o.max_x, o.min_y);
    const PlotExtent extent{toInt32(std::int64_t{o.xMargin} + corner.x), toInt32(std::int64_t{o.yMargin} + corner.y)};

    // 5. Background and axes.
    DrawAxes(surface, o, extent.ActualWidth, extent.ActualHeight, o.min_x, o.min_y, o.max_x, o.max_y);

    // 6.-7. Reference lines and dots; an invalid value stops them with a message.
    try {
        surface.Pen.Color = kBlue;
        const Ticoords a = DataToPixel(o, 0.0, 0.0);
        const Ticoords b = DataToPixel(o, ext.MaxProcrustesD, ext.MaxProcrustesD);
        surface.MoveTo(a.x, a.y);
        surface.LineTo(b.x, b.y);
        if (!mode.DistanceToReference) {
            surface.Pen.Color = kRed;
            const double slope = data.RegressionSlope;
            const double intercept = data.RegressionIntercept;
            const Ticoords c = DataToPixel(o, 0.0, 0.0 * slope + intercept);
            const Ticoords d = DataToPixel(o, ext.MaxProcrustesD, slope * ext.MaxProcrustesD + intercept);
            surface.MoveTo(c.x, c.y);
            surface.LineTo(d.x, d.y);
        }

        surface.Pen = {o.PointColor, 1, PenStyle::Solid};
        surface.Brush.Style = BrushStyle::Clear;
        const std::int64_t r = o.radius;
        const CanvasBrush dotBrush =
            o.PointFill ? CanvasBrush{o.PointColor, BrushStyle::Solid} : CanvasBrush{surface.Brush.Color, BrushStyle::Clear};
        const CanvasBrush labelBrush{o.BackgroundColor, BrushStyle::Clear};
        auto point = [&](double x, double y, auto&& label) {
            const Ticoords p = DataToPixel(o, x, y);
            if (r > 0) {
                surface.Brush = dotBrush;
                surface.Ellipse(toInt32(p.x - r), toInt32(p.y - r), toInt32(p.x + r), toInt32(p.y + r));
            }
            if (o.LabelPoints) {
                surface.FontSize = o.LabelSize;
                surface.Brush = labelBrush;
                surface.TextOut(toInt32(p.x + r), toInt32(p.y - 2 * r), label());
            }
        };

        if (mode.DistanceToReference) {
            for (std::int32_t i = 1; toReference && i <= n; ++i)
                point(data.ProcrustesDToRef->geti(i), data.TangentDToRef->geti(i),
                      [i] { return Format("%d", {i}); });
        } else if (n >= 2 && data.ProcrustesD && data.TangentD) {
            const Tmatrix& pd = *data.ProcrustesD;
            const Tmatrix& td = *data.TangentD;
            // Checked once at the far corner; then half stores are read raw.
            pd.Getij(n, n - 1);
            td.Getij(n, n - 1);
            const bool raw = IsHalfKind(pd.kind()) && IsHalfKind(td.kind());
            for (std::int32_t i = 2; i <= n; ++i) {
                const std::size_t row = Tmatrix::HalfIndex(static_cast<std::size_t>(i), 1) - 1;
                for (std::int32_t j = 1; j < i; ++j) {
                    const double x = raw ? pd.halfData()[row + static_cast<std::size_t>(j) - 1] : pd.Getij(i, j);
                    const double y = raw ? td.halfData()[row + static_cast<std::size_t>(j) - 1] : td.Getij(i, j);
                    point(x, y, [i, j] { return Format("%d,%d", {j, i}); });
                }
            }
        }
    } catch (const FloatingPointError& e) {
        if (e.kind() != FloatingPointError::Kind::InvalidOperation)
            throw;
        ErrorBox(FloatingPointError::message(FloatingPointError::Kind::InvalidOperation));
    }
    return extent;
}

} // namespace ovalis
