// TNVolumeRoundingForPercentageReadoutTests: the texts of volumes, halves and the products just below them.
#include "TNVolumeRoundingForPercentageReadout.h"

#include <gtest/gtest.h>

TEST(TNVolumeRoundingForPercentageReadout, ReadsTheNearestWholePercentHalvesAwayFromZero)
{
    struct Row {
        double volume;
        const char* text;
    };
    const Row rows[] = {
        {0.125, "13"},
        {0.5, "50"},
        {1.0, "100"},
        {1.5, "150"},
        {0.995, "100"},
        {0.285, "28"}, // 28.499999999999996 in double precision
        {0.0, "0"},
        {-0.0, "0"},
        {-0.125, "-13"},
        {0.004, "0"},
        {0.005, "1"},
        {0.0049999999999999992, "0"}, // just below one half: adding 0.5 would round the sum up to 1
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.volume);
        EXPECT_EQ(TNVolumeRoundingForPercentageReadout(row.volume), row.text);
    }
}
