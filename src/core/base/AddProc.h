// The report sink: every line of text the program produces goes through one.
#pragma once

#include <functional>
#include <string>

namespace ovalis {

// Appends s to the report as one line; an empty string appends an empty line.
// An empty AddProc means "no report": print operations then write nothing.
using AddProc = std::function<void(const std::string& s)>;

} // namespace ovalis
