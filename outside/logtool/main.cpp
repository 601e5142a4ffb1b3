// log: the stand-in for the system's log tool in streaming mode, for tests; it replays scripted output.
//
//     log stream --style compact --predicate <predicate> --info --debug
//
// Prints the header the real tool opens with, "Filtering the log data using
// "<predicate>"", then the bytes of the file $TONARA_LOG_TOOL_SCRIPT, if set:
// each run of bytes up to an ASCII record separator (0x1E) is written with
// one write, and the next only once the reader has drained the pipe, so the
// reader sees each run as one chunk. Then it streams on, silent, until a
// signal ends it, as the real tool does. Exits 64 for other arguments
// (another command, an unknown option, an option without its value).
//
// Tests install it at /usr/bin/log inside a private mount namespace only.

#include "LogStreamArguments.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <vector>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

bool writeAll(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t count = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(count));
    }
    return true;
}

// Waits until the pipe on standard output holds nothing unread.
void waitUntilDrained()
{
    const timespec pause{0, 1000000};
    for (int unread = 1; ::ioctl(STDOUT_FILENO, FIONREAD, &unread) == 0 && unread > 0;)
        ::nanosleep(&pause, nullptr);
}

std::string fileContents(const char* path)
{
    std::string text;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char chunk[4096];
    for (ssize_t count; (count = ::read(fd, chunk, sizeof chunk)) > 0;)
        text.append(chunk, static_cast<size_t>(count));
    ::close(fd);
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string_view> words(argv + 1, argv + argc);
    if (words.size() == 1 && (words[0] == "--help" || words[0] == "-h")) {
        std::fputs(logtool::kUsage, stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    const auto arguments = logtool::parseStreamArguments(words);
    if (!arguments) {
        const std::string reason = words.empty() ? "no command given"
            : words[0] != "stream"               ? "unknown command \"" + std::string(words[0]) + "\""
                                                 : "stream takes --predicate TEXT and only --style NAME, --info and --debug beside it";
        std::fprintf(stderr, "log: %s; try --help\n", reason.c_str());
        return 64;
    }
    const std::string& predicate = arguments->predicate;
    std::signal(SIGPIPE, SIG_IGN);
    writeAll(std::string("Filtering the log data using \"") + predicate + "\"\n");
    if (const char* script = std::getenv("TONARA_LOG_TOOL_SCRIPT")) {
        const std::string text = fileContents(script);
        size_t start = 0;
        while (start < text.size()) {
            waitUntilDrained();
            const size_t end = text.find('\x1e', start);
            if (!writeAll(std::string_view(text).substr(start, end == std::string::npos ? std::string::npos : end - start)))
                break;
            start = end == std::string::npos ? text.size() : end + 1;
        }
    }
    for (;;)
        ::pause();
}
