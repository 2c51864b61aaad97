/*
 * Keeps the report header's short date format as process-wide state that can be changed, keeps the
 * long time format as a constant, and expands either kind of format for a std::tm. FormatDateTime
 * reads the format in runs of one repeated letter, ignoring case. Each run of y, m, d, h, n or s
 * becomes a field, and any other run is copied as it stands. WidenShortDateFormat edits the stored
 * short format, so later FormatDateTime calls print four-digit years.
 */
#include "base/DateTimeFormats.h"

#include "base/Paths.h"

namespace ovalis {

namespace {

std::string gShortDate = "dd/mm/yy";
const std::string gLongTime = "hh:nn:ss";

// Pads a single digit with one leading zero: 7 gives "07" and 12 stays "12".
std::string twoDigits(int v)
{
    std::string s = std::to_string(v);
    return s.size() < 2 ? "0" + s : s;
}

} // namespace

const std::string& ShortDateFormat() noexcept { return gShortDate; }

void SetShortDateFormat(std::string format) { gShortDate = std::move(format); }

const std::string& LongTimeFormat() noexcept { return gLongTime; }

void WidenShortDateFormat()
{
    // The search runs on an upper-cased copy, so "YY" and "yy" both match; the letters are
    // inserted into the stored format at the found index, keeping its own case.
    const std::string f = UpperCase(gShortDate);
    std::size_t at = f.find("YY");
    if (at == std::string::npos) {
        gShortDate.insert(0, "yyyy");
        return;
    }
    // For "dd/mm/yy" the run found at index 6 is two long, so two y are inserted, giving
    // "dd/mm/yyyy"; a run of four or more inserts nothing.
    std::size_t run = 0;
    while (at + run < f.size() && f[at + run] == 'Y')
        ++run;
    if (run < 4)
        gShortDate.insert(at, 4 - run, 'y');
}

std::string FormatDateTime(std::string_view format, const std::tm& t)
{
    std::string out;
    for (std::size_t i = 0; i < format.size();) {
        // The default branch copies the original characters, not the folded ones, so other text
        // passes through unchanged.
        const char c = static_cast<char>(format[i] | 0x20);  // lower case letters
        std::size_t run = 1;
        while (i + run < format.size() && static_cast<char>(format[i + run] | 0x20) == c)
            ++run;
        switch (c) {
        case 'y':
            // With one or two y, only the year modulo 100 is printed, padded to two digits.
            out += run >= 3 ? std::to_string(t.tm_year + 1900) : twoDigits((t.tm_year + 1900) % 100);
            break;
        case 'm':
            out += run >= 2 ? twoDigits(t.tm_mon + 1) : std::to_string(t.tm_mon + 1);
            break;
        case 'd':
            out += run >= 2 ? twoDigits(t.tm_mday) : std::to_string(t.tm_mday);
            break;
        case 'h':
            out += run >= 2 ? twoDigits(t.tm_hour) : std::to_string(t.tm_hour);
            break;
        case 'n':
            out += run >= 2 ? twoDigits(t.tm_min) : std::to_string(t.tm_min);
            break;
        case 's':
            out += run >= 2 ? twoDigits(t.tm_sec) : std::to_string(t.tm_sec);
            break;
        default:
            out.append(format.substr(i, run));
            break;
        }
        i += run;
    }
    return out;
}

} // namespace ovalis
