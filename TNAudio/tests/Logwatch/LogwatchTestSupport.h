// LogwatchTestSupport: what the log reader's tests against real processes share: scripted tool output, received lines, the processes of a private system.
#pragma once

#include "PrivateSystem.h"
#include "TNLogReader.h"

#include "platform/System/ChildProcess.h"
#include "platform/System/ProcessInfo.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#define LOGWATCH_REQUIRE_PRIVATE_SYSTEM()                                       \
    do {                                                                        \
        if (!logwatch_test::inPrivateSystem())                                  \
            GTEST_SKIP() << "runs only in a private system, from its own test"; \
    } while (false)

namespace logwatch_test {

using namespace std::chrono_literals;

inline constexpr auto kPatience = 20s;   // For real processes on a busy machine.

// What the log tool stand-in writes after its header: each string one chunk.
// The file and the environment variable that names it last as long as this.
class ToolScript {
public:
    explicit ToolScript(const std::vector<std::string>& chunks)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tnlog-script.XXXXXX").string();
        const int fd = ::mkstemp(pattern.data());
        if (fd >= 0)
            ::close(fd);
        m_path = pattern;
        std::ofstream file(m_path, std::ios::binary);
        for (size_t i = 0; i < chunks.size(); ++i)
            file << (i ? "\x1e" : "") << chunks[i];
        ::setenv("TONARA_LOG_TOOL_SCRIPT", m_path.c_str(), 1);
    }
    ~ToolScript()
    {
        ::unsetenv("TONARA_LOG_TOOL_SCRIPT");
        std::filesystem::remove(m_path);
    }
    ToolScript(const ToolScript&) = delete;
    ToolScript& operator=(const ToolScript&) = delete;

private:
    std::filesystem::path m_path;
};

// A bootstrap directory of the test's own, where the readers' records go.
class ScratchBootstrap {
public:
    ScratchBootstrap()
    {
        char pattern[] = "/tmp/tnb-log-XXXXXX";
        m_path = ::mkdtemp(pattern);
        ::chmod(m_path.c_str(), 0700);
        ::setenv("TONARA_BOOTSTRAP_DIR", m_path.c_str(), 1);
    }
    ~ScratchBootstrap()
    {
        ::unsetenv("TONARA_BOOTSTRAP_DIR");
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }

private:
    std::string m_path;
};

// The lines a reader delivered, waited for on the real clock.
class ReceivedLines {
public:
    TNLogReader::Callback callback()
    {
        return [this](const std::string& line) {
            std::lock_guard lock(m_mutex);
            m_lines.push_back(line);
            m_changed.notify_all();
        };
    }
    // False when fewer than `count` lines came within the patience.
    bool waitFor(size_t count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kPatience, [&] { return m_lines.size() >= count; });
    }
    std::vector<std::string> lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
};

// The log tools (command name "log") running now, with their parents.
struct ToolProcess {
    pid_t pid = 0;
    pid_t parent = 0;
};
inline std::vector<ToolProcess> logTools()
{
    std::vector<ToolProcess> tools;
    auto info = platform::system::ProcessInfo::shared();
    for (const auto& entry : info->processTable().value_or(std::vector<platform::system::ProcessTableEntry>{})) {
        if (entry.commandName != "log")
            continue;
        std::ifstream status("/proc/" + std::to_string(entry.pid) + "/stat");
        std::string all((std::istreambuf_iterator<char>(status)), std::istreambuf_iterator<char>());
        if (all.find(") Z") != std::string::npos)
            continue;   // Ended, not yet reaped.
        tools.push_back({entry.pid, info->parentPID(entry.pid).value_or(0)});
    }
    return tools;
}

// The log tool the shell `shell` started.
inline std::optional<pid_t> toolOf(pid_t shell)
{
    for (const ToolProcess& tool : logTools()) {
        if (tool.parent == shell)
            return tool.pid;
    }
    return std::nullopt;
}

// The arguments a process was started with.
inline std::vector<std::string> argumentsOf(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    for (size_t start = 0; start < all.size();) {
        size_t end = all.find('\0', start);
        arguments.push_back(all.substr(start, end - start));
        start = end == std::string::npos ? all.size() : end + 1;
    }
    return arguments;
}

// Reaps an orphan this init process adopted, once it exited.
inline void reap(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
}

} // namespace logwatch_test
