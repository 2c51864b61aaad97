// The plot's drawing surface on a QPainter: the screen, a printer page, an
// image or an SVG generator. Pen and brush reach the painter only when a
// shape needs them changed.
#pragma once

#include "plot/PlotCanvas.h"

#include <QColor>
#include <QFont>
#include <QPoint>

class QPainter;

namespace ovalis {

QColor ToQColor(TColor c);
TColor FromQColor(const QColor& c);

class PainterCanvas : public PlotCanvas {
public:
    // Labels use the painter's current font face; antialiasing is switched
    // off so that dots and lines fall on whole pixels. With pixelsPerInch
    // 0 the painter draws in the device's pixels: fonts take the device's
    // resolution and a thin pen is one device pixel. Otherwise the painter
    // draws in pixels of that resolution which its transform scales to the
    // device (a page, a PDF): fonts and pens are sized in those pixels and
    // grow with everything else, each pixel's shapes drawn where a screen
    // shows them.
    explicit PainterCanvas(QPainter& painter, int pixelsPerInch = 0);

    void FillRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) override;
    void MoveTo(std::int32_t x, std::int32_t y) override;
    void LineTo(std::int32_t x, std::int32_t y) override;
    void Ellipse(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) override;
    void TextOut(std::int32_t x, std::int32_t y, const std::string& text) override;
    void TextOutUp(std::int32_t x, std::int32_t y, const std::string& text) override;
    TextExtent MeasureText(const std::string& text) override;

private:
    void applyPen();
    void applyBrush();
    // Sets the painter's font and text colour; the ascent of the font.
    int applyFont();
    // The label font at FontSize points, in the device's or the painter's
    // pixels.
    QFont sizedFont() const;

    QPainter& painter_;
    int pixelsPerInch_;
    QFont font_;
    int ascent_ = -1;  // of font_ on the device; -1 until a text is drawn
    QPoint position_;
    CanvasPen appliedPen_;
    CanvasBrush appliedBrush_;
    bool penApplied_ = false;
    bool brushApplied_ = false;
};

} // namespace ovalis
