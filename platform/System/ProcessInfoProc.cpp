// platform::system::ProcessInfoProc: comm, exe and stat of /proc entries.
#include "platform/System/ProcessInfoProc.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace platform::system {

namespace {

std::optional<std::string> readSmallFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad())
        return std::nullopt;
    return content;
}

std::optional<pid_t> parsePID(std::string_view text)
{
    pid_t pid = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return pid;
}

} // namespace

std::string ProcessInfoProc::path(pid_t pid, const char* entry) const
{
    return m_root + "/" + std::to_string(pid) + "/" + entry;
}

std::optional<std::string> ProcessInfoProc::name(pid_t pid) const
{
    return commandName(pid);
}

std::optional<std::string> ProcessInfoProc::commandName(pid_t pid) const
{
    if (pid <= 0)
        return std::nullopt;
    auto content = readSmallFile(path(pid, "comm"));
    if (!content)
        return std::nullopt;
    if (!content->empty() && content->back() == '\n')
        content->pop_back();
    return content;
}

std::optional<std::string> ProcessInfoProc::executablePath(pid_t pid) const
{
    if (pid <= 0)
        return std::nullopt;
    char buffer[PATH_MAX];
    ssize_t length = readlink(path(pid, "exe").c_str(), buffer, sizeof buffer);
    if (length <= 0)
        return std::nullopt;
    return std::string(buffer, static_cast<size_t>(length));
}

std::optional<pid_t> ProcessInfoProc::parentPID(pid_t pid) const
{
    if (pid <= 0)
        return std::nullopt;
    auto content = readSmallFile(path(pid, "stat"));
    if (!content)
        return std::nullopt;
    // "pid (comm) state ppid ...": the name may hold spaces and parentheses, so
    // the fields start after the last ")".
    size_t close = content->rfind(')');
    if (close == std::string::npos || close + 4 >= content->size())
        return std::nullopt;
    std::string_view rest(*content);
    rest.remove_prefix(close + 2);   // ") "
    size_t space = rest.find(' ');
    if (space == std::string_view::npos)
        return std::nullopt;
    rest.remove_prefix(space + 1);   // the state letter
    size_t end = rest.find(' ');
    return parsePID(rest.substr(0, end));
}

std::optional<std::vector<ProcessTableEntry>> ProcessInfoProc::processTable() const
{
    DIR* directory = opendir(m_root.c_str());
    if (!directory)
        return std::nullopt;
    std::vector<ProcessTableEntry> table;
    while (dirent* entry = readdir(directory)) {
        auto pid = parsePID(entry->d_name);
        if (!pid || *pid <= 0)
            continue;
        // A process that ended during the scan simply drops out.
        if (auto command = commandName(*pid))
            table.push_back({*pid, std::move(*command)});
    }
    closedir(directory);
    std::sort(table.begin(), table.end(), [](const ProcessTableEntry& a, const ProcessTableEntry& b) { return a.pid < b.pid; });
    return table;
}

} // namespace platform::system
