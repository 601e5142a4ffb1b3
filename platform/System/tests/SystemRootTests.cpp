// SystemRootTests: system-wide paths below the environment's root, a per-user default, or the real root when asked; never a shared folder.
#include "platform/System/SystemRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <pwd.h>
#include <string>
#include <unistd.h>

using platform::system::SystemRoot;

// Checks where SystemRoot places system paths. A root in the environment decides first, then a
// tree under the user's data folder, found through XDG_DATA_HOME or, with that and HOME unset,
// through the user database. setCurrent overrides this lookup until it is given nullopt. The tests
// change process-wide state, so the cases that strip the environment or switch user run in child
// processes.
TEST(SystemRoot, JoinsSystemPathsBelowTheRootAndLeavesThemAloneUnderTheRealRoot)
{
    struct Row {
        const char* name;
        const char* environmentRoot;   // null: unset
        const char* dataHome;
        std::string expected;
    };
    // Slashes at the end of the root are dropped before joining, so "/tmp/scratch-root//" gives no
    // doubled slash, and "/" becomes an empty prefix that leaves "/Library/Audio" as it was.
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
        // Rows with a root leave XDG_DATA_HOME as they find it, because the root alone decides
        // their result.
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

TEST(SystemRoot, WithoutHomeTheUserDatabaseNamesTheTreeAndWithoutEitherItRefusesRatherThanShareOne)
{
    // Each in a child of its own, whose environment and user are its alone.
    EXPECT_EXIT(
        {
            for (const char* name : {"TONARA_SYSTEM_ROOT", "XDG_DATA_HOME", "HOME"})
                unsetenv(name);
            const passwd* me = getpwuid(geteuid());
            const std::string expected = std::string(me ? me->pw_dir : "?") + "/.local/share/tonara/system-root";
            std::_Exit(SystemRoot::current() == expected ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");

    // Switching to an arbitrary user id needs root's privileges, so other users stop here with the
    // first half checked.
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can become a user the database does not know";
    // Counts up from an arbitrary high id until the user database has no entry, so no home folder
    // can be found for it.
    uid_t stranger = 4000123;
    while (getpwuid(stranger))
        ++stranger;
    // Each outcome has its own exit code: 2 if the user switch fails, 4 for a root under /tmp, 0
    // for any other root. The expected 1 can therefore come only from SystemRoot ending the
    // process itself, with the message matched on standard error.
    EXPECT_EXIT(
        {
            for (const char* name : {"TONARA_SYSTEM_ROOT", "XDG_DATA_HOME", "HOME"})
                unsetenv(name);
            if (setresuid(stranger, stranger, stranger) != 0)
                std::_Exit(2);
            const std::string root = SystemRoot::current();
            std::_Exit(root.rfind("/tmp", 0) == 0 ? 4 : 0);
        },
        ::testing::ExitedWithCode(1), "No system root of user " + std::to_string(stranger) + "'s own");
}
