// The help pages: one HTML page per help context, installed in
// share/ovalis/help (or in a folder "help" beside the program) and shown in
// the program's help window.
#pragma once

#include <QString>

namespace ovalis::gui {

class HelpWindow;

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
// The folder holding the pages of a program in programDir: "help" beside it
// (where a build puts them), else the installed ../share/ovalis/help; empty
// when neither exists.
QString HelpFolderFor(const QString& programDir);
// HelpFolderFor the running program.
QString HelpFolder();
// The folder of the example data of a program in programDir, found as its
// help pages are: "examples" beside it, else ../share/ovalis/examples; empty
// when neither exists.
QString ExamplesFolderFor(const QString& programDir);
// ExamplesFolderFor the running program.
QString ExamplesFolder();
// Shows the page of the context in the help window, opening the window when
// needed. Missing pages are reported in an error box; returns whether the
// page is shown.
bool ShowHelp(int context);
// The help window when one is open, else nullptr.
HelpWindow* OpenHelpWindow();
// Closes the help window if one is open.
void CloseHelpWindow();

} // namespace ovalis::gui
