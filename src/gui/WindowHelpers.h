// Window helpers shared by the windows: finding a window by name and keeping
// a window's placement under "WinPos" in the INI file, in the ten-integer
// form (flags, show state, minimized x y, maximized x y, left top right
// bottom of the normal rectangle; show state 1 normal, 2 minimized,
// 3 maximized).
#pragma once

#include <QMargins>
#include <QRect>
#include <QString>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace ovalis {
class TIniFile;
}

namespace ovalis::gui {

struct WindowPlacement {
    int flags = 0;
    int showCmd = 1;
    int minX = -1, minY = -1;
    int maxX = -1, maxY = -1;
    int left = 0, top = 0, right = 0, bottom = 0;
};

// Ten integers separated by single spaces.
std::string FormatWindowPlacement(const WindowPlacement& p);
// The placement in a stored value; nothing when it is not ten integers.
std::optional<WindowPlacement> ParseWindowPlacement(std::string_view text);

// The window of the application (shown or hidden) with this object name,
// compared in any letter case; nullptr when there is none.
QWidget* FindForm(const QString& name);
bool IsFormOpen(const QString& name);

// Writes the window's placement under "WinPos"/key. Does nothing without an
// INI object, and for a window that was never shown (its geometry is not one
// the user chose).
void SaveWindowPlacement(const QWidget* window, TIniFile* ini, const std::string& key);
// Reads "WinPos"/key and applies it: the normal rectangle (kept whole on a
// screen, as KeepOnScreen keeps it) and the maximized state. A missing or
// malformed value changes nothing.
void RestoreWindowPlacement(QWidget* window, TIniFile* ini, const std::string& key);

// The window rectangle (without its frame) moved, and shrunk where it is
// larger, so that it lies whole, frame included, on one of the available
// screen areas: the one it overlaps most, or when it overlaps none the one
// nearest to it. The rectangle itself when it lies whole on one already or
// there is no screen.
QRect FitOnScreen(const QRect& window, const QMargins& frame, const std::vector<QRect>& available);

// Places the window by FitOnScreen on the available areas of the screens
// (its frame as the window system draws it once shown, a title bar's guess
// before).
void KeepOnScreen(QWidget* window);

} // namespace ovalis::gui
