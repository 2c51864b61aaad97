// A drawing surface that records an enhanced metafile (EMF): a header with
// the picture's bounds and description, the pen, brush and font objects the
// drawing selects, its lines, ellipses, rectangles and texts, and the
// end-of-file record. The result opens in any program that reads EMF.
#pragma once

#include "plot/PlotCanvas.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>

namespace ovalis {

// The metafile description: who made it, and what it is.
inline constexpr const char* kMetafileCreator = "Ovalis developers";
inline constexpr const char* kMetafileDescription = "Ovalis";

// EMF record types this canvas writes.
namespace emr {
inline constexpr std::uint32_t Header = 1;
inline constexpr std::uint32_t Eof = 14;
inline constexpr std::uint32_t SetBkMode = 18;
inline constexpr std::uint32_t SetTextAlign = 22;
inline constexpr std::uint32_t SetTextColor = 24;
inline constexpr std::uint32_t MoveToEx = 27;
inline constexpr std::uint32_t SelectObject = 37;
inline constexpr std::uint32_t CreatePen = 38;
inline constexpr std::uint32_t CreateBrushIndirect = 39;
inline constexpr std::uint32_t DeleteObject = 40;
inline constexpr std::uint32_t Ellipse = 42;
inline constexpr std::uint32_t Rectangle = 43;
inline constexpr std::uint32_t LineTo = 54;
inline constexpr std::uint32_t ExtCreateFontIndirectW = 82;
inline constexpr std::uint32_t ExtTextOutW = 84;
} // namespace emr

class EmfCanvas : public PlotCanvas {
public:
    // A picture of width x height pixels at 96 pixels per inch, its labels
    // in fontFace.
    EmfCanvas(std::int32_t width, std::int32_t height, std::string fontFace = "Arial");

    void FillRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) override;
    void MoveTo(std::int32_t x, std::int32_t y) override;
    void LineTo(std::int32_t x, std::int32_t y) override;
    void Ellipse(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) override;
    void TextOut(std::int32_t x, std::int32_t y, const std::string& text) override;
    void TextOutUp(std::int32_t x, std::int32_t y, const std::string& text) override;
    // From the advance widths of Arial (and the metric-compatible
    // Liberation Sans), which readers of the file draw its texts in.
    TextExtent MeasureText(const std::string& text) override;

    // Releases the objects, ends the metafile and returns its bytes. The
    // canvas takes no drawing afterwards.
    std::string Finish();

private:
    void beginRecord(std::uint32_t type, std::uint32_t size);
    void put32(std::uint32_t v);
    void putI32(std::int32_t v) { put32(static_cast<std::uint32_t>(v)); }
    void putUtf16(std::string_view text);
    void select(std::uint32_t object);
    void usePen(const CanvasPen& pen);
    void useBrush(const CanvasBrush& brush);
    void useFont(std::int32_t points, std::int32_t escapement);
    void useTextColor(TColor color);
    void writeText(std::int32_t x, std::int32_t y, const std::string& text, std::int32_t escapement);

    std::string bytes_;
    std::uint32_t records_ = 0;
    std::uint32_t nextHandle_ = 1;  // index 0 of the handle table is the metafile itself
    std::string fontFace_;
    bool finished_ = false;

    // Objects are made once per distinct value and kept until Finish.
    std::map<std::tuple<TColor, std::int32_t, std::uint8_t>, std::uint32_t> pens_;
    std::map<TColor, std::uint32_t> brushes_;
    std::map<std::pair<std::int32_t, std::int32_t>, std::uint32_t> fonts_;  // points, escapement
    std::uint32_t selectedPen_ = 0;
    std::uint32_t selectedBrush_ = 0;
    std::uint32_t selectedFont_ = 0;
    TColor textColor_ = kBlack;
};

} // namespace ovalis
