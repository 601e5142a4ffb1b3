// TNLogReaderRecords: the shells this system's log readers started, remembered across processes so that the clean-up ends only their orphans.
#include "TNLogReaderRecords.h"

#include "platform/Mach/Bootstrap.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Runs `change` on the records under the file's lock and writes back what it leaves.
void edit(const std::function<void(std::vector<TNLogReaderRecord>&)>& change, bool write)
{
    const std::string file = TNLogReaderRecords::path();
    if (file.empty())
        return;
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) { }
    std::string text;
    char chunk[4096];
    for (ssize_t count; (count = ::read(fd, chunk, sizeof chunk)) != 0;) {
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            break;
        text.append(chunk, static_cast<size_t>(count));
    }
    auto records = TNLogReaderRecords::parse(text);
    change(records);
    if (write) {
        const std::string written = TNLogReaderRecords::format(records);
        if (::lseek(fd, 0, SEEK_SET) == 0 && ::ftruncate(fd, 0) == 0) {
            size_t done = 0;
            while (done < written.size()) {
                ssize_t count = ::write(fd, written.data() + done, written.size() - done);
                if (count < 0 && errno == EINTR)
                    continue;
                if (count <= 0)
                    break;
                done += static_cast<size_t>(count);
            }
        }
    }
    ::close(fd);   // Releases the lock.
}

template<typename T>
std::optional<T> decimal(std::string_view text)
{
    T value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

std::string TNLogReaderRecords::path()
{
    const std::string directory = platform::mach::bootstrapDirectory();
    return directory.empty() ? std::string() : directory + "/.log-readers";
}

void TNLogReaderRecords::add(pid_t shell, std::chrono::system_clock::time_point start)
{
    edit([&](std::vector<TNLogReaderRecord>& records) {
        std::erase_if(records, [&](const TNLogReaderRecord& record) { return record.shell == shell; });
        records.push_back({shell, microsecondsOf(start)});
    }, true);
}

void TNLogReaderRecords::remove(pid_t shell)
{
    retain([&](const TNLogReaderRecord& record) { return record.shell != shell; });
}

std::vector<TNLogReaderRecord> TNLogReaderRecords::all()
{
    std::vector<TNLogReaderRecord> result;
    edit([&](std::vector<TNLogReaderRecord>& records) { result = records; }, false);
    return result;
}

void TNLogReaderRecords::retain(const std::function<bool(const TNLogReaderRecord&)>& keep)
{
    edit([&](std::vector<TNLogReaderRecord>& records) {
        std::erase_if(records, [&](const TNLogReaderRecord& record) { return !keep(record); });
    }, true);
}

std::vector<TNLogReaderRecord> TNLogReaderRecords::parse(std::string_view text)
{
    std::vector<TNLogReaderRecord> records;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const size_t space = line.find(' ');
        if (space == std::string_view::npos)
            continue;
        auto shell = decimal<pid_t>(line.substr(0, space));
        auto start = decimal<int64_t>(line.substr(space + 1));
        if (shell && *shell > 0 && start)
            records.push_back({*shell, *start});
    }
    return records;
}

std::string TNLogReaderRecords::format(const std::vector<TNLogReaderRecord>& records)
{
    std::string text;
    for (const TNLogReaderRecord& record : records)
        text += std::to_string(record.shell) + " " + std::to_string(record.startMicroseconds) + "\n";
    return text;
}

int64_t TNLogReaderRecords::microsecondsOf(std::chrono::system_clock::time_point time)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count();
}
