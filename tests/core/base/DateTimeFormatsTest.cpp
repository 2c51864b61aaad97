/*
 * Checks that a short date format with a two- or three-letter year, or none, is widened to a
 * four-digit year, and that widening a second time changes nothing; the shared format is restored
 * afterwards.
 */
#include "base/DateTimeFormats.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

using namespace ovalis;

namespace {

TEST(Dates, WidenedYearShowsFourDigits)
{
    const std::string saved = ShortDateFormat();
    // tm_year counts from 1900 and tm_mon from 0, so these fields give the year 1900 + 126 and the
    // month 11 + 1 = 12.
    std::tm t{};
    t.tm_year = 126;
    t.tm_mon = 11;
    t.tm_mday = 5;
    t.tm_hour = 9;
    t.tm_min = 7;
    t.tm_sec = 3;
    SetShortDateFormat("dd/mm/yy");
    EXPECT_EQ("05/12/26", FormatDateTime(ShortDateFormat(), t));
    // Widening twice is widening once.
    const struct {
        const char* format;
        const char* widened;
        const char* shown;
    } cases[] = {{"dd/mm/yy", "dd/mm/yyyy", "05/12/2026"}, {"YY-MM-DD", "yyYY-MM-DD", "2026-12-05"},
                 {"dd/mm/yyyy", "dd/mm/yyyy", "05/12/2026"}, {"d.m", "yyyyd.m", "20265.12"},
                 {"d/m/yyy", "d/m/yyyy", "5/12/2026"}};
    for (const auto& c : cases) {
        SetShortDateFormat(c.format);
        for (int times = 1; times <= 2; ++times) {
            WidenShortDateFormat();
            EXPECT_EQ(c.widened, ShortDateFormat()) << c.format << ", widened " << times << " times";
            EXPECT_EQ(c.shown, FormatDateTime(ShortDateFormat(), t)) << c.format;
        }
    }
    EXPECT_EQ("09:07:03", FormatDateTime(LongTimeFormat(), t));
    // Restores the format saved at the start, because it is program-wide and later tests see it.
    SetShortDateFormat(saved);
}

} // namespace
