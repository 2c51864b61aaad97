// The drawing surface the plot is drawn on: a pen, a brush and a font size
// that the drawing sets like a painter's tools, and the few shapes it draws.
// Back ends: QPainter (screen, printer, image, SVG) and the EMF writer.
// Coordinates are pixels, x to the right and y downward; a rectangle's right
// and bottom edges are exclusive.
#pragma once

#include "plot/PlotOptions.h"

#include <cstdint>
#include <string>

namespace ovalis {

// The line styles of the options' AxesStyle byte, plus Clear (no line).
// A number outside this list draws solid.
enum class PenStyle : std::uint8_t { Solid = 0, Dash = 1, Dot = 2, DashDot = 3, DashDotDot = 4, Clear = 5 };
enum class BrushStyle : std::uint8_t { Solid, Clear };

constexpr PenStyle PenStyleOf(std::uint8_t style) noexcept
{
    return style <= static_cast<std::uint8_t>(PenStyle::Clear) ? static_cast<PenStyle>(style) : PenStyle::Solid;
}

struct CanvasPen {
    TColor Color = kBlack;
    std::int32_t Width = 1;
    PenStyle Style = PenStyle::Solid;
    bool operator==(const CanvasPen&) const = default;
};

struct CanvasBrush {
    TColor Color = kWhite;
    BrushStyle Style = BrushStyle::Solid;
    bool operator==(const CanvasBrush&) const = default;
};

// The box a text covers in the current font: its advance and line height.
struct TextExtent {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
};

class PlotCanvas {
public:
    virtual ~PlotCanvas() = default;

    // The current tools; the shapes below use them. Back ends pass a change
    // on to their device only when a shape is drawn with it, so setting a
    // tool to the value it has costs nothing.
    CanvasPen Pen;
    CanvasBrush Brush;
    std::int32_t FontSize = 10;  // points, in the surface's own font face
    TColor FontColor = kBlack;

    // Device pixels per screen pixel: 1 on the screen and on pictures sized
    // in pixels, the printer's resolution against the screen's on paper.
    // The drawing scales its radius, ticks, pens and margins by it.
    double Scale = 1.0;

    // Fills [left, right) x [top, bottom) with the brush, without outline.
    virtual void FillRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) = 0;
    virtual void MoveTo(std::int32_t x, std::int32_t y) = 0;
    // A line with the pen from the current position to (x, y), which becomes
    // the current position.
    virtual void LineTo(std::int32_t x, std::int32_t y) = 0;
    // The ellipse inside [left, right) x [top, bottom): outline with the pen,
    // inside with the brush.
    virtual void Ellipse(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) = 0;
    // Text in the font colour on a transparent background, its top-left
    // corner at (x, y).
    virtual void TextOut(std::int32_t x, std::int32_t y, const std::string& text) = 0;
    // The same turned a quarter turn counter-clockwise, reading upward;
    // (x, y) is the bottom-left corner of the box it covers.
    virtual void TextOutUp(std::int32_t x, std::int32_t y, const std::string& text) = 0;
    // The extent of text in the current font size, in pixels.
    virtual TextExtent MeasureText(const std::string& text) = 0;
};

} // namespace ovalis
