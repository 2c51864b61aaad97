// The three lines that open every report: the program with its attribution,
// the version with the date and time, and a rule.
#pragma once

#include <ctime>
#include <string>
#include <vector>

namespace ovalis {

// The rights holder named in the report, the About box and picture files.
inline constexpr const char* kRightsHolder = "Ovalis developers";

std::string ReportTitleLine();
// "Program version: 1.36, Date/time: <date> <time>" in the short date
// format and the long time format.
std::string ReportVersionLine(const std::tm& now);
// 74 hyphens.
std::string ReportRuleLine();

std::vector<std::string> ReportHeader(const std::tm& now);

} // namespace ovalis
