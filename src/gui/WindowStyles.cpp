#include "gui/WindowStyles.h"

#include "base/Errors.h"
#include "base/InputText.h"
#include "gui/Dialogs.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace ovalis::gui {

namespace {

// A theme's colours as #rrggbb; the other palette roles derive from them.
struct Theme {
    const char* name;
    const char* window;
    const char* text;       // window text, text, button text
    const char* base;       // text entry background
    const char* button;
    const char* highlight;
    const char* highlightedText;
    const char* link;
};

constexpr const char* kPlatformStyle = "Windows";

// Light themes first, then dark ones.
constexpr Theme kThemes[] = {
    {"Iceberg Classico", "#e8eef4", "#1a2633", "#ffffff", "#d6e2ee", "#4a86c5", "#ffffff", "#1f5fa8"},
    {"Amethyst Kamri", "#e6dff0", "#2b1f3a", "#ffffff", "#d9cdeb", "#8e6bbf", "#ffffff", "#6a3fa0"},
    {"Aqua Light Slate", "#dfe6ea", "#1d2a30", "#ffffff", "#cdd8de", "#2aa7c9", "#ffffff", "#1b7f9c"},
    {"Emerald Light Slate", "#e0e8e4", "#1c2a23", "#ffffff", "#cfdcd5", "#2e9e6a", "#ffffff", "#1f7a50"},
    {"Lavender Classico", "#ebe6f2", "#2a2235", "#ffffff", "#ddd3ea", "#8a6fb5", "#ffffff", "#6b4d99"},
    {"Light", "#f3f3f3", "#202020", "#ffffff", "#e6e6e6", "#3a8ee6", "#ffffff", "#1d6fc9"},
    {"Sapphire Kamri", "#dde4f0", "#1a2440", "#ffffff", "#c9d5ea", "#2f5fb3", "#ffffff", "#24509e"},
    {"Silver", "#e4e4e4", "#202020", "#ffffff", "#d4d4d4", "#7a8a9a", "#ffffff", "#3b5a7a"},
    {"Sky", "#e6f2fb", "#1a2a38", "#ffffff", "#d0e6f7", "#3399dd", "#ffffff", "#1f78b8"},
    {"Slate Classico", "#dadfe3", "#1f272e", "#ffffff", "#c8cfd5", "#5b7083", "#ffffff", "#3a5470"},
    {"Smokey Quartz Kamri", "#e5e0dc", "#2a221d", "#ffffff", "#d6cec8", "#8b6f5c", "#ffffff", "#7a5236"},
    {"Tablet Light", "#f5f5f5", "#111111", "#ffffff", "#ececec", "#0078d7", "#ffffff", "#0063b1"},
    {"Windows10", "#f0f0f0", "#000000", "#ffffff", "#e1e1e1", "#0078d7", "#ffffff", "#0063b1"},
    {"Aqua Graphite", "#3b3f45", "#e8eef2", "#2c2f33", "#474c53", "#2fb5d6", "#10161a", "#5fd0ec"},
    {"Auric", "#2d2a26", "#f0e6cc", "#24211e", "#3a352f", "#d4a017", "#1b1812", "#e8c25a"},
    {"Carbon", "#1f1f1f", "#dcdcdc", "#141414", "#2b2b2b", "#5a8fd6", "#ffffff", "#82aee8"},
    {"Charcoal Dark Slate", "#2f3437", "#d8dee0", "#262a2c", "#3a4043", "#6d8a96", "#ffffff", "#9fc0cc"},
    {"Cobalt XEMedia", "#1d2b45", "#e3ebf7", "#15203a", "#26395c", "#3d7bd9", "#ffffff", "#7fb0ff"},
    {"Cyan Dusk", "#27343a", "#dff3f7", "#1e292e", "#32434a", "#2cc0d8", "#0d1a1e", "#6fdcec"},
    {"Cyan Night", "#1b2226", "#d0f0f5", "#12181b", "#243036", "#17a2b8", "#ffffff", "#5ccbdc"},
    {"Golden Graphite", "#3a3834", "#f2ead8", "#2e2c29", "#4a4740", "#c9a227", "#1a1710", "#e3c565"},
    {"Obsidian", "#2b2d30", "#e0e0e0", "#1f2023", "#36393d", "#7aa2f7", "#101216", "#9dbaf9"},
    {"Ruby Graphite", "#3a3436", "#f0e0e3", "#2d2829", "#4a4245", "#c4314b", "#ffffff", "#f07a8e"},
    {"Windows10 Blue", "#1e3f66", "#ffffff", "#173352", "#2a5788", "#4da3ff", "#0a1a2c", "#9fd0ff"},
    {"Windows10 Dark", "#2b2b2b", "#ffffff", "#1e1e1e", "#333333", "#0078d7", "#ffffff", "#4da3ff"},
};

QString gActive = QString::fromLatin1(kPlatformStyle);
QString gPlatformKey;  // the Qt style the program started with

QColor mix(const QColor& a, const QColor& b, double t)
{
    return QColor::fromRgbF(static_cast<float>(a.redF() * (1 - t) + b.redF() * t),
                            static_cast<float>(a.greenF() * (1 - t) + b.greenF() * t),
                            static_cast<float>(a.blueF() * (1 - t) + b.blueF() * t));
}

QPalette paletteOf(const Theme& t)
{
    const QColor window(QString::fromLatin1(t.window));
    const QColor text(QString::fromLatin1(t.text));
    const QColor base(QString::fromLatin1(t.base));
    const QColor button(QString::fromLatin1(t.button));
    const QColor highlight(QString::fromLatin1(t.highlight));
    QPalette p(button, window);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, mix(base, window, 0.5));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, QColor(Qt::red));
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::HighlightedText, QColor(QString::fromLatin1(t.highlightedText)));
    p.setColor(QPalette::Link, QColor(QString::fromLatin1(t.link)));
    p.setColor(QPalette::LinkVisited, mix(QColor(QString::fromLatin1(t.link)), text, 0.3));
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, mix(text, base, 0.5));
    const QColor disabled = mix(text, window, 0.55);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabled);
    p.setColor(QPalette::Disabled, QPalette::Highlight, mix(highlight, window, 0.6));
    return p;
}

// ---- frames a user can see ----------------------------------------------------

// The relative luminance and the contrast ratio of the web's accessibility
// guidelines: 3 is the least for the boundary of a control and a focus mark.
double luminance(const QColor& c)
{
    const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The first colour on the way from one to towards (from start, 0 to 1) that
// stands out from every surface (window, button face, entry) by a margin over
// 3, so that antialiased edges keep it; towards itself when none does.
QColor standingOut(const QPalette& p, const QColor& from, const QColor& towards, double start)
{
    constexpr double kLeast = 3.4;
    const QColor surfaces[] = {p.color(QPalette::Window), p.color(QPalette::Button), p.color(QPalette::Base)};
    for (double t = start; t < 1.0; t += 0.05) {
        const QColor c = mix(from, towards, t);
        if (std::all_of(std::begin(surfaces), std::end(surfaces),
                        [&c](const QColor& s) { return contrast(c, s) >= kLeast; }))
            return c;
    }
    return towards;
}

// The outline of buttons and boxes: a shade between the window and its text,
// never nearer the window than a third of the way.
QColor frameColour(const QPalette& p)
{
    return standingOut(p, p.color(QPalette::Window), p.color(QPalette::WindowText), 0.35);
}

// The focus mark: the highlight where it stands out, else the highlight
// moved towards the text.
QColor focusColour(const QPalette& p)
{
    return standingOut(p, p.color(QPalette::Highlight), p.color(QPalette::WindowText), 0.0);
}

// The style under every theme (and under "Windows" where the desktop's own
// style is Fusion). Fusion outlines buttons and check boxes in a shade of the
// window colour and marks the focus translucently, which on dark themes (and
// on most light ones) is too faint to see: enabled buttons look disabled,
// empty boxes vanish. Here buttons have a face of their own and an outline,
// boxes an outline, and the focus a solid frame, each in a colour that stands
// out from what it lies on. The rest is the base style's.
class FramedStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        switch (element) {
        case PE_PanelButtonCommand: return drawButtonPanel(option, painter);
        case PE_FrameFocusRect: return drawFocus(option, painter);
        case PE_IndicatorCheckBox:
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return drawBoxFrame(option, painter);
        default: return QProxyStyle::drawPrimitive(element, option, painter, widget);
        }
    }

private:
    static bool enabled(const QStyleOption* o) { return (o->state & State_Enabled) != 0; }
    static bool keyboardFocus(const QStyleOption* o)
    {
        return (o->state & State_HasFocus) && (o->state & State_KeyboardFocusChange);
    }

    static void drawButtonPanel(const QStyleOption* o, QPainter* p)
    {
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(o);
        if (button && (button->features & QStyleOptionButton::Flat) && !(o->state & (State_Sunken | State_On)))
            return;
        const QPalette& pal = o->palette;
        QColor face = pal.color(QPalette::Button);
        if (o->state & (State_Sunken | State_On))
            face = mix(face, pal.color(QPalette::ButtonText), 0.12);
        else if (enabled(o) && (o->state & State_MouseOver))
            face = mix(face, pal.color(QPalette::ButtonText), 0.06);
        QColor outline = frameColour(pal);
        if (!enabled(o))
            outline = mix(outline, pal.color(QPalette::Window), 0.6);
        p->save();
        p->setRenderHint(QPainter::Antialiasing, true);
        const QRectF r = QRectF(o->rect).adjusted(0.5, 0.5, -0.5, -0.5);
        p->setPen(QPen(outline, 1.0));
        p->setBrush(face);
        p->drawRoundedRect(r, 2.0, 2.0);
        p->setBrush(Qt::NoBrush);
        // Fusion marks a button's focus on its panel, not with a focus frame.
        if (keyboardFocus(o)) {
            p->setPen(QPen(focusColour(pal), 2.0));
            p->drawRoundedRect(r.adjusted(1.5, 1.5, -1.5, -1.5), 1.5, 1.5);
        } else if (button && (button->features & QStyleOptionButton::DefaultButton) && enabled(o)) {
            // The default button (Enter) has a second line inside its outline.
            p->drawRoundedRect(r.adjusted(1.0, 1.0, -1.0, -1.0), 1.5, 1.5);
        }
        p->restore();
    }

    static void drawFocus(const QStyleOption* o, QPainter* p)
    {
        if (!(o->state & State_KeyboardFocusChange))
            return;
        p->save();
        p->setRenderHint(QPainter::Antialiasing, true);
        p->setPen(QPen(focusColour(o->palette), 2.0));
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(QRectF(o->rect).adjusted(1.0, 1.0, -1.0, -1.0), 1.5, 1.5);
        p->restore();
    }

    static void drawBoxFrame(const QStyleOption* o, QPainter* p)
    {
        QColor outline = keyboardFocus(o) ? focusColour(o->palette) : frameColour(o->palette);
        if (!enabled(o))
            outline = mix(outline, o->palette.color(QPalette::Window), 0.6);
        p->save();
        p->setPen(QPen(outline, 1.0));
        p->setBrush(Qt::NoBrush);
        p->drawRect(o->rect.adjusted(0, 0, -1, -1));
        p->restore();
    }
};

const Theme* findTheme(const QString& name)
{
    const auto it = std::find_if(std::begin(kThemes), std::end(kThemes), [&name](const Theme& t) {
        return name.compare(QString::fromLatin1(t.name), Qt::CaseInsensitive) == 0;
    });
    return it == std::end(kThemes) ? nullptr : it;
}

bool isPlatformName(const QString& name)
{
    return name.compare(QString::fromLatin1(kPlatformStyle), Qt::CaseInsensitive) == 0;
}

void remember(QStyle* current)
{
    if (gPlatformKey.isEmpty() && current)
        gPlatformKey = current->name();
}

} // namespace

QStringList StyleNames()
{
    QStringList names;
    names << QString::fromLatin1(kPlatformStyle);
    for (const Theme& t : kThemes)
        names << QString::fromLatin1(t.name);
    return names;
}

bool IsStyleAvailable(const QString& name)
{
    return isPlatformName(name) || findTheme(name) != nullptr;
}

QString ActiveStyleName()
{
    return gActive;
}

void SetStyle(const QString& name)
{
    const Theme* theme = findTheme(name);
    if (!theme && !isPlatformName(name))
        throw Error("Style '" + Excerpt(name.toStdString()) + "' not found");
    remember(QApplication::style());
    QStyle* base = QStyleFactory::create(theme ? QStringLiteral("Fusion") : gPlatformKey);
    if (!base)
        base = QStyleFactory::create(QStringLiteral("Fusion"));
    // A native style of the desktop ("Windows" there) keeps its own frames.
    QStyle* style = base->name().compare(QStringLiteral("fusion"), Qt::CaseInsensitive) == 0
                        ? new FramedStyle(base) // which owns base
                        : base;
    QApplication::setStyle(style);  // the application owns it from here
    QApplication::setPalette(theme ? paletteOf(*theme) : style->standardPalette());
    gActive = theme ? QString::fromLatin1(theme->name) : QString::fromLatin1(kPlatformStyle);
}

bool TrySetStyle(const QString& name)
{
    try {
        SetStyle(name);
        return true;
    } catch (const Error& e) {
        CurrentDialogs().ErrorBox(nullptr, QString::fromStdString(e.what()));
        return false;
    }
}

} // namespace ovalis::gui
