// Runs one analysis for the command-line program: the same workspace and
// compute command as the desktop program, with the report on standard
// output and errors and progress on standard error.
#pragma once

#include "base/Errors.h"
#include "cli/CommandLine.h"

#include <iosfwd>

namespace ovalis::cli {

struct Streams {
    std::ostream& out;
    std::ostream& err;
    bool progress;  // show progress on err (a terminal)
};

// Returns the exit status: 0 success, 1 data or analysis error.
int Run(const Options& options, Streams streams);

// A report line as the terminal shows it: "@H" headings lose the marker and
// get an empty line above (so one report line may print as two).
void PrintReportLine(std::ostream& out, const std::string& line);

// An error as the terminal shows it, led by where its cause lies:
// "FILE:LINE: message", "FILE: specimen 3 (ID=wing3): message", "FILE:
// message", or "Error: message" when the place is not known.
std::string ErrorText(const std::string& message, const ErrorPlace& place);
// A message about something that did not stop the run: "FILE:LINE: Warning:
// message", ..., or "Warning: message".
std::string WarningText(const std::string& message, const ErrorPlace& place);

} // namespace ovalis::cli
