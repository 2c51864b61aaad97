/*
 * Records each drawing call as an operation code and its numbers in one flat list, with text
 * strings kept apart and referred to by index. Pen, brush and font are recorded only when a shape
 * uses a value that differs from the last one recorded.
 */
#include "PageCanvas.h"

namespace ovalis::web {

void PageCanvas::usePen()
{
    // The first use always records, since penSet_ starts false.
    if (penSet_ && pen_ == Pen)
        return;
    pen_ = Pen;
    penSet_ = true;
    record(Op::SetPen, {Pen.Color, Pen.Width, static_cast<std::int32_t>(Pen.Style)});
}

void PageCanvas::useBrush()
{
    if (brushSet_ && brush_ == Brush)
        return;
    brush_ = Brush;
    brushSet_ = true;
    record(Op::SetBrush, {Brush.Color, Brush.Style == BrushStyle::Solid ? 0 : 1});
}

void PageCanvas::useFont()
{
    if (fontSet_ && fontSize_ == FontSize && fontColor_ == FontColor)
        return;
    fontSize_ = FontSize;
    fontColor_ = FontColor;
    fontSet_ = true;
    record(Op::SetFont, {FontSize, FontColor});
}

void PageCanvas::FillRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom)
{
    // Clear brushes and empty or inverted rectangles record nothing, not even the brush.
    if (Brush.Style == BrushStyle::Clear || right <= left || bottom <= top)
        return;
    useBrush();
    record(Op::FillRect, {left, top, right, bottom});
}

void PageCanvas::MoveTo(std::int32_t x, std::int32_t y)
{
    x_ = x;
    y_ = y;
}

void PageCanvas::LineTo(std::int32_t x, std::int32_t y)
{
    usePen();
    // Starts at the point MoveTo or the previous LineTo left, so lines chain.
    record(Op::Line, {x_, y_, x, y});
    x_ = x;
    y_ = y;
}

void PageCanvas::Ellipse(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom)
{
    usePen();
    useBrush();
    record(Op::Ellipse, {left, top, right, bottom});
}

void PageCanvas::text(Op op, std::int32_t x, std::int32_t y, const std::string& s)
{
    useFont();
    // The index is taken before the push, so the first text is number 0.
    record(op, {x, y, static_cast<std::int32_t>(texts_.size())});
    texts_.push_back(s);
}

void PageCanvas::TextOut(std::int32_t x, std::int32_t y, const std::string& s)
{
    text(Op::Text, x, y, s);
}

void PageCanvas::TextOutUp(std::int32_t x, std::int32_t y, const std::string& s)
{
    text(Op::TextUp, x, y, s);
}

TextExtent PageCanvas::MeasureText(const std::string& s)
{
    // Sizes below one point are measured as one.
    return measure_(s, FontSize < 1 ? 1 : FontSize);
}

} // namespace ovalis::web
