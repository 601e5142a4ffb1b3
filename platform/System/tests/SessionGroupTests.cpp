#include "platform/System/SessionGroup.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>

namespace {

// The nice value of this process's session group, from "/autogroup-N nice V".
// Only calls a forked child of a threaded test may make.
std::optional<int> sessionGroupNiceValue()
{
    const int file = open("/proc/self/autogroup", O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return std::nullopt;
    char text[64] = {};
    const ssize_t got = read(file, text, sizeof text - 1);
    close(file);
    const std::string_view line(text, got > 0 ? size_t(got) : 0);
    const size_t at = line.find("nice ");
    int nice = 0;
    if (at == std::string_view::npos
        || std::from_chars(line.data() + at + 5, line.data() + line.size(), nice).ec != std::errc {})
        return std::nullopt;
    return nice;
}

struct SessionGroupCase {
    const char* name;
    bool leadsSession;
    bool lowered; // runs at nice 19, else at the test's own nice value
};

// The group's nice value the child saw after the call, or -100 where it could not look.
int groupNiceValueInChild(const SessionGroupCase& row)
{
    int answer[2];
    if (pipe(answer) != 0)
        return -100;
    const pid_t child = fork();
    if (child == 0) {
        close(answer[0]);
        if (row.leadsSession)
            setsid();
        if (row.lowered)
            setpriority(PRIO_PROCESS, 0, 19);
        platform::system::lowerSessionGroupToNiceValue();
        const int seen = sessionGroupNiceValue().value_or(-100);
        [[maybe_unused]] const ssize_t ignored = write(answer[1], &seen, sizeof seen);
        _exit(0);
    }
    close(answer[1]);
    int seen = -100;
    if (read(answer[0], &seen, sizeof seen) != ssize_t(sizeof seen))
        seen = -100;
    close(answer[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return seen;
}

TEST(SessionGroup, ALoweredSessionLeaderLowersItsGroupAndNothingElseChangesAGroup)
{
    const std::optional<int> ownGroup = sessionGroupNiceValue();
    if (!ownGroup)
        GTEST_SKIP() << "this kernel groups no sessions (no /proc/self/autogroup)";
    // The test may itself run lowered (beside tests that run alone), and may not raise its priority.
    const int ownNice = getpriority(PRIO_PROCESS, 0);
    const SessionGroupCase cases[] = {
        {"a session leader at nice 19", true, true},
        {"a session leader at the test's own priority", true, false},
        {"a lowered process in its starter's session", false, true},
    };
    for (const SessionGroupCase& row : cases) {
        SCOPED_TRACE(row.name);
        const int expected = !row.leadsSession ? *ownGroup : row.lowered ? 19 : std::max(ownNice, 0);
        EXPECT_EQ(groupNiceValueInChild(row), expected);
    }
    EXPECT_EQ(sessionGroupNiceValue(), ownGroup) << "the test's own group was lowered";
}

} // namespace
