// The trace ring by default: one per user, and a ring that cannot be used is said once.
#include "ZLDebug.h"
#include "tracebuffer.h"

#include "platform/Mach/testing/OtherUsers.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using platform::mach::testing::execTests;
using platform::mach::testing::runAsUser;
using platform::mach::testing::scratchUsers;
using platform::mach::testing::thisTestBinary;
using platform::mach::testing::whyNoOtherUsers;

namespace {

// Carries the text to log from logAs to the child test; without it that test skips itself.
constexpr const char* kTextVariable = "TONARA_TEST_RING_TEXT";

TEST(TraceRingName, IsTheUsersOwnUnlessNamed)
{
    struct Case {
        const char* name;
        const char* variable;   // Null: unset.
        std::string expected;
    };
    // The default name uses the effective user id, the same id a process creates its ring under.
    const std::string own = "debug-" + std::to_string(geteuid());
    const Case cases[] = {
        {"unset", nullptr, own},
        {"empty", "", own},
        {"named", "mine", "mine"},
        {"the machine's old shared ring, when asked for", "debug", "debug"},
        {"off", "off", ""},
    };
    const char* previous = std::getenv("HDX_LOG_RING");
    // Copied before the loop, because setenv and unsetenv may invalidate the pointer that getenv
    // returned. Afterwards "previous" only tells an unset variable from an empty one.
    const std::string kept = previous ? previous : "";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.variable)
            setenv("HDX_LOG_RING", c.variable, 1);
        else
            unsetenv("HDX_LOG_RING");
        // The name is worked out from the environment at each call; a name remembered from the
        // first row would fail the later ones. Unset and empty mean the same, and "off" gives an
        // empty name.
        EXPECT_EQ(ZLLogRingName(), c.expected);
    }
    if (previous)
        setenv("HDX_LOG_RING", kept.c_str(), 1);
    else
        unsetenv("HDX_LOG_RING");
}

// Users A and B of the machine, made up for the test, log with the default
// ring; what each ring holds is read as its owner.
class UserRings : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping leaves SetUp at once, with m_scratch still empty, and TearDown runs all the
        // same.
        if (auto why = whyNoOtherUsers(); !why.empty())
            GTEST_SKIP() << why;
        m_users = scratchUsers();
        m_binary = thisTestBinary();
        std::string pattern = (std::filesystem::temp_directory_path() / "user-ring.XXXXXX").string();
        // mkdtemp writes the final name into the pattern itself, so the path is taken from it only
        // afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_scratch = pattern;
        // mkdtemp makes the directory for its owner alone; users A and B need to pass through it
        // to reach their files.
        ASSERT_EQ(::chmod(m_scratch.c_str(), 0755), 0);
        // A ring left by a stopped run would add its old records to the counts.
        removeRings();
    }
    void TearDown() override
    {
        removeRings();
        std::error_code ignored;
        // An empty path means that SetUp ended before it had made the directory.
        if (!m_scratch.empty())
            std::filesystem::remove_all(m_scratch, ignored);
    }

    static std::string ringOf(uid_t uid) { return "debug-" + std::to_string(uid); }
    void removeRings()
    {
        for (uid_t uid : {m_users.a, m_users.b})
            shm_unlink(("/IOAudio-vl-" + ringOf(uid)).c_str());
    }

    // `uid` logs `text` three times, as a program of its own; what it says on
    // standard error comes back.
    std::string logAs(uid_t uid, const std::string& text)
    {
        const auto errors = m_scratch / ("errors-" + std::to_string(uid));
        // The file is made here and handed over, because the directory lets only its owner create
        // files. recordsOf does the same for its list.
        std::ofstream(errors).close();
        EXPECT_EQ(::chown(errors.c_str(), uid, uid), 0);
        // The empty HDX_LOG_RING selects the user's default ring, whatever the surrounding
        // environment names. An empty result means success; otherwise the string says what went
        // wrong.
        EXPECT_EQ(runAsUser(uid, {"HDX_LOG_RING=", std::string(kTextVariable) + "=" + text}, [&]() -> std::string {
            // O_CLOEXEC closes this descriptor on exec, while the copy that dup2 makes at 2 does
            // not inherit the flag and stays open for the child test.
            int fd = ::open(errors.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            if (fd < 0 || ::dup2(fd, 2) != 2)
                return "no standard error";
            return execTests(m_binary, "UserRingsChild.*");
        }), "");
        std::ifstream file(errors);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    // The records of `uid`'s ring, read as `uid`; nothing when it has none.
    std::vector<std::string> recordsOf(uid_t uid)
    {
        std::vector<std::string> records;
        const auto list = m_scratch / ("records-" + std::to_string(uid));
        std::ofstream(list).close();
        EXPECT_EQ(::chown(list.c_str(), uid, uid), 0);
        EXPECT_EQ(runAsUser(uid, {}, [&]() -> std::string {
            // Connecting as the owner is needed because the ring has mode 0600. It also never
            // creates a ring, so a user without one gives an empty list.
            tracebuffer_t ring = tracebuffer_connect(ringOf(::geteuid()).c_str(), false);
            if (!ring)
                return {};
            std::ofstream out(list);
            while (tracebuffer_read(ring, [&](const char* bytes, size_t length, bool) {
                // No separator is added: the records bring their own newline, and getline below
                // splits the list at it. A record of several lines would therefore count as
                // several.
                out << std::string(bytes, length);
            })) { }
            tracebuffer_destroy(ring);
            return {};
        }), "");
        std::ifstream file(list);
        for (std::string line; std::getline(file, line);)
            records.push_back(line);
        return records;
    }

    // Counts records, so a text found twice in one record counts once.
    static size_t containing(const std::vector<std::string>& records, const std::string& text)
    {
        return size_t(std::count_if(records.begin(), records.end(),
            [&](const std::string& record) { return record.find(text) != std::string::npos; }));
    }
    static size_t occurrences(const std::string& haystack, const std::string& needle)
    {
        size_t count = 0;
        // The search resumes one character after each match, so overlapping matches count too:
        // "aa" occurs twice in "aaa".
        for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1))
            ++count;
        return count;
    }

    platform::mach::testing::ScratchUsers m_users {};
    std::string m_binary;
    std::filesystem::path m_scratch;
};

TEST_F(UserRings, EachUserLogsIntoARingOfTheirOwn)
{
    EXPECT_EQ(logAs(m_users.a, "line of A"), "");
    EXPECT_EQ(logAs(m_users.b, "line of B"), "");

    for (uid_t uid : {m_users.a, m_users.b}) {
        SCOPED_TRACE("user " + std::to_string(uid));
        struct stat status {};
        ASSERT_EQ(::stat(("/dev/shm/IOAudio-vl-" + ringOf(uid)).c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, uid);
        // The wider mask also rules out set-id and sticky bits, beyond the usual permissions.
        EXPECT_EQ(status.st_mode & 07777, 0600u);
    }
    const auto ofA = recordsOf(m_users.a);
    const auto ofB = recordsOf(m_users.b);
    EXPECT_EQ(containing(ofA, "line of A"), 3u);
    EXPECT_EQ(containing(ofA, "line of B"), 0u);
    EXPECT_EQ(containing(ofB, "line of B"), 3u);
    EXPECT_EQ(containing(ofB, "line of A"), 0u);
}

TEST_F(UserRings, ARingTakenByAnotherUserIsSaidOnce)
{
    const std::string taken = ringOf(m_users.a);
    EXPECT_EQ(runAsUser(m_users.b, {}, [&]() -> std::string {
        // B takes the name that is A's by default. The handle is not destroyed, because destroying
        // it in the process that made the ring would unlink the object and leave the name free for
        // A.
        tracebuffer_t ring = tracebuffer_create(taken.c_str(), 0, false, false);
        return ring ? std::string() : "B could not make the ring";
    }), "");

    const std::string said = logAs(m_users.a, "line of A");
    const std::string expected = "the trace ring \"" + taken + "\" cannot be used: /dev/shm/IOAudio-vl-" + taken
        + " belongs to user " + std::to_string(m_users.b) + ", not to user " + std::to_string(m_users.a);
    EXPECT_EQ(occurrences(said, expected), 1u) << said;
    // The short phrase also catches a second notice in other words, which the full sentence above
    // would miss.
    EXPECT_EQ(occurrences(said, "cannot be used"), 1u) << "three lines logged, one word said: " << said;
}

// The child half of the tests above: it runs only when they start it.
TEST(UserRingsChild, DISABLED_Logs)
{
    const char* text = std::getenv(kTextVariable);
    if (!text)
        GTEST_SKIP() << "started only by the tests of user rings";
    // Three lines tell a notice given once per process from one given with each line.
    for (int i = 0; i < 3; ++i)
        ZLLogf(2, "%s\n", text);
    // Lines may still be queued when the logging calls return, so they are flushed before the
    // process ends.
    ZLLogFlush();
}

} // namespace
