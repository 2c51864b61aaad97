/*
 * Keeps window placements in the INI file and keeps windows on screen. SaveWindowPlacement turns a
 * window's normal rectangle and show state into ten integers under "WinPos" through
 * FormatWindowPlacement. RestoreWindowPlacement parses them back, sets the geometry and has
 * KeepOnScreen pull the window onto a screen through FitOnScreen. FindForm and IsFormOpen look up
 * top-level windows by object name.
 */
#include "gui/WindowHelpers.h"

#include "base/Format.h"
#include "base/IniFile.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <sstream>
#include <vector>

namespace ovalis::gui {

namespace {

constexpr const char* kSection = "WinPos";

// The frame of a window not yet shown: a title bar and thin borders.
constexpr QMargins kFrameGuess(4, 32, 4, 4);
// The largest window side a window system draws.
constexpr std::int64_t kLargestSide = 32767;

} // namespace

std::string FormatWindowPlacement(const WindowPlacement& p)
{
    std::ostringstream s;
    s << p.flags << ' ' << p.showCmd << ' ' << p.minX << ' ' << p.minY << ' ' << p.maxX << ' ' << p.maxY << ' '
      << p.left << ' ' << p.top << ' ' << p.right << ' ' << p.bottom;
    return s.str();
}

std::optional<WindowPlacement> ParseWindowPlacement(std::string_view text)
{
    std::vector<std::int32_t> v;
    std::size_t i = 0;
    // Runs of spaces of any length separate the numbers, and leading or trailing spaces are
    // allowed. Any token that is not an integer rejects the whole value.
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ')
            ++i;
        std::size_t j = i;
        while (j < text.size() && text[j] != ' ')
            ++j;
        if (j > i) {
            std::int32_t n = 0;
            if (!TryStrToInt(text.substr(i, j - i), n))
                return std::nullopt;
            v.push_back(n);
        }
        i = j;
    }
    // Fewer or more than ten numbers reject the value, as an empty string does.
    if (v.size() != 10)
        return std::nullopt;
    return WindowPlacement{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]};
}

QWidget* FindForm(const QString& name)
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    const auto it = std::find_if(windows.begin(), windows.end(), [&name](const QWidget* w) {
        return w->objectName().compare(name, Qt::CaseInsensitive) == 0;
    });
    return it == windows.end() ? nullptr : *it;
}

bool IsFormOpen(const QString& name)
{
    return FindForm(name) != nullptr;
}

void SaveWindowPlacement(const QWidget* window, TIniFile* ini, const std::string& key)
{
    // A window without a native handle has never been shown, so its geometry is not one the user
    // placed.
    if (!ini || !window || !window->windowHandle())
        return;
    WindowPlacement p;
    const bool minimized = window->isMinimized();
    const bool maximized = window->isMaximized();
    // The rectangle stored is always the normal one, so a maximized window comes back to its
    // earlier normal size.
    p.showCmd = minimized ? 2 : maximized ? 3 : 1;
    const QRect r = (minimized || maximized) ? window->normalGeometry() : window->geometry();
    p.left = r.x();
    p.top = r.y();
    // right and bottom are exclusive (x plus width), unlike QRect::right, so
    // RestoreWindowPlacement gets the width back by subtraction.
    p.right = r.x() + r.width();
    p.bottom = r.y() + r.height();
    ini->WriteString(kSection, key, FormatWindowPlacement(p));
}

QRect FitOnScreen(const QRect& window, const QMargins& frame, const std::vector<QRect>& available)
{
    const QRect framed = window.marginsAdded(frame);
    const QRect* best = nullptr;
    std::int64_t bestArea = 0;
    std::int64_t bestDistance = 0;
    for (const QRect& area : available) {
        if (area.isEmpty())
            continue;
        // A window already whole on any area is returned unchanged, even when another area
        // overlaps it more.
        if (area.contains(framed))
            return window;
        const QRect common = area.intersected(framed);
        const std::int64_t overlap = common.isEmpty() ? 0 : std::int64_t{common.width()} * common.height();
        const QPoint d = area.center() - framed.center();
        const std::int64_t distance = std::int64_t{d.x()} * d.x() + std::int64_t{d.y()} * d.y();
        // The largest overlap wins, and the first area wins a tie. The nearest centre decides only
        // when nothing overlaps.
        if (!best || overlap > bestArea || (overlap == bestArea && overlap == 0 && distance < bestDistance)) {
            best = &area;
            bestArea = overlap;
            bestDistance = distance;
        }
    }
    if (!best)
        return window;
    const QRect& area = *best;
    // With frame 4,32,4,4 and area 0,0 1920x1040, an 800x600 window at 1800,100 keeps its size.
    // Its left is clamped to at most 1919-4-800+1 = 1116 and its top stays 100, so the framed
    // right edge ends at 1919. Shrinking keeps at least 1 pixel.
    const int width = std::max(1, std::min(window.width(), area.width() - frame.left() - frame.right()));
    const int height = std::max(1, std::min(window.height(), area.height() - frame.top() - frame.bottom()));
    const int left = std::clamp(window.left(), area.left() + frame.left(),
                                std::max(area.left() + frame.left(), area.right() - frame.right() - width + 1));
    const int top = std::clamp(window.top(), area.top() + frame.top(),
                               std::max(area.top() + frame.top(), area.bottom() - frame.bottom() - height + 1));
    return QRect(left, top, width, height);
}

void KeepOnScreen(QWidget* window)
{
    if (!window)
        return;
    std::vector<QRect> available;
    for (const QScreen* screen : QGuiApplication::screens())
        available.push_back(screen->availableGeometry());
    const QRect normal = window->geometry();
    const QRect frameRect = window->frameGeometry();
    // The frame is measured only when the window is shown and the window system has drawn one;
    // otherwise kFrameGuess is used.
    const QMargins frame = window->isVisible() && frameRect != normal
                               ? QMargins(normal.left() - frameRect.left(), normal.top() - frameRect.top(),
                                          frameRect.right() - normal.right(), frameRect.bottom() - normal.bottom())
                               : kFrameGuess;
    if (!window->isVisible() && !window->testAttribute(Qt::WA_Moved) && window->screen()) {
        // The window system will place it: only its size must fit.
        const QRect area = window->screen()->availableGeometry();
        const QSize most(std::max(1, area.width() - frame.left() - frame.right()),
                         std::max(1, area.height() - frame.top() - frame.bottom()));
        if (normal.width() > most.width() || normal.height() > most.height())
            window->resize(normal.size().boundedTo(most));
        return;
    }
    const QRect fitted = FitOnScreen(normal, frame, available);
    if (fitted != normal)
        window->setGeometry(fitted);
}

void RestoreWindowPlacement(QWidget* window, TIniFile* ini, const std::string& key)
{
    if (!ini || !window)
        return;
    const auto p = ParseWindowPlacement(ini->ReadString(kSection, key, ""));
    if (!p)
        return;
    // A hand-edited size beyond any screen is no placement.
    const std::int64_t width = std::int64_t{p->right} - p->left;
    const std::int64_t height = std::int64_t{p->bottom} - p->top;
    if (width <= 0 || height <= 0 || width > kLargestSide || height > kLargestSide)
        return;
    const QRect r(p->left, p->top, static_cast<int>(width), static_cast<int>(height));
    // setGeometry marks the window as moved, so KeepOnScreen fits its position as well as its
    // size.
    window->setGeometry(r);
    KeepOnScreen(window);
    // A window left minimized opens normally; one left maximized, maximized.
    if (p->showCmd == 3)
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
}

} // namespace ovalis::gui
