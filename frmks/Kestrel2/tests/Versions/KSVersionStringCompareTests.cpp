// KSVersionStringCompareTests: the order of version texts, stage by stage.
#include "KSVersionStringCompare.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

TEST(KSVersionStringCompare, OrdersByNumbersThenStage)
{
    struct Row {
        const char* name;
        std::optional<std::string_view> first;
        std::optional<std::string_view> second;
        int expected;
    };
    const Row rows[] = {
        {"development below alpha", "12.5.0d1", "12.5.0a1", -1},
        {"alpha below release", "12.5.0a1", "12.5.0", -1},
        {"development below release", "12.5.0d1", "12.5.0", -1},
        {"later development build", "12.5.0d2", "12.5.0d1", 1},
        {"alpha below beta below final", "12.0.0a9", "12.0.0b3", -1},
        {"beta below final", "12.0.0b3", "12.0.0f1", -1},
        {"final below release", "12.0.0f1", "12.0.0", -1},
        {"stage never beats a higher patch", "12.0.0f9", "12.0.1d1", -1},
        {"equal texts", "13.1.5d1", "13.1.5d1", 0},
        {"minor outranks patch", "13.2.0", "13.1.9", 1},
        {"major outranks minor", "14.0.0", "13.9.9", 1},
        {"missing components count zero", "12.5", "12.5.0", 0},
        {"a lone major", "12", "12.0.0", 0},
        {"a stage on the last component read", "12.5d1", "12.5.0d1", 0},
        {"extra components ignored", "12.5.0.7", "12.5.0", 0},
        {"a stage beyond the third component ignored", "12.5.0.1d1", "12.5.0", 0},
        {"components cut to 8 bits", "12.300.0", "12.44.0", 0},
        {"256 wraps to zero", "1.256.0", "1.0.0", 0},
        {"stage number cut to 8 bits", "12.5.0d257", "12.5.0d1", 0},
        {"another letter means release", "12.5.0x3", "12.5.0", 0},
        {"a stage only on the last component", "12.5d1.0", "12.5.0", 0},
        {"no text is 0.0.0 release", std::nullopt, "0.0.0", 0},
        {"no text is above a 0.0.0 build", std::nullopt, "0.0.0d1", 1},
        {"empty text is 0.0.0 release", "", std::nullopt, 0},
        {"digits stop at the first other character", "12abc.5", "12.5", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(KSVersionStringCompare(row.first, row.second), row.expected);
        EXPECT_EQ(KSVersionStringCompare(row.second, row.first), -row.expected);
    }
}
