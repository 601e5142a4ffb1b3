// The host launcher: its choice of architecture, the override kept to its own installation, its exit table through
// a system whose calls fail on demand, and real runs that become a stand-in host.
#include "FarunitHostLauncher.h"

#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/PropertyList.h"
#include "platform/Foundation/SystemLog.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace fs = std::filesystem;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Sets or unsets an environment variable for the length of a scope.
class ScopedEnvironment {
public:
    // A missing value unsets the variable, while an empty string sets it to empty; the tests need
    // both states. The name is kept as a pointer, so it must outlive the object, as a literal
    // does.
    ScopedEnvironment(const char* name, std::optional<std::string> value) : m_name(name)
    {
        // The old value is copied before the change because a later setenv may invalidate the
        // pointer from getenv.
        if (const char* old = std::getenv(name))
            m_old = old;
        value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
    }
    // Scopes nest: a row's object gives back what the fixture's object had set up. Restoring also
    // undoes changes that the launcher code itself makes to the same variable in the test process.
    ~ScopedEnvironment() { m_old ? ::setenv(m_name, m_old->c_str(), 1) : ::unsetenv(m_name); }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// A temporary directory laid out like an installed application. The launcher and host bundles lie
// side by side in the services directory, and Tonara.app marks the edge of the installation. The
// constructor makes only directories; the tests add the programs and the property list. The tree
// is deleted with the object.
class ScratchInstall {
public:
    ScratchInstall()
    {
        // mkdtemp writes the final name over the X characters, so it needs a string it may change.
        std::string pattern = (fs::temp_directory_path() / "farunit-launcher.XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            m_root = pattern;
        // This has to be set before the directories are made, as both path methods build on it.
        m_services = fs::path(m_root) / "Tonara.app/Contents/Frameworks/Farunit.framework/XPCServices";
        fs::create_directories(launcherBundle() / "Contents/MacOS");
        fs::create_directories(hostPath().parent_path());
    }
    ~ScratchInstall()
    {
        // With an error code passed in, a failed removal is ignored instead of throwing out of the
        // destructor.
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }

    fs::path launcherBundle() const { return m_services / "FarunitHostLauncher.x86.xpc"; }
    fs::path launcherPath() const { return launcherBundle() / "Contents/MacOS/FarunitHostLauncher"; }
    fs::path hostPath() const { return m_services / "FarunitHost.xpc/Contents/MacOS/FarunitHost"; }
    const std::string& root() const { return m_root; }

    // Writes the whole property list anew, so nothing remains from an earlier row. Without an
    // identifier the key is left out altogether. The assertion inside ends only this method, not
    // the test that called it.
    void setIdentifier(std::optional<std::string> identifier) const
    {
        Dictionary info {{"CFBundleExecutable", Value("FarunitHostLauncher")}};
        if (identifier)
            info.set(Value("CFBundleIdentifier"), Value(*identifier));
        auto data = platform::foundation::PropertyList::write(Value(info), platform::foundation::PropertyListFormat::XML);
        ASSERT_TRUE(data.ok());
        std::ofstream(launcherBundle() / "Contents/Info.plist", std::ios::binary | std::ios::trunc)
            << std::string(data.value().begin(), data.value().end());
    }
    // Replaces a program already in place, such as the placeholder from SetUp, and sets the mode
    // outright to 0750 so that the copy can be run whatever mode the source had.
    static void install(const fs::path& from, const fs::path& to)
    {
        fs::copy_file(from, to, fs::copy_options::overwrite_existing);
        fs::permissions(to, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    }

private:
    std::string m_root;
    fs::path m_services;
};

// A system whose calls fail with chosen codes; an exec that "fails" leaves errno as asked.
class FakeSystem final : public VLAULauncherSystem {
public:
    // By default each step succeeds with one preference accepted, and the spawn hands back a
    // process id as if the process had not been replaced. A test changes only the step that it
    // wants to fail.
    int init = 0;
    int flags = 0;
    int binpref = 0;
    size_t accepted = 1;
    int spawn = 0;
    pid_t spawnPid = 4711;
    int execErrno = 2;
    // Each call adds a short word and a space, so one string comparison checks both which steps
    // ran and in what order.
    std::string calls;
    std::string path;
    std::vector<std::string> arguments;

    int spawnattrInit() override { calls += "init "; return init; }
    int spawnattrSetExecFlag() override { calls += "flags "; return flags; }
    int spawnattrSetX86Preference(size_t& count) override
    {
        calls += "binpref ";
        // The count is written whatever code is returned, so a test can combine success with a
        // wrong number of accepted preferences.
        count = accepted;
        return binpref;
    }
    int spawnExec(const std::string& target, const std::vector<std::string>& argv, pid_t& pid) override
    {
        calls += "spawn ";
        path = target;
        arguments = argv;
        pid = spawnPid;
        return spawn;
    }
    // A real execv comes back only on failure and tells the reason through errno. This one always
    // comes back, and an errno of 0 can be asked for too.
    void execv(const std::string& target, const std::vector<std::string>& argv) override
    {
        calls += "execv ";
        path = target;
        arguments = argv;
        errno = execErrno;
    }
};

class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The lock lets log lines arrive on another thread than the one that searches them.
        platform::foundation::setSystemLogCapture([this](const std::string& line) {
            std::lock_guard lock(m_mutex);
            m_log.push_back(line);
        });
        // The launcher needs an executable file at the host's path before it goes on to exec. With
        // the fake system the script is never run, so its content does not matter.
        std::ofstream(m_install.hostPath()) << "#!/bin/sh\n";
        fs::permissions(m_install.hostPath(), fs::perms::owner_all);
    }
    // The capture refers to this fixture, so it must be removed before the fixture is destroyed.
    void TearDown() override { platform::foundation::setSystemLogCapture(nullptr); }

    VLAULauncherInputs inputs(std::optional<std::string> identifier) const
    {
        return {{"FarunitHostLauncher", "--vlau-host-launch-context", "ZXhhbXBsZQ"}, m_install.launcherBundle().string(),
            std::move(identifier)};
    }
    // Compares the whole line including its prefix; a part of a line does not count as a match.
    bool logged(const std::string& line)
    {
        std::lock_guard lock(m_mutex);
        return std::find(m_log.begin(), m_log.end(), "[FarunitHostLauncher] " + line) != m_log.end();
    }

    // These variables steer the launcher or are set by it. Unsetting them for each test keeps the
    // caller's own environment out of the results.
    ScopedEnvironment m_noArch {"VLAU_HOST_ARCH", std::nullopt};
    ScopedEnvironment m_noTarget {"VLAU_HOST_TARGET_EXECUTABLE", std::nullopt};
    ScopedEnvironment m_noService {"VLAU_LAUNCHER_SERVICE_NAME", std::nullopt};
    ScratchInstall m_install;
    std::mutex m_mutex;
    std::vector<std::string> m_log; // Guarded by m_mutex.
};

TEST_F(LauncherTest, TheArchitectureComesFromTheBundleIdentifierElseTheEnvironment)
{
    // An identifier decides alone: without the x86 ending the result is arm64 even if the
    // environment asks for x86_64. The environment counts only when there is no identifier. Case
    // is ignored in both, but the spelling x86-64 is not accepted, and anything unknown, empty or
    // unset gives arm64.
    const struct {
        std::optional<std::string> identifier;
        std::optional<std::string> requested;
        const char* chosen;
    } rows[] = {
        {"com.velmora.FarunitHostLauncher.X86", std::nullopt, "x86_64"},
        {"com.velmora.FarunitHostLauncher", "x86_64", "arm64"},
        {std::nullopt, "X86_64", "x86_64"},
        {std::nullopt, "x86-64", "arm64"},
        {std::nullopt, "i386", "arm64"},
        {std::nullopt, "arm64", "arm64"},
        {std::nullopt, "", "arm64"},
        {std::nullopt, std::nullopt, "arm64"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.identifier.value_or("<nil>") + " / " + row.requested.value_or("<unset>"));
        ScopedEnvironment requested("VLAU_HOST_ARCH", row.requested);
        EXPECT_EQ(VLAULauncherArchitecture(row.identifier), row.chosen);
    }
}

TEST_F(LauncherTest, EveryFailureToReplaceTheProcessHasItsExitStatusAndMessage)
{
    // An identifier ending in x86 takes the spawn route, the other goes straight to execv. The
    // exit status is the error code of the failing step, or 127 where there is none: errno 0, or a
    // spawn that returned a child. Two accepted preferences give 22 although the call itself
    // returned 0. The calls column also shows that a failed step ends the run, with no fallback
    // from spawn to execv.
    const struct {
        const char* name;
        std::optional<std::string> identifier;
        std::function<void(FakeSystem&)> arrange;
        int status;
        const char* calls;
        const char* message;
    } rows[] = {
        {"exec fails", "com.velmora.FarunitHostLauncher", [](FakeSystem& s) { s.execErrno = 13; }, 13, "execv ",
            "FarunitHostLauncher execv failed: Permission denied"},
        {"exec returns without an error", "com.velmora.FarunitHostLauncher", [](FakeSystem& s) { s.execErrno = 0; }, 127,
            "execv ", "FarunitHostLauncher execv failed: Success"},
        {"no spawn attributes", "com.velmora.FarunitHostLauncher.x86", [](FakeSystem& s) { s.init = 12; }, 12, "init ",
            "FarunitHostLauncher posix_spawnattr_init failed: Cannot allocate memory"},
        {"no flags", "com.velmora.FarunitHostLauncher.x86", [](FakeSystem& s) { s.flags = 22; }, 22, "init flags ",
            "FarunitHostLauncher posix_spawnattr_setflags failed: Invalid argument"},
        {"the preference refused", "com.velmora.FarunitHostLauncher.x86", [](FakeSystem& s) { s.binpref = 5; }, 5,
            "init flags binpref ", "FarunitHostLauncher posix_spawnattr_setbinpref_np failed: Input/output error"},
        {"two preferences accepted", "com.velmora.FarunitHostLauncher.x86", [](FakeSystem& s) { s.accepted = 2; }, 22,
            "init flags binpref ", "FarunitHostLauncher posix_spawnattr_setbinpref_np failed: Invalid argument"},
        {"the spawn fails", "com.velmora.FarunitHostLauncher.x86", [](FakeSystem& s) { s.spawn = 8; }, 8,
            "init flags binpref spawn ", "FarunitHostLauncher posix_spawn failed: Exec format error"},
        {"the spawn returns a child", "com.velmora.FarunitHostLauncher.x86", [](FakeSystem&) { }, 127,
            "init flags binpref spawn ", nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FakeSystem system;
        row.arrange(system);
        ::testing::internal::CaptureStderr();
        // The launcher can run inside the test process because the fake system never replaces it.
        const int status = VLAURunHostLauncher(inputs(row.identifier), system);
        const std::string printed = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, row.status);
        EXPECT_EQ(system.calls, row.calls);
        // The text is searched for, not compared with all the output, so other lines may be
        // printed around it. The returned child has no row message; its log line is checked after
        // the loop.
        if (row.message) {
            EXPECT_NE(printed.find(std::string(row.message) + "\n"), std::string::npos) << printed;
        }
        // The host's first argument is its own path; the launcher's others follow unchanged.
        const bool replaced = system.calls.find("spawn") != std::string::npos || system.calls.find("execv") != std::string::npos;
        // When an earlier step fails, the fake system never receives arguments, so an empty list
        // is expected. The earlier steps are recorded as init, flags and binpref, so the search
        // for spawn matches only the spawn itself.
        const std::vector<std::string> expected {m_install.hostPath().string(), "--vlau-host-launch-context", "ZXhhbXBsZQ"};
        EXPECT_EQ(system.arguments, replaced ? expected : std::vector<std::string> {});
    }
    EXPECT_TRUE(logged("posix_spawn with POSIX_SPAWN_SETEXEC unexpectedly returned pid=4711"));
    EXPECT_TRUE(logged("spawn exec host with x86_64 preference"));
    // The launcher sets these in its own environment for the host to inherit. Here they remain
    // from the last row, whose identifier ends in x86.
    EXPECT_STREQ(std::getenv("VLAU_LAUNCHER_SERVICE_NAME"), "com.velmora.FarunitHostLauncher.x86");
    EXPECT_STREQ(std::getenv("VLAU_HOST_ARCH"), "x86_64");
}

TEST_F(LauncherTest, TheOverrideIsTakenOnlyInsideTheLaunchersOwnInstallation)
{
    // The file lies in the application but outside the framework that holds the launcher, which
    // shows that the application is the boundary.
    const fs::path inside = fs::path(m_install.root()) / "Tonara.app/Contents/Helpers/DebugHost";
    fs::create_directories(inside.parent_path());
    std::ofstream(inside) << "not executable";
    // A refused override falls back to the installed host and does not end the run. The two paths
    // with .. begin with the application's own path, so comparing the text alone would accept
    // them. With a temporary directory of /tmp the first leads to /bin/true. The second leads to a
    // file that does not exist, so the check must work without one.
    const struct {
        const char* name;
        std::optional<std::string> target;
        std::string used;
    } rows[] = {
        {"inside, even not executable", inside.string(), inside.string()},
        {"outside", "/bin/true", m_install.hostPath().string()},
        {"a way out through ..", (fs::path(m_install.root()) / "Tonara.app/../../../bin/true").string(), m_install.hostPath().string()},
        {"a way out through .. to nothing there", (fs::path(m_install.root()) / "Tonara.app/../missing/host").string(), m_install.hostPath().string()},
        {"empty", std::string(), m_install.hostPath().string()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ScopedEnvironment target("VLAU_HOST_TARGET_EXECUTABLE", row.target);
        FakeSystem system;
        ::testing::internal::CaptureStderr();
        (void)VLAURunHostLauncher(inputs("com.velmora.FarunitHostLauncher"), system);
        (void)::testing::internal::GetCapturedStderr();
        EXPECT_EQ(system.path, row.used);
    }
    // The expected path is made canonical because the temporary directory may itself be reached
    // through a symbolic link.
    EXPECT_EQ(VLAULauncherInstallationRoot(m_install.launcherBundle().string()),
        fs::canonical(fs::path(m_install.root()) / "Tonara.app").string());
    EXPECT_FALSE(VLAULauncherInstallationRoot(std::nullopt));

    // No host at the candidate: 127.
    fs::remove(m_install.hostPath());
    FakeSystem system;
    EXPECT_EQ(VLAURunHostLauncher(inputs("com.velmora.FarunitHostLauncher"), system), 127);
    // The search for a host fails before any system call is tried.
    EXPECT_TRUE(system.calls.empty());
    EXPECT_TRUE(logged("no executable target found"));
    EXPECT_TRUE(logged("could not resolve target executable"));
}

// Runs the installed launcher copy for real; its output and exit status.
struct LauncherRun {
    // Stays -1 when the process did not end by exiting, for instance when a signal ended it.
    int status = -1;
    std::map<std::string, std::string> printed;
};

// The launcher replaces its own process, so it runs in a forked child whose standard output goes
// to a pipe. The parent reads that output to its end and then collects the exit status. As exec
// keeps the process id, the status collected is the host's if the launcher became the host.
LauncherRun runLauncher(const fs::path& launcher, const std::vector<std::string>& arguments)
{
    int pipeEnds[2];
    EXPECT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipeEnds[1], 1);
        ::close(pipeEnds[0]);
        int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(devnull, 2);
        // All strings are stored before pointers to them are taken, since a growing vector would
        // move them. The list ends with a null pointer, as execv requires. If execv fails, the
        // child exits with 99, a status that no row expects.
        std::vector<std::string> storage {launcher.string()};
        storage.insert(storage.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& argument : storage)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        ::execv(launcher.c_str(), argv.data());
        ::_exit(99);
    }
    ::close(pipeEnds[1]);
    std::string output;
    char chunk[512];
    // The end of the output comes only when no write end is open, so the parent closes its own
    // first. Reading comes before waiting because a child facing a full pipe would block and never
    // exit.
    for (ssize_t n; (n = ::read(pipeEnds[0], chunk, sizeof chunk)) > 0;)
        output.append(chunk, size_t(n));
    ::close(pipeEnds[0]);
    LauncherRun run;
    int status = 0;
    ::waitpid(child, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::istringstream lines(output);
    // Splits at the first equals sign, so a value may contain more of them. Lines without one are
    // dropped.
    for (std::string line; std::getline(lines, line);)
        if (auto equals = line.find('='); equals != std::string::npos)
            run.printed[line.substr(0, equals)] = line.substr(equals + 1);
    return run;
}

TEST_F(LauncherTest, TheRealLauncherBecomesTheHostOrExitsWithItsStatus)
{
    ScratchInstall::install(FARUNIT_HOST_LAUNCHER_PROGRAM, m_install.launcherPath());
    ScratchInstall::install(FARUNIT_HOST_STAND_IN_PROGRAM, m_install.hostPath());
    const fs::path notExecutable = fs::path(m_install.root()) / "Tonara.app/Contents/Helpers/Plain";
    fs::create_directories(notExecutable.parent_path());
    std::ofstream(notExecutable) << "plain";
    // The launcher has to hand this variable on to the host unchanged.
    ScopedEnvironment label("KSAUDIOD_SERVICE_LABEL", "com.velmora.tonara:FarunitHostLauncher:x86_64:uid:--shared--:0");

    const struct {
        const char* name;
        std::optional<std::string> identifier;
        std::optional<std::string> target;
        std::optional<std::string> serviceName; // Already in the environment.
        bool hostPresent;
        int status;
        const char* arch;
        const char* launcherServiceName;
    } rows[] = {
        {"the compatibility launcher", "com.velmora.FarunitHostLauncher.x86", std::nullopt, std::nullopt, true, 0, "x86_64",
            "com.velmora.FarunitHostLauncher.x86"},
        {"the native launcher", "com.velmora.FarunitHostLauncher", std::nullopt, std::nullopt, true, 0, "arm64",
            "com.velmora.FarunitHostLauncher"},
        {"no identifier: a name already set passes", std::nullopt, std::nullopt, "com.example.earlier", true, 0, "arm64",
            "com.example.earlier"},
        {"an override outside the installation", "com.velmora.FarunitHostLauncher", "/bin/false", std::nullopt, true, 0,
            "arm64", "com.velmora.FarunitHostLauncher"},
        {"an override that cannot run", "com.velmora.FarunitHostLauncher", notExecutable.string(), std::nullopt, true,
            EACCES, nullptr, nullptr},
        {"no host", "com.velmora.FarunitHostLauncher.x86", std::nullopt, std::nullopt, false, 127, nullptr, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The real program gets its identifier from this property list, not from inputs passed in
        // by the test.
        m_install.setIdentifier(row.identifier);
        if (row.hostPresent)
            ScratchInstall::install(FARUNIT_HOST_STAND_IN_PROGRAM, m_install.hostPath());
        else
            fs::remove(m_install.hostPath());
        // Set before the fork, so the child inherits both variables.
        ScopedEnvironment target("VLAU_HOST_TARGET_EXECUTABLE", row.target);
        ScopedEnvironment service("VLAU_LAUNCHER_SERVICE_NAME", row.serviceName);
        LauncherRun run = runLauncher(m_install.launcherPath(), {"--vlau-host-launch-context", "ZXhhbXBsZQ"});
        EXPECT_EQ(run.status, row.status);
        if (!row.arch)
            continue;
        // Looking up a missing key gives an empty string, so a value that was not printed fails
        // its comparison. The absence of a further argument has to be checked by count, because a
        // lookup would insert the key.
        EXPECT_EQ(run.printed["argv[0]"], m_install.hostPath().string());
        EXPECT_EQ(run.printed["argv[1]"], "--vlau-host-launch-context");
        EXPECT_EQ(run.printed["argv[2]"], "ZXhhbXBsZQ");
        EXPECT_EQ(run.printed.count("argv[3]"), 0u);
        EXPECT_EQ(run.printed["VLAU_HOST_ARCH"], row.arch);
        EXPECT_EQ(run.printed["VLAU_LAUNCHER_SERVICE_NAME"], row.launcherServiceName);
        EXPECT_EQ(run.printed["KSAUDIOD_SERVICE_LABEL"], "com.velmora.tonara:FarunitHostLauncher:x86_64:uid:--shared--:0");
    }
    // Without arguments the host gets its own path only.
    m_install.setIdentifier("com.velmora.FarunitHostLauncher");
    // The last row removed the host, so it has to be installed again.
    ScratchInstall::install(FARUNIT_HOST_STAND_IN_PROGRAM, m_install.hostPath());
    LauncherRun bare = runLauncher(m_install.launcherPath(), {});
    EXPECT_EQ(bare.status, 0);
    EXPECT_EQ(bare.printed["argv[0]"], m_install.hostPath().string());
    EXPECT_EQ(bare.printed.count("argv[1]"), 0u);
}

} // namespace
