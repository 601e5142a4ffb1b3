// RLYDebugLogTests: the prefix, the level and texts written as they stand.
#include "RLYDebugLog.h"

#include <gtest/gtest.h>

#include "ZLDebug.h"
#include "ZLLogCapture.h"

// Logs a plain text and one full of percent signs, then reads both back: "100% of %s %d" must come
// out unchanged behind the prefix. The level is set first so that neither is filtered out.
TEST(RLYDebugLog, WritesThePrefixedTextAtItsLevelWithoutReadingFormats)
{
    ZLSetLog(ZLLogLevelDebug);
    ZLLogCapture capture;
    RLYDebugLog(ZLLogLevelInfo, "Performing scan...");
    RLYDebugLog(ZLLogLevelError, "100% of %s %d");
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].level, ZLLogLevelInfo);
    EXPECT_EQ(records[0].text, "[Relaydock] Performing scan...\n");
    EXPECT_EQ(records[1].level, ZLLogLevelError);
    EXPECT_EQ(records[1].text, "[Relaydock] 100% of %s %d\n");
}
