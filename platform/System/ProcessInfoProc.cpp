// platform::system::ProcessInfoProc: comm, exe and stat of /proc entries.
#include "platform/System/ProcessInfoProc.h"

#include "platform/System/FileContents.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace platform::system {

namespace {

// The fields of /proc/<pid>/stat after the command name: the name may hold
// spaces and parentheses, so they start after the last ")". Field 3 (the
// state letter) is the first.
std::vector<std::string_view> statFields(std::string_view content)
{
    std::vector<std::string_view> fields;
    size_t close = content.rfind(')');
    if (close == std::string_view::npos)
        return fields;
    content.remove_prefix(close + 1);
    while (!content.empty()) {
        size_t start = content.find_first_not_of(' ');
        if (start == std::string_view::npos)
            break;
        content.remove_prefix(start);
        size_t end = content.find_first_of(" \n");
        fields.push_back(content.substr(0, end));
        if (end == std::string_view::npos)
            break;
        content.remove_prefix(end);
        if (content.front() == '\n')
            break;
    }
    return fields;
}

template<typename Integer>
std::optional<Integer> parseInteger(std::string_view text)
{
    Integer value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// The value of the first line of `content` that starts with `label`.
std::optional<std::string_view> lineValue(std::string_view content, std::string_view label)
{
    size_t at = 0;
    while (at < content.size()) {
        size_t end = content.find('\n', at);
        std::string_view line = content.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        if (line.substr(0, label.size()) == label)
            return line.substr(label.size());
        if (end == std::string_view::npos)
            break;
        at = end + 1;
    }
    return std::nullopt;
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
    auto content = readFileContents(path(pid, "comm"));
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

// Fields are numbered as proc(5) numbers them: 4 is the parent, 5 the group, 22 the start.
std::optional<int64_t> ProcessInfoProc::statField(pid_t pid, size_t field) const
{
    if (pid <= 0 || field < 3)
        return std::nullopt;
    auto content = readFileContents(path(pid, "stat"));
    if (!content)
        return std::nullopt;
    auto fields = statFields(*content);
    if (fields.size() <= field - 3)
        return std::nullopt;
    return parseInteger<int64_t>(fields[field - 3]);
}

std::optional<pid_t> ProcessInfoProc::parentPID(pid_t pid) const
{
    auto parent = statField(pid, 4);
    return parent ? std::optional(static_cast<pid_t>(*parent)) : std::nullopt;
}

std::optional<pid_t> ProcessInfoProc::processGroupID(pid_t pid) const
{
    auto group = statField(pid, 5);
    return group ? std::optional(static_cast<pid_t>(*group)) : std::nullopt;
}

namespace {

// The latest second since the epoch the system clock's time points hold,
// less a day's margin for the microseconds added to it. The files may say anything.
constexpr int64_t kLatestSeconds
    = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::duration::max()).count() - 86'400;

} // namespace

std::optional<std::chrono::system_clock::time_point> ProcessInfoProc::bootTime() const
{
    std::lock_guard lock(m_bootLock);
    if (!m_boot)
        m_boot = readBootTime();
    return m_boot;
}

std::optional<std::chrono::system_clock::time_point> ProcessInfoProc::readBootTime() const
{
    auto content = readFileContents(m_root + "/stat");
    if (!content)
        return std::nullopt;
    auto value = lineValue(*content, "btime ");
    if (!value)
        return std::nullopt;
    auto seconds = parseInteger<int64_t>(*value);
    if (!seconds || *seconds < 0 || *seconds > kLatestSeconds)
        return std::nullopt;
    return std::chrono::system_clock::time_point(std::chrono::seconds(*seconds));
}

// The effective user from "Uid:" of status (real, effective, saved, file system).
void ProcessInfoProc::readOwner(ProcessTableEntry& row) const
{
    auto status = readFileContents(path(row.pid, "status"));
    auto ids = status ? lineValue(*status, "Uid:") : std::nullopt;
    if (!ids)
        return;
    std::string_view rest = *ids;
    size_t first = rest.find_first_not_of(" \t");
    size_t second = first == std::string_view::npos ? first : rest.find_first_not_of(" \t", rest.find_first_of(" \t", first));
    if (second == std::string_view::npos)
        return;
    rest.remove_prefix(second);
    if (auto effective = parseInteger<uid_t>(rest.substr(0, rest.find_first_of(" \t"))))
        row.effectiveUserID = *effective;
}

// In clock ticks after boot; the conversion is exact integer arithmetic, so
// every read of one process gives the same time.
std::optional<std::chrono::system_clock::time_point> ProcessInfoProc::startTime(pid_t pid) const
{
    auto ticks = statField(pid, 22);
    auto boot = bootTime();
    long ticksPerSecond = sysconf(_SC_CLK_TCK);
    if (!ticks || *ticks < 0 || !boot || ticksPerSecond <= 0)
        return std::nullopt;
    // Whole seconds and the rest apart, so that no product overflows; a start
    // past what the clock can hold is not a start.
    const int64_t seconds = *ticks / ticksPerSecond;
    const int64_t rest = *ticks % ticksPerSecond;
    if (seconds > kLatestSeconds - std::chrono::duration_cast<std::chrono::seconds>(boot->time_since_epoch()).count())
        return std::nullopt;
    return *boot + std::chrono::seconds(seconds) + std::chrono::microseconds(rest * 1'000'000 / ticksPerSecond);
}

// The kernel keeps no argument count apart from the arguments: it is the
// number of strings in cmdline.
std::optional<std::string> ProcessInfoProc::argumentArea(pid_t pid) const
{
    if (pid <= 0)
        return std::nullopt;
    auto executable = executablePath(pid);
    auto arguments = readFileContents(path(pid, "cmdline"));
    auto environment = readFileContents(path(pid, "environ"));
    if (!executable || !arguments || !environment)
        return std::nullopt;
    auto split = [](const std::string& text) {
        std::vector<std::string> pieces;
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find('\0', at);
            if (end == std::string::npos)
                end = text.size();
            pieces.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        return pieces;
    };
    return makeArgumentArea(*executable, split(*arguments), split(*environment));
}

std::optional<std::vector<pid_t>> ProcessInfoProc::processIdentifiers() const
{
    DIR* directory = opendir(m_root.c_str());
    if (!directory)
        return std::nullopt;
    std::vector<pid_t> pids;
    while (dirent* entry = readdir(directory)) {
        auto pid = parseInteger<pid_t>(entry->d_name);
        if (pid && *pid > 0)
            pids.push_back(*pid);
    }
    closedir(directory);
    std::sort(pids.begin(), pids.end());
    return pids;
}

std::optional<std::vector<ProcessTableEntry>> ProcessInfoProc::processTable() const
{
    auto pids = processIdentifiers();
    if (!pids)
        return std::nullopt;
    std::vector<ProcessTableEntry> table;
    for (pid_t pid : *pids) {
        // A process that ended during the scan simply drops out.
        if (auto command = commandName(pid)) {
            ProcessTableEntry row {pid, std::move(*command)};
            readOwner(row);
            if (auto start = startTime(pid))
                row.startTime = *start;
            table.push_back(std::move(row));
        }
    }
    return table;
}

} // namespace platform::system
