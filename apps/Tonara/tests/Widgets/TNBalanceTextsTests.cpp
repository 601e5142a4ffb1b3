// TNBalanceTextsTests: both forms of the balance text over left, right, the centre and its tolerance, and their rounding.
#include "TNBalanceTexts.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(TNBalanceTexts, BothFormsNameTheSideAndTheRoundedPercentageOrTheCentre)
{
    struct Row {
        const char* name;
        float balance;
        const char* description;
        const char* valueText;
    };
    // The side comes from the sign and the number from the magnitude, so both sides round alike.
    // The tolerance includes its edge: 0.01 is still the centre, while 0.011 is 1.1% and reads 1%.
    // 0.125 is exact in a float, so 12.5% is a true tie; rounding to even would give 12. NaN has
    // no side to name and reads as the centre.
    const Row rows[] = {
        {"fully left", -1, "Left, 100%", "Left 100%"},
        {"fully right", 1, "Right, 100%", "Right 100%"},
        {"a quarter right", 0.25f, "Right, 25%", "Right 25%"},
        {"half right", 0.5f, "Right, 50%", "Right 50%"},
        {"the centre", 0, "Centered", "Centered"},
        {"the tolerance's right edge", 0.01f, "Centered", "Centered"},
        {"the tolerance's left edge", -0.01f, "Centered", "Centered"},
        {"just past the tolerance", 0.011f, "Right, 1%", "Right 1%"},
        {"just past it on the left", -0.011f, "Left, 1%", "Left 1%"},
        {"a half percent goes away from zero", 0.125f, "Right, 13%", "Right 13%"},
        {"on the left too", -0.125f, "Left, 13%", "Left 13%"},
        {"an unreadable value", std::nanf(""), "Centered", "Centered"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(balanceDescription(row.balance), row.description);
        EXPECT_EQ(balanceValueText(row.balance), row.valueText);
    }
}
