// The three lines that open every report: the program with its attribution,
// the version with the date and time, and a rule.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace ovalis {

// The rights holder named in the report, the About box and picture files.
inline constexpr const char* kRightsHolder = "Ovalis developers";

// "Copyright (c) <year>," -- the rights holder follows.
std::string RightsNotice(const std::string& copyYear);
// "   Copyright (c) <year>, <rights holder>", after the program name.
std::string ReportAttribution(const std::string& copyYear);
// The program name followed by the attribution.
std::string ReportTitleLine();
// "Program version: <version>, Date/time: <date> <time>" in the short date
// format (its year always with four digits) and the long time format.
std::string ReportVersionLine(const std::tm& now, const std::string& version);
// 74 hyphens.
std::string ReportRuleLine();

std::vector<std::string> ReportHeader(const std::tm& now);

// The text of a heading line of the report: "@H" and at least one more
// character make a heading of the next 99 characters. Nothing for any
// other line.
std::optional<std::string> ReportHeading(const std::string& line);

} // namespace ovalis
