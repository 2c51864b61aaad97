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

// Returns the exit status: 0 success, 1 data or analysis error, or a report
// that could not be written.
int Run(const Options& options, Streams streams);

// For main(), first: a standard stream that is closed gets a placeholder, so
// that no file the run opens takes its number (and the report with it).
void ReserveStandardStreams() noexcept;
// "Cannot write to standard output. <the system's reason>".
std::string StandardOutputError(int code);
// For main(): flushes std::cout and closes standard output. A write or a
// close that failed (a full disk, /dev/full) is an error: it is shown on
// standard error and the status becomes 1.
int CloseStandardOutput(int status);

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
