// The date and time formats of the report header.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace ovalis {

// The short date format (day, month, year letters as d, dd, m, mm, yy, yyyy)
// and the long time format (h, hh, n, nn, s, ss).
const std::string& ShortDateFormat() noexcept;
void SetShortDateFormat(std::string format);
const std::string& LongTimeFormat() noexcept;
// Widens the first year field ("yy") to four letters, or puts "yyyy" at the
// start of a format without one, so that dates show four digits of the
// year; a format that already has them stays as it is.
void WidenShortDateFormat();
// Formats a time with such a format; three or more y show the four-digit year.
std::string FormatDateTime(std::string_view format, const std::tm& t);

} // namespace ovalis
