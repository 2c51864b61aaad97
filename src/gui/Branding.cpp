#include "gui/Branding.h"

#include "gui/Icons.h"

#include <QPainter>
#include <QSvgRenderer>

namespace ovalis::gui {

QPixmap ProgramLogo(int size)
{
    // The same picture as the installed icon (icons/ovalis.svg).
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QSvgRenderer svg(IconSvg(QStringLiteral("ovalis")));
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    svg.render(&p);
    return pixmap;
}

} // namespace ovalis::gui
