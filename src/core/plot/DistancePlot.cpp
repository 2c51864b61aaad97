#include "plot/DistancePlot.h"

#include "base/Errors.h"
#include "base/FloatMath.h"
#include "base/Format.h"
#include "base/Platform.h"
#include "io/LineRoutines.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <limits>
#include <optional>
#include <tuple>

namespace ovalis {

namespace {

constexpr const char* kXTitle = "Procrustes distance (radians)";
constexpr const char* kYTitle = "Tangent distance";
constexpr std::int32_t kNumberPoints = 9;
constexpr std::int32_t kTitlePoints = 10;
// At most this many numbers along an axis.
constexpr std::size_t kMostNumbers = 8;
// A bound on the ticks of one run, far above what TickStep gives: a guard
// should a step ever fall below the spacing of doubles at the axis.
constexpr std::int64_t kMostTicks = 1000;

std::int32_t toInt32(std::int64_t v)
{
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        throw RangeError();
    return static_cast<std::int32_t>(v);
}

// A length in screen pixels on the surface: as it is at scale 1.
std::int64_t scaled(std::int64_t v, double scale)
{
    if (scale == 1.0)
        return v;
    return static_cast<std::int64_t>(std::clamp(std::round(static_cast<double>(v) * scale), -1e15, 1e15));
}

// A pen width on the surface; a scaled pen is never thinner than a pixel.
std::int32_t scaledPen(std::int32_t width, double scale)
{
    return scale == 1.0 ? width : toInt32(std::max<std::int64_t>(1, scaled(width, scale)));
}

double surfaceScale(const PlotCanvas& surface)
{
    return std::isfinite(surface.Scale) && surface.Scale > 0 ? surface.Scale : 1.0;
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

// The ticks of one axis: the multiples of the step within it, so that they
// fall on round values wherever the axis starts. The m-th, from 0, lies at
// (first + m) * step, a product rather than a running sum, so that a tick
// on an axis end is not lost to rounding.
struct TickRun {
    double first = 0; // the first tick's multiple of the step
    std::int64_t count = 0;
    double step = 0;
    double origin = 0; // where multiple 0 lies

    double at(std::int64_t m) const noexcept { return origin + (first + static_cast<double>(m)) * step; }
    // Whether the m-th tick lies at a multiple of every steps (-0 counts).
    bool multipleOf(std::int64_t m, std::int64_t every) const noexcept
    {
        return std::fmod(first + static_cast<double>(m), static_cast<double>(every)) == 0;
    }
};

TickRun ticksWithin(double lower, double upper, double step)
{
    TickRun run;
    run.step = step;
    if (!std::isfinite(lower) || !std::isfinite(upper) || !std::isfinite(step) || !(step > 0))
        return run;
    // A bound a hair wide of a multiple counts as on it.
    constexpr double kSlack = 1e-9;
    const double first = std::ceil(lower / step - kSlack), last = std::floor(upper / step + kSlack);
    if (!std::isfinite(first) || !std::isfinite(last) || !(last >= first))
        return run;
    run.first = first;
    run.count = static_cast<std::int64_t>(std::fmin(last - first, static_cast<double>(kMostTicks))) + 1;
    return run;
}

// ---- axis numbers and titles ----------------------------------------------

struct Box {
    std::int64_t left, top, right, bottom;  // right and bottom exclusive

    bool meets(const Box& b) const { return left < b.right && b.left < right && top < b.bottom && b.top < bottom; }
};

// The numbers of one axis's ticks.
struct AxisNumbers {
    TickRun run;
    std::vector<double> values;
    std::vector<std::string> texts;
    std::vector<TextExtent> extents;
    std::int64_t widest = 0;
};

// What a drawing with numbers and titles lays out before it scales the data.
struct Decoration {
    AxisNumbers x, y;
    std::int64_t numberHeight = 0;
    bool titles = false;
    TextExtent xTitle, yTitle;  // yTitle as written, before it is turned
    std::int64_t gap = 0;       // between a tick, its number and a title
    std::int64_t tickOut = 0;   // how far a long tick reaches from its axis
};

// Space around the data rectangle, in surface pixels.
struct Frame {
    std::int64_t left, right, top, bottom;
};

// The numbers of the ticks; nothing for an axis of absurdly many.
std::optional<AxisNumbers> numbersFor(PlotCanvas& surface, double lower, double upper, double step)
{
    if (!((upper - lower) / step < static_cast<double>(kMostTicks)))
        return std::nullopt;
    AxisNumbers a;
    a.run = ticksWithin(lower, upper, step);
    // An axis that holds no multiple of the step gets the numbers of its
    // ends instead.
    if (a.run.count == 0 && upper > lower)
        a.run = {0, 2, upper - lower, lower};
    for (std::int64_t m = 0; m < a.run.count; ++m)
        a.values.push_back(a.run.at(m));
    const std::int32_t decimals = TickDecimals(a.values, a.run.step);
    for (const double v : a.values) {
        a.texts.push_back(FormatFixed(v, decimals));
        a.extents.push_back(surface.MeasureText(a.texts.back()));
        a.widest = std::max<std::int64_t>(a.widest, a.extents.back().Width);
    }
    return a;
}

// Widens the frame to hold the numbers (and titles) of d; false when the
// data would then keep less than half the picture either way, or a title
// would not fit.
bool makeRoom(Frame& frame, const Decoration& d, std::int64_t width, std::int64_t height)
{
    const std::int64_t title = d.titles ? d.yTitle.Height + d.gap : 0;
    const std::int64_t left = d.tickOut + d.gap + d.y.widest + d.gap + title + d.gap;
    const std::int64_t bottom =
        d.tickOut + d.gap + d.numberHeight + (d.titles ? d.gap + d.xTitle.Height : 0) + d.gap;
    // The end numbers stand half out of the data rectangle.
    const std::int64_t right = (d.x.widest + 1) / 2 + d.gap;
    const std::int64_t top = (d.numberHeight + 1) / 2 + d.gap;
    const Frame wide{std::max(frame.left, left), std::max(frame.right, right), std::max(frame.top, top),
                     std::max(frame.bottom, bottom)};
    if (2 * (width - wide.left - wide.right) < width || 2 * (height - wide.top - wide.bottom) < height)
        return false;
    if (d.titles && (d.xTitle.Width + 2 * d.gap > width || d.yTitle.Width + 2 * d.gap > height))
        return false;
    frame = wide;
    return true;
}

// Measures the numbers and titles and widens the frame for them; nothing
// when they do not fit the picture even without titles.
std::optional<Decoration> layOutDecoration(PlotCanvas& surface, const TOptionsOrd& o, double scale, Frame& frame,
                                           std::int64_t width, std::int64_t height)
{
    Decoration d;
    d.gap = std::max<std::int64_t>(1, scaled(3, scale));
    d.tickOut = 2 * std::llabs(scaled(o.radius, scale));
    const double step = TickStep(o.max_x - o.min_x, o.max_y - o.min_y);
    surface.FontSize = kNumberPoints;
    std::optional<AxisNumbers> x = numbersFor(surface, o.min_x, o.max_x, step);
    std::optional<AxisNumbers> y = numbersFor(surface, o.min_y, o.max_y, step);
    if (!x || !y)
        return std::nullopt;
    d.x = std::move(*x);
    d.y = std::move(*y);
    d.numberHeight = surface.MeasureText("0").Height;
    surface.FontSize = kTitlePoints;
    d.xTitle = surface.MeasureText(kXTitle);
    d.yTitle = surface.MeasureText(kYTitle);
    for (const bool titles : {true, false}) {
        d.titles = titles;
        if (makeRoom(frame, d, width, height))
            return d;
    }
    return std::nullopt;
}

// Which ticks of the run carry a number: those at multiples of s steps, s
// from 1, 2, 5, 10, 20, 50, ... the smallest that keeps neighbours apart and
// at most kMostNumbers on the axis. With s dividing 10 every long tick has
// one. Where a larger s would leave none, the first of the last choice.
std::vector<std::size_t> numberedTicks(const TickRun& run, const std::vector<std::int64_t>& at,
                                       const std::vector<std::int64_t>& size, std::int64_t space)
{
    const std::size_t count = at.size();
    std::vector<std::size_t> last;
    for (std::size_t s = 1;; s *= 10)
        for (const std::size_t stride : {s, 2 * s, 5 * s}) {
            std::vector<std::size_t> chosen;
            bool apart = true;
            for (std::size_t m = 0; m < count; ++m) {
                if (!run.multipleOf(static_cast<std::int64_t>(m), static_cast<std::int64_t>(stride)))
                    continue;
                if (!chosen.empty()) {
                    const std::size_t p = chosen.back();
                    apart = apart && std::llabs(at[m] - at[p]) >= (size[m] + size[p] + 1) / 2 + space;
                }
                chosen.push_back(m);
            }
            if (chosen.empty() && !last.empty())
                return {last.front()};
            if ((apart && chosen.size() <= kMostNumbers) || stride >= count)
                return chosen;
            last = std::move(chosen);
        }
}

// Draws the numbers beside the long ticks and the titles beyond them, each
// only where it stays in the picture and clear of the ones drawn before.
void drawDecoration(PlotCanvas& surface, const TOptionsOrd& o, const Decoration& d, std::int32_t width,
                    std::int32_t height, double x0, double y0)
{
    const Ticoords origin = DataToPixel(o, x0, y0);
    const Box picture{0, 0, width, height};
    std::vector<Box> taken;
    surface.FontColor = o.AxesColor;
    auto put = [&](const Box& b) {
        const bool inside = b.left >= 0 && b.top >= 0 && b.right <= picture.right && b.bottom <= picture.bottom;
        if (!inside || std::any_of(taken.begin(), taken.end(), [&](const Box& t) { return t.meets(b); }))
            return false;
        taken.push_back(b);
        return true;
    };

    surface.FontSize = kNumberPoints;
    const std::int64_t h = d.numberHeight;
    std::vector<std::int64_t> at, size;
    for (const double v : d.y.values)
        at.push_back(DataToPixel(o, x0, v).y);
    size.assign(at.size(), h);
    for (const std::size_t m : numberedTicks(d.y.run, at, size, h / 4 + 1)) {
        const std::int64_t right = origin.x - d.tickOut - d.gap;
        const Box b{right - d.y.extents[m].Width, at[m] - h / 2, right, at[m] - h / 2 + h};
        if (put(b))
            surface.TextOut(toInt32(b.left), toInt32(b.top), d.y.texts[m]);
    }
    at.clear();
    size.clear();
    for (std::size_t m = 0; m < d.x.values.size(); ++m) {
        at.push_back(DataToPixel(o, d.x.values[m], y0).x);
        size.push_back(d.x.extents[m].Width);
    }
    for (const std::size_t m : numberedTicks(d.x.run, at, size, h / 2 + 1)) {
        const std::int64_t left = at[m] - d.x.extents[m].Width / 2;
        const Box b{left, origin.y + d.tickOut + d.gap, left + d.x.extents[m].Width, origin.y + d.tickOut + d.gap + h};
        if (put(b))
            surface.TextOut(toInt32(b.left), toInt32(b.top), d.x.texts[m]);
    }
    if (!d.titles)
        return;

    // Centred on the data rectangle, moved in where that would leave the
    // picture.
    surface.FontSize = kTitlePoints;
    const Ticoords far = DataToPixel(o, o.max_x, o.max_y);
    const std::int64_t w = d.xTitle.Width;
    const std::int64_t left = std::max(std::min<std::int64_t>((origin.x + far.x - w) / 2, width - d.gap - w), d.gap);
    const std::int64_t top = origin.y + d.tickOut + d.gap + h + d.gap;
    if (put({left, top, left + w, top + d.xTitle.Height}))
        surface.TextOut(toInt32(left), toInt32(top), kXTitle);
    const std::int64_t up = d.yTitle.Width;
    const std::int64_t bottom
        = std::min(std::max<std::int64_t>((origin.y + far.y + up) / 2, d.gap + up), height - d.gap);
    const std::int64_t side = origin.x - d.tickOut - d.gap - d.y.widest - d.gap - d.yTitle.Height;
    if (put({side, bottom - up, side + d.yTitle.Height, bottom}))
        surface.TextOutUp(toInt32(side), toInt32(bottom), kYTitle);
}

// Fills the background and draws the axes with their ticks. Every tenth
// tick is long, by its value alone: those at multiples of ten steps when the
// long ticks carry numbers, else those one step below, the tenth counted
// from a tick at 0.
void drawAxes(PlotCanvas& surface, const TOptionsOrd& o, std::int32_t width, std::int32_t height, double x0,
              double y0, double x1, double y1, bool numbered)
{
    const double scale = surfaceScale(surface);
    surface.Brush = {o.BackgroundColor, BrushStyle::Solid};
    surface.FillRect(0, 0, width, height);

    surface.Pen = {o.AxesColor, scaledPen(o.AxesWidth, scale), PenStyleOf(o.AxesStyle)};
    const std::int32_t axisPen = scaledPen(2, scale), tickPen = scaledPen(1, scale);
    const double step = TickStep(x1 - x0, y1 - y0);
    const std::int64_t r = scaled(o.radius, scale);
    auto half
        = [&](const TickRun& run, std::int64_t m) { return run.multipleOf(numbered ? m : m + 1, 10) ? 2 * r : r; };

    const Ticoords origin = DataToPixel(o, x0, y0);
    const Ticoords top = DataToPixel(o, x0, y1);
    surface.MoveTo(origin.x, origin.y);
    surface.Pen.Width = axisPen;
    surface.LineTo(top.x, top.y);
    surface.Pen.Width = tickPen;
    const TickRun up = ticksWithin(y0, y1, step);
    for (std::int64_t m = 0; m < up.count; ++m) {
        const Ticoords p = DataToPixel(o, x0, up.at(m));
        surface.MoveTo(toInt32(p.x - half(up, m)), p.y);
        surface.LineTo(toInt32(p.x + half(up, m)), p.y);
    }

    const Ticoords right = DataToPixel(o, x1, y0);
    surface.MoveTo(origin.x, origin.y);
    surface.Pen.Width = axisPen;
    surface.LineTo(right.x, right.y);
    surface.Pen.Width = tickPen;
    const TickRun across = ticksWithin(x0, x1, step);
    for (std::int64_t m = 0; m < across.count; ++m) {
        const Ticoords p = DataToPixel(o, across.at(m), y0);
        surface.MoveTo(p.x, toInt32(p.y - half(across, m)));
        surface.LineTo(p.x, toInt32(p.y + half(across, m)));
    }
}

// ---- dots -----------------------------------------------------------------

// The pixels a dot's centre may take with some of the dot in the picture:
// without labels each marked pixel gets one dot. Every dot has the same
// shape, so the picture is the union of their footprints whatever their
// order or repetition; only their colours, with density colours, need the
// number of dots on each pixel. A grid holds one bit per pixel, or a count,
// or leaves both to a DotIndex.
class DotGrid {
public:
    DotGrid(std::int64_t width, std::int64_t height, std::int64_t radius)
    {
        // A far larger radius only ever comes from a hand-edited settings
        // file; dots beyond the grid are still drawn, one by one.
        const std::int64_t pad = std::min<std::int64_t>(std::llabs(radius), 1024);
        left_ = top_ = -pad;
        width_ = width > 0 ? width + 2 * pad : 0;
        height_ = height > 0 ? height + 2 * pad : 0;
        if (width_ * height_ > (std::int64_t{1} << 32))
            width_ = height_ = 0;
    }

    std::int64_t left() const noexcept { return left_; }
    std::int64_t top() const noexcept { return top_; }
    std::int64_t width() const noexcept { return width_; }
    std::int64_t height() const noexcept { return height_; }
    std::size_t cells() const noexcept { return static_cast<std::size_t>(width_ * height_); }

    void useBits() { bits_.assign((cells() + 63) / 64, 0); }
    void useCounts() { counts_.assign(cells(), 0); }
    // Counts made elsewhere (the same cells), read only.
    void readCounts(const DotIndex& counts) noexcept { read_ = &counts; }
    void useIndex(DotIndex& index, std::int64_t radius)
    {
        index.Reset(left_, top_, width_, height_, radius);
        index_ = &index;
    }
    std::uint64_t* bits() noexcept { return bits_.data(); }
    std::uint32_t* counts() noexcept { return counts_.data(); }
    DotIndex* index() const noexcept { return index_; }
    // Whether dots are marked here at all.
    bool marks() const noexcept { return !bits_.empty() || !counts_.empty() || index_ || read_; }

    std::uint32_t count(std::size_t cell) const noexcept
    {
        if (index_)
            return index_->Count(cell);
        if (read_)
            return read_->Count(cell);
        if (!counts_.empty())
            return counts_[cell];
        return !bits_.empty() && (bits_[cell >> 6] >> (cell & 63) & 1) ? 1 : 0;
    }

    // The cell of a pixel, or -1 off the grid.
    std::int64_t cellOf(std::int64_t x, std::int64_t y) const noexcept
    {
        const std::int64_t cx = x - left_, cy = y - top_;
        return cx >= 0 && cx < width_ && cy >= 0 && cy < height_ ? cy * width_ + cx : -1;
    }
    std::int64_t xOf(std::size_t cell) const noexcept
    {
        return left_ + static_cast<std::int64_t>(cell % static_cast<std::size_t>(width_));
    }
    std::int64_t yOf(std::size_t cell) const noexcept
    {
        return top_ + static_cast<std::int64_t>(cell / static_cast<std::size_t>(width_));
    }

    // Calls visit(cell) for every marked cell, row by row.
    template <typename Visit>
    void forEachMarked(Visit&& visit) const
    {
        const std::size_t all = cells();
        for (std::size_t cell = 0; cell < all; ++cell) {
            if (!bits_.empty()) {
                const std::uint64_t word = bits_[cell >> 6] >> (cell & 63);
                if (word == 0) {
                    cell |= 63;
                    continue;
                }
                cell += static_cast<std::size_t>(std::countr_zero(word));
            } else if (count(cell) == 0) {
                continue;
            }
            visit(cell);
        }
    }

private:
    std::int64_t left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    std::vector<std::uint64_t> bits_;
    std::vector<std::uint32_t> counts_;
    DotIndex* index_ = nullptr;
    const DotIndex* read_ = nullptr;
};

inline void setBit(std::uint64_t* bits, std::size_t cell) { bits[cell >> 6] |= std::uint64_t{1} << (cell & 63); }

inline void addOne(std::uint32_t* counts, std::size_t cell)
{
    counts[cell] += counts[cell] != std::numeric_limits<std::uint32_t>::max();
}

// The map of a layout (o's working fields) to the cells of a grid.
PixelMap mapOf(const TOptions& o, const DotGrid& grid)
{
    return {o.min_x,
            o.max_y,
            o.FactX,
            o.FactY,
            std::int64_t{o.xMargin} + o.xShift,
            std::int64_t{o.yMargin} + o.yShift,
            grid.left(),
            grid.top(),
            grid.width(),
            grid.height()};
}

// Calls dot(x, y, i, j) for every dot in drawing order: the pairs (i, j),
// j < i, or in the reference mode specimen i with j = 0.
template <typename Dot>
void forEachDot(const PlotInputs& data, PlotMode mode, Dot&& dot)
{
    const std::int32_t n = data.SpecimenCount;
    if (mode.DistanceToReference) {
        for (std::int32_t i = 1; data.ProcrustesDToRef && data.TangentDToRef && i <= n; ++i)
            dot(data.ProcrustesDToRef->geti(i), data.TangentDToRef->geti(i), i, 0);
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
                const std::size_t at = row + static_cast<std::size_t>(j) - 1;
                dot(raw ? pd.halfData()[at] : pd.Getij(i, j), raw ? td.halfData()[at] : td.Getij(i, j), i, j);
            }
        }
    }
}

// Marks every dot's pixel in the grid, in drawing order; dots off the grid
// go to strays. Raises what DataToPixel raises at the first dot it refuses.
void markDots(const TOptions& o, const PlotInputs& data, PlotMode mode, DotGrid& grid, std::vector<Ticoords>& strays)
{
    DotIndex* index = grid.index();
    auto mark = [&](std::size_t cell, std::int32_t i, std::int32_t j) {
        if (index)
            index->Mark(cell, i, j);
        else if (grid.counts())
            addOne(grid.counts(), cell);
        else
            setBit(grid.bits(), cell);
    };
    // One dot the checked way.
    auto checked = [&](double x, double y, std::int32_t i, std::int32_t j) {
        const Ticoords p = DataToPixel(o, x, y);
        if (const std::int64_t cell = grid.cellOf(p.x, p.y); cell >= 0)
            mark(static_cast<std::size_t>(cell), i, j);
        else
            strays.push_back(p);
    };
    const PixelMap map = mapOf(o, grid);
    const std::int32_t n = data.SpecimenCount;
    const Tmatrix* pd = data.ProcrustesD;
    const Tmatrix* td = data.TangentD;
    if (mode.DistanceToReference || n < 2 || !pd || !td || !IsHalfKind(pd->kind()) || !IsHalfKind(td->kind()) ||
        !map.Fits()) {
        forEachDot(data, mode, checked);
        return;
    }
    // The pair loop over the half stores, a row at a time.
    pd->Getij(n, n - 1);
    td->Getij(n, n - 1);
    for (std::int32_t i = 2; i <= n; ++i) {
        const std::size_t row = Tmatrix::HalfIndex(static_cast<std::size_t>(i), 1) - 1;
        const double* xs = pd->halfData() + row;
        const double* ys = td->halfData() + row;
        auto offGrid = [&](std::int32_t j) { checked(xs[j - 1], ys[j - 1], i, j); };
        if (index)
            MarkRow(
                xs, ys, i - 1, map, [&](std::size_t cell, std::int32_t j) { index->Mark(cell, i, j); }, offGrid);
        else if (grid.counts())
            MarkRow(
                xs, ys, i - 1, map, [counts = grid.counts()](std::size_t cell, std::int32_t) { addOne(counts, cell); },
                offGrid);
        else
            MarkRow(
                xs, ys, i - 1, map, [bits = grid.bits()](std::size_t cell, std::int32_t) { setBit(bits, cell); },
                offGrid);
    }
}

// ---- density colours ------------------------------------------------------

// Colours of the density scale: the dots of one level share a pen.
constexpr std::int32_t kDensityLevels = 64;

// The level of a pixel of count dots when the fullest holds most: the
// logarithm of the count over that of most.
std::int32_t densityLevel(std::uint32_t count, std::uint32_t most)
{
    if (most <= 1 || count <= 1)
        return 0;
    const double t = std::log(static_cast<double>(std::min(count, most))) / std::log(static_cast<double>(most));
    return static_cast<std::int32_t>(std::lround(t * (kDensityLevels - 1)));
}

// Anchors of the scale, evenly spaced: dark violet through blue and green to
// yellow, lightness rising steadily, readable without colour vision.
constexpr std::uint32_t kScaleAnchors[]
    = {0x440154, 0x472D7B, 0x3B528B, 0x2C728E, 0x21908C, 0x27AD81, 0x5DC863, 0xAADC32, 0xFDE725};

TColor levelColor(std::int32_t level)
{
    constexpr std::int32_t kSpans = static_cast<std::int32_t>(std::size(kScaleAnchors)) - 1;
    const double at = static_cast<double>(std::clamp(level, 0, kDensityLevels - 1)) * kSpans / (kDensityLevels - 1);
    const auto k = std::min(static_cast<std::int32_t>(at), kSpans - 1);
    const double f = at - k;
    auto channel = [&](int shift) {
        const double a = (kScaleAnchors[k] >> shift) & 0xFF, b = (kScaleAnchors[k + 1] >> shift) & 0xFF;
        return static_cast<std::uint32_t>(std::lround(a + (b - a) * f));
    };
    // The anchors are written 0xRRGGBB; a TColor is 0x00BBGGRR.
    return static_cast<TColor>(channel(16) | channel(8) << 8 | channel(0) << 16);
}

// ---- legend and colour key ------------------------------------------------

constexpr const char* kIdentityName = "Y = X";
constexpr const char* kRegressionName = "Regression";
constexpr const char* kPairsPerPixel = "pairs per pixel";
constexpr const char* kSpecimensPerPixel = "specimens per pixel";

struct Segment {
    Ticoords a, b;
};

// The part [t0, t1] of [0, 1] for which (x + t dx, y + t dy) lies in
// [left, right] x [low, high], each edge bounding it in turn (Liang-Barsky);
// nothing when the segment misses the box.
std::optional<std::pair<double, double>> partInside(double x, double y, double dx, double dy, double left, double right,
                                                    double low, double high)
{
    double t0 = 0, t1 = 1;
    const double p[] = {-dx, dx, -dy, dy};
    const double q[] = {x - left, right - x, y - low, high - y};
    for (int k = 0; k < 4; ++k) {
        if (p[k] == 0) {
            if (q[k] < 0)
                return std::nullopt;
            continue;
        }
        const double t = q[k] / p[k];
        if (p[k] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
    }
    if (!(t0 <= t1))
        return std::nullopt;
    return std::pair{t0, t1};
}

// How far the segment runs inside the box, in pixels.
double lengthInside(const Segment& s, const Box& b)
{
    const double dx = s.b.x - s.a.x, dy = s.b.y - s.a.y;
    const auto part = partInside(s.a.x, s.a.y, dx, dy, static_cast<double>(b.left), static_cast<double>(b.right),
                                 static_cast<double>(b.top), static_cast<double>(b.bottom));
    return part && part->second > part->first ? (part->second - part->first) * std::hypot(dx, dy) : 0;
}

// ---- reference lines -------------------------------------------------------

// Draws the line from (x0, y0) to (x1, y1) where it crosses the data
// rectangle, kept inset pixels inside its edges (a wide pen's reach), and
// returns the pixels of what it drew. The clipping is done on the data, so
// that no rounding lets a line past the frame; an end inside stays as
// given. A non-finite end is passed to DataToPixel, which refuses it.
std::optional<Segment> drawClipped(PlotCanvas& surface, const TOptions& o, double inset, double x0, double y0,
                                   double x1, double y1)
{
    double t0 = 0, t1 = 1;
    if (std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1)) {
        double insetX = inset / o.FactX, insetY = inset / o.FactY;
        if (!(insetX >= 0 && insetY >= 0 && 2 * insetX < o.max_x - o.min_x && 2 * insetY < o.max_y - o.min_y))
            insetX = insetY = 0;
        const auto part = partInside(x0, y0, x1 - x0, y1 - y0, o.min_x + insetX, o.max_x - insetX, o.min_y + insetY,
                                     o.max_y - insetY);
        if (!part)
            return std::nullopt;
        std::tie(t0, t1) = *part;
    }
    const Ticoords a = t0 == 0 ? DataToPixel(o, x0, y0) : DataToPixel(o, x0 + t0 * (x1 - x0), y0 + t0 * (y1 - y0));
    const Ticoords b = t1 == 1 ? DataToPixel(o, x1, y1) : DataToPixel(o, x0 + t1 * (x1 - x0), y0 + t1 * (y1 - y0));
    surface.MoveTo(a.x, a.y);
    surface.LineTo(b.x, b.y);
    return Segment{a, b};
}

// The stretch of line a that line b covers, running within reach pixels of
// it, as a part of a; nothing when shorter than least pixels.
std::optional<Segment> coveredStretch(const Segment& a, const Segment& b, double reach, double least)
{
    const double ax = static_cast<double>(a.b.x - a.a.x), ay = static_cast<double>(a.b.y - a.a.y);
    const double length = std::hypot(ax, ay);
    if (!(length > 0))
        return std::nullopt;
    // Along b, both the distance from a's line and the place along a (0 at
    // its start, 1 at its end) change linearly.
    auto distance = [&](const Ticoords& p) {
        return (ax * static_cast<double>(p.y - a.a.y) - ay * static_cast<double>(p.x - a.a.x)) / length;
    };
    auto along = [&](const Ticoords& p) {
        return (ax * static_cast<double>(p.x - a.a.x) + ay * static_cast<double>(p.y - a.a.y)) / (length * length);
    };
    double t0 = 0, t1 = 1;
    // Narrows [t0, t1] to where lo <= v0 + t (v1 - v0) <= hi.
    auto keep = [&](double v0, double v1, double lo, double hi) {
        const double dv = v1 - v0;
        if (dv == 0) {
            if (v0 < lo || v0 > hi)
                t1 = -1;
            return;
        }
        const double ta = (lo - v0) / dv, tb = (hi - v0) / dv;
        t0 = std::max(t0, std::min(ta, tb));
        t1 = std::min(t1, std::max(ta, tb));
    };
    const double s0 = along(b.a), s1 = along(b.b);
    keep(distance(b.a), distance(b.b), -reach, reach);
    keep(s0, s1, 0, 1);
    if (!(t1 > t0))
        return std::nullopt;
    const double from = s0 + t0 * (s1 - s0), to = s0 + t1 * (s1 - s0);
    if (!(std::fabs(to - from) * length >= least))
        return std::nullopt;
    auto point = [&](double s) {
        return Ticoords{static_cast<std::int32_t>(a.a.x + std::lround(s * ax)),
                        static_cast<std::int32_t>(a.a.y + std::lround(s * ay))};
    };
    return Segment{point(from), point(to)};
}

// What the box beside the dots shows: the lines' names, the colour key, or
// both.
struct LegendContent {
    std::vector<std::pair<TColor, const char*>> lines;
    std::uint32_t most = 0; // the fullest pixel's dots; 0: no key
    const char* keyTitle = kPairsPerPixel;
};

// Draws the names of the reference lines and the colour key in a corner of
// the data rectangle: of the four, the one over the fewest dots and the
// least line (the upper left, then the lower right, on a tie). Nothing when
// the box would take more than half the rectangle either way.
void drawLegend(PlotCanvas& surface, const TOptionsOrd& o, double scale, const LegendContent& content,
                const DotGrid& grid, const std::vector<Segment>& lines, CanvasPen linePen)
{
    if (content.lines.empty() && content.most == 0)
        return;
    const std::int64_t gap = std::max<std::int64_t>(1, scaled(3, scale));
    const std::int64_t sample = scaled(20, scale);
    surface.FontSize = kNumberPoints;
    const std::int64_t h = surface.MeasureText("0").Height;
    const std::string most = FormatCount(content.most);
    std::int64_t width = 0, height = 0;
    for (const auto& entry : content.lines) {
        width = std::max(width, sample + gap + surface.MeasureText(entry.second).Width);
        height += h;
    }
    const std::int64_t barHeight = std::max<std::int64_t>(2, (2 * h) / 3);
    if (content.most > 0) {
        width = std::max({width, std::int64_t{surface.MeasureText(content.keyTitle).Width}, scaled(64, scale),
                          std::int64_t{surface.MeasureText("1").Width} + gap + surface.MeasureText(most).Width});
        height += (height > 0 ? gap : 0) + h + barHeight + h;
    }

    const Ticoords low = DataToPixel(o, o.min_x, o.min_y), high = DataToPixel(o, o.max_x, o.max_y);
    const Box data{low.x, high.y, high.x, low.y};
    if (2 * width > data.right - data.left || 2 * height > data.bottom - data.top)
        return;
    const std::int64_t inset = gap + 2 * std::llabs(scaled(o.radius, scale));
    const std::int64_t left = data.left + inset, right = data.right - inset - width;
    const std::int64_t top = data.top + inset, bottom = data.bottom - inset - height;
    const Box corners[] = {{left, top, left + width, top + height},
                           {right, bottom, right + width, bottom + height},
                           {right, top, right + width, top + height},
                           {left, bottom, left + width, bottom + height}};
    const std::int64_t r = std::llabs(scaled(o.radius, scale));
    double best = 0;
    const Box* chosen = nullptr;
    for (const Box& b : corners) {
        double cover = 0;
        for (const Segment& s : lines)
            cover += lengthInside(s, b);
        for (std::int64_t y = b.top - r; grid.marks() && y < b.bottom + r; ++y)
            for (std::int64_t x = b.left - r; x < b.right + r; ++x)
                if (const std::int64_t cell = grid.cellOf(x, y);
                    cell >= 0 && grid.count(static_cast<std::size_t>(cell)))
                    ++cover;
        if (!chosen || cover < best) {
            best = cover;
            chosen = &b;
        }
    }

    surface.FontColor = o.AxesColor;
    std::int64_t y = chosen->top;
    if (!content.lines.empty()) {
        for (const auto& [color, name] : content.lines) {
            surface.Pen = linePen;
            surface.Pen.Color = color;
            surface.MoveTo(toInt32(chosen->left), toInt32(y + h / 2));
            surface.LineTo(toInt32(chosen->left + sample), toInt32(y + h / 2));
            surface.TextOut(toInt32(chosen->left + sample + gap), toInt32(y), name);
            y += h;
        }
        y += gap;
    }
    if (content.most > 0) {
        surface.TextOut(toInt32(chosen->left), toInt32(y), content.keyTitle);
        y += h;
        // The bar: from one dot a pixel at the left to the fullest pixel at
        // the right, on the dots' logarithmic scale.
        std::int64_t runStart = 0;
        for (std::int64_t x = 1; x <= width; ++x) {
            auto levelAt = [&](std::int64_t column) {
                return content.most > 1 && width > 1 ? static_cast<std::int32_t>(std::lround(
                           static_cast<double>(column) * (kDensityLevels - 1) / static_cast<double>(width - 1)))
                                                     : 0;
            };
            if (x < width && levelAt(x) == levelAt(runStart))
                continue;
            surface.Brush = {levelColor(levelAt(runStart)), BrushStyle::Solid};
            surface.FillRect(toInt32(chosen->left + runStart), toInt32(y), toInt32(chosen->left + x),
                             toInt32(y + barHeight));
            runStart = x;
        }
        y += barHeight;
        surface.TextOut(toInt32(chosen->left), toInt32(y), "1");
        if (content.most > 1)
            surface.TextOut(toInt32(chosen->right - surface.MeasureText(most).Width), toInt32(y), most);
    }
}

} // namespace

Ticoords DataToPixel(const TOptions& o, double x, double y)
{
    return {PixelCoordinate(std::int64_t{o.xMargin} + o.xShift, x - o.min_x, o.FactX),
            PixelCoordinate(std::int64_t{o.yMargin} + o.yShift, o.max_y - y, o.FactY)};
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
    // Beyond, the step keeps growing tenfold, so that an axis never has more
    // than about 30 ticks; an infinite range counts as the largest finite.
    auto finite = [](double r) { return std::isnan(r) ? 0.0 : std::fmin(r, std::numeric_limits<double>::max()); };
    const double range = std::fmax(finite(rangeX), finite(rangeY));
    for (double limit = 3000; range > limit;) {
        step *= 10;
        if (!(limit * 10 <= std::numeric_limits<double>::max()))
            break;
        limit *= 10;
    }
    return step;
}

std::int32_t TickDecimals(const std::vector<double>& values, double step)
{
    constexpr std::int32_t kMost = 9;
    for (std::int32_t d = 0; d < kMost; ++d) {
        const double unit = std::pow(10.0, d);
        bool fits = true;
        for (std::size_t m = 0; fits && m < values.size(); ++m) {
            const double v = values[m] * unit;
            fits = std::fabs(v - std::round(v)) <= step * unit / 100 * (1 + 1e-9) &&
                   (m == 0 || std::round(v) != std::round(values[m - 1] * unit));
        }
        if (fits)
            return d;
    }
    return kMost;
}

void DrawAxes(PlotCanvas& surface, const TOptionsOrd& o, std::int32_t width, std::int32_t height, double x0,
              double y0, double x1, double y1)
{
    drawAxes(surface, o, width, height, x0, y0, x1, y1, false);
}

namespace {

struct Layout {
    PlotExtent extent;
    std::optional<Decoration> decoration;
};

Layout layOut(PlotCanvas& surface, std::int32_t width, std::int32_t height, TOptionsOrd& o, const PlotInputs& data,
              PlotMode mode)
{
    TDistanceExtents none;
    TDistanceExtents& ext = data.DistanceExtents ? *data.DistanceExtents : none;
    const double scale = surfaceScale(surface);

    // 1. The data rectangle.
    if (mode.DistanceToReference) {
        // The raised maxima stay in the workspace until the next compute.
        const bool toReference = data.ProcrustesDToRef && data.TangentDToRef;
        for (std::int32_t i = 1; toReference && i <= data.SpecimenCount; ++i) {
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

    // 2.-3. Ranges, the space around the data and scales.
    o.range_x = o.max_x - o.min_x;
    o.range_y = o.max_y - o.min_y;
    Frame frame{scaled(o.xMargin, scale), scaled(o.xMargin, scale), scaled(o.yMargin, scale),
                scaled(o.yMargin, scale)};
    Layout layout;
    if (o.AxisNumbers)
        layout.decoration = layOutDecoration(surface, o, scale, frame, width, height);
    const std::int64_t areaX = width - frame.left - frame.right, areaY = height - frame.top - frame.bottom;
    o.FactX = fp::div(static_cast<double>(areaX), o.range_x);
    o.FactY = fp::div(static_cast<double>(areaY), o.range_y);
    // Both axes from 0: a unit as long across as up, the data rectangle
    // (with its numbers and titles) centred in the room the other way.
    const bool fromZero = mode.DistanceToReference || mode.EqualScales;
    if (o.EqualAspect && fromZero && areaX > 0 && areaY > 0) {
        o.FactX = o.FactY = std::min(o.FactX, o.FactY);
        const std::int64_t spareX = areaX - static_cast<std::int64_t>(std::nearbyint(o.range_x * o.FactX));
        const std::int64_t spareY = areaY - static_cast<std::int64_t>(std::nearbyint(o.range_y * o.FactY));
        frame.left += spareX / 2;
        frame.right += spareX - spareX / 2;
        frame.top += spareY / 2;
        frame.bottom += spareY - spareY / 2;
    }
    o.xShift = toInt32(frame.left - o.xMargin);
    o.yShift = toInt32(frame.top - o.yMargin);

    // 4. The drawn extent, margins included.
    const Ticoords corner = DataToPixel(o, o.max_x, o.min_y);
    layout.extent = {toInt32(frame.right + corner.x), toInt32(frame.bottom + corner.y)};
    return layout;
}

} // namespace

PlotExtent LayOutPlot(PlotCanvas& surface, std::int32_t width, std::int32_t height, TOptionsOrd& o,
                      const PlotInputs& data, PlotMode mode)
{
    return layOut(surface, width, height, o, data, mode).extent;
}

PixelMap PairPixelMap(PlotCanvas& surface, std::int32_t width, std::int32_t height, TOptionsOrd& o,
                      const TDistanceExtents& extents, bool equalScales)
{
    TDistanceExtents ext = extents;
    PlotInputs pairs;
    pairs.DistanceExtents = &ext;
    const PlotExtent extent = layOut(surface, width, height, o, pairs, PlotMode{equalScales, false}).extent;
    return mapOf(o, DotGrid(extent.ActualWidth, extent.ActualHeight, scaled(o.radius, surfaceScale(surface))));
}

TColor DensityColor(std::uint32_t count, std::uint32_t most)
{
    return levelColor(densityLevel(count, most));
}

PlotExtent DrawDistancePlot(PlotCanvas& surface, std::int32_t width, std::int32_t height, TOptionsOrd& o,
                            const PlotInputs& data, PlotMode mode, DotIndex* index)
{
    TDistanceExtents none;
    const TDistanceExtents& ext = data.DistanceExtents ? *data.DistanceExtents : none;
    const double scale = surfaceScale(surface);
    if (index)
        index->Reset(0, 0, 0, 0, 0);

    // 1.-4. The data rectangle, its scale and place, and the drawn extent.
    const Layout layout = layOut(surface, width, height, o, data, mode);
    const PlotExtent extent = layout.extent;

    // The pixels of the dots, before anything is drawn: on a raster surface
    // the pair loop ran at half speed once the surface had drawn. Labelled
    // dots in one colour are drawn as they come, unmarked.
    const std::int64_t r = scaled(o.radius, scale);
    const bool density = o.DensityColors;
    DotGrid grid(extent.ActualWidth, extent.ActualHeight, r);
    const bool streamed = !mode.DistanceToReference && (!data.ProcrustesD || !data.TangentD);
    const bool premarked = streamed && (data.Marks || data.MarkPairs);
    if (index)
        grid.useIndex(*index, r);
    else if (density && !premarked)
        grid.useCounts();
    else if (!o.LabelPoints && !premarked)
        grid.useBits();
    const bool markFirst = density || !o.LabelPoints;
    std::vector<Ticoords> strays;  // dots off the grid, in pair order
    std::exception_ptr fault;      // what stopped the marking, raised where the drawing reaches it
    // Density colours read the counts of the marks where they are.
    std::shared_ptr<const PairMarks> marks;
    if (premarked) {
        // No matrices: the marks made for this drawing's map, or made now;
        // density colours need the counts, the index the first pairs too.
        const PairMarking wanted = index ? PairMarking::Index : density ? PairMarking::Counts : PairMarking::Bits;
        marks = data.Marks;
        const PixelMap map = mapOf(o, grid);
        if (!marks || marks->Map() != map || marks->Marking() < wanted)
            marks = data.MarkPairs ? data.MarkPairs(map, wanted) : nullptr;
        if (marks) {
            if (index) {
                *index = marks->Index();
                index->SetRadius(r);
            } else if (density) {
                grid.readCounts(marks->Index());
            } else {
                grid.useBits();
                for (std::size_t cell = 0; cell < grid.cells(); ++cell)
                    if (marks->Marked(cell))
                        setBit(grid.bits(), cell);
            }
            for (const PairMarks::Stray& stray : marks->Strays())
                strays.push_back(stray.pixel);
            fault = marks->Fault();
        }
    } else if (markFirst) {
        try {
            markDots(o, data, mode, grid, strays);
        } catch (...) {
            fault = std::current_exception();
        }
    }

    // 5. Background and axes.
    drawAxes(surface, o, extent.ActualWidth, extent.ActualHeight, o.min_x, o.min_y, o.max_x, o.max_y,
             layout.decoration.has_value());
    const CanvasPen linePen = surface.Pen;

    // 6.-7. Reference lines and dots; an invalid value stops them with a message.
    std::vector<Segment> lines;
    LegendContent legend;
    legend.keyTitle = mode.DistanceToReference ? kSpecimensPerPixel : kPairsPerPixel;
    try {
        // A wide pen reaches half its width past a line's ends.
        const double reach = linePen.Width > 1 ? linePen.Width / 2.0 : 0.0;
        surface.Pen.Color = kBlue;
        const std::optional<Segment> identity
            = drawClipped(surface, o, reach, 0.0, 0.0, ext.MaxProcrustesD, ext.MaxProcrustesD);
        // A plot with texts names the lines it shows.
        if (identity) {
            lines.push_back(*identity);
            if (o.AxisNumbers)
                legend.lines.push_back({kBlue, kIdentityName});
        }
        if (!mode.DistanceToReference) {
            surface.Pen.Color = kRed;
            const double slope = data.RegressionSlope;
            const double intercept = data.RegressionIntercept;
            const std::optional<Segment> regression
                = drawClipped(surface, o, reach, 0.0, 0.0 * slope + intercept, ext.MaxProcrustesD,
                              slope * ext.MaxProcrustesD + intercept);
            if (regression) {
                lines.push_back(*regression);
                if (o.AxisNumbers)
                    legend.lines.push_back({kRed, kRegressionName});
            }
            // Where the regression hides Y = X, Y = X shows through it in
            // short strokes, both colours taking turns.
            if (identity && regression && linePen.Style != PenStyle::Clear) {
                const double least = static_cast<double>(scaled(24, scale));
                if (const std::optional<Segment> shared
                    = coveredStretch(*identity, *regression, std::max(linePen.Width, 1), least)) {
                    surface.Pen.Color = kBlue;
                    surface.Pen.Style = linePen.Style == PenStyle::Dot ? PenStyle::Dash : PenStyle::Dot;
                    surface.MoveTo(shared->a.x, shared->a.y);
                    surface.LineTo(shared->b.x, shared->b.y);
                }
            }
        }

        // The fullest pixel sets the top of the density scale.
        std::uint32_t most = 0;
        if (density)
            grid.forEachMarked([&](std::size_t cell) { most = std::max(most, grid.count(cell)); });
        if (density && !strays.empty())
            most = std::max<std::uint32_t>(most, 1);
        legend.most = most;

        surface.Pen = {o.PointColor, scaledPen(1, scale), PenStyle::Solid};
        surface.Brush.Style = BrushStyle::Clear;
        surface.FontColor = kBlack;
        const TColor background = surface.Brush.Color;
        auto dot = [&](std::int64_t x, std::int64_t y) {
            if (r > 0)
                surface.Ellipse(toInt32(x - r), toInt32(y - r), toInt32(x + r), toInt32(y + r));
        };
        auto useColor = [&](TColor c) {
            surface.Pen.Color = c;
            surface.Brush
                = o.PointFill ? CanvasBrush{c, BrushStyle::Solid} : CanvasBrush{background, BrushStyle::Clear};
        };
        useColor(o.PointColor);
        if (o.LabelPoints) {
            // Every dot as it comes, with its label.
            const CanvasBrush labelBrush{o.BackgroundColor, BrushStyle::Clear};
            forEachDot(data, mode, [&](double x, double y, std::int32_t i, std::int32_t j) {
                const Ticoords p = DataToPixel(o, x, y);
                const std::int64_t cell = grid.cellOf(p.x, p.y);
                if (density)
                    useColor(DensityColor(cell >= 0 ? grid.count(static_cast<std::size_t>(cell)) : 1, most));
                else
                    useColor(o.PointColor);
                dot(p.x, p.y);
                surface.FontSize = o.LabelSize;
                surface.Brush = labelBrush;
                surface.TextOut(toInt32(p.x + r), toInt32(p.y - 2 * r),
                                j == 0 ? Format("%d", {i}) : Format("%d,%d", {j, i}));
                if (cell >= 0 && index && !markFirst)
                    index->Mark(static_cast<std::size_t>(cell), i, j);
            });
        } else if (density) {
            // Level by level, the fullest pixels last and so on top.
            std::vector<std::size_t> start(kDensityLevels + 1, 0);
            grid.forEachMarked([&](std::size_t cell) { ++start[densityLevel(grid.count(cell), most) + 1]; });
            for (std::int32_t k = 0; k < kDensityLevels; ++k)
                start[k + 1] += start[k];
            std::vector<std::uint32_t> order(start.back());
            std::vector<std::size_t> next(start.begin(), start.end() - 1);
            grid.forEachMarked([&](std::size_t cell) {
                order[next[densityLevel(grid.count(cell), most)]++] = static_cast<std::uint32_t>(cell);
            });
            useColor(DensityColor(1, most));
            for (const Ticoords& p : strays)
                dot(p.x, p.y);
            for (std::int32_t k = 0; k < kDensityLevels; ++k) {
                useColor(levelColor(k));
                for (std::size_t m = start[k]; m < start[k + 1]; ++m)
                    dot(grid.xOf(order[m]), grid.yOf(order[m]));
            }
        } else {
            grid.forEachMarked([&](std::size_t cell) { dot(grid.xOf(cell), grid.yOf(cell)); });
            for (const Ticoords& p : strays)
                dot(p.x, p.y);
        }
        // The dots marked before a fault are drawn, as when each is drawn as
        // it comes; then the fault counts.
        if (fault)
            std::rethrow_exception(fault);
    } catch (const FloatingPointError& e) {
        if (e.kind() != FloatingPointError::Kind::InvalidOperation)
            throw;
        ErrorBox(FloatingPointError::message(FloatingPointError::Kind::InvalidOperation));
    }
    drawLegend(surface, o, scale, legend, grid, lines, linePen);
    // Last, so that no line runs over them.
    if (layout.decoration)
        drawDecoration(surface, o, *layout.decoration, extent.ActualWidth, extent.ActualHeight, o.min_x, o.min_y);
    return extent;
}

std::string SpecimenID(const PlotInputs& data, std::int32_t i)
{
    if (i < 1)
        return {};
    if (data.Specimens && i <= data.Specimens->Count())
        return data.Specimens->Items(i - 1).ID();
    const TStringList* labels = data.ProcrustesD ? data.ProcrustesD->RowLabs() : nullptr;
    if (labels && static_cast<std::size_t>(i) <= labels->size())
        return (*labels)[static_cast<std::size_t>(i) - 1];
    return {};
}

std::optional<std::pair<double, double>> DotDistances(const PlotInputs& data, std::int32_t i, std::int32_t j)
{
    if (i < 1 || i > data.SpecimenCount || j < 0 || j >= i)
        return std::nullopt;
    if (j == 0) {
        if (!data.ProcrustesDToRef || !data.TangentDToRef)
            return std::nullopt;
        return std::pair{data.ProcrustesDToRef->geti(i), data.TangentDToRef->geti(i)};
    }
    if (data.ProcrustesD && data.TangentD)
        return std::pair{data.ProcrustesD->Getij(i, j), data.TangentD->Getij(i, j)};
    if (data.PairDistances)
        return data.PairDistances(i, j);
    return std::nullopt;
}

std::vector<std::string> DescribeDot(const PlotInputs& data, const DotIndex::Dot& dot)
{
    // The landmark files store an ID with a blank after it; the ID keeps
    // it, the window's text does not.
    auto named = [&](std::int32_t i) {
        const std::string id(Trim(SpecimenID(data, i)));
        return id.empty() ? Format("%d", {i}) : Format("%d (%s)", {i, id});
    };
    std::vector<std::string> lines;
    const std::optional<std::pair<double, double>> distances = DotDistances(data, dot.i, dot.j);
    if (!distances)
        return lines;
    const auto [procrustes, tangent] = *distances;
    if (dot.j == 0) {
        lines.push_back("Specimen " + named(dot.i));
        lines.push_back(Format("Distances to the reference: Procrustes %s, tangent %s",
                               {FormatFixed(procrustes, 6), FormatFixed(tangent, 6)}));
    } else {
        lines.push_back("Specimens " + named(dot.j) + " and " + named(dot.i));
        lines.push_back(Format("Procrustes distance %s, tangent distance %s",
                               {FormatFixed(procrustes, 6), FormatFixed(tangent, 6)}));
    }
    if (dot.count > 1)
        lines.push_back(Format("One of %d dots on this pixel", {dot.count}));
    return lines;
}

} // namespace ovalis
