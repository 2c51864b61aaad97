// The plot's drawing surface of the web page: the drawing calls, recorded
// in order as whole numbers, for the page to replay on its canvas (and to
// write as SVG). Text is measured by the page's own font machinery, so the
// picture is laid out as the page then draws it.
#pragma once

#include "plot/PlotCanvas.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ovalis::web {

class PageCanvas : public PlotCanvas {
public:
    // The operations, each a code and its numbers.
    enum class Op : std::int32_t {
        SetPen = 1,   // colour, width, style
        SetBrush = 2, // colour, style (0 solid, 1 clear)
        SetFont = 3,  // size in points, colour
        FillRect = 4, // left, top, right, bottom
        Line = 5,     // x0, y0, x1, y1
        Ellipse = 6,  // left, top, right, bottom
        Text = 7,     // x, y, text number
        TextUp = 8,   // x, y, text number
    };

    // measure(text, points) gives the width and line height of a text.
    using Measure = std::function<TextExtent(const std::string&, std::int32_t)>;
    explicit PageCanvas(Measure measure) : measure_(std::move(measure)) { }

    void FillRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) override;
    void MoveTo(std::int32_t x, std::int32_t y) override;
    void LineTo(std::int32_t x, std::int32_t y) override;
    void Ellipse(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) override;
    void TextOut(std::int32_t x, std::int32_t y, const std::string& text) override;
    void TextOutUp(std::int32_t x, std::int32_t y, const std::string& text) override;
    TextExtent MeasureText(const std::string& text) override;

    const std::vector<std::int32_t>& Ops() const noexcept { return ops_; }
    const std::vector<std::string>& Texts() const noexcept { return texts_; }

private:
    void record(Op op, std::initializer_list<std::int32_t> numbers)
    {
        ops_.push_back(static_cast<std::int32_t>(op));
        ops_.insert(ops_.end(), numbers);
    }
    void usePen();
    void useBrush();
    void useFont();
    void text(Op op, std::int32_t x, std::int32_t y, const std::string& s);

    Measure measure_;
    std::vector<std::int32_t> ops_;
    std::vector<std::string> texts_;
    std::int32_t x_ = 0, y_ = 0;
    // What the recording has set so far; a tool is recorded when a shape
    // first uses it with another value.
    bool penSet_ = false, brushSet_ = false, fontSet_ = false;
    CanvasPen pen_;
    CanvasBrush brush_;
    std::int32_t fontSize_ = 0;
    TColor fontColor_ = 0;
};

} // namespace ovalis::web
