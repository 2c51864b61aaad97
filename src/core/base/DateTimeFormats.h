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
// Inserts "yy" at the first "yy" (or at the start), so a two-letter year
// shows four digits.
void WidenShortDateFormat();
// Formats a time with such a format; three or more y show the four-digit year.
std::string FormatDateTime(std::string_view format, const std::tm& t);

} // namespace ovalis
