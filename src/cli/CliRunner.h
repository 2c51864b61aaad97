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

} // namespace ovalis::cli
