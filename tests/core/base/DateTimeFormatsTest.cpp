#include "base/DateTimeFormats.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

using namespace ovalis;

namespace {

TEST(Dates, WidenedYearShowsFourDigits)
{
    const std::string saved = ShortDateFormat();
    std::tm t{};
    t.tm_year = 126;
    t.tm_mon = 11;
    t.tm_mday = 5;
    t.tm_hour = 9;
    t.tm_min = 7;
    t.tm_sec = 3;
    SetShortDateFormat("dd/mm/yy");
    EXPECT_EQ("05/12/26", FormatDateTime(ShortDateFormat(), t));
    WidenShortDateFormat();
    EXPECT_EQ("dd/mm/yyyy", ShortDateFormat());
    WidenShortDateFormat();
    EXPECT_EQ("05/12/2026", FormatDateTime(ShortDateFormat(), t));
    SetShortDateFormat("d.m");
    WidenShortDateFormat();
    EXPECT_EQ("yyd.m", ShortDateFormat());
    EXPECT_EQ("09:07:03", FormatDateTime(LongTimeFormat(), t));
    SetShortDateFormat(saved);
}

} // namespace
