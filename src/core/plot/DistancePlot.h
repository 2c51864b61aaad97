// The distance plot: one dot per pair of specimens at (Procrustes distance,
// tangent distance), or per specimen at its two distances to the reference,
// with axes, the line Y = X (blue) and the regression line (red).
#pragma once

#include "analysis/DistanceComparison.h"
#include "model/DataList.h"
#include "model/Matrix.h"
#include "model/PointArrays.h"
#include "model/Vectors.h"
#include "plot/DotIndex.h"
#include "plot/PairMarks.h"
#include "plot/PlotCanvas.h"
#include "plot/PlotOptions.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ovalis {

// The results the drawing reads (the workspace's, see PlotInputsOf).
// DistanceExtents is the owner's own record: the to-reference mode raises its
// maxima there.
struct PlotInputs {
    std::int32_t SpecimenCount = 0;
    const Tmatrix* ProcrustesD = nullptr;  // lower triangles, (i, j) for i > j
    const Tmatrix* TangentD = nullptr;
    const TVect* ProcrustesDToRef = nullptr;  // element i for specimen i
    const TVect* TangentDToRef = nullptr;
    TDistanceExtents* DistanceExtents = nullptr;
    double RegressionSlope = 0.0;
    double RegressionIntercept = 0.0;
    // Their IDs name a dot; without them the row labels of ProcrustesD do.
    const TdataList* Specimens = nullptr;
    // Without the two matrices: the pairs' dots marked beforehand (used by
    // a drawing whose pixel map is theirs), a pass over the pairs that marks
    // them for another map (with counts or an index when asked), and the Procrustes
    // and tangent distances of one pair (i, j).
    std::shared_ptr<const PairMarks> Marks;
    std::function<std::shared_ptr<const PairMarks>(const PixelMap& map, PairMarking marking)> MarkPairs;
    std::function<std::pair<double, double>(std::int32_t i, std::int32_t j)> PairDistances;
};

// The two check marks of the plot window's "Options" menu.
struct PlotMode {
    bool EqualScales = true;
    bool DistanceToReference = false;
};

// Width and height in pixels of what a drawing covered, margins included.
struct PlotExtent {
    std::int32_t ActualWidth = 0;
    std::int32_t ActualHeight = 0;
};

// Lays the plot out on a width x height surface: the data rectangle for
// the mode (the to-reference mode raises data's extents, see PlotInputs),
// the room for axis numbers and titles when o asks for them, and the scale,
// the same both ways with o.EqualAspect when both axes start at 0. Leaves
// them in o's working fields, so that DataToPixel then maps data to the
// surface's pixels, and returns the drawn extent, margins included (width
// x height unless the margins leave no room). Text is measured on surface.
PlotExtent LayOutPlot(PlotCanvas& surface, std::int32_t width, std::int32_t height, TOptionsOrd& o,
                      const PlotInputs& data, PlotMode mode);

// Draws the whole plot on a width x height surface as LayOutPlot lays it
// out. An invalid floating-point value among the lines and dots stops the
// drawing there and shows "Invalid floating point operation" with ErrorBox;
// other errors pass to the caller. A zero data range is drawn over a small
// range around its value. The lines Y = X (blue) and the regression (red)
// are cut to the data rectangle, a wide pen's reach inside it; where the
// regression covers Y = X, short blue strokes on top keep Y = X in sight.
// Without point labels, dots that fall on one pixel are drawn once, so the
// cost follows the picture's pixels rather than the pairs; the picture is
// the same. With o.DensityColors each dot takes the colour of the number of
// dots on its pixel (DensityColor), without labels the fullest drawn last,
// and a colour key says what the colours count, its count with thousands
// separators. With o.AxisNumbers the long ticks carry numbers (an axis
// without a tick its two ends) and the axes their titles, in margins widened
// to hold them, and a legend names the reference lines. Legend and key
// sit in the corner of the data rectangle with the fewest dots. Lengths and pens
// are scaled by surface.Scale. index, when given, learns every dot's pixel.
PlotExtent DrawDistancePlot(PlotCanvas& surface, std::int32_t width, std::int32_t height, TOptionsOrd& o,
                            const PlotInputs& data, PlotMode mode, DotIndex* index = nullptr);

// The pixel map under which a drawing of the pairs (not of the distances to
// the reference) on this surface, width x height, puts the pair dots when
// the distances span these extents: DrawDistancePlot's own layout, text
// measured on the surface. Leaves o's working fields as that drawing would.
PixelMap PairPixelMap(PlotCanvas& surface, std::int32_t width, std::int32_t height, TOptionsOrd& o,
                      const TDistanceExtents& extents, bool equalScales);

// The colour of a dot whose pixel count dots share, when the fullest pixel
// holds most: a perceptual scale from dark violet (one dot) through blue
// and green to yellow (most), over the logarithm of the count.
TColor DensityColor(std::uint32_t count, std::uint32_t most);

// Fills the background and draws both axes with their ticks, one at each
// multiple of TickStep within the axis, every tenth long; (x0, y0) is the
// lower-left data corner and the crossing of the axes, (x1, y1) the upper
// right one.
void DrawAxes(PlotCanvas& surface, const TOptionsOrd& o, std::int32_t width, std::int32_t height, double x0,
              double y0, double x1, double y1);

// The distance between ticks for the data ranges of the two axes.
double TickStep(double rangeX, double rangeY) noexcept;

// The decimals the numbers of ticks at these values need: the fewest that
// keep neighbours apart and put each number within a hundredth of a step
// of its tick (at most 9).
std::int32_t TickDecimals(const std::vector<double>& values, double step);

// The ID of specimen i (1-based): from the data set, else the Procrustes
// distances' row labels, else empty.
std::string SpecimenID(const PlotInputs& data, std::int32_t i);

// The Procrustes and tangent distances of a dot: of pair (i, j), or of
// specimen i to the reference when j is 0; nothing when data holds no such
// dot.
std::optional<std::pair<double, double>> DotDistances(const PlotInputs& data, std::int32_t i, std::int32_t j);

// What the plot window says about a dot: which pair or specimen it is, its
// two distances, and how many dots share its pixel; one line each. Empty
// when the dot is not one of data's.
std::vector<std::string> DescribeDot(const PlotInputs& data, const DotIndex::Dot& dot);

// The pixel of a data point under o's last data rectangle, scale and shift;
// halves round to even. A non-finite value raises the invalid-operation error, a
// pixel beyond 32 bits the range error.
Ticoords DataToPixel(const TOptions& o, double x, double y);

} // namespace ovalis
