#include "plot/EmfCanvas.h"

#include <cmath>
#include <cstring>

namespace ovalis {

namespace {

constexpr std::uint32_t kStockNullBrush = 0x80000005;
constexpr std::uint32_t kStockBlackPen = 0x80000007;
constexpr std::uint32_t kStockNullPen = 0x80000008;
constexpr std::uint32_t kStockWhiteBrush = 0x80000000;
constexpr std::uint32_t kStockSystemFont = 0x8000000D;

constexpr std::uint32_t kHeaderSize = 108;  // with both header extensions
constexpr std::uint32_t kEmfSignature = 0x464D4520;  // " EMF"
constexpr std::int32_t kPixelsPerInch = 96;
// The reference device: a 1920 x 1440 screen at 96 pixels per inch.
constexpr std::int32_t kDeviceWidth = 1920, kDeviceHeight = 1440;
constexpr std::int32_t kDeviceWidthMm = 508, kDeviceHeightMm = 381;

constexpr std::uint32_t kTransparent = 1;
constexpr std::uint32_t kGmCompatible = 1;

std::uint32_t colorRef(TColor c) { return static_cast<std::uint32_t>(c) & 0x00FFFFFFu; }

std::uint32_t padded4(std::size_t n) { return static_cast<std::uint32_t>((n + 3) & ~std::size_t{3}); }

// Advance widths of the printable ASCII characters (32 to 126) in Arial,
// in units of 1/2048 em, and its ascent and descent.
constexpr std::uint16_t kArialAdvance[95] = {
    569,  569,  727,  1139, 1139, 1821, 1366, 391,  682,  682,  797,  1196, 569,  682,  569,  569,
    1139, 1139, 1139, 1139, 1139, 1139, 1139, 1139, 1139, 1139, 569,  569,  1196, 1196, 1196, 1139,
    2079, 1366, 1366, 1479, 1479, 1366, 1251, 1593, 1479, 569,  1024, 1366, 1139, 1706, 1479, 1593,
    1366, 1593, 1479, 1366, 1251, 1479, 1366, 1933, 1366, 1366, 1251, 569,  569,  569,  961,  1139,
    682,  1139, 1139, 1024, 1139, 1139, 569,  1139, 1139, 455,  455,  1024, 455,  1706, 1139, 1139,
    1139, 1139, 682,  1024, 569,  1139, 1024, 1479, 1024, 1024, 1024, 684,  532,  684,  1196};
constexpr double kArialUnits = 2048.0;
constexpr double kArialAscent = 1854.0, kArialDescent = 434.0;

// The em height in pixels of a font of the given points.
std::int32_t emPixels(std::int32_t points)
{
    return static_cast<std::int32_t>(std::lround(points * static_cast<double>(kPixelsPerInch) / 72.0));
}

// Pixels to hundredths of a millimetre at 96 pixels per inch.
std::int32_t toHundredthMm(std::int32_t px)
{
    return static_cast<std::int32_t>(std::lround(static_cast<double>(px) * 2540.0 / kPixelsPerInch));
}

} // namespace

EmfCanvas::EmfCanvas(std::int32_t width, std::int32_t height, std::string fontFace) : fontFace_(std::move(fontFace))
{
    // "creator\0description\0\0"
    std::string description = kMetafileCreator;
    description += '\0';
    description += kMetafileDescription;
    description += '\0';
    description += '\0';

    const std::uint32_t descBytes = padded4(description.size() * 2);
    beginRecord(emr::Header, kHeaderSize + descBytes);
    putI32(0);  // bounds, inclusive, in pixels
    putI32(0);
    putI32(width - 1);
    putI32(height - 1);
    putI32(0);  // frame, inclusive, in 0.01 mm
    putI32(0);
    putI32(toHundredthMm(width) - 1);
    putI32(toHundredthMm(height) - 1);
    put32(kEmfSignature);
    put32(0x00010000);  // version
    put32(0);           // bytes, set by Finish
    put32(0);           // records, set by Finish
    put32(0);           // handles (16 bits) and reserved (16 bits), set by Finish
    put32(static_cast<std::uint32_t>(description.size()));
    put32(kHeaderSize);  // description offset
    put32(0);            // palette entries
    putI32(kDeviceWidth);
    putI32(kDeviceHeight);
    putI32(kDeviceWidthMm);
    putI32(kDeviceHeightMm);
    put32(0);  // pixel format size
    put32(0);  // pixel format offset
    put32(0);  // no OpenGL records
    putI32(kDeviceWidthMm * 1000);
    putI32(kDeviceHeightMm * 1000);
    putUtf16(description);

    beginRecord(emr::SetBkMode, 12);
    put32(kTransparent);
    beginRecord(emr::SetTextAlign, 12);
    put32(0);  // TA_LEFT | TA_TOP
    beginRecord(emr::SetTextColor, 12);
    put32(colorRef(kBlack));
}

void EmfCanvas::beginRecord(std::uint32_t type, std::uint32_t size)
{
    put32(type);
    put32(size);
    ++records_;
}

void EmfCanvas::put32(std::uint32_t v)
{
    const char b[4] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                       static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 24) & 0xFF)};
    bytes_.append(b, 4);
}

// Each byte becomes one UTF-16 code unit, zero-padded to a multiple of 4 bytes.
void EmfCanvas::putUtf16(std::string_view text)
{
    for (const char c : text) {
        bytes_ += c;
        bytes_ += '\0';
    }
    bytes_.append(padded4(text.size() * 2) - text.size() * 2, '\0');
}

void EmfCanvas::select(std::uint32_t object)
{
    beginRecord(emr::SelectObject, 12);
    put32(object);
}

void EmfCanvas::usePen(const CanvasPen& pen)
{
    std::uint32_t handle = kStockNullPen;
    if (pen.Style != PenStyle::Clear) {
        const auto key = std::make_tuple(pen.Color, pen.Width < 0 ? 0 : pen.Width, static_cast<std::uint8_t>(pen.Style));
        auto it = pens_.find(key);
        if (it == pens_.end()) {
            it = pens_.emplace(key, nextHandle_++).first;
            beginRecord(emr::CreatePen, 28);
            put32(it->second);
            put32(static_cast<std::uint32_t>(pen.Style));  // PS_ values match PenStyle
            putI32(std::get<1>(key));
            putI32(0);
            put32(colorRef(pen.Color));
        }
        handle = it->second;
    }
    if (handle != selectedPen_) {
        select(handle);
        selectedPen_ = handle;
    }
}

void EmfCanvas::useBrush(const CanvasBrush& brush)
{
    std::uint32_t handle = kStockNullBrush;
    if (brush.Style == BrushStyle::Solid) {
        auto it = brushes_.find(brush.Color);
        if (it == brushes_.end()) {
            it = brushes_.emplace(brush.Color, nextHandle_++).first;
            beginRecord(emr::CreateBrushIndirect, 24);
            put32(it->second);
            put32(0);  // BS_SOLID
            put32(colorRef(brush.Color));
            put32(0);  // no hatch
        }
        handle = it->second;
    }
    if (handle != selectedBrush_) {
        select(handle);
        selectedBrush_ = handle;
    }
}

void EmfCanvas::useFont(std::int32_t points, std::int32_t escapement)
{
    const auto key = std::make_pair(points, escapement);
    auto it = fonts_.find(key);
    if (it == fonts_.end()) {
        it = fonts_.emplace(key, nextHandle_++).first;
        beginRecord(emr::ExtCreateFontIndirectW, 12 + 92);
        put32(it->second);
        // LOGFONTW: a negative height is the character (em) height in pixels.
        putI32(-emPixels(points));
        putI32(0);           // width
        putI32(escapement);  // tenths of a degree, counter-clockwise
        putI32(escapement);  // orientation
        putI32(400);  // normal weight
        put32(0x01000000);  // italic, underline, strike-out 0; DEFAULT_CHARSET
        put32(0);           // precisions, quality, pitch and family
        std::string face = fontFace_.substr(0, 31);
        face.resize(32, '\0');
        putUtf16(face);
    }
    if (it->second != selectedFont_) {
        select(it->second);
        selectedFont_ = it->second;
    }
}

void EmfCanvas::FillRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom)
{
    if (Brush.Style == BrushStyle::Clear)
        return;
    // An outline of the fill colour makes the rectangle cover exactly
    // [left, right) x [top, bottom) in every reader.
    usePen({Brush.Color, 1, PenStyle::Solid});
    useBrush(Brush);
    beginRecord(emr::Rectangle, 24);
    putI32(left);
    putI32(top);
    putI32(right);
    putI32(bottom);
}

void EmfCanvas::MoveTo(std::int32_t x, std::int32_t y)
{
    beginRecord(emr::MoveToEx, 16);
    putI32(x);
    putI32(y);
}

void EmfCanvas::LineTo(std::int32_t x, std::int32_t y)
{
    usePen(Pen);
    beginRecord(emr::LineTo, 16);
    putI32(x);
    putI32(y);
}

void EmfCanvas::Ellipse(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom)
{
    usePen(Pen);
    useBrush(Brush);
    beginRecord(emr::Ellipse, 24);
    putI32(left);
    putI32(top);
    putI32(right);
    putI32(bottom);
}

void EmfCanvas::useTextColor(TColor color)
{
    if (colorRef(color) == colorRef(textColor_))
        return;
    beginRecord(emr::SetTextColor, 12);
    put32(colorRef(color));
    textColor_ = color;
}

void EmfCanvas::TextOut(std::int32_t x, std::int32_t y, const std::string& text) { writeText(x, y, text, 0); }

// The reference point is the text's own top-left corner, which a quarter
// turn counter-clockwise puts at the bottom left of the box it covers.
void EmfCanvas::TextOutUp(std::int32_t x, std::int32_t y, const std::string& text) { writeText(x, y, text, 900); }

TextExtent EmfCanvas::MeasureText(const std::string& text)
{
    const double em = emPixels(FontSize);
    double units = 0;
    for (const char c : text) {
        const auto code = static_cast<unsigned char>(c);
        units += code >= 32 && code <= 126 ? kArialAdvance[code - 32] : kArialAdvance['0' - 32];
    }
    return {static_cast<std::int32_t>(std::lround(units * em / kArialUnits)),
            static_cast<std::int32_t>(std::lround((kArialAscent + kArialDescent) * em / kArialUnits))};
}

void EmfCanvas::writeText(std::int32_t x, std::int32_t y, const std::string& text, std::int32_t escapement)
{
    useFont(FontSize, escapement);
    useTextColor(FontColor);
    const std::uint32_t stringBytes = padded4(text.size() * 2);
    beginRecord(emr::ExtTextOutW, 76 + stringBytes);
    putI32(0);  // bounds: not used by readers
    putI32(0);
    putI32(-1);
    putI32(-1);
    put32(kGmCompatible);
    const float scale = 2540.0f / kPixelsPerInch;  // hundredths of a millimetre per pixel
    std::uint32_t scaleBits;
    std::memcpy(&scaleBits, &scale, sizeof scaleBits);
    put32(scaleBits);
    put32(scaleBits);
    putI32(x);  // reference point: the top-left corner (TA_LEFT | TA_TOP)
    putI32(y);
    put32(static_cast<std::uint32_t>(text.size()));
    put32(76);  // string offset
    put32(0);   // options
    putI32(0);  // clipping rectangle: none
    putI32(0);
    putI32(-1);
    putI32(-1);
    put32(0);  // no character spacing array: readers use the font's own
    putUtf16(text);
}

std::string EmfCanvas::Finish()
{
    if (finished_)
        return bytes_;
    finished_ = true;
    // Stock objects back in, then every object made is released.
    select(kStockBlackPen);
    select(kStockWhiteBrush);
    select(kStockSystemFont);
    auto release = [this](std::uint32_t handle) {
        beginRecord(emr::DeleteObject, 12);
        put32(handle);
    };
    for (const auto& [key, handle] : pens_)
        release(handle);
    for (const auto& [key, handle] : brushes_)
        release(handle);
    for (const auto& [key, handle] : fonts_)
        release(handle);

    beginRecord(emr::Eof, 20);
    put32(0);   // palette entries
    put32(16);  // palette offset
    put32(20);  // this record's size, again

    auto patch = [this](std::size_t at, std::uint32_t v) {
        for (int k = 0; k < 4; ++k)
            bytes_[at + static_cast<std::size_t>(k)] = static_cast<char>((v >> (8 * k)) & 0xFF);
    };
    patch(48, static_cast<std::uint32_t>(bytes_.size()));
    patch(52, records_);
    patch(56, nextHandle_ & 0xFFFF);
    return bytes_;
}

} // namespace ovalis
