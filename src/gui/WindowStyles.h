// The program's named window styles: each a Qt style with a palette (and, for
// a few, a small style sheet). "Windows" is the desktop's own look; the others
// are themes of ours on the Fusion style.
#pragma once

#include <QString>
#include <QStringList>

namespace ovalis::gui {

// Every style name, in the order the themes are defined (not sorted).
QStringList StyleNames();
bool IsStyleAvailable(const QString& name);
// The name of the style in force ("Windows" before any other was set).
QString ActiveStyleName();
// Applies the named style (any letter case) to the whole program. An unknown
// name raises ovalis::Error "Style '<name>' not found" and changes nothing.
void SetStyle(const QString& name);
// As SetStyle, but an unknown name is shown in an error box; returns whether
// the style was applied.
bool TrySetStyle(const QString& name);

} // namespace ovalis::gui
