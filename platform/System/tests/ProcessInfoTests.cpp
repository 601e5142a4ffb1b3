// ProcessInfoTests: /proc answers about real child processes, the scripted table, and the responsible-process table.
#include "platform/System/ProcessInfoProc.h"
#include "platform/System/ProcessInfoTable.h"
#include "platform/System/RunningApplicationsProc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <thread>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform::system;

namespace {

// A `sleep` child started under `name` (through a symbolic link), stopped and reaped when it goes.
// posix_spawn returns once the child has left this program's memory, which is
// before the kernel gives it the new program's name and executable: the
// constructor waits (on real time, bounded) until /proc shows `kernelName`.
class SleepingChild {
public:
    SleepingChild(const std::string& name, const std::string& kernelName)
    {
        m_directory = std::filesystem::temp_directory_path() / ("process-info-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_directory);
        m_link = m_directory / name;
        std::filesystem::remove(m_link);
        std::filesystem::create_symlink("/bin/sleep", m_link);
        std::string path = m_link.string();
        char* argv[] = {path.data(), const_cast<char*>("30"), nullptr};
        char* environment[] = {nullptr};
        EXPECT_EQ(posix_spawn(&m_pid, path.c_str(), nullptr, nullptr, argv, environment), 0);
        ProcessInfoProc info;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (m_pid > 0 && info.name(m_pid) != kernelName && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
    }
    ~SleepingChild()
    {
        stop();
        std::filesystem::remove_all(m_directory);
    }
    void stop()
    {
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = -m_pid;
    }
    pid_t pid() const { return m_pid > 0 ? m_pid : -m_pid; }

private:
    std::filesystem::path m_directory;
    std::filesystem::path m_link;
    pid_t m_pid = 0;
};

} // namespace

TEST(ProcessInfoProc, ReadsNameParentPathAndTableOfAChild)
{
    struct Row {
        const char* name;
        std::string linkName;
        std::string kernelName;
    };
    const Row rows[] = {
        {"short name", "sleep", "sleep"},
        {"exactly fifteen", "sleeper-fifteen", "sleeper-fifteen"},
        {"longer names are cut at fifteen", "com.apple.WebKit.WebContent", "com.apple.WebKi"},
    };
    ProcessInfoProc info;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SleepingChild child(row.linkName, row.kernelName);
        ASSERT_EQ(info.name(child.pid()), row.kernelName);
        EXPECT_EQ(info.commandName(child.pid()), row.kernelName);
        EXPECT_EQ(info.parentPID(child.pid()), getpid());
        auto path = info.executablePath(child.pid());
        ASSERT_TRUE(path);
        EXPECT_EQ(std::filesystem::path(*path).filename(), std::filesystem::canonical("/bin/sleep").filename());
        auto table = info.processTable();
        ASSERT_TRUE(table);
        auto entry = std::find_if(table->begin(), table->end(), [&](const ProcessTableEntry& e) { return e.pid == child.pid(); });
        ASSERT_NE(entry, table->end());
        EXPECT_EQ(entry->commandName, row.kernelName);
        EXPECT_EQ(entry->effectiveUserID, geteuid());
        // The kernel counts start times in clock ticks after boot.
        const auto age = std::chrono::system_clock::now() - entry->startTime;
        EXPECT_GT(age, -std::chrono::seconds(1));
        EXPECT_LT(age, std::chrono::seconds(30));
        EXPECT_TRUE(std::is_sorted(table->begin(), table->end(), [](auto& a, auto& b) { return a.pid < b.pid; }));
        auto pids = info.processIdentifiers();
        ASSERT_TRUE(pids);
        EXPECT_TRUE(std::is_sorted(pids->begin(), pids->end()));
        EXPECT_NE(std::find(pids->begin(), pids->end(), child.pid()), pids->end());

        child.stop();
        EXPECT_FALSE(info.name(child.pid()));
        EXPECT_FALSE(info.parentPID(child.pid()));
        EXPECT_FALSE(info.executablePath(child.pid()));
    }
    EXPECT_FALSE(info.name(0));
    EXPECT_FALSE(info.parentPID(-5));
    EXPECT_EQ(ProcessInfo::currentExecutablePath(), std::filesystem::canonical("/proc/self/exe").string());
}

// The user's processes read as applications by their command name and executable; a simulated application takes
// the place of the real process of its pid, and a process that ended is gone.
TEST(RunningApplicationsProc, ListsTheUsersProcessesByNameAndExecutableWithSimulatedOnesInTheirPlace)
{
    SleepingChild child("com.example.Sleeper", "com.example.Sle");
    auto running = RunningApplicationsProc::create();
    auto find = [&](pid_t pid) {
        const auto list = running->applications();
        auto found = std::find_if(list.begin(), list.end(), [&](const RunningApplication& each) { return each.pid == pid; });
        return found == list.end() ? std::optional<RunningApplication>() : std::optional(*found);
    };
    const auto real = find(child.pid());
    ASSERT_TRUE(real);
    EXPECT_EQ(real->localizedName, "com.example.Sle");
    ASSERT_TRUE(real->executableURL);
    EXPECT_EQ(std::filesystem::path(real->executableURL->path()).filename(), std::filesystem::canonical("/bin/sleep").filename());
    EXPECT_TRUE(real->bundleIdentifier.empty());

    RunningApplication simulated;
    simulated.pid = child.pid();
    simulated.bundleIdentifier = "com.example.sleeper";
    simulated.localizedName = "Sleeper";
    running->setSimulatedApplications({simulated});
    EXPECT_EQ(find(child.pid()), simulated);
    const auto list = running->applications();
    EXPECT_EQ(std::count_if(list.begin(), list.end(), [&](const RunningApplication& each) { return each.pid == child.pid(); }), 1);

    running->setSimulatedApplications({});
    child.stop();
    EXPECT_FALSE(find(child.pid()));
}

TEST(ProcessInfoProc, ResponsibleProcessesComeOnlyFromTheTable)
{
    ProcessInfoProc info;
    EXPECT_FALSE(info.responsiblePID(getpid()));
    ProcessInfo::setResponsiblePID(getpid(), 4242);
    EXPECT_EQ(info.responsiblePID(getpid()), 4242);
    ProcessInfo::setResponsiblePID(getpid(), std::nullopt);
    EXPECT_FALSE(info.responsiblePID(getpid()));
}

// A pid a test scripts must never be taken for the test's own, whatever pid
// the kernel gave it: the kernel's own pid only answers outside a table.
TEST(ProcessInfoTable, ItsOwnPIDIsNoneTheKernelHandsOut)
{
    ProcessInfoProc kernel;
    EXPECT_EQ(kernel.ownPID(), ::getpid());

    std::ifstream limit("/proc/sys/kernel/pid_max");
    long largest = 0;
    ASSERT_TRUE(limit >> largest);
    ProcessInfoTable table;
    EXPECT_GT(table.ownPID(), largest);
    table.setOwnPID(42);
    EXPECT_EQ(table.ownPID(), 42);
}

TEST(ProcessInfoTable, CutsCommandNamesLikeTheKernel)
{
    ProcessInfoTable table;
    table.add({700, "com.apple.WebKit.WebContent", "/Applications/Safari.app/x", 600, 500});
    table.add({600, "Safari", std::nullopt, 1, std::nullopt});
    EXPECT_EQ(table.name(700), "com.apple.WebKi");
    EXPECT_EQ(table.parentPID(700), 600);
    EXPECT_EQ(table.responsiblePID(700), 500);
    EXPECT_FALSE(table.executablePath(600));
    EXPECT_EQ(table.processTable(), (std::vector<ProcessTableEntry> {{600, "Safari"}, {700, "com.apple.WebKi"}}));
    table.remove(700);
    EXPECT_FALSE(table.name(700));
}

namespace {

// A child that sleeps with its own arguments and environment, in a process group of its own.
class ChildWithEnvironment {
public:
    ChildWithEnvironment(std::vector<std::string> arguments, std::vector<std::string> environment)
        : m_arguments(std::move(arguments))
        , m_environment(std::move(environment))
    {
        std::vector<char*> argv, envp;
        for (std::string& argument : m_arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        for (std::string& variable : m_environment)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        EXPECT_EQ(posix_spawn(&m_pid, "/bin/sleep", nullptr, &attributes, argv.data(), envp.data()), 0);
        posix_spawnattr_destroy(&attributes);
        // Until the kernel shows the new program (see SleepingChild) and its
        // arguments, which it sets up a little after the name, bounded on real time.
        ProcessInfoProc info;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        auto started = [&] {
            auto area = info.argumentArea(m_pid);
            return info.name(m_pid) == "sleep" && area && !area->empty() && (*area)[0] != 0;
        };
        while (!started() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
    }
    ~ChildWithEnvironment()
    {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    pid_t pid() const { return m_pid; }

private:
    std::vector<std::string> m_arguments;
    std::vector<std::string> m_environment;
    pid_t m_pid = 0;
};

} // namespace

TEST(ProcessInfoProc, ReadsStartGroupAndArgumentAreaOfAChild)
{
    // The first argument may be any text; sleep reads only the second.
    ChildWithEnvironment child({"C:\\Games\\X.EXE", "30"}, {"WINEPREFIX=/tmp/prefix", "HOME=/nowhere"});
    ProcessInfoProc info;
    auto start = info.startTime(child.pid());
    ASSERT_TRUE(start);
    EXPECT_EQ(info.startTime(child.pid()), start) << "the same process reads the same start every time";
    EXPECT_LT(std::chrono::system_clock::now() - *start, std::chrono::seconds(30));
    // Start times count clock ticks: a test process that spawns at once can share its child's tick.
    EXPECT_LE(*info.startTime(getpid()), *start);
    EXPECT_EQ(info.processGroupID(child.pid()), child.pid());
    EXPECT_EQ(info.processGroupID(getpid()), getpgid(0));
    auto path = info.executablePath(child.pid());
    ASSERT_TRUE(path);
    EXPECT_EQ(info.argumentArea(child.pid()),
        ProcessInfo::makeArgumentArea(*path, {"C:\\Games\\X.EXE", "30"}, {"WINEPREFIX=/tmp/prefix", "HOME=/nowhere"}));
    EXPECT_FALSE(info.startTime(0));
    EXPECT_FALSE(info.argumentArea(-1));
    EXPECT_FALSE(info.processGroupID(0));
}

TEST(ProcessInfo, LaysOutTheArgumentAreaWithItsCountFirst)
{
    using namespace std::string_literals;
    EXPECT_EQ(ProcessInfo::makeArgumentArea("/bin/x", {"x", "-v"}, {"A=1"}), "\x02\0\0\0/bin/x\0x\0-v\0A=1\0"s);
    EXPECT_EQ(ProcessInfo::makeArgumentArea("", {}, {}), "\0\0\0\0\0"s);
}

TEST(ProcessInfoTable, AnswersStartGroupAndArgumentAreaFromItsRows)
{
    ProcessInfoTable table;
    const auto start = std::chrono::system_clock::time_point(std::chrono::microseconds(1'700'000'000'123'456));
    ProcessInfoTable::Row leader, member;
    leader.pid = 40;
    leader.startTime = start;
    member.pid = 41;
    member.processGroupID = 40;
    member.argumentArea = std::string("\1\0\0\0/x\0x\0", 10);
    table.add(leader);
    table.add(member);
    EXPECT_EQ(table.startTime(40), start);
    EXPECT_EQ(table.processGroupID(40), 40);
    EXPECT_EQ(table.processGroupID(41), 40);
    EXPECT_FALSE(table.argumentArea(40));
    EXPECT_EQ(table.argumentArea(41), std::string("\1\0\0\0/x\0x\0", 10));
    EXPECT_FALSE(table.startTime(42));
    EXPECT_FALSE(table.processGroupID(42));
}

// A /proc tree of our own making: start times that no clock can hold are no start times.
TEST(ProcessInfoProc, StartTimesPastTheClocksRangeAreRefused)
{
    struct Row {
        const char* name;
        const char* bootTime;
        const char* startTicks;
        bool read;
    };
    const Row rows[] = {
        {"a plain start", "1766880000", "12345", true},
        {"a boot time far past the clock's range", "999000000000", "12345", false},
        {"a negative boot time", "-5", "12345", false},
        {"start ticks far past the clock's range", "1766880000", "9223372036854775807", false},
    };
    char pattern[] = "/tmp/procinfo-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    ASSERT_EQ(mkdir((root + "/4242").c_str(), 0700), 0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::ofstream(root + "/stat") << "cpu  1 2 3 4\nbtime " << row.bootTime << "\n";
        std::ofstream(root + "/4242/stat") << "4242 (name) S 1 4242 4242 0 -1 4194560 100 0 0 0 1 2 0 0 20 0 1 0 " << row.startTicks
                                           << " 1000000 100\n";
        platform::system::ProcessInfoProc info(root);
        EXPECT_EQ(info.startTime(4242).has_value(), row.read);
    }
    std::filesystem::remove_all(root);
}

// The kernel's boot time follows the wall clock when it is set; a process's start read before and after must match,
// or a process already known would look like another one with the same identifier.
TEST(ProcessInfoProc, AStartReadsTheSameAfterTheBootTimeMoves)
{
    char pattern[] = "/tmp/procinfo-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    ASSERT_EQ(mkdir((root + "/4242").c_str(), 0700), 0);
    std::ofstream(root + "/4242/stat") << "4242 (name) S 1 4242 4242 0 -1 4194560 100 0 0 0 1 2 0 0 20 0 1 0 12345 1000000 100\n";
    platform::system::ProcessInfoProc info(root);
    EXPECT_FALSE(info.startTime(4242).has_value()) << "no boot time yet";
    std::ofstream(root + "/stat") << "cpu  1 2 3 4\nbtime 1766880000\n";
    const auto first = info.startTime(4242);
    ASSERT_TRUE(first.has_value()) << "a boot time that could not be read is read again";
    std::ofstream(root + "/stat") << "cpu  1 2 3 4\nbtime 1766880003\n";
    EXPECT_EQ(info.startTime(4242), first);
    std::filesystem::remove_all(root);
}
