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

// At least this much of a restored window must lie on a screen.
constexpr int kMinVisible = 40;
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
    if (!ini || !window || !window->windowHandle())
        return;
    WindowPlacement p;
    const bool minimized = window->isMinimized();
    const bool maximized = window->isMaximized();
    p.showCmd = minimized ? 2 : maximized ? 3 : 1;
    const QRect r = (minimized || maximized) ? window->normalGeometry() : window->geometry();
    p.left = r.x();
    p.top = r.y();
    p.right = r.x() + r.width();
    p.bottom = r.y() + r.height();
    ini->WriteString(kSection, key, FormatWindowPlacement(p));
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
    bool onScreen = false;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect shown = screen->availableGeometry().intersected(r);
        onScreen = onScreen || (shown.width() >= kMinVisible && shown.height() >= kMinVisible);
    }
    if (onScreen)
        window->setGeometry(r);
    else
        window->resize(r.size());
    // A window left minimized opens normally; one left maximized, maximized.
    if (p->showCmd == 3)
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
}

} // namespace ovalis::gui
