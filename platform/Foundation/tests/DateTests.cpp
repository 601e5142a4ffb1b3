// DateTests: the reference date, Unix time and the UTC description.
#include "platform/Foundation/Date.h"

#include <gtest/gtest.h>

using namespace platform::foundation;

TEST(Date, DescribesInUTCToTheSecondItLiesIn)
{
    struct Row {
        double seconds;
        const char* text;
    };
    // Fractions round down, not toward zero: -0.5 belongs to the second before the reference date.
    // In the third row, 365 days lead to 2002 and 3661.9 seconds are 1 h 1 min 1.9 s, shown as
    // 01:01:01.
    const Row rows[] = {
        {0, "2001-01-01 00:00:00 +0000"},
        {-0.5, "2000-12-31 23:59:59 +0000"},
        {86400 * 365.0 + 3661.9, "2002-01-01 01:01:01 +0000"},
        {-Date::kUnixEpochOffset, "1970-01-01 00:00:00 +0000"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.seconds);
        EXPECT_EQ(Date {row.seconds}.description(), row.text);
    }
    // 978307200 seconds separate 1970-01-01 from 2001-01-01.
    EXPECT_EQ(Date::fromUnixSeconds(978307200.0), Date {0});
    EXPECT_EQ(Date {5}.unixSeconds(), 978307205.0);
}
