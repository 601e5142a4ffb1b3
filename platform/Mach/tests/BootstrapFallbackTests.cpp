// Where a user's bootstrap directory falls back to, and what another user can do about it.
#include "platform/Mach/Bootstrap.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/Mach/testing/OtherUsers.h"

using namespace platform::mach;
using platform::mach::testing::runAsUser;
using platform::mach::testing::scratchUsers;
using platform::mach::testing::whyNoOtherUsers;

namespace {

// The places a user's fallback can be: its runtime directory under /run/user
// and its folder under /tmp. They carry the scratch user's id, which no other
// process uses, and go when the test ends.
class BootstrapFallback : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (auto why = whyNoOtherUsers(); !why.empty())
            GTEST_SKIP() << why;
        m_users = scratchUsers();
        m_session = "/run/user/" + std::to_string(m_users.a);
        m_fallback = "/tmp/tonara-bootstrap-" + std::to_string(m_users.a);
        char pattern[] = "/tmp/tnb-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_scratch = pattern;
        ASSERT_EQ(::chmod(m_scratch.c_str(), 0755), 0);
    }
    void TearDown() override
    {
        std::error_code ignored;
        for (const auto& path : {m_session, m_fallback, m_scratch}) {
            if (!path.empty())
                std::filesystem::remove_all(path, ignored);
        }
    }

    // A directory owned by `uid` with `mode`.
    static void make(const std::string& path, uid_t uid, mode_t mode)
    {
        ASSERT_EQ(::mkdir(path.c_str(), mode), 0) << path;
        ASSERT_EQ(::chown(path.c_str(), uid, uid), 0);
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    }

    platform::mach::testing::ScratchUsers m_users {};
    std::string m_session;
    std::string m_fallback;
    std::string m_scratch;
};

TEST_F(BootstrapFallback, PrefersTheSessionsRuntimeDirectoryAndSaysWhoTookTheFallback)
{
    if (!std::filesystem::is_directory("/run/user"))
        GTEST_SKIP() << "no /run/user on this machine";
    struct Case {
        const char* name;
        std::function<void()> prepare;
        bool runtimeVariable;            // XDG_RUNTIME_DIR names a runtime directory of A's.
        std::string expected;            // The directory A gets, or empty for a refusal.
        std::vector<std::string> said;   // What the refusal says.
    };
    const std::string runtime = m_scratch + "/runtime";
    const std::string a = std::to_string(m_users.a);
    const std::string b = std::to_string(m_users.b);
    const Case cases[] = {
        {"the runtime directory the environment names",
            [&] { make(runtime, m_users.a, 0700); }, true, runtime + "/tonara-bootstrap", {}},
        {"without the variable, the session's own directory",
            [&] { make(m_session, m_users.a, 0700); }, false, m_session + "/tonara-bootstrap", {}},
        {"a session directory of another user's is passed over",
            [&] { make(m_session, m_users.b, 0700); }, false, m_fallback, {}},
        {"a session directory open to others is passed over",
            [&] { make(m_session, m_users.a, 0755); }, false, m_fallback, {}},
        {"the fallback, made first by another user, is refused with its owner and the way out",
            [&] {
                EXPECT_EQ(runAsUser(m_users.b, {}, [&]() -> std::string {
                    return ::mkdir(m_fallback.c_str(), 0700) == 0 ? std::string() : "B could not make the folder";
                }), "");
            },
            false, "",
            {"the bootstrap directory " + m_fallback + " is not safe: it belongs to user " + b + ", not to user " + a,
                "(made by user " + b + ")", "rm -r " + m_fallback, "set TONARA_BOOTSTRAP_DIR (or XDG_RUNTIME_DIR)"}},
        {"the fallback, free, is made private", [] {}, false, m_fallback, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        ASSERT_EQ(::mkdir(m_scratch.c_str(), 0755), 0);
        c.prepare();
        std::vector<std::string> environment = {"TONARA_BOOTSTRAP_DIR", "XDG_RUNTIME_DIR"};
        if (c.runtimeVariable)
            environment.back() = "XDG_RUNTIME_DIR=" + runtime;
        EXPECT_EQ(runAsUser(m_users.a, environment, [&]() -> std::string {
            auto directory = checkedBootstrapDirectory();
            if (c.expected.empty()) {
                if (directory)
                    return "A was given " + *directory;
                for (const auto& part : c.said) {
                    if (directory.error().message.find(part) == std::string::npos)
                        return "the refusal does not say \"" + part + "\": " + directory.error().message;
                }
                PortName port = MACH_PORT_NULL;
                if (bootstrapCheckIn("com.example.squatted", &port) != BOOTSTRAP_NOT_PRIVILEGED)
                    return "check-in went ahead in a refused directory";
                return {};
            }
            if (!directory)
                return directory.error().message;
            if (*directory != c.expected)
                return "A was given " + *directory;
            struct stat status;
            if (::lstat(directory->c_str(), &status) != 0 || status.st_uid != ::geteuid() || (status.st_mode & 07777) != 0700)
                return "the directory is not A's alone";
            return {};
        }), "");
    }
}

// Another user's processes get no further with A's own directory than with
// its fallback: neither a look-up nor a check-in reaches into it.
TEST_F(BootstrapFallback, AnotherUserCannotUseTheDirectory)
{
    const std::string directory = m_scratch + "/a";
    make(directory, m_users.a, 0700);
    EXPECT_EQ(runAsUser(m_users.b, {"TONARA_BOOTSTRAP_DIR=" + directory}, [&]() -> std::string {
        auto checked = checkedBootstrapDirectory();
        if (checked)
            return "B was given A's directory";
        if (checked.error().message.find("it belongs to user " + std::to_string(m_users.a)) == std::string::npos)
            return checked.error().message;
        PortName port = MACH_PORT_NULL;
        if (bootstrapLookUp("com.example.any", &port) != BOOTSTRAP_UNKNOWN_SERVICE)
            return "B looked a name up in A's directory";
        if (bootstrapCheckIn("com.example.any", &port) != BOOTSTRAP_NOT_PRIVILEGED)
            return "B checked a name in to A's directory";
        return {};
    }), "");
}

} // namespace
