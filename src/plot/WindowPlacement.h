// Window placement kept under [WinPos] as ten integers: flags, show state
// (1 normal, 2 minimized, 3 maximized), minimized x and y, maximized x and
// y, and the left, top, right and bottom edges of the normal rectangle.
#pragma once

#include "app/IniFile.h"

#include <string>

class QWidget;

namespace ovalis::gui {

// Writes the window's placement under key; nothing without an INI object.
void SaveWindowPlacement(const QWidget& window, TIniFile* ini, const std::string& key);
// Reads the placement under key and applies it when it is ten integers
// whose normal rectangle lies on a screen; otherwise the window keeps its
// own place. Nothing without an INI object.
void RestoreWindowPlacement(QWidget& window, TIniFile* ini, const std::string& key);

} // namespace ovalis::gui
