/*
 * Builds the three lines that open a report from program constants and a time supplied by the
 * caller. ReportHeader returns them in a fixed order: the title with the copy year and rights
 * holder, then the version with the date and time, then the rule.
 */
#include "report/ReportHeader.h"

#include "app/Config.h"
#include "model/Format.h"

namespace ovalis {

std::string ReportTitleLine()
{
    return std::string(kProgramName) + "  (c) " + kCopyYear + " " + kRightsHolder;
}

std::string ReportVersionLine(const std::tm& now)
{
    return std::string("Program version: ") + kVersion + ", " +
           Format("Date/time: %s %s", {FormatDateTime(ShortDateFormat(), now),
                                       FormatDateTime(LongTimeFormat(), now)});
}

std::string ReportRuleLine() { return std::string(74, '-'); }

std::vector<std::string> ReportHeader(const std::tm& now)
{
    return {ReportTitleLine(), ReportVersionLine(now), ReportRuleLine()};
}

} // namespace ovalis
