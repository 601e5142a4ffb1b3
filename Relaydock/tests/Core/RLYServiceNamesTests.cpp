// RLYServiceNamesTests: copy numbers, base names and the decorated device name.
#include "RLYServiceNames.h"

#include <gtest/gtest.h>

TEST(RLYServiceNames, CopyNumberIsTheNumberInParenthesesThatEndsTheName)
{
    struct Row {
        const char* name;
        std::optional<int64_t> index;
    };
    // Only digits may stand between the parentheses, and the closing one must be the last
    // character, so a trailing blank already hides the number. The blank before the opening one is
    // optional. Twenty nines do not fit an int64_t and give no number, not a clamped one.
    const Row rows[] = {
        {"Kitchen (2)", 2},
        {"Kitchen(2)", 2},
        {"(12)", 12},
        {"Kitchen (2) ", std::nullopt},
        {"Kitchen (2)x", std::nullopt},
        {"Kitchen ( 2)", std::nullopt},
        {"Kitchen ()", std::nullopt},
        {"Kitchen", std::nullopt},
        {"Kitchen (99999999999999999999)", std::nullopt},
        {"", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(RLYServiceIndex(row.name), row.index);
    }
}

TEST(RLYServiceNames, BaseNameDropsTheIdentifierPrefixAndCopyNumber)
{
    // The prefix ends at the first "@" and needs text on both sides, so "A@B@C" gives "B@C" while
    // "@Kitchen" and "abc@" stay whole. One copy number is dropped at most, with the blanks before
    // it, and not if nothing would remain.
    const std::pair<const char*, const char*> rows[] = {
        {"A1B2C3D4E5F6@Kitchen (2)", "Kitchen"},
        {"A1B2C3D4E5F6@Kitchen", "Kitchen"},
        {"Kitchen", "Kitchen"},
        {"Kitchen (2)", "Kitchen"},
        {"Kitchen   (3)", "Kitchen"},
        {"Kitchen(3)", "Kitchen"},
        {"@Kitchen", "@Kitchen"},
        {"A@B@C", "B@C"},
        {"abc@", "abc@"},
        {"(2)", "(2)"},
        {"Room (2)(3)", "Room (2)"},
        {"Room (2) x", "Room (2) x"},
        {"Living\nRoom", "Living\nRoom"},
        {"", ""},
        {"Küche (2)", "Küche"},
    };
    for (const auto& [name, base] : rows) {
        SCOPED_TRACE(name);
        EXPECT_EQ(RLYBaseServiceName(name), base);
    }
}

TEST(RLYServiceNames, DecoratedNameCarriesTheExecutablesFullName)
{
    // This is the name of the test executable itself, so renaming the target breaks both checks.
    EXPECT_EQ(RLYProcessName(), "RelaydockCoreTests");
    EXPECT_EQ(RLYDecoratedDeviceName("Kitchen"), "Kitchen [RelaydockCoreTests]");
}
