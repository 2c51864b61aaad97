/*
 * Loads the program's SVG pictures from a compiled-in resource, recolours a mark by swapping its
 * two fixed colours in the text, and renders it into an icon at 1x and 2x. IconInk ties buttons
 * and actions to one watched widget: each Bind draws the icon at once from that widget's palette,
 * and its event filter redraws every bound icon when that palette or style changes.
 */
#include "gui/Icons.h"

#include <QAbstractButton>
#include <QAction>
#include <QEvent>
#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <QWidget>

// The pictures are in a resource of the static ovalis_gui library, which the
// linker drops unless something names its initialiser.
static void initIconResources()
{
    Q_INIT_RESOURCE(icons);
}

namespace ovalis::gui {

namespace {

constexpr char kInk[] = "#2c3e50";
constexpr char kAccent[] = "#1f6fc5";

} // namespace

QByteArray IconSvg(const QString& name)
{
    // The static's initialiser calls initIconResources once, on the first call, so the resource is
    // registered before any file under :/icons is opened.
    static const bool loaded = (initIconResources(), true);
    (void)loaded;
    QFile file(QStringLiteral(":/icons/%1.svg").arg(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QIcon InkedIcon(const QString& name, const QColor& ink, const QColor& accent, QSize size)
{
    QByteArray svg = IconSvg(name);
    // Plain byte substitution: only colours written exactly as kInk or kAccent change, and HexRgb
    // gives the same lowercase "#rrggbb" form.
    svg.replace(kInk, ink.name(QColor::HexRgb).toLatin1());
    svg.replace(kAccent, accent.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(svg);
    QIcon icon;
    for (const int scale : {1, 2}) {
        QPixmap pixmap(size * scale);
        pixmap.fill(Qt::transparent);
        {
            QPainter p(&pixmap);
            p.setRenderHint(QPainter::Antialiasing);
            renderer.render(&p);
        }
        // For a 16x16 size this adds a 16x16 and a 32x32 pixmap, both reporting the same 16x16
        // logical size.
        pixmap.setDevicePixelRatio(scale);
        icon.addPixmap(pixmap);
    }
    return icon;
}

IconInk::IconInk(QWidget* watched, QSize size) : QObject(watched), watched_(watched), size_(size)
{
    watched->installEventFilter(this);
}

void IconInk::Bind(QAbstractButton* button, const QString& name)
{
    bindings_.push_back({button, nullptr, name});
    apply(bindings_.back());
}

void IconInk::Bind(QAction* action, const QString& name)
{
    bindings_.push_back({nullptr, action, name});
    apply(bindings_.back());
}

void IconInk::apply(const Binding& b) const
{
    const QPalette& palette = watched_->palette();
    const QIcon icon = InkedIcon(b.name, palette.color(QPalette::ButtonText), palette.color(QPalette::Link), size_);
    // The QPointer fields turn null once their object is deleted, so a deleted button or action is
    // skipped.
    if (b.button)
        b.button->setIcon(icon);
    if (b.action)
        b.action->setIcon(icon);
}

bool IconInk::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == watched_ && (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange))
        for (const Binding& b : bindings_)
            apply(b);
    // Returning the base result lets the event still reach the widget.
    return QObject::eventFilter(watched, event);
}

} // namespace ovalis::gui
