#include "gui/Branding.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <numbers>

namespace ovalis::gui {

QPixmap ProgramLogo(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 150.0, size / 150.0);

    QRadialGradient back(75, 60, 90);
    back.setColorAt(0, QColor(0xf4, 0xf8, 0xfc));
    back.setColorAt(1, QColor(0xc9, 0xda, 0xec));
    p.setPen(QPen(QColor(0x5b, 0x7a, 0x99), 2));
    p.setBrush(back);
    p.drawRoundedRect(QRectF(3, 3, 144, 144), 18, 18);

    // A shape and the same shape slightly rotated and stretched: what a
    // superimposition compares.
    const auto landmark = [](double a, double rx, double ry, double turn) {
        const double x = rx * std::cos(a), y = ry * std::sin(a);
        return QPointF(75 + x * std::cos(turn) - y * std::sin(turn), 75 + x * std::sin(turn) + y * std::cos(turn));
    };
    const struct {
        double rx, ry, turn;
        QColor colour;
    } shapes[] = {{56, 34, -0.10, QColor(0x9a, 0xa9, 0xb8)}, {54, 38, 0.12, QColor(0x1f, 0x5f, 0xa8)}};
    for (const auto& s : shapes) {
        QPainterPath outline;
        for (int i = 0; i <= 72; ++i) {
            const QPointF pt = landmark(i * 2 * std::numbers::pi / 72, s.rx, s.ry, s.turn);
            if (i == 0)
                outline.moveTo(pt);
            else
                outline.lineTo(pt);
        }
        p.setPen(QPen(s.colour, 3));
        p.setBrush(Qt::NoBrush);
        p.drawPath(outline);
        p.setPen(QPen(Qt::white, 1.5));
        p.setBrush(s.colour);
        for (int i = 0; i < 8; ++i)
            p.drawEllipse(landmark(i * 2 * std::numbers::pi / 8 + 0.3, s.rx, s.ry, s.turn), 5.5, 5.5);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xd0, 0x3a, 0x2f));
    p.drawEllipse(QPointF(75, 75), 5, 5);  // the centroid
    return pixmap;
}

} // namespace ovalis::gui
