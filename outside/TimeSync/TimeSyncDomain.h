// TimeSyncDomain: the receivers' clock domain as the small file they share, one line per receiver, and its grandmaster.
#pragma once

// Each receiver in the domain holds one line "<identity> <priority> <pid>":
// its clock identity as 16 lower-case hex digits (not zero), its clock
// priority 0 to 255 (lower is better) and its process id. The grandmaster is
// the best clock among the receivers still running: the lowest priority, then
// the lowest identity. The file is written by other processes, so a line
// that does not fit is skipped, and a file beyond kMaxDomainFile bytes or
// kMaxDomainMembers lines is read no further. Receivers change the file under
// an exclusive lock of "<file>.lock" and replace it whole (rename), so a
// reader never sees half a change. Header only: the TimeSync object and the
// receivers both use it. Any thread.

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

namespace timesync_domain {

inline constexpr size_t kMaxDomainFile = 64 * 1024;
inline constexpr size_t kMaxDomainMembers = 256;

struct Member {
    uint64_t identity = 0;
    unsigned priority = 0;
    int64_t pid = 0;

    bool operator==(const Member&) const = default;
};

inline std::optional<Member> parseMember(std::string_view line)
{
    // Exactly: 16 hex digits, one space, 1 to 3 digits, one space, a positive pid.
    if (line.size() < 20 || line[16] != ' ')
        return std::nullopt;
    Member member;
    for (size_t index = 0; index < 16; ++index) {
        const char c = line[index];
        const int digit = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
        if (digit < 0)
            return std::nullopt;
        member.identity = (member.identity << 4) | uint64_t(digit);
    }
    const std::string_view rest = line.substr(17);
    const size_t space = rest.find(' ');
    if (space == std::string_view::npos || space == 0 || space > 3)
        return std::nullopt;
    const std::string_view priority = rest.substr(0, space), pid = rest.substr(space + 1);
    auto number = [](std::string_view text, int64_t maximum, int64_t& out) {
        if (text.empty() || text.size() > 10 || (text.size() > 1 && text[0] == '0')
            || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
        return error == std::errc() && end == text.data() + text.size() && out >= 0 && out <= maximum;
    };
    int64_t priorityValue = 0;
    if (!number(priority, 255, priorityValue) || !number(pid, 0x7fffffff, member.pid) || member.pid == 0 || member.identity == 0)
        return std::nullopt;
    member.priority = unsigned(priorityValue);
    return member;
}

inline std::string formatMember(const Member& member)
{
    char line[64];
    std::snprintf(line, sizeof line, "%016llx %u %lld\n", static_cast<unsigned long long>(member.identity), member.priority,
        static_cast<long long>(member.pid));
    return line;
}

inline std::vector<Member> parseDomain(std::string_view text)
{
    std::vector<Member> members;
    text = text.substr(0, kMaxDomainFile);
    while (!text.empty() && members.size() < kMaxDomainMembers) {
        const size_t newline = text.find('\n');
        const std::string_view line = text.substr(0, newline);
        if (auto member = parseMember(line))
            members.push_back(*member);
        if (newline == std::string_view::npos)
            break;
        text.remove_prefix(newline + 1);
    }
    return members;
}

inline bool isRunning(int64_t pid)
{
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

// The best member whose process still runs, 0 for none.
inline uint64_t grandmaster(const std::vector<Member>& members, bool (*running)(int64_t) = isRunning)
{
    const Member* best = nullptr;
    for (const Member& member : members) {
        if (!running(member.pid))
            continue;
        if (!best || member.priority < best->priority || (member.priority == best->priority && member.identity < best->identity))
            best = &member;
    }
    return best ? best->identity : 0;
}

inline std::string readDomainFile(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    std::string text(kMaxDomainFile, '\0');
    stream.read(text.data(), std::streamsize(text.size()));
    text.resize(size_t(std::max<std::streamsize>(stream.gcount(), 0)));
    return text;
}

// Under the domain's lock: the file with every line of `pid` and of processes
// that ended taken out, and `joining` added when given. False when the file
// could not be replaced.
inline bool changeDomainFile(const std::string& path, int64_t pid, std::optional<Member> joining)
{
    const std::string lockPath = path + ".lock";
    const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0)
        return false;
    while (::flock(lock, LOCK_EX) != 0 && errno == EINTR) { }
    std::string text;
    for (const Member& member : parseDomain(readDomainFile(path))) {
        if (member.pid != pid && isRunning(member.pid))
            text += formatMember(member);
    }
    if (joining)
        text += formatMember(*joining);
    const std::string temporary = path + ".new." + std::to_string(pid);
    bool written = false;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        written = bool(out.flush());
    }
    written = written && std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!written)
        std::remove(temporary.c_str());
    ::close(lock);
    return written;
}

} // namespace timesync_domain
