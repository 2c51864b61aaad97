/*
 * Tests the distance plot, where each pair of specimens is a dot at its Procrustes distance across
 * and tangent distance up, or each specimen at its distances to the reference. It covers
 * DataToPixel, TickStep, TickDecimals, DrawAxes, LayOutPlot, and DrawDistancePlot's dots, lines,
 * legend, numbers and density key. A RecordingCanvas keeps every line, ellipse, fill and text, so
 * expectations replay DataToPixel on the limits and factors each drawing writes back into the
 * options. PlotData builds the distance matrices and extents; RecordingPlatform collects messages
 * a drawing reports instead of throwing.
 */
#include "PlotFixtures.h"
#include "Recorders.h"
#include "TestSupport.h"

#include "base/Errors.h"
#include "base/Format.h"
#include "base/Platform.h"
#include "plot/DistancePlot.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

using namespace ovalis;
using ovalis::test::PlotData;
using ovalis::test::RecordingCanvas;
using ovalis::test::RecordingPlatform;

namespace {

// The bare plot, whose geometry and dots most tests check.
TOptionsOrd classic()
{
    // Each test starts from these options and changes only what it checks; the 25-pixel margins
    // and the dot radius of 3 that later expectations assume come from here, and numbers, equal
    // aspect and density colours are off.
    return test::ClassicOptions();
}

} // namespace

TEST(DataToPixel, RoundsHalvesToEvenAndAddsTheMargins)
{
    TOptionsOrd o = classic();
    o.xMargin = 25;
    o.yMargin = 10;
    o.min_x = 1.0;
    o.max_y = 10.0;
    o.FactX = 1.0;
    o.FactY = 1.0;
    // With both factors 1, a value maps to its distance past min_x, or below max_y, rounded half
    // to even, plus the margin: x 3.5 lies 2.5 past min_x 1 and becomes 25 + 2, and y 6.5 lies 3.5
    // below max_y 10 and becomes 10 + 4.
    struct Case {
        double x, y;
        std::int32_t px, py;
    } cases[] = {
        {3.5, 7.5, 25 + 2, 10 + 2},   // 2.5 -> 2 and 2.5 -> 2
        {4.5, 6.5, 25 + 4, 10 + 4},   // 3.5 -> 4 and 3.5 -> 4
        {1.4, 9.6, 25 + 0, 10 + 0},   // 0.4 -> 0
        {2.6, 8.4, 25 + 2, 10 + 2},   // 1.6 -> 2
        {0.5, 10.5, 25 + 0, 10 + 0},  // -0.5 -> 0: left of and above the data corner
        {-0.5, 11.5, 25 - 2, 10 - 2}, // -1.5 -> -2
    };
    for (const Case& c : cases) {
        const Ticoords p = DataToPixel(o, c.x, c.y);
        EXPECT_EQ(c.px, p.x) << c.x;
        EXPECT_EQ(c.py, p.y) << c.y;
    }
}

TEST(DataToPixel, RefusesPixelsBeyond32BitsAndInvalidValues)
{
    TOptionsOrd o = classic();
    o.FactX = 1e9;
    o.FactY = 1.0;
    o.xMargin = 0;
    // At FactX 1e9 with no margin, 2.147483647 maps exactly to the largest 32-bit value, while 2.2
    // would need 2.2e9 and is refused with RangeError.
    EXPECT_EQ(2147483647, DataToPixel(o, 2.147483647, 0).x);
    EXPECT_THROW_MSG(DataToPixel(o, 2.2, 0), RangeError, "Range check error");
    o.xMargin = 1;  // the margin counts
    EXPECT_THROW_MSG(DataToPixel(o, 2.147483647, 0), RangeError, "Range check error");
    // NaN and infinity fail with FloatingPointError rather than RangeError, on either axis.
    EXPECT_THROW_MSG(DataToPixel(o, std::nan(""), 0), FloatingPointError, "Invalid floating point operation");
    EXPECT_THROW_MSG(DataToPixel(o, 0, std::numeric_limits<double>::infinity()), FloatingPointError,
                     "Invalid floating point operation");
}

TEST(TickStep, TheLargerRangePassingEachBoundaryDecides)
{
    struct Case {
        double rx, ry, step;
    } cases[] = {
        {0.25, 0.0, 0.01}, {0.3, 0.3, 0.01}, {0.31, 0.0, 0.1}, {0.0, 0.31, 0.1}, {3.0, 3.0, 0.1},
        {3.01, 0.1, 1.0},  {30.0, 0.0, 1.0}, {0.0, 31.0, 10.0}, {300.0, 0.0, 10.0}, {0.2, 300.5, 100.0},
        {3000.0, 0.0, 100.0}, {0.0, 3001.0, 1000.0}, {1e6, 0.0, 100000.0},
    };
    // The table fits the smallest power of ten, never below 0.01, that divides the larger range
    // into at most 30 steps: 0.3 / 0.01 = 30 keeps 0.01, 0.31 needs 0.1, and 3001 / 100 > 30 needs
    // 1000.
    for (const Case& c : cases)
        EXPECT_EQ(c.step, TickStep(c.rx, c.ry)) << c.rx << " " << c.ry;
}

TEST(TickStep, AnyRangeGetsAFewTicks)
{
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    const double most = std::numeric_limits<double>::max();
    const double ranges[]
        = {0.0, 1e-300, 1e-12, 0.01, 0.3, 2999.0, 3000.0, 3000.5, 30000.0, 1e6, 1.4e15, 3e15, 1e100, 1e300, most};
    // Each range is paired with zero, a smaller range and NaN; the step must be finite and
    // positive, leave at most 31 ticks, and not depend on which axis holds which range.
    for (const double r : ranges)
        for (const double other : {0.0, r / 7, nan}) {
            const double step = TickStep(r, other);
            ASSERT_TRUE(std::isfinite(step) && step > 0) << r;
            EXPECT_LE(r / step, 31.0) << r;
            EXPECT_EQ(step, TickStep(other, r)) << r;
        }
    // An infinite range is treated like the largest finite one, and two NaNs fall back to the
    // smallest step.
    EXPECT_EQ(TickStep(most, 0.0), TickStep(inf, 0.0));
    EXPECT_EQ(0.01, TickStep(nan, nan));
}

TEST(DrawDistancePlot, AxesReachingFarHaveFewTicks)
{
    // A tangent distance of 1.4e15 (a rounding residue divided by it): the
    // axes still get a few dozen ticks, and so does each mode.
    PlotData d = PlotData::Pairs(
        5, [](int i, int j) { return 0.1 * (i + j); },
        [](int i, int j) { return i == 5 && j == 1 ? 1.4e15 : 0.05 * i; });
    // The one tangent distance of 1.4e15 sets the tangent range; the bounds on lines and texts
    // show the tick step grows with it in both modes, with and without numbers.
    for (const PlotMode mode : {PlotMode{true, false}, PlotMode{false, false}})
        for (const bool numbers : {false, true}) {
            TOptionsOrd o = classic();
            o.AxisNumbers = numbers;
            RecordingCanvas canvas;
            DrawDistancePlot(canvas, 640, 480, o, d.inputs(), mode);
            EXPECT_GT(canvas.lines.size(), 4u);
            EXPECT_LT(canvas.lines.size(), 100u) << mode.EqualScales << numbers;
            EXPECT_LT(canvas.texts.size(), 40u);
        }
}

TEST(DrawDistancePlot, EqualScalesRunBothAxesFromZeroToTheLargerMaximum)
{
    PlotData d = PlotData::Four();
    TOptionsOrd o = classic();
    RecordingCanvas canvas;
    const PlotExtent e = DrawDistancePlot(canvas, 400, 300, o, d.inputs(), {true, false});
    EXPECT_EQ(0.0, o.min_x);
    EXPECT_EQ(0.0, o.min_y);
    EXPECT_DOUBLE_EQ(0.18, o.max_x);
    EXPECT_DOUBLE_EQ(0.18, o.max_y);
    // Both axes run 0 .. 0.18, but without EqualAspect each factor fills its own side: 400 − 2 ·
    // 25 = 350 pixels across and 300 − 50 = 250 up.
    EXPECT_DOUBLE_EQ(350 / 0.18, o.FactX);
    EXPECT_DOUBLE_EQ(250 / 0.18, o.FactY);
    EXPECT_EQ(400, e.ActualWidth);
    EXPECT_EQ(300, e.ActualHeight);
}

TEST(DrawDistancePlot, RealMinimaSpanTheDistancesThemselves)
{
    PlotData d = PlotData::Four();
    TOptionsOrd o = classic();
    o.xMargin = 10;
    o.yMargin = 20;
    RecordingCanvas canvas;
    const PlotExtent e = DrawDistancePlot(canvas, 300, 200, o, d.inputs(), {false, false});
    // The limits are the smallest and largest distances of PlotData::Four, so the ranges are 0.18
    // − 0.04 = 0.14 and 0.171 − 0.038 = 0.133.
    EXPECT_DOUBLE_EQ(0.04, o.min_x);
    EXPECT_DOUBLE_EQ(0.038, o.min_y);
    EXPECT_DOUBLE_EQ(0.18, o.max_x);
    EXPECT_DOUBLE_EQ(0.171, o.max_y);
    EXPECT_DOUBLE_EQ(0.14, o.range_x);
    EXPECT_DOUBLE_EQ(0.133, o.range_y);
    EXPECT_EQ(300, e.ActualWidth);
    EXPECT_EQ(200, e.ActualHeight);
    // The background covers the drawn extent.
    ASSERT_EQ(1u, canvas.fills.size());
    EXPECT_EQ(300, canvas.fills[0].right);
    EXPECT_EQ(200, canvas.fills[0].bottom);
    EXPECT_EQ(kWhite, canvas.fills[0].brush.Color);
}

TEST(DrawDistancePlot, DistanceToReferenceRaisesTheMaximaForGood)
{
    PlotData d = PlotData::Four();
    TOptionsOrd o = classic();
    RecordingCanvas canvas;
    // Drawing to the reference writes the larger maxima of the distances to the reference, 0.2 and
    // 0.25, into d.extents as well as into the options.
    DrawDistancePlot(canvas, 400, 300, o, d.inputs(), {true, true});
    // Equal scales play no part here.
    EXPECT_EQ(0.0, o.min_x);
    EXPECT_EQ(0.0, o.min_y);
    EXPECT_DOUBLE_EQ(0.2, o.max_x);
    EXPECT_DOUBLE_EQ(0.25, o.max_y);
    EXPECT_DOUBLE_EQ(0.2, d.extents.MaxProcrustesD);
    EXPECT_DOUBLE_EQ(0.25, d.extents.MaxTangentD);
    EXPECT_DOUBLE_EQ(0.04, d.extents.MinProcrustesD);

    // Back in the pairwise modes the raised maxima stay.
    RecordingCanvas again;
    // Equal scales now take the larger kept maximum, 0.25, for both axes, while real minima keep
    // 0.2 across and 0.25 up.
    DrawDistancePlot(again, 400, 300, o, d.inputs(), {true, false});
    EXPECT_DOUBLE_EQ(0.25, o.max_x);
    EXPECT_DOUBLE_EQ(0.25, o.max_y);
    DrawDistancePlot(again, 400, 300, o, d.inputs(), {false, false});
    EXPECT_DOUBLE_EQ(0.2, o.max_x);
    EXPECT_DOUBLE_EQ(0.25, o.max_y);
}

TEST(DrawDistancePlot, DotsSitWhereDataToPixelPutsThemWithPairLabels)
{
    PlotData d = PlotData::Four();
    TOptionsOrd o = classic();
    o.radius = 4;
    o.LabelPoints = true;
    o.LabelSize = 12;
    o.PointColor = 0x00FF00;
    RecordingCanvas canvas;
    // With labels, every pair gets a dot and a text, in the order (2,1), (3,1), (3,2), (4,1) and
    // so on, which the loop below follows.
    DrawDistancePlot(canvas, 500, 400, o, d.inputs(), {false, false});

    ASSERT_EQ(6u, canvas.ellipses.size());
    ASSERT_EQ(6u, canvas.texts.size());
    // A label names the lower-numbered specimen first.
    const char* labels[] = {"1,2", "1,3", "2,3", "1,4", "2,4", "3,4"};
    std::size_t k = 0;
    for (int i = 2; i <= 4; ++i)
        for (int j = 1; j < i; ++j, ++k) {
            // Each ellipse is the square of half-side 4 around the pixel, outlined by a solid
            // 1-pixel pen in PointColor and left unfilled; its label starts at the dot's right
            // edge, 8 pixels above the centre, in LabelSize.
            const Ticoords p = DataToPixel(o, d.procrustes->Getij(i, j), d.tangent->Getij(i, j));
            const auto& e = canvas.ellipses[k];
            EXPECT_EQ(p.x - 4, e.left);
            EXPECT_EQ(p.y - 4, e.top);
            EXPECT_EQ(p.x + 4, e.right);
            EXPECT_EQ(p.y + 4, e.bottom);
            EXPECT_EQ(0x00FF00, e.pen.Color);
            EXPECT_EQ(PenStyle::Solid, e.pen.Style);
            EXPECT_EQ(1, e.pen.Width);
            EXPECT_EQ(BrushStyle::Clear, e.brush.Style);
            EXPECT_EQ(labels[k], canvas.texts[k].text);
            EXPECT_EQ(p.x + 4, canvas.texts[k].x);
            EXPECT_EQ(p.y - 8, canvas.texts[k].y);
            EXPECT_EQ(12, canvas.texts[k].size);
        }
}

TEST(DrawDistancePlot, ToReferenceDotsCarryTheSpecimenNumberAndFillWhenAsked)
{
    PlotData d = PlotData::Pairs(7, [](int i, int j) { return 0.01 * (i + j); }, [](int i, int j) { return 0.01 * (i + j); });
    for (int i = 1; i <= 7; ++i) {
        d.procrustesToRef->Puti(i, 0.01 * i);
        d.tangentToRef->Puti(i, 0.012 * i);
    }
    TOptionsOrd o = classic();
    o.LabelPoints = true;
    o.PointFill = true;
    o.PointColor = 0x123456;
    RecordingCanvas canvas;
    // Distances to the reference give one dot per specimen, labelled with its number and filled in
    // PointColor because PointFill is set, at the classic radius of 3.
    DrawDistancePlot(canvas, 400, 300, o, d.inputs(), {false, true});
    ASSERT_EQ(7u, canvas.texts.size());
    EXPECT_EQ("7", canvas.texts[6].text);
    ASSERT_EQ(7u, canvas.ellipses.size());
    EXPECT_EQ(BrushStyle::Solid, canvas.ellipses[6].brush.Style);
    EXPECT_EQ(0x123456, canvas.ellipses[6].brush.Color);
    const Ticoords p = DataToPixel(o, d.procrustesToRef->geti(7), d.tangentToRef->geti(7));
    EXPECT_EQ(p.x - 3, canvas.ellipses[6].left);
    EXPECT_EQ(p.y - 3, canvas.ellipses[6].top);
    // No regression line to the reference.
    EXPECT_TRUE(canvas.linesOfColor(kRed).empty());
}

TEST(DrawDistancePlot, ReferenceLinesRunFromTheOriginToTheLargestProcrustesDistance)
{
    PlotData d = PlotData::Four();
    TOptionsOrd o = classic();
    o.AxesStyle = 2;
    o.AxesColor = 0x808080;
    RecordingCanvas canvas;
    // AxesStyle 2 gives the Y = X line its dotted pen, as the expectations below show.
    DrawDistancePlot(canvas, 400, 300, o, d.inputs(), {true, false});

    // Y = X, then where the regression covers it again in short strokes.
    const auto blue = canvas.linesOfColor(kBlue);
    ASSERT_EQ(2u, blue.size());
    const Ticoords origin = DataToPixel(o, 0, 0);
    // Both reference lines run from the origin to the largest Procrustes distance, 0.18, which is
    // here also the upper end of both axes.
    const Ticoords diagonal = DataToPixel(o, 0.18, 0.18);
    EXPECT_EQ(origin.x, blue[0].x0);
    EXPECT_EQ(origin.y, blue[0].y0);
    EXPECT_EQ(diagonal.x, blue[0].x1);
    EXPECT_EQ(diagonal.y, blue[0].y1);
    // In the axes' style, width 1.
    EXPECT_EQ(PenStyle::Dot, blue[0].pen.Style);
    EXPECT_EQ(1, blue[0].pen.Width);

    const auto red = canvas.linesOfColor(kRed);
    ASSERT_EQ(1u, red.size());
    // The regression ends at 0.95 times 0.18, the slope PlotData::Four sets, with no intercept.
    const Ticoords end = DataToPixel(o, 0.18, 0.95 * 0.18);
    EXPECT_EQ(origin.x, red[0].x0);
    EXPECT_EQ(origin.y, red[0].y0);
    EXPECT_EQ(end.x, red[0].x1);
    EXPECT_EQ(end.y, red[0].y1);
}

namespace {

// The data rectangle of o's last drawing in pixels, edges included.
struct PixelFrame {
    std::int32_t left, top, right, bottom;
};

PixelFrame frameOf(const TOptions& o)
{
    // The pixel of (min_x, min_y) gives the left and bottom edges and that of (max_x, max_y) the
    // right and top ones, because y grows downward.
    const Ticoords low = DataToPixel(o, o.min_x, o.min_y), high = DataToPixel(o, o.max_x, o.max_y);
    return {low.x, high.y, high.x, low.y};
}

// The data a pixel of o's last drawing stands for.
std::pair<double, double> pixelToData(const TOptions& o, double px, double py)
{
    // Undoes DataToPixel without its rounding, so a drawn pixel comes back within half a pixel's
    // worth of data, margins and any shift included.
    return {o.min_x + (px - o.xMargin - o.xShift) / o.FactX, o.max_y - (py - o.yMargin - o.yShift) / o.FactY};
}

} // namespace

TEST(DrawDistancePlot, ReferenceLinesStayInsideTheDataRectangleInEveryMode)
{
    struct Case {
        const char* what;
        PlotMode mode;
        double slope, intercept;
        std::int32_t axesWidth; // the axes' own; the lines keep one pixel
        double scale;
        bool numbers;
        bool redCut; // the regression as given runs past the rectangle
    } cases[] = {
        {"real minima", {false, false}, 0.95, 0.0, 1, 1.0, true, true},
        {"real minima, bare", {false, false}, 0.95, 0.0, 1, 1.0, false, true},
        {"real minima, wide axes", {false, false}, 0.95, 0.0, 5, 1.0, true, true},
        {"real minima on paper", {false, false}, 0.95, 0.0, 1, 6.25, true, true},
        {"real minima on paper, odd pen", {false, false}, 0.95, 0.0, 1, 2.5, false, true},
        {"real minima, steep", {false, false}, 1.6, -0.03, 1, 1.0, true, true},
        {"equal scales, steep", {true, false}, 1.5, 0.0, 1, 1.0, true, true},
        {"equal scales, below the axis", {true, false}, 0.9, -0.05, 2, 1.0, false, true},
        {"equal scales, inside", {true, false}, 0.95, 0.0, 1, 1.0, true, false},
        {"to the reference", {true, true}, 0.95, 0.0, 1, 1.0, true, false},
        {"to the reference on paper", {false, true}, 0.95, 0.0, 3, 3.0, false, false},
    };
    for (const Case& c : cases) {
        PlotData d = PlotData::Four();
        // Specimen 2's distance to the reference, 0.3, exceeds every tangent distance to it, so Y
        // = X must be cut at the top in the reference modes.
        d.procrustesToRef->Puti(2, 0.3); // Y = X beyond the tangent maximum
        d.slope = c.slope;
        TOptionsOrd o = classic();
        o.AxisNumbers = c.numbers;
        o.AxesWidth = c.axesWidth;
        PlotInputs in = d.inputs();
        in.RegressionIntercept = c.intercept;
        RecordingCanvas canvas;
        canvas.Scale = c.scale;
        // The picture scales with the canvas: at 6.25 it is 4000 × 3000 pixels.
        const std::int32_t w = static_cast<std::int32_t>(std::lround(640 * c.scale));
        DrawDistancePlot(canvas, w, w * 3 / 4, o, in, c.mode);
        // frameOf reads the limits and factors this drawing wrote into o.
        const PixelFrame f = frameOf(o);
        // A pen wider than a pixel reaches half its width past the ends.
        const auto pen = static_cast<std::int32_t>(std::lround(c.scale));
        // For scale 2.5 the pen is lround(2.5) = 3, so each end must stay 1 pixel inside the
        // rectangle, and an end on the edge may lie up to 2 pixels from it.
        const std::int32_t inset = pen / 2, most = (pen + 1) / 2; // an odd pen's half rounds either way

        // Every stroke of the lines' colours, names in the legend included.
        std::size_t strokes = 0;
        for (const TColor colour : {kBlue, kRed})
            for (const auto& l : canvas.linesOfColor(colour)) {
                ++strokes;
                for (const auto& [x, y] : {std::pair{l.x0, l.y0}, std::pair{l.x1, l.y1}}) {
                    EXPECT_GE(x, f.left + inset) << c.what;
                    EXPECT_LE(x, f.right - inset) << c.what;
                    EXPECT_GE(y, f.top + inset) << c.what;
                    EXPECT_LE(y, f.bottom - inset) << c.what;
                }
            }
        // To the reference only Y = X is drawn; otherwise both lines must appear.
        EXPECT_GE(strokes, c.mode.DistanceToReference ? 1u : 2u) << c.what;

        // Each line, its first stroke, keeps to its course, and one cut
        // ends on the rectangle's edge.
        auto onEdge = [&](std::int32_t x, std::int32_t y) {
            return x - f.left <= most || f.right - x <= most || y - f.top <= most || f.bottom - y <= most;
        };
        const auto blue = canvas.linesOfColor(kBlue);
        ASSERT_FALSE(blue.empty()) << c.what;
        for (const auto& [x, y] : {std::pair{blue[0].x0, blue[0].y0}, std::pair{blue[0].x1, blue[0].y1}}) {
            const auto [dx, dy] = pixelToData(o, x, y);
            // Rounding moves each end by at most half a pixel on each axis, which 1.5 pixels at
            // the finer scale covers.
            EXPECT_NEAR(dx, dy, 1.5 / std::min(o.FactX, o.FactY)) << c.what;
        }
        if (c.mode.DistanceToReference) {
            EXPECT_LE(blue[0].y1 - f.top, most) << c.what; // cut at the top
            continue;
        }
        const auto red = canvas.linesOfColor(kRed);
        ASSERT_FALSE(red.empty()) << c.what;
        for (const auto& [x, y] : {std::pair{red[0].x0, red[0].y0}, std::pair{red[0].x1, red[0].y1}}) {
            const auto [dx, dy] = pixelToData(o, x, y);
            // The regression's y error also carries slope times the x error, so the tolerance
            // grows with 1 + slope.
            EXPECT_NEAR(c.slope * dx + c.intercept, dy, 1.5 * (1 + c.slope) / std::min(o.FactX, o.FactY)) << c.what;
        }
        const Ticoords start = DataToPixel(o, 0.0, c.intercept);
        const Ticoords end = DataToPixel(o, d.extents.MaxProcrustesD, c.slope * d.extents.MaxProcrustesD + c.intercept);
        // asGiven holds when the red line runs unchanged from (0, intercept) to the largest
        // Procrustes distance; it must be false exactly in the cases marked as cut.
        const bool asGiven = red[0].x0 == start.x && red[0].y0 == start.y && red[0].x1 == end.x && red[0].y1 == end.y;
        EXPECT_EQ(!c.redCut, asGiven) << c.what;
        // A cut line has at least one end on the rectangle's edge.
        if (c.redCut)
            EXPECT_TRUE(onEdge(red[0].x0, red[0].y0) || onEdge(red[0].x1, red[0].y1)) << c.what;
    }
}

TEST(DrawDistancePlot, ALineThatMissesTheDataRectangleIsNotDrawn)
{
    PlotData d = PlotData::Four();
    TOptionsOrd o = classic();
    PlotInputs in = d.inputs();
    in.RegressionIntercept = 1.0; // far above the distances
    for (const bool numbers : {false, true}) {
        o.AxisNumbers = numbers;
        RecordingCanvas canvas;
        DrawDistancePlot(canvas, 400, 300, o, in, {false, false});
        EXPECT_TRUE(canvas.linesOfColor(kRed).empty());
        // Nor named: the legend names Y = X alone.
        EXPECT_EQ(numbers ? 2u : 1u, canvas.linesOfColor(kBlue).size());
        EXPECT_TRUE(std::none_of(canvas.texts.begin(), canvas.texts.end(),
                                 [](const auto& t) { return t.text == "Regression"; }));
        EXPECT_EQ(numbers, std::any_of(canvas.texts.begin(), canvas.texts.end(),
                                       [](const auto& t) { return t.text == "Y = X"; }));
    }
}

TEST(DrawDistancePlot, WhereTheRegressionCoversYEqualsXItShowsThroughInStrokes)
{
    struct Case {
        double slope;
        std::uint8_t style;
        bool shown;     // strokes of Y = X over the regression
        bool wholeLine; // along all of Y = X
        PenStyle strokes;
    } cases[] = {
        {1.0, 0, true, true, PenStyle::Dot},
        {1.0, 2, true, true, PenStyle::Dash}, // dotted lines get dashes
        {1.0, 1, true, true, PenStyle::Dot},
        {0.99, 0, true, false, PenStyle::Dot}, // from the origin while they meet
        {0.8, 0, false, false, PenStyle::Solid},
        {1.3, 0, false, false, PenStyle::Solid},
        {1.0, 5, false, false, PenStyle::Solid}, // lines of no style, nothing to show through
    };
    // Y = X shows through only where the regression lies within about a pixel of it: slope 1.0
    // covers the whole line, 0.99 only near the origin, and 0.8 and 1.3 nowhere.
    for (const Case& c : cases) {
        PlotData d = PlotData::Four();
        d.slope = c.slope;
        TOptionsOrd o = classic();
        o.AxesStyle = c.style;
        o.EqualAspect = true;
        RecordingCanvas canvas;
        // EqualAspect on a square picture makes Y = X rise at 45 degrees, which the checks below
        // rely on.
        DrawDistancePlot(canvas, 600, 600, o, d.inputs(), {true, false});
        const auto blue = canvas.linesOfColor(kBlue);
        ASSERT_EQ(c.shown ? 2u : 1u, blue.size()) << c.slope;
        if (!c.shown)
            continue;
        const auto& identity = blue[0];
        const auto& over = blue[1];
        // The strokes use a dotted pen unless the axes' own style is the dotted one, 2, which gets
        // dashes so that the two can be told apart.
        EXPECT_EQ(c.strokes, over.pen.Style) << c.slope;
        EXPECT_EQ(1, over.pen.Width);
        // Drawn after the regression, so on top of it.
        const auto red
            = std::find_if(canvas.lines.begin(), canvas.lines.end(), [](const auto& l) { return l.pen.Color == kRed; });
        const auto mine
            = std::find_if(canvas.lines.begin(), canvas.lines.end(), [&](const auto& l) { return l.pen == over.pen; });
        // Positions in the full line list show the strokes come after the red line.
        EXPECT_LT(red - canvas.lines.begin(), mine - canvas.lines.begin());
        // On Y = X, from the origin.
        EXPECT_EQ(identity.x0, over.x0);
        EXPECT_EQ(identity.y0, over.y0);
        // On a 45-degree line, the x and y offsets from the origin are equal and opposite in
        // screen coordinates, so their sum stays within a pixel.
        EXPECT_LE(std::abs((over.x1 - identity.x0) + (over.y1 - identity.y0)), 1) << c.slope; // at 45 degrees
        if (c.wholeLine) {
            EXPECT_EQ(identity.x1, over.x1);
            EXPECT_EQ(identity.y1, over.y1);
        } else {
            EXPECT_LT(over.x1, identity.x1) << c.slope;
            // Ending where the regression has moved a pixel away.
            const auto [x, y] = pixelToData(o, over.x1, over.y1);
            // At x the vertical gap between the lines is x − slope · x in data units and FactY
            // times that in pixels; for a 45-degree line the perpendicular distance is that over
            // √2, and the strokes stop where it reaches about one pixel.
            EXPECT_NEAR(1.0, (x - c.slope * x) * o.FactY / std::sqrt(2.0), 0.3) << c.slope;
        }
    }
    // To the reference there is no regression to cover it.
    PlotData d = PlotData::Four();
    d.slope = 1.0;
    TOptionsOrd o = classic();
    RecordingCanvas canvas;
    DrawDistancePlot(canvas, 600, 600, o, d.inputs(), {true, true});
    EXPECT_EQ(1u, canvas.linesOfColor(kBlue).size());
}

TEST(DrawDistancePlot, RealMinimaTicksAndNumbersAreMultiplesOfTheStep)
{
    struct Case {
        double lowP, highP, lowT, highT;
        double step;
    } cases[] = {
        {0.0365, 0.086, 0.0363, 0.0858, 0.01}, {0.04, 0.18, 0.038, 0.171, 0.01}, {0.388, 0.95, 0.38, 0.93, 0.1},
        {0.0234567, 0.29, 0.0111, 0.3, 0.01},  {2.5, 17.3, 2.45, 16.0, 1.0},     {31.7, 402.0, 29.9, 380.0, 100.0},
    };
    for (const Case& c : cases)
        for (const bool numbers : {true, false}) {
            // Pairs spread over the given spans, their ends included.
            PlotData d = PlotData::Pairs(
                6, [&](int i, int j) { return c.lowP + (c.highP - c.lowP) * ((i * 7 + j * 3) % 11) / 10.0; },
                [&](int i, int j) { return c.lowT + (c.highT - c.lowT) * ((i * 5 + j) % 11) / 10.0; });
            // ((i · 7 + j · 3) mod 11) / 10 takes every value 0, 0.1, ..., 1, so each span's ends
            // occur among the pairs, as these assertions confirm.
            ASSERT_DOUBLE_EQ(c.lowP, d.extents.MinProcrustesD);
            ASSERT_DOUBLE_EQ(c.highT, d.extents.MaxTangentD);
            TOptionsOrd o = classic();
            o.AxisNumbers = numbers;
            RecordingCanvas canvas;
            DrawDistancePlot(canvas, 800, 600, o, d.inputs(), {false, false});
            // The plot's own ranges must lead to the expected step before the tick spacing can be
            // checked against it.
            ASSERT_EQ(c.step, TickStep(o.range_x, o.range_y));
            const PixelFrame f = frameOf(o);
            auto multiple = [&](double v) { return std::fabs(v / c.step - std::round(v / c.step)); };

            // The ticks: short black strokes across each axis, one at each
            // multiple of the step within it.
            std::vector<double> up, across;
            for (const auto& l : canvas.lines) {
                // Black strokes no longer than 12 pixels are ticks; the axes themselves are
                // longer.
                if (l.pen.Color != kBlack || std::max(std::abs(l.x1 - l.x0), std::abs(l.y1 - l.y0)) > 12)
                    continue;
                // A horizontal tick sits on the vertical axis and gives a tangent value; a
                // vertical one sits on the horizontal axis and gives a Procrustes value.
                if (l.y0 == l.y1)
                    up.push_back(pixelToData(o, f.left, l.y0).second);
                else
                    across.push_back(pixelToData(o, l.x0, f.bottom).first);
            }
            auto expectOnMultiples = [&](const std::vector<double>& ticks, double lower, double upper, double fact) {
                // Counts the multiples of the step inside [lower, upper], with slack for rounding:
                // 0.038 .. 0.171 by 0.01 gives floor(17.1) − ceil(3.8) + 1 = 14 ticks, 0.04 to
                // 0.17.
                const auto count = static_cast<std::size_t>(std::floor(upper / c.step + 1e-9)
                                                            - std::ceil(lower / c.step - 1e-9) + 1);
                EXPECT_EQ(count, ticks.size()) << lower;
                // Each tick must lie within 0.6 pixels of a multiple of the step.
                for (const double t : ticks)
                    EXPECT_LE(multiple(t), 0.6 / fact / c.step) << lower << " " << t;
            };
            expectOnMultiples(up, o.min_y, o.max_y, o.FactY);
            expectOnMultiples(across, o.min_x, o.max_x, o.FactX);

            // The numbers: left of the axis and below it, each a multiple
            // of their spacing (0.05, 0.10, ... rather than 0.04, 0.09, ...).
            std::vector<double> side, below;
            for (const auto& t : canvas.texts) {
                double v = 0;
                // Axis numbers are size-9 texts that parse as numbers; titles and legend names do
                // not parse.
                if (t.size != 9 || !TryStrToFloat(t.text, v))
                    continue;
                // Texts below the data rectangle number the horizontal axis; those left of it
                // number the vertical one.
                if (t.y > f.bottom)
                    below.push_back(v);
                else if (t.x < f.left)
                    side.push_back(v); // not the key's counts, inside
            }
            for (const std::vector<double>* axis : {&side, &below}) {
                // Each axis gets at least two numbers when numbers are asked for, and none
                // otherwise.
                EXPECT_EQ(numbers, axis->size() >= 2) << c.lowP;
                for (std::size_t m = 1; m < axis->size(); ++m) {
                    const double spacing = (*axis)[m] - (*axis)[m - 1];
                    EXPECT_GT(spacing, 0) << c.lowP;
                    // Every number must be a whole multiple of each gap between neighbours.
                    for (const double v : *axis)
                        EXPECT_NEAR(std::round(v / spacing), v / spacing, 1e-6) << v << " by " << spacing;
                }
            }
        }
}

TEST(DrawDistancePlot, AnAxisBetweenTwoRoundTicksNumbersItsEnds)
{
    // Procrustes distances 0.0412 .. 0.0478 and tangent ones 0.0405 ..
    // 0.0496 hold no multiple of the step, 0.01.
    PlotData d = PlotData::Pairs(
        6, [](int i, int j) { return 0.0412 + 0.0066 * ((i * 7 + j * 3) % 11) / 10.0; },
        [](int i, int j) { return 0.0405 + 0.0091 * ((i * 5 + j) % 11) / 10.0; });
    TOptionsOrd o = classic();
    o.AxisNumbers = true;
    RecordingCanvas canvas;
    // Neither range holds a multiple of 0.01, so each axis is numbered at its two ends instead, to
    // four decimals.
    DrawDistancePlot(canvas, 800, 600, o, d.inputs(), {false, false});
    std::vector<std::string> numbers;
    for (const auto& t : canvas.texts)
        if (double v = 0; t.size == 9 && TryStrToFloat(t.text, v))
            numbers.push_back(t.text);
    // The vertical, tangent axis is numbered first, then the horizontal one, each lower end first.
    EXPECT_EQ((std::vector<std::string>{"0.0405", "0.0496", "0.0412", "0.0478"}), numbers);
    // At the ends of the axes.
    const PixelFrame f = frameOf(o);
    for (const auto& t : canvas.texts) {
        // boxOf gives size-9 text a height of lround(4 · 9 / 3) = 12, so its middle lies 6 below
        // its top.
        const std::int32_t middle = t.y + 6; // half a line of the made-up font
        if (t.text == "0.0405")
            EXPECT_EQ(f.bottom, middle);
        if (t.text == "0.0496")
            EXPECT_EQ(f.top, middle);
    }
}

TEST(DrawAxes, TicksEveryStepWithEveryTenthTwiceAsLong)
{
    TOptionsOrd o = classic();
    o.radius = 3;
    o.AxesColor = 0x0000AA;
    o.AxesWidth = 4;
    o.xMargin = o.yMargin = 0;
    o.min_x = o.min_y = 0.0;
    o.max_x = 0.25;
    o.max_y = 0.25;
    o.FactX = o.FactY = 400;
    RecordingCanvas canvas;
    // DrawAxes draws 0 .. 0.25 both ways at 400 pixels per unit, so the span fills exactly the
    // 100-pixel square.
    DrawAxes(canvas, o, 100, 100, 0.0, 0.0, 0.25, 0.25);

    // Two axes drawn with width 2, then 26 ticks each (0 .. 0.25 by 0.01).
    ASSERT_EQ(2u + 2 * 26u, canvas.lines.size());
    const auto& vertical = canvas.lines[0];
    EXPECT_EQ(2, vertical.pen.Width);
    EXPECT_EQ(0x0000AA, vertical.pen.Color);
    // With zero margins the vertical axis runs from the corner (0, 100) up to (0, 0).
    EXPECT_EQ((std::vector<std::int32_t>{0, 100, 0, 0}),
              (std::vector<std::int32_t>{vertical.x0, vertical.y0, vertical.x1, vertical.y1}));
    for (int k = 1; k <= 26; ++k) {
        const auto& tick = canvas.lines[static_cast<std::size_t>(k)];
        // Tick k stands at (k − 1) · 0.01, 4 pixels apart at factor 400; counted from 0, the tenth
        // and twentieth ticks, at 0.09 and 0.19, reach two radii (6) and the others one (3).
        const int half = k % 10 == 0 ? 6 : 3;
        EXPECT_EQ(1, tick.pen.Width);
        EXPECT_EQ(-half, tick.x0) << k;
        EXPECT_EQ(half, tick.x1) << k;
        EXPECT_EQ(tick.y0, tick.y1);
        EXPECT_EQ(std::lround(100 - (k - 1) * 4.0), tick.y0) << k;
    }
    const auto& horizontal = canvas.lines[27];
    EXPECT_EQ(2, horizontal.pen.Width);
    EXPECT_EQ((std::vector<std::int32_t>{0, 100, 100, 100}),
              (std::vector<std::int32_t>{horizontal.x0, horizontal.y0, horizontal.x1, horizontal.y1}));
    // Index 28 + 9 is the tenth tick of the horizontal axis, at 0.09, which lies 0.09 · 400 = 36
    // pixels along.
    const auto& tenthX = canvas.lines[28 + 9];
    EXPECT_EQ(36, tenthX.x0);
    EXPECT_EQ(100 - 6, tenthX.y0);
    EXPECT_EQ(100 + 6, tenthX.y1);
}

TEST(DrawAxes, TicksFallOnMultiplesOfTheStepWhereverTheAxisStarts)
{
    struct Case {
        double lower, upper;
        std::vector<double> ticks; // each once, upward
        std::vector<bool> tenth;   // twice as long
    } cases[] = {
        {-0.02, 0.035, {-0.02, -0.01, 0.0, 0.01, 0.02, 0.03}, {false, true, false, false, false, false}},
        {0.0365, 0.085, {0.04, 0.05, 0.06, 0.07, 0.08}, {false, false, false, false, false}},
        {0.04, 0.1, {0.04, 0.05, 0.06, 0.07, 0.08, 0.09, 0.1}, {false, false, false, false, false, true, false}},
        {0.081,
         0.2,
         {0.09, 0.1, 0.11, 0.12, 0.13, 0.14, 0.15, 0.16, 0.17, 0.18, 0.19, 0.2},
         {true, false, false, false, false, false, false, false, false, false, true, false}},
        {0.0365, 0.0395, {}, {}}, // narrower than a step, between two
        {0.388, 0.95, {0.4, 0.5, 0.6, 0.7, 0.8, 0.9}, {false, false, false, false, false, true}},
        {12.5, 47.0, {20.0, 30.0, 40.0}, {false, false, false}},
    };
    // The step comes from the span: 12.5 .. 47 spans 34.5, more than 30 steps of 1, so ticks stand
    // every 10 at 20, 30 and 40; an axis narrower than a step between two multiples gets none.
    for (const Case& c : cases) {
        TOptionsOrd o = classic();
        o.xMargin = o.yMargin = 0;
        o.min_x = o.min_y = c.lower;
        o.max_x = o.max_y = c.upper;
        // These factors make each axis exactly 600 pixels long, whatever its span.
        o.FactX = o.FactY = 600 / (c.upper - c.lower);
        RecordingCanvas canvas;
        DrawAxes(canvas, o, 600, 600, c.lower, c.lower, c.upper, c.upper);
        // Each axis, then its ticks.
        ASSERT_EQ(2 + 2 * c.ticks.size(), canvas.lines.size()) << c.lower;
        for (std::size_t m = 0; m < c.ticks.size(); ++m) {
            const auto& up = canvas.lines[1 + m];
            const auto& across = canvas.lines[2 + c.ticks.size() + m];
            EXPECT_EQ(DataToPixel(o, c.lower, c.ticks[m]).y, up.y0) << c.lower << " " << c.ticks[m];
            EXPECT_EQ(DataToPixel(o, c.ticks[m], c.lower).x, across.x0) << c.lower << " " << c.ticks[m];
            // Every tenth by its value: 0.09, 0.19, ... as counted from 0.
            const Ticoords corner = DataToPixel(o, c.lower, c.lower);
            // Tick length tells the long ones: 6 beyond the axis for a tenth, 3 otherwise.
            EXPECT_EQ(c.tenth[m] ? 6 : 3, up.x1 - corner.x) << c.ticks[m];
            EXPECT_EQ(c.tenth[m] ? 6 : 3, across.y1 - corner.y) << c.ticks[m];
        }
    }
}

TEST(DrawDistancePlot, RadiusZeroDrawsNoDotsAndZeroLengthTicks)
{
    PlotData d = PlotData::Four();
    TOptionsOrd o = classic();
    o.radius = 0;
    o.LabelPoints = true;
    RecordingCanvas canvas;
    // Radius 0 removes the dots but keeps the labels, and the ticks, whose reach is a radius,
    // shrink to points.
    DrawDistancePlot(canvas, 400, 300, o, d.inputs(), {true, false});
    EXPECT_TRUE(canvas.ellipses.empty());
    EXPECT_EQ(6u, canvas.texts.size());
    const auto& tick = canvas.lines[1];
    EXPECT_EQ(tick.x0, tick.x1);
    EXPECT_EQ(tick.y0, tick.y1);
}

TEST(DrawDistancePlot, AnInvalidValueStopsTheLinesAndDotsWithOneMessage)
{
    PlotData d = PlotData::Four();
    d.slope = std::nan("");
    TOptionsOrd o = classic();
    RecordingPlatform platform;
    RecordingCanvas canvas;
    // A NaN slope is reported once through the platform after Y = X is drawn; the regression and
    // every dot are skipped, yet the picture keeps its size.
    const PlotExtent e = DrawDistancePlot(canvas, 400, 300, o, d.inputs(), {true, false});
    EXPECT_EQ((std::vector<std::string>{"Invalid floating point operation"}), platform.errors);
    EXPECT_EQ(400, e.ActualWidth);
    EXPECT_EQ(1u, canvas.linesOfColor(kBlue).size());
    EXPECT_TRUE(canvas.linesOfColor(kRed).empty());
    EXPECT_TRUE(canvas.ellipses.empty());

    // A NaN distance stops the dots at that pair.
    PlotData withNan = PlotData::Four();
    withNan.procrustes->Putij(3, 2, std::nan(""));
    RecordingCanvas second;
    DrawDistancePlot(second, 400, 300, o, withNan.inputs(), {true, false});
    // Pairs (2,1) and (3,1) come before (3,2), so two dots are drawn before the NaN ends them; the
    // platform now holds one message from each drawing.
    EXPECT_EQ(2u, second.ellipses.size());
    EXPECT_EQ(2u, platform.errors.size());
}

TEST(DrawDistancePlot, ErrorsBeforeTheLinesReachTheCaller)
{
    PlotData d = PlotData::Four();
    d.extents.MaxProcrustesD = std::nan("");
    TOptionsOrd o = classic();
    RecordingPlatform platform;
    RecordingCanvas canvas;
    // A NaN extent fails while laying out, before any line, and is thrown instead of reported.
    EXPECT_THROW_MSG(DrawDistancePlot(canvas, 400, 300, o, d.inputs(), {false, false}), FloatingPointError,
                     "Invalid floating point operation");
    EXPECT_TRUE(platform.errors.empty());
}

TEST(DrawDistancePlot, EqualDistancesDrawOverAFallbackRange)
{
    // Every pair at the same distances: no extent in the mode with real minima.
    PlotData d = PlotData::Pairs(3, [](int, int) { return 0.05; }, [](int, int) { return 0.04; });
    TOptionsOrd o = classic();
    RecordingPlatform platform;
    RecordingCanvas canvas;
    const PlotExtent e = DrawDistancePlot(canvas, 400, 300, o, d.inputs(), {false, false});
    EXPECT_TRUE(platform.errors.empty());
    EXPECT_EQ(400, e.ActualWidth);
    // With no spread, each axis runs a tenth of the common value either side: 0.05 gives 0.045 ..
    // 0.055, and 0.04 gives 0.036 .. 0.044.
    EXPECT_DOUBLE_EQ(0.045, o.min_x);
    EXPECT_DOUBLE_EQ(0.055, o.max_x);
    EXPECT_DOUBLE_EQ(0.036, o.min_y);
    EXPECT_DOUBLE_EQ(0.044, o.max_y);
    // The three dots fall on one pixel and are drawn once; they sit in the
    // middle of the plot.
    ASSERT_EQ(1u, canvas.ellipses.size());
    // The dot is centred on 200, 150, the middle of the 400 × 300 picture, with radius 3.
    EXPECT_EQ(200 - 3, canvas.ellipses[0].left);
    EXPECT_EQ(150 - 3, canvas.ellipses[0].top);

    // All distances 0 (every mode starts at 0 then): the axes run to 0.1.
    PlotData zero = PlotData::Pairs(3, [](int, int) { return 0.0; }, [](int, int) { return 0.0; });
    for (const PlotMode mode : {PlotMode{true, false}, PlotMode{false, false}, PlotMode{false, true}}) {
        RecordingCanvas c;
        // The same options serve every mode; each drawing overwrites the limits.
        DrawDistancePlot(c, 400, 300, o, zero.inputs(), mode);
        EXPECT_EQ(0.0, o.min_x);
        EXPECT_DOUBLE_EQ(0.1, o.max_x);
        EXPECT_DOUBLE_EQ(0.1, o.max_y);
    }
}

TEST(DrawDistancePlot, AStoredAxesStyleBeyondTheListDrawsSolid)
{
    PlotData d = PlotData::Four();
    TOptionsOrd o = classic();
    o.AxesStyle = 9;
    RecordingCanvas canvas;
    DrawDistancePlot(canvas, 400, 300, o, d.inputs(), {true, false});
    // lines[0] is the first axis, drawn in the pen AxesStyle selects.
    EXPECT_EQ(PenStyle::Solid, canvas.lines[0].pen.Style);
    o.AxesStyle = 3;
    RecordingCanvas dashDot;
    DrawDistancePlot(dashDot, 400, 300, o, d.inputs(), {true, false});
    EXPECT_EQ(PenStyle::DashDot, dashDot.lines[0].pen.Style);
}

namespace {

struct Pixel {
    std::int32_t x, y;
    // The defaulted three-way comparison orders pixels so that a std::set can hold them.
    auto operator<=>(const Pixel&) const = default;
};

// The pixels of the dots that DataToPixel gives the pairs of d.
std::set<Pixel> dotPixels(const TOptions& o, const PlotData& d)
{
    // Collects each distinct pixel once, so the set's size is the number of ellipses expected
    // without labels.
    std::set<Pixel> pixels;
    const auto n = static_cast<std::int32_t>(d.procrustes->nRows());
    for (std::int32_t i = 2; i <= n; ++i)
        for (std::int32_t j = 1; j < i; ++j) {
            const Ticoords p = DataToPixel(o, d.procrustes->Getij(i, j), d.tangent->Getij(i, j));
            pixels.insert({p.x, p.y});
        }
    return pixels;
}

std::set<Pixel> ellipseCentres(const RecordingCanvas& canvas, std::int32_t r)
{
    std::set<Pixel> centres;
    for (const auto& e : canvas.ellipses) {
        // Every ellipse must be a square of side 2r; its centre is the left and top edge plus r.
        EXPECT_EQ(e.left + 2 * r, e.right);
        EXPECT_EQ(e.top + 2 * r, e.bottom);
        centres.insert({e.left + r, e.top + r});
    }
    return centres;
}

} // namespace

TEST(DrawDistancePlot, WithoutLabelsDotsThatShareAPixelAreDrawnOnce)
{
    // 3,240 pairs on a coarse grid of values: many share a pixel.
    PlotData d = PlotData::Pairs(
        81, [](int i, int j) { return 0.01 * ((i * 7 + j * 3) % 13) + 0.02; },
        [](int i, int j) { return 0.009 * ((i * 5 + j) % 11) + 0.02; });
    TOptionsOrd o = classic();
    o.PointFill = true;
    o.PointColor = 0x2040A0;
    for (const PlotMode mode : {PlotMode{true, false}, PlotMode{false, false}}) {
        RecordingCanvas canvas;
        DrawDistancePlot(canvas, 400, 300, o, d.inputs(), mode);
        const std::set<Pixel> pixels = dotPixels(o, d);
        // 81 specimens give 81 · 80 / 2 = 3,240 pairs, yet fewer than 150 distinct pixels.
        EXPECT_LT(pixels.size(), 150u);
        // Without labels each occupied pixel gets exactly one ellipse, centred where DataToPixel
        // puts its pairs.
        EXPECT_EQ(pixels.size(), canvas.ellipses.size());
        EXPECT_EQ(pixels, ellipseCentres(canvas, 3));
        for (const auto& e : canvas.ellipses) {
            EXPECT_EQ((CanvasPen{0x2040A0, 1, PenStyle::Solid}), e.pen);
            EXPECT_EQ((CanvasBrush{0x2040A0, BrushStyle::Solid}), e.brush);
        }
    }

    // With labels every dot is drawn with its label, in pair order.
    o.LabelPoints = true;
    RecordingCanvas labelled;
    DrawDistancePlot(labelled, 400, 300, o, d.inputs(), {true, false});
    // With labels, dots sharing a pixel are no longer merged: all 3,240 dots and labels appear,
    // the last pair being 80,81.
    EXPECT_EQ(81u * 80u / 2u, labelled.ellipses.size());
    EXPECT_EQ(labelled.ellipses.size(), labelled.texts.size());
    EXPECT_EQ("80,81", labelled.texts.back().text);
}

TEST(DrawDistancePlot, DotsOnHalfPixelsRoundToEvenLikeDataToPixel)
{
    // 128 pixels per unit both ways: a distance of k / 256 lies exactly on
    // a half pixel for odd k.
    PlotData d = PlotData::Pairs(
        40, [](int i, int j) { return ((i * 37 + j * 11) % 256) / 256.0; },
        [](int i, int j) { return ((i * 13 + j * 29) % 256) / 256.0; });
    d.extents.MaxProcrustesD = d.extents.MaxTangentD = 1.0;
    TOptionsOrd o = classic();
    o.radius = 2;
    RecordingCanvas canvas;
    // Margins take 50 of the 178 pixels, leaving 128 for the span 0 .. 1 on both axes, so distance
    // k / 256 lands on pixel k / 2.
    DrawDistancePlot(canvas, 128 + 50, 128 + 50, o, d.inputs(), {true, false});
    ASSERT_EQ(128.0, o.FactX);
    // The dots' centres must round half pixels to even exactly as DataToPixel does.
    EXPECT_EQ(dotPixels(o, d), ellipseCentres(canvas, 2));
    EXPECT_EQ(25 + 2, DataToPixel(o, 5 / 256.0, 0).x);  // 2.5 -> 2
    EXPECT_EQ(25 + 4, DataToPixel(o, 7 / 256.0, 0).x);  // 3.5 -> 4
}

TEST(TickDecimals, TheFewestThatKeepNeighboursApartAndEachNumberNearItsTick)
{
    struct Case {
        double lower, step;
        int count;
        std::int32_t decimals;
    } cases[] = {
        {0.0, 0.01, 19, 2},       // 0.00 .. 0.18
        {0.0, 0.1, 16, 1},        // 0.0 .. 1.5
        {0.0, 1.0, 4, 0},         // 0 .. 3
        {0.0, 10.0, 5, 0},        // 0 .. 40
        {0.0234567, 0.01, 8, 4},  // 0.0235, 0.0335, ...: within a hundredth of a step
        {0.05, 0.01, 5, 2},
        {0.123456789, 0.1, 5, 3},
    };
    for (const Case& c : cases) {
        std::vector<double> values;
        for (int m = 0; m < c.count; ++m)
            values.push_back(c.lower + m * c.step);
        // For 0.123456789 by 0.1, two decimals give 0.12, 0.0035 off, more than a hundredth of the
        // step (0.001); three give 0.123, 0.00046 off, so 3. For 0.05 by 0.01, one decimal would
        // merge neighbours such as 0.05 and 0.06.
        EXPECT_EQ(c.decimals, TickDecimals(values, c.step)) << c.lower << " " << c.step;
    }
}

namespace {

struct TextBox {
    std::int32_t left, top, right, bottom;
};

// The box each text covers under RecordingCanvas's made-up font.
TextBox boxOf(const RecordingCanvas::Text& t)
{
    // The made-up font is 0.6 · size wide per character and 4/3 · size high, so "0.05" at size 9
    // is 22 × 12; upward text extends up from its point by its width.
    const std::int32_t w = static_cast<std::int32_t>(std::lround(0.6 * t.size * static_cast<double>(t.text.size())));
    const std::int32_t h = static_cast<std::int32_t>(std::lround(4.0 * t.size / 3.0));
    return t.up ? TextBox{t.x, t.y - w, t.x + h, t.y} : TextBox{t.x, t.y, t.x + w, t.y + h};
}

std::vector<std::string> textsOf(const RecordingCanvas& canvas)
{
    std::vector<std::string> out;
    for (const auto& t : canvas.texts)
        out.push_back(t.text);
    return out;
}

// Every text lies inside width x height and no two overlap.
void expectApartAndInside(const RecordingCanvas& canvas, std::int32_t width, std::int32_t height)
{
    for (std::size_t a = 0; a < canvas.texts.size(); ++a) {
        const TextBox b = boxOf(canvas.texts[a]);
        EXPECT_TRUE(b.left >= 0 && b.top >= 0 && b.right <= width && b.bottom <= height) << canvas.texts[a].text;
        for (std::size_t c = a + 1; c < canvas.texts.size(); ++c) {
            const TextBox o = boxOf(canvas.texts[c]);
            // Boxes overlap only if they intersect in both directions; edges that merely touch are
            // allowed.
            EXPECT_FALSE(b.left < o.right && o.left < b.right && b.top < o.bottom && o.top < b.bottom)
                << canvas.texts[a].text << " and " << canvas.texts[c].text;
        }
    }
}

} // namespace

TEST(DrawDistancePlot, AxisNumbersStandAtRoundLongTicksWithTitlesInWidenedMargins)
{
    PlotData d = PlotData::Four();  // both axes 0 .. 0.18, ticks every 0.01
    TOptionsOrd o = classic();
    o.AxisNumbers = true;
    o.AxesColor = 0x0000AA;
    RecordingCanvas canvas;
    const PlotExtent e = DrawDistancePlot(canvas, 800, 600, o, d.inputs(), {true, false});
    EXPECT_EQ(800, e.ActualWidth);
    EXPECT_EQ(600, e.ActualHeight);

    // The legend of the lines; numbers every fifth tick up the side, then
    // along the bottom; titles.
    EXPECT_EQ((std::vector<std::string>{"Y = X", "Regression", "0.00", "0.05", "0.10", "0.15", "0.00", "0.05", "0.10",
                                        "0.15", "Procrustes distance (radians)", "Tangent distance"}),
              textsOf(canvas));
    for (const auto& t : canvas.texts) {
        EXPECT_EQ(0x0000AA, t.color) << t.text;
        // Only the tangent title is drawn upward, and every text takes the axes' colour.
        EXPECT_EQ(t.text == "Tangent distance", t.up) << t.text;
    }
    expectApartAndInside(canvas, 800, 600);

    // Each number beside its tick, clear of the tick's reach.
    const Ticoords origin = DataToPixel(o, 0, 0);
    const Ticoords tenthUp = DataToPixel(o, 0, 0.1), tenthAcross = DataToPixel(o, 0.1, 0);
    const TextBox up = boxOf(canvas.texts[4]), across = boxOf(canvas.texts[8]);
    // Each number is centred on its tick: vertically for the up axis, horizontally for the one
    // across.
    EXPECT_EQ(tenthUp.y, (up.top + up.bottom) / 2);
    // The long ticks reach 6 pixels beyond the axis, so the numbers must start past that.
    EXPECT_LT(up.right, origin.x - 6);
    EXPECT_EQ(tenthAcross.x, (across.left + across.right) / 2);
    EXPECT_GT(across.top, origin.y + 6);
    // The margins grew on the left and at the bottom only as far as needed.
    EXPECT_GT(origin.x, 25);
    // The upward title must still fit inside the picture's left edge.
    EXPECT_GT(boxOf(canvas.texts[11]).left, 0);
    EXPECT_LT(600 - origin.y, 100);

    // The long ticks are the numbered round ones: 0 and 0.1 (k = 1, 11).
    const auto& vertical = canvas.lines[1];
    // With numbers, the long ticks move to the numbered values: the first tick, at 0, reaches 6
    // pixels left, while 0.09 reaches only 3.
    EXPECT_EQ(origin.x - 6, vertical.x0);
    EXPECT_EQ(origin.x - 3, canvas.lines[10].x0);  // at 0.09
    EXPECT_EQ(origin.x - 6, canvas.lines[11].x0);  // at 0.1
}

TEST(DrawDistancePlot, AxisNumbersUseTheDecimalCharacterAndTheRealMinima)
{
    test::DecimalScope comma(',');
    PlotData d = PlotData::Four();  // 0.04 .. 0.18 and 0.038 .. 0.171
    TOptionsOrd o = classic();
    o.AxisNumbers = true;
    RecordingCanvas canvas;
    DrawDistancePlot(canvas, 800, 600, o, d.inputs(), {false, false});
    const std::vector<std::string> texts = textsOf(canvas);
    ASSERT_GE(texts.size(), 4u);
    EXPECT_EQ("0,04", texts[2]); // the first round tick up the tangent axis, after the legend
    EXPECT_NE(texts.end(), std::find(texts.begin(), texts.end(), "0,14"));
    // The lower end, 0.038, is not numbered, because round ticks exist within the axis.
    EXPECT_EQ(texts.end(), std::find(texts.begin(), texts.end(), "0,038"));
    expectApartAndInside(canvas, 800, 600);
}

TEST(DrawDistancePlot, AxisNumbersGiveWayWhereThePictureIsSmall)
{
    PlotData d = PlotData::Four();
    TOptionsOrd o = classic();
    o.AxisNumbers = true;
    struct Case {
        std::int32_t width, height;
        bool numbers, titles;
    } cases[] = {{800, 600, true, true}, {345, 249, true, true}, {160, 120, true, false}, {60, 50, false, false}};
    // At 345 × 249 the numbers and titles still fit, at 160 × 120 only the numbers, and at 60 × 50
    // neither; in every case no text may overlap or leave the picture.
    for (const Case& c : cases) {
        RecordingCanvas canvas;
        const PlotExtent e = DrawDistancePlot(canvas, c.width, c.height, o, d.inputs(), {true, false});
        EXPECT_EQ(c.width, e.ActualWidth);
        const std::vector<std::string> texts = textsOf(canvas);
        EXPECT_EQ(c.numbers, !texts.empty()) << c.width;
        EXPECT_EQ(c.titles, std::find(texts.begin(), texts.end(), "Tangent distance") != texts.end()) << c.width;
        expectApartAndInside(canvas, c.width, c.height);
        if (!c.numbers) {
            // The bare plot, margins and long ticks included.
            EXPECT_EQ(25, DataToPixel(o, 0, 0).x);
            // Without numbers the margins stay at 25 and nothing shifts the data rectangle.
            EXPECT_EQ(0, o.xShift);
        }
    }
}

TEST(DrawDistancePlot, APrinterScaleWidensDotsTicksPensAndMargins)
{
    PlotData d = PlotData::Four();
    TOptionsOrd o = classic();
    o.PointFill = true;
    o.AxesWidth = 2;
    RecordingCanvas canvas;
    canvas.Scale = 12.5;  // 1200 dpi against 96
    const PlotExtent e = DrawDistancePlot(canvas, 5000, 4000, o, d.inputs(), {true, false});
    EXPECT_EQ(5000, e.ActualWidth);
    // Margins of 25 screen pixels.
    const Ticoords origin = DataToPixel(o, 0, 0);
    // 25 times 12.5 is 312.5, which becomes 313 on the canvas, while the options keep 25 in screen
    // units.
    EXPECT_EQ(313, origin.x);
    EXPECT_EQ(4000 - 313, origin.y);
    EXPECT_EQ(25, o.xMargin);
    // Dots of radius 3 and a pen of 1, scaled.
    ASSERT_FALSE(canvas.ellipses.empty());
    // Radius 3 · 12.5 = 37.5 becomes 38 and pen 1 · 12.5 = 12.5 becomes 13: scaled sizes round
    // halves away from zero, unlike DataToPixel's half to even.
    EXPECT_EQ(2 * 38, canvas.ellipses[0].right - canvas.ellipses[0].left);
    EXPECT_EQ(13, canvas.ellipses[0].pen.Width);
    // Axes of width 2 and ticks of 1, reaching out a radius (two for the
    // long ones).
    EXPECT_EQ(25, canvas.lines[0].pen.Width);
    EXPECT_EQ(13, canvas.lines[1].pen.Width);
    // The tick at 0 reaches one scaled radius, 38, left of the axis at 313, and the tenth tick, at
    // 0.09, reaches two.
    EXPECT_EQ(313 - 38, canvas.lines[1].x0);
    EXPECT_EQ(313 - 2 * 38, canvas.lines[10].x0);
    EXPECT_EQ(13, canvas.linesOfColor(kBlue)[0].pen.Width);
}

TEST(DrawDistancePlot, DotsBeyondThePictureAndBeyond32BitsAreDrawnAsEachWouldBe)
{
    // Extents that do not hold every distance (no compute makes them): a
    // dot beyond the picture is drawn where it falls, a dot beyond 32-bit
    // pixels ends the drawing there with the range error, after the lines
    // and the dots before it.
    PlotData d = PlotData::Four();
    d.procrustes->Putij(3, 1, 0.5);  // pair 1,3: right of the picture
    RecordingCanvas beyond;
    TOptionsOrd o = classic();
    DrawDistancePlot(beyond, 400, 300, o, d.inputs(), {true, false});
    ASSERT_EQ(6u, beyond.ellipses.size());
    // o still holds the scales of the last drawing, so this is where pair 1,3 was drawn.
    const Ticoords far = DataToPixel(o, 0.5, d.tangent->Getij(3, 1));
    EXPECT_GT(far.x, 400 + 3);
    EXPECT_EQ(1, std::count_if(beyond.ellipses.begin(), beyond.ellipses.end(),
                               [&](const auto& e) { return e.left == far.x - 3 && e.top == far.y - 3; }));

    d.procrustes->Putij(3, 2, 1e12);  // pair 2,3: beyond any pixel
    RecordingPlatform platform;
    RecordingCanvas huge;
    // The range error propagates to the caller instead of being reported, after the red line and
    // the two dots before pair 2,3.
    EXPECT_THROW_MSG(DrawDistancePlot(huge, 400, 300, o, d.inputs(), {true, false}), RangeError, "Range check error");
    EXPECT_EQ(2u, huge.ellipses.size());  // pairs 1,2 and 1,3
    EXPECT_EQ(1u, huge.linesOfColor(kRed).size());
    EXPECT_TRUE(platform.errors.empty());
}

TEST(LayOutPlot, EqualAspectGivesBothAxesOneScaleCentredInThePicture)
{
    // Both axes from 0 to 0.18 with equal scales; 0.2 and 0.25 to the
    // reference. Margins of 25: the data take 350 x 250 of 400 x 300.
    struct Case {
        std::int32_t width, height;
        PlotMode mode;
        double fact; // pixels per unit both ways
    } cases[] = {
        {400, 300, {true, false}, 250 / 0.18}, // landscape: the square is 250 wide
        {300, 500, {true, false}, 250 / 0.18}, // portrait: 250 high
        {400, 300, {false, true}, 250 / 0.25}, // to the reference: 0.2 x 0.25, not a square
        {400, 300, {true, true}, 250 / 0.25},
    };
    // Landscape: 350 / 0.18 across against 250 / 0.18 up, and the smaller wins. Portrait 300 × 500
    // leaves 250 across and 450 up, again 250 / 0.18. To the reference: 350 / 0.2 = 1750 against
    // 250 / 0.25 = 1000.
    for (const Case& c : cases) {
        PlotData d = PlotData::Four();
        TOptionsOrd o = classic();
        o.EqualAspect = true;
        RecordingCanvas canvas;
        const PlotExtent e = LayOutPlot(canvas, c.width, c.height, o, d.inputs(), c.mode);
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        EXPECT_DOUBLE_EQ(c.fact, o.FactX);
        EXPECT_DOUBLE_EQ(c.fact, o.FactY);
        // The picture keeps its size; the data rectangle sits in its middle.
        EXPECT_EQ(c.width, e.ActualWidth);
        EXPECT_EQ(c.height, e.ActualHeight);
        const Ticoords low = DataToPixel(o, o.min_x, o.min_y), high = DataToPixel(o, o.max_x, o.max_y);
        // The margins on the left and right, and above and below, differ by at most one pixel, so
        // the data rectangle is centred.
        EXPECT_LE(std::abs(low.x - (c.width - high.x)), 1);
        EXPECT_LE(std::abs(high.y - (c.height - low.y)), 1);
        // Each side is its range times the common factor, rounded.
        EXPECT_EQ(std::lround(o.range_x * c.fact), high.x - low.x);
        EXPECT_EQ(std::lround(o.range_y * c.fact), low.y - high.y);
    }

    // With real minima each axis keeps its own scale.
    PlotData d = PlotData::Four();
    TOptionsOrd o = classic();
    o.EqualAspect = true;
    RecordingCanvas canvas;
    LayOutPlot(canvas, 400, 300, o, d.inputs(), {false, false});
    // Real minima ignore EqualAspect: each factor fills its own side, and xShift stays 0.
    EXPECT_DOUBLE_EQ(350 / 0.14, o.FactX);
    EXPECT_DOUBLE_EQ(250 / 0.133, o.FactY);
    EXPECT_EQ(0, o.xShift);
}

TEST(DrawDistancePlot, WithEqualAspectYEqualsXRisesAt45DegreesBesideNumbersAndTitles)
{
    PlotData d = PlotData::Four();
    TOptionsOrd o = classic();
    o.EqualAspect = true;
    o.AxisNumbers = true;
    for (const auto& [w, h] : {std::pair{800, 600}, std::pair{345, 249}, std::pair{400, 700}}) {
        RecordingCanvas canvas;
        const PlotExtent e = DrawDistancePlot(canvas, w, h, o, d.inputs(), {true, false});
        EXPECT_EQ(w, e.ActualWidth);
        EXPECT_EQ(h, e.ActualHeight);
        const auto blue = canvas.linesOfColor(kBlue);
        ASSERT_FALSE(blue.empty());
        // Equal steps across and up mean Y = X rises at exactly 45 degrees.
        EXPECT_EQ(blue[0].x1 - blue[0].x0, blue[0].y0 - blue[0].y1) << w << "x" << h;
        // The line still spans more than half the shorter side, although numbers and titles share
        // the picture.
        EXPECT_GT(blue[0].x1 - blue[0].x0, std::min(w, h) / 2);
        expectApartAndInside(canvas, w, h);
        // The numbers and titles came along: the whole stays in the picture.
        const std::vector<std::string> texts = textsOf(canvas);
        EXPECT_NE(std::find(texts.begin(), texts.end(), "Tangent distance"), texts.end());
    }
    // The same plot draws the line from corner to corner when it may fill
    // the picture: flatter than 45 degrees on a landscape picture.
    o.EqualAspect = false;
    RecordingCanvas fill;
    DrawDistancePlot(fill, 800, 600, o, d.inputs(), {true, false});
    const auto blue = fill.linesOfColor(kBlue);
    // Without EqualAspect the 800 × 600 picture stretches the x axis, so the run exceeds the rise
    // by over 100 pixels.
    EXPECT_GT(blue[0].x1 - blue[0].x0, blue[0].y0 - blue[0].y1 + 100);
}

TEST(DensityColor, RunsFromDarkVioletForOneDotToYellowForTheFullestOnALogScale)
{
    EXPECT_EQ(0x540144, DensityColor(1, 1000));    // #440154
    EXPECT_EQ(0x25E7FD, DensityColor(1000, 1000)); // #FDE725
    EXPECT_EQ(0x540144, DensityColor(1, 1));       // one dot everywhere: one colour
    // Counts above the maximum keep the top colour.
    EXPECT_EQ(DensityColor(1000, 1000), DensityColor(5000, 1000));
    // Half way up the logarithm, the middle of the scale (teal).
    const TColor middle = DensityColor(31, 1000);
    EXPECT_NEAR(0x90, (middle >> 8) & 0xFF, 8);
    EXPECT_NEAR(0x8C, (middle >> 16) & 0xFF, 8);
    // Lighter with every step up.
    auto lightness = [](TColor c) { return 0.3 * (c & 0xFF) + 0.59 * ((c >> 8) & 0xFF) + 0.11 * ((c >> 16) & 0xFF); };
    double before = -1;
    // Counts 1, 2, 4, 7, 11, ... grow by about half each step up to 1000, and lightness must never
    // fall.
    for (std::uint32_t count = 1; count <= 1000; count = count * 3 / 2 + 1) {
        const double l = lightness(DensityColor(count, 1000));
        EXPECT_GE(l, before) << count;
        before = l;
    }
}

namespace {

// Pairs of specimens 1 .. n whose dots fall, from pair k = 1 on, on fewer and
// fewer pixels: the pairs (i, 1) each alone, the others all on one pixel.
PlotData crowdOnOnePixel(std::int32_t n)
{
    // Every pair has j < i, so a pair stays alone only when its smaller specimen is 1.
    return PlotData::Pairs(
        n, [](int i, int j) { return j == 1 ? 0.01 * i : 0.3; },
        [](int i, int j) { return j == 1 ? 0.009 * i : 0.28; });
}

} // namespace

TEST(DrawDistancePlot, DensityColoursPaintEachPixelsDotByItsCountTheFullestLast)
{
    const std::int32_t n = 30; // 29 lone dots, 406 on one pixel
    PlotData d = crowdOnOnePixel(n);
    TOptionsOrd o = classic();
    o.DensityColors = true;
    o.PointColor = 0x00FF00; // not used: the scale's colours are
    for (const bool withIndex : {false, true}) {
        RecordingCanvas canvas;
        DotIndex index;
        // Passing a DotIndex or not must leave the drawing unchanged.
        DrawDistancePlot(canvas, 500, 400, o, d.inputs(), {true, false}, withIndex ? &index : nullptr);
        const Ticoords crowd = DataToPixel(o, 0.3, 0.28);
        ASSERT_EQ(30u, canvas.ellipses.size());
        // The crowded pixel last, in the top colour; the lone ones before it.
        const auto& last = canvas.ellipses.back();
        EXPECT_EQ(crowd.x - 3, last.left);
        EXPECT_EQ(crowd.y - 3, last.top);
        EXPECT_EQ(DensityColor(406, 406), last.pen.Color);
        // Without PointFill the density colour goes to the outline only.
        EXPECT_EQ(BrushStyle::Clear, last.brush.Style);
        for (std::size_t k = 0; k + 1 < canvas.ellipses.size(); ++k)
            EXPECT_EQ(DensityColor(1, 406), canvas.ellipses[k].pen.Color) << k;
        // The key: its title, one dot at the left end and 406 at the right.
        const std::vector<std::string> texts = textsOf(canvas);
        EXPECT_EQ((std::vector<std::string>{"pairs per pixel", "1", "406"}), texts);
        // A bar running through the scale from the left.
        std::vector<TColor> bar;
        for (const auto& f : canvas.fills)
            if (f.brush.Color != kWhite)
                bar.push_back(f.brush.Color);
        ASSERT_GE(bar.size(), 30u);
        EXPECT_EQ(DensityColor(1, 406), bar.front());
        EXPECT_EQ(DensityColor(406, 406), bar.back());
        // fills[0] is the white background, so fills[1] is the bar's first cell, which starts
        // where the "1" is written.
        EXPECT_EQ(canvas.texts[1].x, canvas.fills[1].left);
    }

    // Filled dots take the colour inside too; labels keep their pair order.
    o.PointFill = true;
    o.LabelPoints = true;
    RecordingCanvas labelled;
    DrawDistancePlot(labelled, 500, 400, o, d.inputs(), {true, false});
    ASSERT_EQ(static_cast<std::size_t>(n * (n - 1) / 2), labelled.ellipses.size());
    // Pair 1,2 is alone on its pixel; pair 2,3, third in pair order, is on the crowded one.
    EXPECT_EQ((CanvasBrush{DensityColor(1, 406), BrushStyle::Solid}), labelled.ellipses[0].brush);   // pair 1,2
    EXPECT_EQ((CanvasBrush{DensityColor(406, 406), BrushStyle::Solid}), labelled.ellipses[2].brush); // pair 2,3
}

TEST(DrawDistancePlot, TheKeysCountsGroupTheirDigitsApartFromTheDecimalCharacter)
{
    struct Case {
        std::int32_t n; // all pairs on one pixel
        char decimal;
        const char* most;
    } cases[] = {
        {29, '.', "406"}, {60, '.', "1,770"}, {60, ',', "1.770"}, {1500, '.', "1,124,250"}, {1500, ',', "1.124.250"},
    };
    // The largest count is n(n − 1) / 2: 1500 specimens give 1,124,250 pairs, grouped by thousands
    // with whichever of comma and point is not the decimal character.
    for (const Case& c : cases) {
        test::DecimalScope decimal(c.decimal);
        PlotData d = PlotData::Pairs(
            c.n, [](int, int) { return 0.1; }, [](int, int) { return 0.09; });
        // All pairs share one value, so these maxima give the equal-scales axes a range around it.
        d.extents.MaxProcrustesD = d.extents.MaxTangentD = 0.2;
        TOptionsOrd o = classic();
        o.DensityColors = true;
        RecordingCanvas canvas;
        DrawDistancePlot(canvas, 500, 400, o, d.inputs(), {true, false});
        EXPECT_EQ((std::vector<std::string>{"pairs per pixel", "1", c.most}), textsOf(canvas)) << c.n;
        expectApartAndInside(canvas, 500, 400);
        // The count ends at the key's right edge, under the bar's.
        const auto& bar = canvas.fills.back();
        const auto& most = canvas.texts.back();
        // The count's right edge, its x plus 0.6 · 9 per character, meets the bar's right edge.
        EXPECT_EQ(bar.right, most.x + static_cast<std::int32_t>(std::lround(0.6 * 9 * std::string(c.most).size())));
    }
}

TEST(DrawDistancePlot, ToTheReferenceTheKeyCountsSpecimens)
{
    PlotData d = PlotData::Four();
    TOptionsOrd o = classic();
    o.DensityColors = true;
    RecordingCanvas canvas;
    DrawDistancePlot(canvas, 500, 400, o, d.inputs(), {true, true});
    // Every pixel holds one specimen here, so the key stops at 1 and every dot takes the one
    // colour.
    EXPECT_EQ((std::vector<std::string>{"specimens per pixel", "1"}), textsOf(canvas));
    for (const auto& e : canvas.ellipses)
        EXPECT_EQ(DensityColor(1, 1), e.pen.Color);
}

TEST(DrawDistancePlot, ALegendNamesBothLinesWhereFewestDotsAre)
{
    TOptionsOrd o = classic();
    o.AxisNumbers = true;
    o.EqualAspect = true;
    // Dots along Y = X leave the upper left corner free.
    PlotData along = PlotData::Four();
    RecordingCanvas canvas;
    DrawDistancePlot(canvas, 600, 500, o, along.inputs(), {true, false});
    auto find = [](const RecordingCanvas& c, const std::string& text) {
        return std::find_if(c.texts.begin(), c.texts.end(), [&](const auto& t) { return t.text == text; });
    };
    const auto identity = find(canvas, "Y = X"), regression = find(canvas, "Regression");
    ASSERT_NE(canvas.texts.end(), identity);
    ASSERT_NE(canvas.texts.end(), regression);
    // The names stand one above the other at the same left edge, Y = X on top.
    EXPECT_EQ(identity->x, regression->x);
    EXPECT_GT(regression->y, identity->y);
    const Ticoords origin = DataToPixel(o, 0, 0), far = DataToPixel(o, o.max_x, o.max_y);
    // Four's dots lie near Y = X, so the legend goes to the upper-left quarter of the data
    // rectangle.
    EXPECT_LT(identity->x, (origin.x + far.x) / 2);
    EXPECT_LT(identity->y, (origin.y + far.y) / 2);
    EXPECT_GT(identity->x, origin.x);
    EXPECT_GT(identity->y, far.y);
    // A short stroke of each line's colour left of its name, solid.
    const auto blue = canvas.linesOfColor(kBlue), red = canvas.linesOfColor(kRed);
    // Two red lines: the regression itself and its legend stroke, which lies below the Y = X
    // stroke.
    ASSERT_EQ(2u, red.size());
    ASSERT_FALSE(blue.empty());
    EXPECT_EQ(blue.back().y0, blue.back().y1);
    EXPECT_LT(blue.back().x1, identity->x);
    EXPECT_EQ(PenStyle::Solid, blue.back().pen.Style);
    EXPECT_EQ(red[1].y0, red[1].y1);
    EXPECT_GT(red[1].y0, blue.back().y0);
    expectApartAndInside(canvas, 600, 500);

    // Dots crowding the upper left push it to the lower right.
    PlotData crowded = PlotData::Pairs(
        12, [](int i, int j) { return 0.005 * ((i + j) % 5); },
        [](int i, int j) { return 0.2 - 0.005 * ((i * j) % 5); });
    // Distances near 0 across and 0.2 up fill the upper-left corner; maxima of 0.2 keep both axes
    // at 0 .. 0.2.
    crowded.extents.MaxProcrustesD = crowded.extents.MaxTangentD = 0.2;
    RecordingCanvas moved;
    DrawDistancePlot(moved, 600, 500, o, crowded.inputs(), {true, false});
    const auto name = find(moved, "Y = X");
    ASSERT_NE(moved.texts.end(), name);
    const Ticoords o2 = DataToPixel(o, 0, 0), f2 = DataToPixel(o, o.max_x, o.max_y);
    // The name must now lie right of and below the middle.
    EXPECT_GT(name->x, (o2.x + f2.x) / 2);
    EXPECT_GT(name->y, (o2.y + f2.y) / 2);

    // To the reference the legend names the one line there; a bare plot
    // has none.
    RecordingCanvas toReference;
    DrawDistancePlot(toReference, 600, 500, o, along.inputs(), {true, true});
    const auto only = find(toReference, "Y = X");
    ASSERT_NE(toReference.texts.end(), only);
    EXPECT_EQ(toReference.texts.end(), find(toReference, "Regression"));
    const auto strokes = toReference.linesOfColor(kBlue);
    // Two blue lines: Y = X itself and its legend stroke.
    ASSERT_EQ(2u, strokes.size());
    EXPECT_EQ(strokes[1].y0, strokes[1].y1);
    EXPECT_LT(strokes[1].x1, only->x);
    EXPECT_EQ(only->y + 6, strokes[1].y0); // half a line of the made-up font
    expectApartAndInside(toReference, 600, 500);
    o.AxisNumbers = false;
    RecordingCanvas none;
    DrawDistancePlot(none, 600, 500, o, along.inputs(), {true, false});
    EXPECT_EQ(none.texts.end(), find(none, "Y = X"));
    // Without axis numbers no text at all is drawn, legend included.
    EXPECT_EQ(0u, none.texts.size());
}

TEST(DrawDistancePlot, TheDefaultsOfANewUserDrawNumbersEqualAspectAndDensity)
{
    const TOptionsOrd o(kPlotSection);
    EXPECT_TRUE(o.AxisNumbers);
    EXPECT_TRUE(o.EqualAspect);
    // A fresh options object read from kPlotSection turns on all three, which classic() leaves
    // off.
    EXPECT_TRUE(o.DensityColors);
    PlotData d = PlotData::Four();
    TOptionsOrd drawn(kPlotSection);
    RecordingCanvas canvas;
    DrawDistancePlot(canvas, 800, 600, drawn, d.inputs(), {true, false});
    // Equal aspect gives one factor both ways.
    EXPECT_DOUBLE_EQ(drawn.FactX, drawn.FactY);
    const std::vector<std::string> texts = textsOf(canvas);
    for (const char* text : {"Y = X", "Regression", "pairs per pixel", "Tangent distance", "0.15"})
        EXPECT_NE(texts.end(), std::find(texts.begin(), texts.end(), text)) << text;
    expectApartAndInside(canvas, 800, 600);
}
