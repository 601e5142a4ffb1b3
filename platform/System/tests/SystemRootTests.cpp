// SystemRootTests: system-wide paths below the environment's root, a per-user default, or the real root when asked.
#include "platform/System/SystemRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>

using platform::system::SystemRoot;

TEST(SystemRoot, JoinsSystemPathsBelowTheRootAndLeavesThemAloneUnderTheRealRoot)
{
    struct Row {
        const char* name;
        const char* environmentRoot;   // null: unset
        const char* dataHome;
        std::string expected;
    };
    const Row rows[] = {
        {"a scratch root", "/tmp/scratch-root", nullptr, "/tmp/scratch-root/Library/Audio"},
        {"trailing slashes dropped", "/tmp/scratch-root//", nullptr, "/tmp/scratch-root/Library/Audio"},
        {"the real root only when asked", "/", nullptr, "/Library/Audio"},
        {"unset: the user's own tree", nullptr, "/home/someone/.data", "/home/someone/.data/tonara/system-root/Library/Audio"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.environmentRoot)
            setenv("TONARA_SYSTEM_ROOT", row.environmentRoot, 1);
        else
            unsetenv("TONARA_SYSTEM_ROOT");
        if (row.dataHome)
            setenv("XDG_DATA_HOME", row.dataHome, 1);
        EXPECT_EQ(SystemRoot::path("/Library/Audio"), row.expected);
    }
    SystemRoot::setCurrent("/tmp/test-root/");
    EXPECT_EQ(SystemRoot::current(), "/tmp/test-root");
    EXPECT_EQ(SystemRoot::path("/System/Library"), "/tmp/test-root/System/Library");
    SystemRoot::setCurrent(std::nullopt);
    unsetenv("TONARA_SYSTEM_ROOT");
}
