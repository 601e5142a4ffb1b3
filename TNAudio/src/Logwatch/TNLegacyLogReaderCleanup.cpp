// TNLegacyLogReaderCleanup: ends the log tools that readers of earlier processes of this system left orphaned.
#include "TNLegacyLogReaderCleanup.h"

#include "TNAudioDebugLog.h"
#include "TNLogLineBuffer.h"
#include "TNLogReader.h"
#include "TNLogReaderRecords.h"
#include "TNProcessListRow.h"

#include "platform/System/ChildProcess.h"
#include "platform/System/ProcessInfo.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

using platform::system::ChildProcess;
using platform::system::ProcessInfo;

namespace {

// Lists the running processes with ps, picks the orphaned log tools whose command line is exactly
// one that an earlier reader would have used, and sends them SIGTERM. A matching command is not
// enough: the process must also belong to the group of a recorded shell and have started no
// earlier than that shell. After the pass, records of shells whose group is empty are dropped, so
// the record list does not keep growing. Failures are logged or skipped, and run() then simply
// counts fewer tools.
std::optional<std::string> processList()
{
    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0) {
        const int code = errno;
        TNAudioDebugLog([&] { return std::string("Failed to inspect legacy log readers: ") + std::strerror(code); });
        return std::nullopt;
    }
    // The child gets the pipe's write end as its output. The parent's own copy is closed right
    // after the launch, since the read loop would otherwise never see the end of the stream.
    auto ps = ChildProcess::launch({.executable = "/bin/ps", .arguments = {"-axo", "pid=,ppid=,command=", "-ww"},
        .standardOutput = output[1]});
    ::close(output[1]);
    if (!ps) {
        ::close(output[0]);
        TNAudioDebugLog([&] { return "Failed to inspect legacy log readers: " + ps.error().message; });
        return std::nullopt;
    }
    std::string text;
    char chunk[65536];
    // The output is drained before the wait: a list larger than the pipe's buffer would block ps
    // in its write, and waiting first would then never end.
    for (ssize_t count; (count = ::read(output[0], chunk, sizeof chunk)) != 0;) {
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            break;
        text.append(chunk, static_cast<size_t>(count));
    }
    ::close(output[0]);
    const int status = ps.value()->waitUntilExit();
    // A list from a ps that failed, or one that is not valid UTF-8, is discarded whole and nothing
    // is signalled.
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || !TNLogLineBuffer::isValidUTF8(text)) {
        TNAudioDebugLog([] { return std::string("Failed to inspect legacy log readers"); });
        return std::nullopt;
    }
    return text;
}

// True when one of this system's recorded shells started the process: it is
// in the shell's group and started no earlier. Asked while `pidfd` holds the
// process, so the answers are about the process the signal will reach.
bool startedByOurReader(pid_t pid, const std::vector<TNLogReaderRecord>& records)
{
    auto info = ProcessInfo::shared();
    auto group = info->processGroupID(pid);
    auto started = info->startTime(pid);
    if (!group || !started)
        return false;
    const int64_t start = TNLogReaderRecords::microsecondsOf(*started);
    for (const TNLogReaderRecord& record : records) {
        // Process numbers are reused, so the group alone proves little. With a shell recorded at
        // 5000, a process of its group started at 5000 or 7000 passes, one started at 4000 does
        // not.
        if (record.shell == *group && start >= record.startMicroseconds)
            return true;
    }
    return false;
}

bool terminateOrphan(pid_t pid, const std::vector<TNLogReaderRecord>& records)
{
    // The descriptor is opened before the checks and used for the signal, so if the process ends
    // in between and its number is reused, the signal fails instead of reaching the newcomer.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0)
        return false;
    bool delivered = false;
    if (startedByOurReader(pid, records))
        delivered = ::syscall(SYS_pidfd_send_signal, pidfd, SIGTERM, nullptr, 0) == 0;
    ::close(pidfd);
    // True means that the signal was sent, not that the process has ended.
    return delivered;
}

// Forgets the shells whose group has no process left.
void forgetEndedShells()
{
    auto info = ProcessInfo::shared();
    auto table = info->processTable();
    // Without a table every record is kept; an empty set of groups would erase them all.
    if (!table)
        return;
    std::set<pid_t> groups;
    for (const auto& entry : *table) {
        if (auto group = info->processGroupID(entry.pid))
            groups.insert(*group);
    }
    TNLogReaderRecords::retain([&](const TNLogReaderRecord& record) { return groups.contains(record.shell); });
}

} // namespace

const std::vector<std::string>& TNLegacyLogReaderCleanup::networkAudioFragments()
{
    // Texts and order both matter, as they are built into predicates that are compared character
    // by character with running commands.
    static const auto* fragments = new std::vector<std::string>{"started underrunning", "stopped underrunning",
        "Buffer fullness count", "Fullness percent", "Removing endpoint", "Dissociating APEndpoint", "WiFi Power Changed",
        "kCanceledErr", "didChangeClockMasterForClock", "ptpClock_GetSynchronizedNetworkTime"};
    return *fragments;
}

std::set<std::string> TNLegacyLogReaderCleanup::legacyCommandLines()
{
    const std::pair<std::string, std::vector<std::string>> readers[] = {
        {"systemsoundserverd", {"Incoming Request : actionID"}},
        {"gamepolicyd", {"Game mode enabled", "Game mode disabled"}},
        {"AirPlayXPCHelper", networkAudioFragments()},
        {"RLYRouteService", networkAudioFragments()},
        {"VoiceOver", {"AudioDeviceDuck"}},
    };
    std::set<std::string> commands;
    for (const auto& [processName, patterns] : readers) {
        commands.insert("/usr/bin/log stream --style compact --predicate " + TNLogReader::predicate(processName, patterns)
            + " --info --debug");
    }
    return commands;
}

int TNLegacyLogReaderCleanup::run()
{
    const std::set<std::string> commands = legacyCommandLines();
    auto list = processList();
    if (!list)
        return 0;
    const std::vector<TNLogReaderRecord> records = TNLogReaderRecords::all();
    int count = 0;
    std::string_view text = *list;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        // Without a newline, end is npos and substr takes the whole rest, so a last line that
        // lacks its newline is still parsed.
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        auto row = TNProcessListRow::parse(line);
        // Parent 1 marks a process whose own parent has ended; a log tool still held by a living
        // reader has another parent and is left alone.
        if (!row || row->parentPID != 1 || !commands.contains(row->command))
            continue;
        if (terminateOrphan(row->pid, records))
            ++count;
    }
    // A tool just signalled may still be exiting and keep its group alive; its record then stays
    // until a later run.
    forgetEndedShells();
    if (count >= 1)
        TNAudioDebugLog([&] { return "Cleaned up " + std::to_string(count) + " legacy log reader" + (count == 1 ? "" : "s"); });
    return count;
}
