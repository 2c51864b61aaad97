// Small distance data for the plot tests: four specimens with known
// pairwise and to-reference distances, and a canvas that records its calls.
#pragma once

#include "plot/DistancePlot.h"
#include "plot/PlotCanvas.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace ovalis::test {

struct PlotData {
    std::unique_ptr<Tmatrix> procrustes;
    std::unique_ptr<Tmatrix> tangent;
    std::unique_ptr<TVect> procrustesToRef;
    std::unique_ptr<TVect> tangentToRef;
    TDistanceExtents extents;
    double slope = 1.0;

    // n specimens; pair (i, j) gets Procrustes distance p(i, j) and tangent
    // distance t(i, j); the extents are those of the pairs.
    template <typename P, typename T>
    static PlotData Pairs(std::int32_t n, P p, T t)
    {
        PlotData d;
        d.procrustes = std::make_unique<Tmatrix>("Procrustes distance (radians)", Tkind::HalfdSymmetric, n, n);
        d.tangent = std::make_unique<Tmatrix>("Matrix of tangent distances", Tkind::HalfdSymmetric, n, n);
        d.procrustesToRef = std::make_unique<TVect>(n);
        d.tangentToRef = std::make_unique<TVect>(n);
        bool first = true;
        for (std::int32_t i = 2; i <= n; ++i)
            for (std::int32_t j = 1; j < i; ++j) {
                const double x = p(i, j), y = t(i, j);
                d.procrustes->Putij(i, j, x);
                d.tangent->Putij(i, j, y);
                if (first || x < d.extents.MinProcrustesD)
                    d.extents.MinProcrustesD = x;
                if (first || y < d.extents.MinTangentD)
                    d.extents.MinTangentD = y;
                if (first || x > d.extents.MaxProcrustesD)
                    d.extents.MaxProcrustesD = x;
                if (first || y > d.extents.MaxTangentD)
                    d.extents.MaxTangentD = y;
                first = false;
            }
        return d;
    }

    // Four specimens; pair k = i(i-1)/2 + j (k = 2, 4, 5, 7, 8, 9) has
    // Procrustes distance 0.02 k (0.04 .. 0.18) and tangent distance 0.019 k
    // (0.038 .. 0.171). To the reference the maxima are 0.2 and 0.25, above
    // those of the pairs.
    static PlotData Four()
    {
        PlotData d = Pairs(
            4, [](int i, int j) { return 0.02 * (i * (i - 1) / 2 + j); },
            [](int i, int j) { return 0.019 * (i * (i - 1) / 2 + j); });
        const double toRefP[] = {0.05, 0.2, 0.1, 0.07};
        const double toRefT[] = {0.04, 0.15, 0.25, 0.06};
        for (int i = 1; i <= 4; ++i) {
            d.procrustesToRef->Puti(i, toRefP[i - 1]);
            d.tangentToRef->Puti(i, toRefT[i - 1]);
        }
        d.slope = 0.95;
        return d;
    }

    PlotInputs inputs()
    {
        PlotInputs in;
        in.SpecimenCount = procrustes ? static_cast<std::int32_t>(procrustes->nRows()) : 0;
        in.ProcrustesD = procrustes.get();
        in.TangentD = tangent.get();
        in.ProcrustesDToRef = procrustesToRef.get();
        in.TangentDToRef = tangentToRef.get();
        in.DistanceExtents = &extents;
        in.RegressionSlope = slope;
        return in;
    }
};

// The options of a fresh program (no settings file open) with the bare
// plot: no axis numbers, titles or legend, no density colours, and the
// scales filling the picture both ways.
inline TOptionsOrd ClassicOptions()
{
    TOptionsOrd o(kPlotSection);
    o.AxisNumbers = false;
    o.EqualAspect = false;
    o.DensityColors = false;
    return o;
}

// Records every shape with the tools it was drawn with.
class RecordingCanvas : public PlotCanvas {
public:
    struct Line {
        std::int32_t x0, y0, x1, y1;
        CanvasPen pen;
    };
    struct Box {
        std::int32_t left, top, right, bottom;
        CanvasPen pen;
        CanvasBrush brush;
    };
    struct Text {
        std::int32_t x, y;
        std::string text;
        std::int32_t size;
        TColor color;
        bool up;  // turned to read upward; (x, y) its bottom-left corner
    };

    std::vector<Box> fills, ellipses;
    std::vector<Line> lines;
    std::vector<Text> texts;

    void FillRect(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) override
    {
        fills.push_back({l, t, r, b, Pen, Brush});
    }
    void MoveTo(std::int32_t x, std::int32_t y) override
    {
        x_ = x;
        y_ = y;
    }
    void LineTo(std::int32_t x, std::int32_t y) override
    {
        lines.push_back({x_, y_, x, y, Pen});
        x_ = x;
        y_ = y;
    }
    void Ellipse(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) override
    {
        ellipses.push_back({l, t, r, b, Pen, Brush});
    }
    void TextOut(std::int32_t x, std::int32_t y, const std::string& text) override
    {
        texts.push_back({x, y, text, FontSize, FontColor, false});
    }
    void TextOutUp(std::int32_t x, std::int32_t y, const std::string& text) override
    {
        texts.push_back({x, y, text, FontSize, FontColor, true});
    }
    // A made-up font: each character 0.6 of the size wide, lines 4/3 of it,
    // in points at 72 pixels per inch times Scale.
    TextExtent MeasureText(const std::string& text) override
    {
        return {static_cast<std::int32_t>(std::lround(0.6 * FontSize * Scale * static_cast<double>(text.size()))),
                static_cast<std::int32_t>(std::lround(4.0 * FontSize * Scale / 3.0))};
    }

    std::vector<Line> linesOfColor(TColor c) const
    {
        std::vector<Line> out;
        for (const Line& l : lines)
            if (l.pen.Color == c)
                out.push_back(l);
        return out;
    }

private:
    std::int32_t x_ = 0, y_ = 0;
};

} // namespace ovalis::test
