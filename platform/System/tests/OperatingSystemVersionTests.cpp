// OperatingSystemVersionTests: version texts, ordering and the settable current version.
#include "platform/System/OperatingSystemVersion.h"

#include <gtest/gtest.h>

using platform::system::OperatingSystemVersion;

TEST(OperatingSystemVersion, ParsesOneToThreeComponents)
{
    struct Row {
        const char* text;
        std::optional<OperatingSystemVersion> version;
    };
    // Missing components read as zero, so "26" equals 26.0.0. An empty part, a fourth component, a
    // letter or a sign refuses the whole text, and 99999999999, too large for a 32-bit int, must
    // give no version rather than a wrapped one.
    const Row rows[] = {
        {"26", OperatingSystemVersion {26, 0, 0}},
        {"15.2", OperatingSystemVersion {15, 2, 0}},
        {"15.2.1", OperatingSystemVersion {15, 2, 1}},
        {"", std::nullopt},
        {"15.", std::nullopt},
        {".2", std::nullopt},
        {"15.2.1.4", std::nullopt},
        {"15.x", std::nullopt},
        {"-1", std::nullopt},
        {"99999999999", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(OperatingSystemVersion::fromString(row.text), row.version);
    }
}

TEST(OperatingSystemVersion, CurrentVersionCanBeReplacedAndRestored)
{
    // Taken before the override, because setCurrent changes what later current() calls answer.
    const OperatingSystemVersion original = OperatingSystemVersion::current();
    OperatingSystemVersion::setCurrent(OperatingSystemVersion {15, 2, 0});
    // The first component that differs decides: against 15.2.0, 15.1.9 is met because 2 beats 1
    // before 0 meets 9, while 15.2.1 fails on the last.
    EXPECT_TRUE(OperatingSystemVersion::isAtLeast(15, 2));
    EXPECT_TRUE(OperatingSystemVersion::isAtLeast(15, 1, 9));
    EXPECT_FALSE(OperatingSystemVersion::isAtLeast(15, 2, 1));
    EXPECT_FALSE(OperatingSystemVersion::isAtLeast(26));
    EXPECT_EQ(OperatingSystemVersion::current().description(), "15.2.0");
    // nullopt drops the override.
    OperatingSystemVersion::setCurrent(std::nullopt);
    EXPECT_EQ(OperatingSystemVersion::current(), original);
}
