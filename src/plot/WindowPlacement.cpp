/*
 * Saves a window's place in the INI file as one line of ten space-separated integers under WinPos,
 * and reads it back. Saving fills in only the show state and the normal rectangle; the flags are
 * written as 0 and the minimized and maximized positions as -1. Restoring takes the line only as a
 * whole. Any word that is not an integer, a count other than ten, an empty rectangle, or a centre
 * that lies on no screen leaves the window as it is.
 */
#include "plot/WindowPlacement.h"

#include "model/Format.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cstdint>
#include <sstream>
#include <vector>

namespace ovalis::gui {

namespace {
constexpr const char* kSection = "WinPos";
}

void SaveWindowPlacement(const QWidget& window, TIniFile* ini, const std::string& key)
{
    if (!ini)
        return;
    // Minimized is tested first, so a window that is both minimized and maximized is saved as 2.
    const int state = window.isMinimized() ? 2 : window.isMaximized() ? 3 : 1;
    // A minimized or maximized window's geometry() is not its normal rectangle, so
    // normalGeometry() supplies it.
    const QRect normal = state == 1 ? window.geometry() : window.normalGeometry();
    // Right and bottom are stored as left plus width and top plus height: left 100 and width 800
    // give right 900.
    const int values[10] = {0, state, -1, -1, -1, -1, normal.left(), normal.top(), normal.left() + normal.width(),
                            normal.top() + normal.height()};
    std::string text;
    for (const int v : values) {
        if (!text.empty())
            text += ' ';
        text += Format("%d", {v});
    }
    ini->WriteString(kSection, key, text);
}

void RestoreWindowPlacement(QWidget& window, TIniFile* ini, const std::string& key)
{
    if (!ini)
        return;
    std::vector<std::int32_t> fields;
    std::istringstream words(ini->ReadString(kSection, key, ""));
    for (std::string word; words >> word;) {
        std::int32_t v = 0;
        if (!TryStrToInt(word, v))
            return;
        fields.push_back(v);
    }
    if (fields.size() != 10)
        return;
    // The width and height come back as right minus left and bottom minus top: 100 50 900 650
    // gives an 800 by 600 rectangle at (100, 50).
    const QRect normal(QPoint(fields[6], fields[7]), QSize(fields[8] - fields[6], fields[9] - fields[7]));
    if (normal.width() <= 0 || normal.height() <= 0 || !QGuiApplication::screenAt(normal.center()))
        return;
    window.setGeometry(normal);
    // Only state 3 is reapplied; a saved minimized state (2) comes back as a normal window.
    if (fields[1] == 3)
        window.setWindowState(window.windowState() | Qt::WindowMaximized);
}

} // namespace ovalis::gui
