/*
 * Builds the opening lines of a report (the title with its attribution, the version with the
 * current date and time, and a rule) and picks out heading lines marked "@H".
 */
#include "report/ReportHeader.h"

#include "base/DateTimeFormats.h"
#include "base/Format.h"
#include "base/Paths.h"
#include "base/ProgramInfo.h"

namespace ovalis {

std::string RightsNotice(const std::string& copyYear) { return "Copyright (c) " + copyYear + ","; }

std::string ReportAttribution(const std::string& copyYear)
{
    return "   " + RightsNotice(copyYear) + " " + kRightsHolder;
}

std::string ReportTitleLine() { return kProgramName + ReportAttribution(kCopyYear); }

std::string ReportVersionLine(const std::tm& now, const std::string& version)
{
    // The date always shows its year with four digits.
    std::string dateFormat = ShortDateFormat();
    // A format such as "dd/MM/yy" has no "YYY", so "yy" goes in before its first y, giving
    // "dd/MM/yyyy"; a format with no y at all is left as it is.
    if (UpperCase(dateFormat).find("YYY") == std::string::npos) {
        const std::size_t at = UpperCase(dateFormat).find('Y');
        if (at != std::string::npos)
            dateFormat.insert(at, "yy");
    }
    return "Program version: " + version + ", " +
           Format("Date/time: %s %s", {FormatDateTime(dateFormat, now), FormatDateTime(LongTimeFormat(), now)});
}

std::string ReportRuleLine() { return std::string(74, '-'); }

std::vector<std::string> ReportHeader(const std::tm& now)
{
    return {ReportTitleLine(), ReportVersionLine(now, kVersion), ReportRuleLine()};
}

std::optional<std::string> ReportHeading(const std::string& line)
{
    // A bare "@H" is no heading, and longer text is cut after 99 characters.
    if (line.size() >= 3 && line.compare(0, 2, "@H") == 0)
        return line.substr(2, 99);
    return std::nullopt;
}

} // namespace ovalis
