// ProcessInfoTests: /proc answers about real child processes, the scripted table, and the responsible-process table.
#include "platform/System/ProcessInfoProc.h"
#include "platform/System/ProcessInfoTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <spawn.h>
#include <thread>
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

        child.stop();
        EXPECT_FALSE(info.name(child.pid()));
        EXPECT_FALSE(info.parentPID(child.pid()));
        EXPECT_FALSE(info.executablePath(child.pid()));
    }
    EXPECT_FALSE(info.name(0));
    EXPECT_FALSE(info.parentPID(-5));
    EXPECT_EQ(ProcessInfo::currentExecutablePath(), std::filesystem::canonical("/proc/self/exe").string());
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
