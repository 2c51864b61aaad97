// The desktop program's main sequence: the window styles, the application's
// identity, the platform the core calls, the main window and the event loop.
#pragma once

#include <string>
#include <vector>

namespace ovalis::gui {

// The data file named by the command line: the arguments after an optional
// leading "-E", joined with single blanks. A bare name is taken from the
// current folder when it is there, else from the program's folder; the
// result is an absolute path, or "" when nothing is named.
std::string CommandLineDataFile(const std::vector<std::string>& args, const std::string& programPath);

// Runs the program on a QApplication that exists already; args are the
// command-line arguments without the program path. Returns the exit code.
int RunOvalis(const std::vector<std::string>& args, const std::string& programPath);

} // namespace ovalis::gui
