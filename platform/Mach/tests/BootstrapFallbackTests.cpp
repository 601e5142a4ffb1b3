// Where a user's bootstrap directory falls back to, and what another user can do about it.
#include "platform/Mach/Bootstrap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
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
        // A skip returns before the paths below are filled in, which is why TearDown has to cope
        // with empty ones.
        if (auto why = whyNoOtherUsers(); !why.empty())
            GTEST_SKIP() << why;
        m_users = scratchUsers();
        // For a test process with id 1000, user A is 1500002000, so the paths are
        // /run/user/1500002000 and /tmp/tonara-bootstrap-1500002000.
        m_session = "/run/user/" + std::to_string(m_users.a);
        m_fallback = "/tmp/tonara-bootstrap-" + std::to_string(m_users.a);
        char pattern[] = "/tmp/tnb-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_scratch = pattern;
        // mkdtemp makes the folder 0700 for root. The children run as other users and must be able
        // to pass through it to the directories inside.
        ASSERT_EQ(::chmod(m_scratch.c_str(), 0755), 0);
    }
    // The tests also call this between cases to start from nothing, so it must work repeatedly and
    // when some of the paths do not exist; the error code keeps remove_all from throwing.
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
        // mkdir's mode is cut down by the umask, so the exact mode is set again. A failed
        // assertion here ends only this helper, not the test that called it.
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    }

    platform::mach::testing::ScratchUsers m_users {};
    std::string m_session;
    std::string m_fallback;
    std::string m_scratch;
};

// Runs a table of situations, each from empty folders: prepare sets the scene as root, then a
// child running as A asks for its directory and compares the answer with the case.
TEST_F(BootstrapFallback, PrefersTheSessionsRuntimeDirectoryAndSaysWhoTookTheFallback)
{
    // The cases create a session directory in /run/user, which must already be there.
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
                // Made by a child running as B, so the folder truly comes from another user. /tmp
                // lets any user create a name there, which is how B can get in first.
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
        // This removes the scratch folder as well, so it is made again before the case is
        // prepared.
        TearDown();
        ASSERT_EQ(::mkdir(m_scratch.c_str(), 0755), 0);
        c.prepare();
        // Bare names remove both variables in the child, so that nothing inherited from the test's
        // own environment decides the result. The runtime variable must stay last, because the
        // next step replaces the last element.
        std::vector<std::string> environment = {"TONARA_BOOTSTRAP_DIR", "XDG_RUNTIME_DIR"};
        if (c.runtimeVariable)
            environment.back() = "XDG_RUNTIME_DIR=" + runtime;
        // The body runs in a forked child, where a failed gtest assertion would not reach this
        // process. It therefore returns its complaint as text, and an empty string means success.
        EXPECT_EQ(runAsUser(m_users.a, environment, [&]() -> std::string {
            auto directory = checkedBootstrapDirectory();
            if (c.expected.empty()) {
                if (directory)
                    return "A was given " + *directory;
                for (const auto& part : c.said) {
                    if (directory.error().message.find(part) == std::string::npos)
                        return "the refusal does not say \"" + part + "\": " + directory.error().message;
                }
                // Being refused the directory is not enough: a check-in, which would have to write
                // there, must fail too.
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
            // lstat looks at the entry itself, so a symbolic link to a proper directory does not
            // pass for one. The mask 07777 keeps the setuid, setgid and sticky bits in the
            // comparison: 01700 would fail.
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
    // Mode 0700 and owned by A, so this is a directory that A could use; only the asking user is
    // wrong.
    make(directory, m_users.a, 0700);
    EXPECT_EQ(runAsUser(m_users.b, {"TONARA_BOOTSTRAP_DIR=" + directory}, [&]() -> std::string {
        auto checked = checkedBootstrapDirectory();
        if (checked)
            return "B was given A's directory";
        if (checked.error().message.find("it belongs to user " + std::to_string(m_users.a)) == std::string::npos)
            return checked.error().message;
        PortName port = MACH_PORT_NULL;
        // The two calls report the refusal differently: a look-up behaves as if the service did
        // not exist, while a check-in says it is not permitted.
        if (bootstrapLookUp("com.example.any", &port) != BOOTSTRAP_UNKNOWN_SERVICE)
            return "B looked a name up in A's directory";
        if (bootstrapCheckIn("com.example.any", &port) != BOOTSTRAP_NOT_PRIVILEGED)
            return "B checked a name in to A's directory";
        return {};
    }), "");
}

// The system root a test names for root's fallback.
std::string s_systemRoot;
// A plain function can capture nothing, so the path is kept in s_systemRoot. It has to be set
// before the fork, and the child then finds it in its copy of memory.
std::string scratchSystemRoot()
{
    return s_systemRoot;
}

// Root without a runtime directory, its environment cleared as the escrow
// agent clears it: its place is below the system root, root's alone, and
// never a folder under /tmp.
TEST_F(BootstrapFallback, RootWithoutARuntimeDirectoryUsesItsOwnPlaceBelowTheSystemRootNeverTmp)
{
    struct stat session;
    // Such a directory is real, root's own and closed to others: 0700 & 077 is 0, while 0755 & 077
    // is 055. The test skips rather than touch the machine's own directory.
    if (::lstat("/run/user/0", &session) == 0 && S_ISDIR(session.st_mode) && session.st_uid == 0 && (session.st_mode & 077) == 0)
        GTEST_SKIP() << "root has a session directory here (/run/user/0), which comes before the system root";
    s_systemRoot = m_scratch + "/root";
    const std::string place = s_systemRoot + "/var/run/tonara-bootstrap";
    const std::string a = std::to_string(m_users.a);
    struct Case {
        const char* name;
        std::function<void()> prepare;
        // When false, the child registers a null function, the situation of a program that names
        // no system root.
        bool systemRootNamed;
        std::string expected;            // The directory root gets, or empty for a refusal.
        std::vector<std::string> said;   // What the refusal says.
    };
    const Case cases[] = {
        {"a fresh root gets var/run made, and its place in it", [&] { ASSERT_EQ(::mkdir(s_systemRoot.c_str(), 0755), 0); }, true, place, {}},
        {"a place another user made first is refused with its owner and the way out",
            [&] {
                // Listed parent first, since mkdir makes one level at a time. Only the last
                // folder, made below, belongs to A.
                for (const std::string& folder : {s_systemRoot, s_systemRoot + "/var", s_systemRoot + "/var/run"})
                    ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
                make(place, m_users.a, 0700);
            },
            true, "",
            {"the bootstrap directory " + place + " is not safe: it belongs to user " + a + ", not to user 0",
                "(made by user " + a + ")", "rm -r " + place, "set TONARA_BOOTSTRAP_DIR (or XDG_RUNTIME_DIR)"}},
        {"without a system root it is refused, not sent to /tmp", [] {}, false, "",
            {"root has no bootstrap directory", "set TONARA_BOOTSTRAP_DIR"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        ASSERT_EQ(::mkdir(m_scratch.c_str(), 0755), 0);
        c.prepare();
        // The child stays root, but a separate process is still needed: clearing the environment
        // and setting the system root must not carry over to the test process or the next case.
        EXPECT_EQ(runAsUser(0, {}, [&]() -> std::string {
            ::clearenv();
            setBootstrapSystemRoot(c.systemRootNamed ? scratchSystemRoot : nullptr);
            auto directory = checkedBootstrapDirectory();
            if (c.expected.empty()) {
                if (directory)
                    return "root was given " + *directory;
                for (const auto& part : c.said) {
                    if (directory.error().message.find(part) == std::string::npos)
                        return "the refusal does not say \"" + part + "\": " + directory.error().message;
                }
                return {};
            }
            if (!directory)
                return directory.error().message;
            if (*directory != c.expected)
                return "root was given " + *directory;
            struct stat status;
            if (::lstat(directory->c_str(), &status) != 0 || status.st_uid != 0 || (status.st_mode & 07777) != 0700)
                return "the directory is not root's alone";
            return {};
        }), "");
    }
}

} // namespace

namespace {

// What a child process writes on standard error while it runs `body`.
std::string standardErrorOf(const std::function<void()>& body)
{
    char pattern[] = "/tmp/tnb-err-XXXXXX";
    // The file loses its name right after this and lives on through the open descriptor, so it
    // disappears by itself when both processes have closed it.
    const int file = ::mkstemp(pattern);
    if (file < 0)
        return "no file for standard error";
    ::unlink(pattern);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(file, STDERR_FILENO);
        body();
        ::_exit(0);
    }
    // Waiting for the child first means that everything it wrote is in the file before reading
    // begins.
    int status = 0;
    ::waitpid(child, &status, 0);
    std::string said;
    char buffer[1024];
    // The child's writes moved the file offset that both processes share, so pread is given its
    // own position, the amount read so far. For 1500 bytes it reads 1024 at 0, then 476 at 1024,
    // then nothing, which ends the loop.
    for (ssize_t n; (n = ::pread(file, buffer, sizeof buffer, off_t(said.size()))) > 0;)
        said.append(buffer, size_t(n));
    ::close(file);
    return said;
}

// A program that cannot use its bootstrap directory says why once, in the
// daemon's words, at its first use, whichever use that is; a check-in leaves
// saying it to its caller.
TEST(BootstrapUnusable, EachProgramSaysWhyOnceAtItsFirstUse)
{
    char pattern[] = "/tmp/tnb-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string scratch = pattern;
    const std::string open = scratch + "/open";
    ASSERT_EQ(::mkdir(open.c_str(), 0755), 0);
    // The expected text quotes mode 0755, so the mode must be exact whatever the umask did to
    // mkdir.
    ASSERT_EQ(::chmod(open.c_str(), 0755), 0);
    // The message begins with the program's short name, which for this test is the name of the
    // test binary itself.
    const std::string program = program_invocation_short_name;
    const struct {
        const char* name;
        std::string directory;
        std::string said;
    } cases[] = {
        {"set but empty", "", "TONARA_BOOTSTRAP_DIR is set but empty: name a directory, or unset it for the default"},
        {"relative", "relative/names", "TONARA_BOOTSTRAP_DIR is not an absolute path (relative/names)"},
        {"open to others", open, "the bootstrap directory " + open + " is not safe: other users have access (mode 0755; it must be 0700)"},
    };
    const struct {
        const char* name;
        std::function<void()> use;
        // Whether this use writes the reason itself or leaves standard error empty.
        bool says;
    } uses[] = {
        {"a look-up", [] { PortName port; (void)bootstrapLookUp("com.example.any", &port); }, true},
        {"asking for the directory", [] { (void)bootstrapDirectory(); }, true},
        {"a check-in, whose caller says it", [] { PortName port; (void)bootstrapCheckIn("com.example.any", &port); }, false},
    };
    // Three directories times three uses give nine runs, each in a child of its own. What a
    // process remembers about having spoken already cannot pass from one run to the next.
    for (const auto& c : cases) {
        for (const auto& use : uses) {
            SCOPED_TRACE(std::string(c.name) + ", " + use.name);
            const std::string said = standardErrorOf([&] {
                ::setenv("TONARA_BOOTSTRAP_DIR", c.directory.c_str(), 1);
                use.use();
                // The second use must add nothing, and neither may the checked call after it,
                // which hands its error to the caller.
                use.use();
                (void)checkedBootstrapDirectory();
            });
            if (use.says) {
                EXPECT_TRUE(said.starts_with(program + ": " + c.said)) << said;
                // One newline means one line in total: a repeated message would bring the count to
                // 2.
                EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
            } else {
                EXPECT_EQ(said, "");
            }
        }
    }
    std::filesystem::remove_all(scratch);
}

} // namespace
