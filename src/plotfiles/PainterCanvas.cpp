#include "plotfiles/PainterCanvas.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <QRectF>

#include <algorithm>
#include <cmath>

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#endif

namespace ovalis {

QColor ToQColor(TColor c)
{
    const auto v = static_cast<std::uint32_t>(c);
    return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>((v >> 16) & 0xFF));
}

TColor FromQColor(const QColor& c)
{
    return static_cast<TColor>(static_cast<std::uint32_t>(c.red()) | static_cast<std::uint32_t>(c.green()) << 8 |
                               static_cast<std::uint32_t>(c.blue()) << 16);
}

namespace {

// Qt's raster code leaves the upper halves of the AVX registers in use, and
// until they are cleared each SSE instruction after it waits on them: the
// plot's pair loop, which runs before anything is drawn, ran at half speed
// on an image. Cleared when the canvas is made and after each measuring.
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
__attribute__((target("avx"))) void clearUpperVectorHalves() { _mm256_zeroupper(); }
void settleVectorState()
{
    if (__builtin_cpu_supports("avx"))
        clearUpperVectorHalves();
}
#else
void settleVectorState() {}
#endif

// The dash patterns of the classic line styles, in pen widths. A thin pen
// on device pixels is cosmetic: exactly one device pixel.
QPen makePen(const CanvasPen& p, bool scalable)
{
    if (p.Style == PenStyle::Clear)
        return QPen(Qt::NoPen);
    QPen pen(ToQColor(p.Color));
    pen.setWidth(p.Width > 1 || scalable ? std::max(p.Width, 1) : 0);
    pen.setCapStyle(p.Width > 1 ? Qt::RoundCap : Qt::FlatCap);
    pen.setJoinStyle(Qt::RoundJoin);
    switch (p.Style) {
    case PenStyle::Dash: pen.setDashPattern({18, 6}); break;
    case PenStyle::Dot: pen.setDashPattern({3, 3}); break;
    case PenStyle::DashDot: pen.setDashPattern({9, 6, 3, 6}); break;
    case PenStyle::DashDotDot: pen.setDashPattern({9, 3, 3, 3, 3, 3}); break;
    default: break;
    }
    return pen;
}

} // namespace

PainterCanvas::PainterCanvas(QPainter& painter, int pixelsPerInch)
    : painter_(painter), pixelsPerInch_(std::max(pixelsPerInch, 0)), font_(painter.font())
{
    painter_.setRenderHint(QPainter::Antialiasing, false);
    painter_.setRenderHint(QPainter::TextAntialiasing, true);
    settleVectorState();
}

void PainterCanvas::applyPen()
{
    if (penApplied_ && appliedPen_ == Pen)
        return;
    painter_.setPen(makePen(Pen, pixelsPerInch_ > 0));
    appliedPen_ = Pen;
    penApplied_ = true;
}

void PainterCanvas::applyBrush()
{
    if (brushApplied_ && appliedBrush_ == Brush)
        return;
    if (Brush.Style == BrushStyle::Solid)
        painter_.setBrush(ToQColor(Brush.Color));
    else
        painter_.setBrush(Qt::NoBrush);
    appliedBrush_ = Brush;
    brushApplied_ = true;
}

void PainterCanvas::FillRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom)
{
    if (Brush.Style == BrushStyle::Clear || right <= left || bottom <= top)
        return;
    painter_.fillRect(QRect(left, top, right - left, bottom - top), ToQColor(Brush.Color));
}

void PainterCanvas::MoveTo(std::int32_t x, std::int32_t y) { position_ = QPoint(x, y); }

void PainterCanvas::LineTo(std::int32_t x, std::int32_t y)
{
    applyPen();
    const QPoint to(x, y);
    if (pixelsPerInch_ > 0)
        painter_.drawLine(QPointF(position_) + QPointF(0.5, 0.5), QPointF(to) + QPointF(0.5, 0.5));
    else
        painter_.drawLine(position_, to);
    position_ = to;
}

void PainterCanvas::Ellipse(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom)
{
    applyPen();
    applyBrush();
    if (pixelsPerInch_ > 0) {
        // The outline inside [left, right), as the screen's pixels show it.
        const double inset = Pen.Style == PenStyle::Clear ? 0.0 : std::max(Pen.Width, 1) / 2.0;
        painter_.drawEllipse(QRectF(left + inset, top + inset, right - left - 2 * inset, bottom - top - 2 * inset));
        return;
    }
    if (Pen.Width <= 1 || Pen.Style == PenStyle::Clear) {
        // A stroked QRect covers one pixel more than its size: [left, right).
        painter_.drawEllipse(QRect(left, top, right - left - 1, bottom - top - 1));
        return;
    }
    // A wide pen (on a printer) straddles the outline: keep it inside
    // [left, right) as the thin pen is.
    const double inset = Pen.Width / 2.0;
    painter_.drawEllipse(
        QRectF(left + inset - 0.5, top + inset - 0.5, right - left - 2 * inset, bottom - top - 2 * inset));
}

namespace {

QString qtText(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

} // namespace

QFont PainterCanvas::sizedFont() const
{
    QFont font = font_;
    const int points = std::max(FontSize, 1);
    if (pixelsPerInch_ > 0)
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(points * pixelsPerInch_ / 72.0))));
    else
        font.setPointSize(points);
    return font;
}

int PainterCanvas::applyFont()
{
    const QFont wanted = sizedFont();
    if (ascent_ < 0 || font_ != wanted) {
        font_ = wanted;
        ascent_ = QFontMetrics(font_, painter_.device()).ascent();
    }
    painter_.setFont(font_);
    painter_.setPen(ToQColor(FontColor));
    penApplied_ = false;
    return ascent_;
}

void PainterCanvas::TextOut(std::int32_t x, std::int32_t y, const std::string& text)
{
    const int ascent = applyFont();
    painter_.drawText(QPoint(x, y + ascent), qtText(text));
}

void PainterCanvas::TextOutUp(std::int32_t x, std::int32_t y, const std::string& text)
{
    const int ascent = applyFont();
    painter_.save();
    painter_.translate(x, y);
    painter_.rotate(-90);
    painter_.drawText(QPoint(0, ascent), qtText(text));
    painter_.restore();
}

TextExtent PainterCanvas::MeasureText(const std::string& text)
{
    const QFontMetrics metrics(sizedFont(), painter_.device());
    const TextExtent extent{metrics.horizontalAdvance(qtText(text)), metrics.height()};
    settleVectorState();
    return extent;
}

} // namespace ovalis
