// HDXDiagnostics: the trace ring as text, and command-line tools run to write system state into the log.
#include "HDXDiagnostics.h"

#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/Strings.h"
#include "platform/Foundation/Value.h"

#include "HDXLiveLogSource.h"
#include "ZLDebug.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

using platform::foundation::Value;

namespace {

// Turns the trace ring into text lines, and runs command-line tools whose output goes into the
// log. Every tool run passes through HDXRunProcess(), where collectOutput() spawns the child,
// drains its pipe and reaps it before the bytes are decoded and split. The listing by process name
// takes two runs, the first to find the ids and the second to print them. The path listing runs
// find once for each leading part of the path and rearranges every line it prints. No state is
// kept here between calls.
constexpr size_t kMaxOutputBytes = 8 << 20;
constexpr int32_t kInfo = 1;

constexpr const char* kProcessColumns = "pid,ppid,user,group,pri,%cpu,cputime,etime,flags,state,vsize,command";

// "a\nb\n" gives "a" and "b", and "a\n\n" gives "a" and an empty line. The loop adds a line before
// it can end, so back() has an element even for empty text, whose single empty line is then
// dropped.
std::vector<std::string> splitLines(std::string_view text)
{
    std::vector<std::string> lines;
    for (size_t at = 0;;) {
        size_t end = text.find('\n', at);
        lines.emplace_back(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        if (end == std::string_view::npos)
            break;
        at = end + 1;
    }
    if (lines.back().empty())
        lines.pop_back();
    return lines;
}

std::string joined(std::span<const std::string> parts, std::string_view separator)
{
    std::string out;
    for (size_t index = 0; index < parts.size(); ++index) {
        if (index)
            out += separator;
        out += parts[index];
    }
    return out;
}

void logLines(const std::optional<std::vector<std::string>>& lines)
{
    // Nothing to add for a failed run: HDXRunProcess() has already logged it.
    if (!lines)
        return;
    for (const std::string& line : *lines)
        ZLLogf(kInfo, "    %@\n", line);
}

bool sameCommand(std::string_view command, std::string_view name)
{
    // The kernel keeps 15 bytes of an executable's name.
    constexpr size_t kCommandLength = 15;
    if (command == name)
        return true;
    // Names of up to 15 bytes must be equal, so "abc" does not match "abcd". Past that only the
    // first 15 bytes decide: the command "longcommandname" matches the name "longcommandname-a",
    // and would match "longcommandname-b" as well.
    if (command.size() <= kCommandLength && name.size() <= kCommandLength)
        return false;
    return command.substr(0, kCommandLength) == name.substr(0, kCommandLength);
}

// Spawns the tool and collects its output; false when it could not be
// started or read.
bool collectOutput(const std::string& launchPath, const std::vector<std::string>& arguments, bool merge, std::string& output)
{
    int pipeFDs[2];
    // Close-on-exec keeps both ends out of children that other threads spawn meanwhile; a stray
    // copy of the write end would delay the end of file awaited below. The copies made by dup2 do
    // not carry the flag.
    if (pipe2(pipeFDs, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // File actions run in the order they are added, so the write end is copied onto the standard
    // descriptors before the closefrom action closes the original.
    posix_spawn_file_actions_adddup2(&actions, pipeFDs[1], STDOUT_FILENO);
    if (merge)
        posix_spawn_file_actions_adddup2(&actions, pipeFDs[1], STDERR_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // Nothing of ours but the three standard descriptors reaches the tool.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawn_file_actions_addchdir_np(&actions, "/");
    // The tool starts with no signal blocked and default dispositions, so
    // that it ends when we stop reading (SIGPIPE) whatever this thread set.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    // Without these flags the spawn would ignore the mask and the default set above.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    // The pointers borrow from launchPath and arguments, which outlive the spawn call. The launch
    // path itself serves as argument 0, and the list must end in a null pointer.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(launchPath.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    char* environment[] = {nullptr};

    pid_t pid = 0;
    // The error comes back as the return value, not through errno.
    int spawned = posix_spawn(&pid, launchPath.c_str(), &actions, &attributes, argv.data(), environment);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // Our copy of the write end has to go before the loop reads: while it is open, read() would
    // never report end of file and the loop would hang after the tool ended.
    close(pipeFDs[1]);
    if (spawned != 0) {
        close(pipeFDs[0]);
        return false;
    }

    bool readFailed = false;
    bool truncated = false;
    char buffer[16384];
    for (;;) {
        ssize_t count = read(pipeFDs[0], buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            readFailed = true;
            break;
        }
        if (count == 0)
            break;
        // Cannot wrap: output starts empty and the loop ends as soon as it is full. With 10000
        // bytes of room and 16384 read, 10000 are kept and the loop stops.
        size_t room = kMaxOutputBytes - output.size();
        output.append(buffer, std::min(size_t(count), room));
        if (size_t(count) >= room) {
            truncated = true;
            break;
        }
    }
    // Closed before the wait, so that after a failed read a tool still writing gets SIGPIPE
    // instead of blocking on a full pipe, which would keep waitpid() from returning.
    close(pipeFDs[0]);
    if (truncated) {
        // Our own child, not yet reaped, so the pid is still its own.
        kill(pid, SIGKILL);
        // Drops the line that was cut: "one\ntwo\nthr" becomes "one\ntwo\n", and output without a
        // newline becomes empty.
        size_t lastNewline = output.rfind('\n');
        output.resize(lastNewline == std::string::npos ? 0 : lastNewline + 1);
    }
    int status = 0;
    // Reaps the child so that no zombie stays behind. Its exit status does not affect the result:
    // a tool that fails after starting still has its output returned.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    return !readFailed;
}

} // namespace

std::vector<std::string> HDXLogDump()
{
    // Indexed by the entry's level, so its six formats must agree with the range check 0 to 5
    // below.
    static constexpr const char* kLevelFormats[] = {
        "[DEBUG] %@", "[INFO] %@", "[NOTICE] %@", "[WARNING] %@", "[ERROR] %@", "[TEST] %@"};
    std::vector<std::string> lines;
    auto source = HDXLiveLogSource::create();
    for (Value entry = source->readNextEntry(0.1); !entry.isNull(); entry = source->readNextEntry(0.1)) {
        const platform::foundation::Dictionary* fields = entry.dictionary();
        const Value* level = fields ? fields->find(HDXLogEntryLevel) : nullptr;
        std::optional<int64_t> number = level ? level->integerValue() : std::nullopt;
        // Also skips entries that are no dictionary, which leaves `fields` safe to use below
        // without another null check.
        if (!number || *number < 0 || *number > 5)
            continue;
        const Value* header = fields->find(HDXLogEntryHeader);
        const Value* content = fields->find(HDXLogEntryContent);
        std::string line = platform::foundation::format("%@", header && header->string() ? *header->string() : std::string());
        line += platform::foundation::format(
            kLevelFormats[*number], content && content->string() ? *content->string() : std::string());
        lines.push_back(std::move(line));
    }
    return lines;
}

std::optional<std::vector<std::string>> HDXRunProcess(
    const std::string& launchPath, const std::vector<std::string>& arguments, bool mergeStandardError)
{
    std::string output;
    // An empty path is reported like a failed spawn, without trying one.
    if (launchPath.empty() || !collectOutput(launchPath, arguments, mergeStandardError, output)) {
        ZLLogf(ZLLogLevelError, "    <exec failed: %@>\n", launchPath);
        return std::nullopt;
    }
    return splitLines(platform::foundation::replacingInvalidUTF8(output));
}

void HDXLogProcess(const std::vector<std::string>& argumentVector)
{
    ZLLogf(kInfo, "Running %@\n", joined(argumentVector, " "));
    // An empty vector becomes an empty path, which HDXRunProcess() logs as a failed run.
    std::string launchPath = argumentVector.empty() ? std::string() : argumentVector.front();
    std::vector<std::string> arguments;
    if (argumentVector.size() > 1)
        arguments.assign(argumentVector.begin() + 1, argumentVector.end());
    logLines(HDXRunProcess(launchPath, arguments, true));
}

void HDXLogProcessListForUser(const std::string& user)
{
    ZLLogf(kInfo, "Processes for user %@\n", user);
    logLines(HDXRunProcess("/bin/ps", {"-u", user, "-o", kProcessColumns}, true));
}

void HDXLogProcessListWithName(const std::string& name)
{
    ZLLogf(kInfo, "Processes with name %@\n", name);
    // procps refuses the executable-name switch beside a column list; its
    // "comm" column is that name.
    auto lines = HDXRunProcess("/bin/ps", {"-A", "-o", "pid,comm"}, false);
    if (!lines)
        return;
    // Standard error was left out of the first run so that its messages do not reach this parser.
    std::vector<std::string> pids = HDXProcessIDsWithCommand(*lines, name);
    if (pids.empty())
        return;
    // A process that ends between the two runs is simply absent from this listing.
    logLines(HDXRunProcess("/bin/ps", {"-p", joined(pids, ","), "-o", kProcessColumns}, true));
}

void HDXLogPath(const std::string& path)
{
    ZLLogf(kInfo, "Inspecting %@\n", path);
    for (const std::vector<std::string>& arguments : HDXPathListingArguments(path)) {
        // Parts come from the top down, "/" before "/usr". Standard error is discarded so that its
        // messages are not taken for listing lines.
        auto lines = HDXRunProcess("/usr/bin/find", arguments, false);
        if (!lines)
            return;
        for (const std::string& line : *lines) {
            // The text already ends in a newline and is passed as an argument, so a percent sign
            // in a file name is not read as a format.
            if (auto text = HDXPathListingLine(line))
                ZLLogf(kInfo, "%@", *text);
        }
    }
}

std::vector<std::string> HDXProcessIDsWithCommand(std::span<const std::string> lines, std::string_view name)
{
    std::vector<std::string> pids;
    if (lines.size() <= 1)
        return pids;
    // The header's offset splits every line: with "    PID COMMAND" it is 8, so "   1234 bash"
    // gives the id 1234 and the command "bash". Without that header no id is returned.
    size_t column = lines.front().find("COMMAND");
    if (column == std::string::npos)
        return pids;
    for (const std::string& line : lines.subspan(1)) {
        std::string_view text(line);
        // A line that ends before the column has an empty command; substr() would throw for a
        // start past the end.
        std::string_view command = text.size() > column ? text.substr(column) : std::string_view();
        int64_t pid = platform::foundation::stringIntegerValue(text.substr(0, std::min(column, text.size())));
        if (pid > 0 && sameCommand(command, name))
            pids.push_back(platform::foundation::format("%ld", long(pid)));
    }
    return pids;
}

// "/usr/lib" gives listings of "/" and "/usr" with -prune, which shows the directory without
// descending, and of "/usr/lib" without it. "/" alone gives one recursive listing, and an empty
// path gives none.
std::vector<std::vector<std::string>> HDXPathListingArguments(std::string_view path)
{
    std::vector<std::string> parts;
    std::string current = path.starts_with('/') ? "/" : "";
    if (!current.empty())
        parts.push_back(current);
    for (size_t at = 0; at <= path.size();) {
        size_t end = std::min(path.find('/', at), path.size());
        std::string_view component = path.substr(at, end - at);
        at = end + 1;
        // Doubled and trailing slashes produce empty components, which add no part.
        if (component.empty())
            continue;
        if (!current.empty() && current.back() != '/')
            current += '/';
        // find reads a leading "-" as the start of its expression, so a
        // relative part like "-delete" would become an action.
        if (current.empty() && component.starts_with('-'))
            current = "./";
        current += component;
        parts.push_back(current);
    }
    std::vector<std::vector<std::string>> listings;
    for (size_t index = 0; index < parts.size(); ++index) {
        if (index + 1 < parts.size())
            listings.push_back({parts[index], "-ls", "-prune"});
        else
            listings.push_back({parts[index], "-ls"});
    }
    return listings;
}

std::optional<std::string> HDXPathListingLine(std::string_view line)
{
    std::vector<std::string> fields;
    for (size_t at = 0; at < line.size();) {
        size_t start = line.find_first_not_of(" \t\r\n\v\f", at);
        if (start == std::string_view::npos)
            break;
        size_t end = std::min(line.find_first_of(" \t\r\n\v\f", start), line.size());
        fields.emplace_back(line.substr(start, end - start));
        at = end;
    }
    // A device shows "major, minor" where a file shows its size.
    if (fields.size() > 10 && fields[6].ends_with(',')) {
        fields[6] += " " + fields[7];
        fields.erase(fields.begin() + 7);
    }
    // Nine fields are addressed by index and the rest needs at least one more.
    if (fields.size() <= 9)
        return std::nullopt;
    // Time or year and the name, rejoined with single blanks, so a run of blanks inside a name
    // shrinks to one.
    std::string rest = joined(std::span<const std::string>(fields).subspan(9), " ");
    return platform::foundation::format(
        "    %@ %@ %@ %6s %@ %2s %@\n", fields[2], fields[4], fields[5], fields[6], fields[7], fields[8], rest);
}
