// The help pages: one HTML page per help context, installed in a folder
// "help" beside the program and opened in the desktop's browser.
#pragma once

#include <QString>

namespace ovalis::gui {

enum HelpContext : int {
    kHelpContents = 1,
    kHelpOpenDialog = 4,
    kHelpMainWindow = 7,
    kHelpPlotWindow = 8,
    kHelpReport = 10,
    kHelpPlotOptions = 32,
    kHelpSaveListing = 38,
};

// The page of a help context ("report.html"); the contents page for a
// context that has none.
QString HelpPage(int context);
// The folder holding the pages: "help" beside the program, else the installed
// share folder, else the source tree's (a build that was never installed);
// empty when none exists.
QString HelpFolder();
// Opens the page of the context in the browser. A missing page is reported
// in an error box; returns whether the browser was asked to show it.
bool ShowHelp(int context);

} // namespace ovalis::gui
