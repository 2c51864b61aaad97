#include "PlotFixtures.h"
#include "Recorders.h"
#include "TestSupport.h"

#include "base/Errors.h"
#include "base/Platform.h"
#include "plot/DistancePlot.h"

#include <cmath>
#include <limits>

using namespace ovalis;
using ovalis::test::PlotData;
using ovalis::test::RecordingCanvas;
using ovalis::test::RecordingPlatform;

namespace {

// Options as a fresh program has them (no INI file open).
TOptionsOrd defaults() { return TOptionsOrd(kPlotSection); }

} // namespace

TEST(DataToPixel, RoundsHalvesToEvenAndAddsTheMargins)
{
    TOptionsOrd o = defaults();
    o.xMargin = 25;
    o.yMargin = 10;
    o.min_x = 1.0;
    o.max_y = 10.0;
    o.FactX = 1.0;
    o.FactY = 1.0;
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
    TOptionsOrd o = defaults();
    o.FactX = 1e9;
    o.FactY = 1.0;
    o.xMargin = 0;
    EXPECT_EQ(2147483647, DataToPixel(o, 2.147483647, 0).x);
    EXPECT_THROW_MSG(DataToPixel(o, 2.2, 0), RangeError, "Range check error");
    o.xMargin = 1;  // the margin counts
    EXPECT_THROW_MSG(DataToPixel(o, 2.147483647, 0), RangeError, "Range check error");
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
        {1e6, 0.0, 100.0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.step, TickStep(c.rx, c.ry)) << c.rx << " " << c.ry;
}

TEST(DrawDistancePlot, EqualScalesRunBothAxesFromZeroToTheLargerMaximum)
{
    PlotData d = PlotData::Four();
    TOptionsOrd o = defaults();
    RecordingCanvas canvas;
    const PlotExtent e = DrawDistancePlot(canvas, 400, 300, o, d.inputs(), {true, false});
    EXPECT_EQ(0.0, o.min_x);
    EXPECT_EQ(0.0, o.min_y);
    EXPECT_DOUBLE_EQ(0.18, o.max_x);
    EXPECT_DOUBLE_EQ(0.18, o.max_y);
    EXPECT_DOUBLE_EQ(350 / 0.18, o.FactX);
    EXPECT_DOUBLE_EQ(250 / 0.18, o.FactY);
    EXPECT_EQ(400, e.ActualWidth);
    EXPECT_EQ(300, e.ActualHeight);
}

TEST(DrawDistancePlot, RealMinimaSpanTheDistancesThemselves)
{
    PlotData d = PlotData::Four();
    TOptionsOrd o = defaults();
    o.xMargin = 10;
    o.yMargin = 20;
    RecordingCanvas canvas;
    const PlotExtent e = DrawDistancePlot(canvas, 300, 200, o, d.inputs(), {false, false});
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
    TOptionsOrd o = defaults();
    RecordingCanvas canvas;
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
    TOptionsOrd o = defaults();
    o.radius = 4;
    o.LabelPoints = true;
    o.LabelSize = 12;
    o.PointColor = 0x00FF00;
    RecordingCanvas canvas;
    DrawDistancePlot(canvas, 500, 400, o, d.inputs(), {false, false});

    ASSERT_EQ(6u, canvas.ellipses.size());
    ASSERT_EQ(6u, canvas.texts.size());
    const char* labels[] = {"1,2", "1,3", "2,3", "1,4", "2,4", "3,4"};
    std::size_t k = 0;
    for (int i = 2; i <= 4; ++i)
        for (int j = 1; j < i; ++j, ++k) {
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
    TOptionsOrd o = defaults();
    o.LabelPoints = true;
    o.PointFill = true;
    o.PointColor = 0x123456;
    RecordingCanvas canvas;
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
    TOptionsOrd o = defaults();
    o.AxesStyle = 2;
    o.AxesColor = 0x808080;
    RecordingCanvas canvas;
    DrawDistancePlot(canvas, 400, 300, o, d.inputs(), {true, false});

    const auto blue = canvas.linesOfColor(kBlue);
    ASSERT_EQ(1u, blue.size());
    const Ticoords origin = DataToPixel(o, 0, 0);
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
    const Ticoords end = DataToPixel(o, 0.18, 0.95 * 0.18);
    EXPECT_EQ(origin.x, red[0].x0);
    EXPECT_EQ(origin.y, red[0].y0);
    EXPECT_EQ(end.x, red[0].x1);
    EXPECT_EQ(end.y, red[0].y1);
}

TEST(DrawAxes, TicksEveryStepWithEveryTenthTwiceAsLong)
{
    TOptionsOrd o = defaults();
    o.radius = 3;
    o.AxesColor = 0x0000AA;
    o.AxesWidth = 4;
    o.xMargin = o.yMargin = 0;
    o.min_x = o.min_y = 0.0;
    o.max_x = 0.25;
    o.max_y = 0.25;
    o.FactX = o.FactY = 400;
    RecordingCanvas canvas;
    DrawAxes(canvas, o, 100, 100, 0.0, 0.0, 0.25, 0.25);

    // Two axes drawn with width 2, then 26 ticks each (0 .. 0.25 by 0.01).
    ASSERT_EQ(2u + 2 * 26u, canvas.lines.size());
    const auto& vertical = canvas.lines[0];
    EXPECT_EQ(2, vertical.pen.Width);
    EXPECT_EQ(0x0000AA, vertical.pen.Color);
    EXPECT_EQ((std::vector<std::int32_t>{0, 100, 0, 0}),
              (std::vector<std::int32_t>{vertical.x0, vertical.y0, vertical.x1, vertical.y1}));
    for (int k = 1; k <= 26; ++k) {
        const auto& tick = canvas.lines[static_cast<std::size_t>(k)];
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
    const auto& tenthX = canvas.lines[28 + 9];
    EXPECT_EQ(36, tenthX.x0);
    EXPECT_EQ(100 - 6, tenthX.y0);
    EXPECT_EQ(100 + 6, tenthX.y1);
}

TEST(DrawAxes, ANegativeLowerCornerGetsTicksBelowZeroAndRealMinimaStartOffTheGrid)
{
    TOptionsOrd o = defaults();
    o.xMargin = o.yMargin = 0;
    o.min_x = o.min_y = -0.02;
    o.max_x = o.max_y = 0.035;
    o.FactX = o.FactY = 1000;
    RecordingCanvas canvas;
    DrawAxes(canvas, o, 55, 55, -0.02, -0.02, 0.035, 0.035);
    // Each axis: -0.02, -0.01, ..., 0.03 (6) then -0.01, -0.02 (2).
    ASSERT_EQ(2u + 2 * 8u, canvas.lines.size());
    EXPECT_EQ(55 - 0, canvas.lines[1].y0);    // at -0.02, the lower corner
    EXPECT_EQ(55 - 50, canvas.lines[6].y0);   // at 0.03
    EXPECT_EQ(55 - 10, canvas.lines[7].y0);   // second run: -0.01
    EXPECT_EQ(55 - 0, canvas.lines[8].y0);    // and -0.02
}

TEST(DrawDistancePlot, RadiusZeroDrawsNoDotsAndZeroLengthTicks)
{
    PlotData d = PlotData::Four();
    TOptionsOrd o = defaults();
    o.radius = 0;
    o.LabelPoints = true;
    RecordingCanvas canvas;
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
    TOptionsOrd o = defaults();
    RecordingPlatform platform;
    RecordingCanvas canvas;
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
    EXPECT_EQ(2u, second.ellipses.size());
    EXPECT_EQ(2u, platform.errors.size());
}

TEST(DrawDistancePlot, ErrorsBeforeTheLinesReachTheCaller)
{
    PlotData d = PlotData::Four();
    d.extents.MaxProcrustesD = std::nan("");
    TOptionsOrd o = defaults();
    RecordingPlatform platform;
    RecordingCanvas canvas;
    EXPECT_THROW_MSG(DrawDistancePlot(canvas, 400, 300, o, d.inputs(), {false, false}), FloatingPointError,
                     "Invalid floating point operation");
    EXPECT_TRUE(platform.errors.empty());
}

TEST(DrawDistancePlot, EqualDistancesDrawOverAFallbackRange)
{
    // Every pair at the same distances: no extent in the mode with real minima.
    PlotData d = PlotData::Pairs(3, [](int, int) { return 0.05; }, [](int, int) { return 0.04; });
    TOptionsOrd o = defaults();
    RecordingPlatform platform;
    RecordingCanvas canvas;
    const PlotExtent e = DrawDistancePlot(canvas, 400, 300, o, d.inputs(), {false, false});
    EXPECT_TRUE(platform.errors.empty());
    EXPECT_EQ(400, e.ActualWidth);
    EXPECT_DOUBLE_EQ(0.045, o.min_x);
    EXPECT_DOUBLE_EQ(0.055, o.max_x);
    EXPECT_DOUBLE_EQ(0.036, o.min_y);
    EXPECT_DOUBLE_EQ(0.044, o.max_y);
    ASSERT_EQ(3u, canvas.ellipses.size());
    // The dots sit in the middle of the plot.
    EXPECT_EQ(200 - 3, canvas.ellipses[0].left);
    EXPECT_EQ(150 - 3, canvas.ellipses[0].top);

    // All distances 0 (every mode starts at 0 then): the axes run to 0.1.
    PlotData zero = PlotData::Pairs(3, [](int, int) { return 0.0; }, [](int, int) { return 0.0; });
    for (const PlotMode mode : {PlotMode{true, false}, PlotMode{false, false}, PlotMode{false, true}}) {
        RecordingCanvas c;
        DrawDistancePlot(c, 400, 300, o, zero.inputs(), mode);
        EXPECT_EQ(0.0, o.min_x);
        EXPECT_DOUBLE_EQ(0.1, o.max_x);
        EXPECT_DOUBLE_EQ(0.1, o.max_y);
    }
}

TEST(DrawDistancePlot, AStoredAxesStyleBeyondTheListDrawsSolid)
{
    PlotData d = PlotData::Four();
    TOptionsOrd o = defaults();
    o.AxesStyle = 9;
    RecordingCanvas canvas;
    DrawDistancePlot(canvas, 400, 300, o, d.inputs(), {true, false});
    EXPECT_EQ(PenStyle::Solid, canvas.lines[0].pen.Style);
    o.AxesStyle = 3;
    RecordingCanvas dashDot;
    DrawDistancePlot(dashDot, 400, 300, o, d.inputs(), {true, false});
    EXPECT_EQ(PenStyle::DashDot, dashDot.lines[0].pen.Style);
}
