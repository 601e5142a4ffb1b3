// orbaudiod: the audio daemon stand-in as a process of the user who starts it.
#include "Daemon.h"

#include "platform/Mach/Bootstrap.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr int kUsageError = 2;

constexpr const char* kUsage
    = "usage: orbaudiod [--version-string TEXT] [--bootstrap-name NAME] [--ready-fd FD]\n"
      "       orbaudiod --help | --version\n"
      "\n"
      "Serves the audio daemon's bootstrap name until SIGTERM, SIGINT or SIGHUP.\n"
      "  --version-string TEXT  the version clients are told at check-in\n"
      "  --bootstrap-name NAME  the name to serve (default com.velmora.orbaudiod)\n"
      "  --ready-fd FD          an open descriptor that gets \"ready\" once the name is served\n"
      "The name's socket is in $TONARA_BOOTSTRAP_DIR, else $XDG_RUNTIME_DIR/tonara-bootstrap,\n"
      "else /tmp/tonara-bootstrap-<uid>.\n";

// What was printed must arrive: a full disk or a closed pipe is a failure.
int flushStandardOutput()
{
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return 0;
    std::fprintf(stderr, "orbaudiod: cannot write to standard output: %s\n", std::strerror(errno));
    return 1;
}

int usageError(const std::string& message)
{
    std::fprintf(stderr, "orbaudiod: %s; try --help\n", message.c_str());
    return kUsageError;
}

// A descriptor number this process has open, or nothing.
std::optional<int> openDescriptor(std::string_view text)
{
    int fd = -1;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), fd);
    if (error != std::errc() || end != text.data() + text.size() || fd < 0 || fcntl(fd, F_GETFD) < 0)
        return std::nullopt;
    return fd;
}

} // namespace

int main(int argc, char** argv)
{
    orbaudiod::DaemonOptions options;
    int readyFd = -1;
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage, stdout);
            return flushStandardOutput();
        }
        if (argument == "--version") {
            std::printf("orbaudiod %s\n", orbaudiod::DaemonOptions().version.c_str());
            return flushStandardOutput();
        }
        if (argument != "--version-string" && argument != "--bootstrap-name" && argument != "--ready-fd")
            return usageError(argument.starts_with("-") ? "unknown option \"" + std::string(argument) + "\""
                                                        : "unknown argument \"" + std::string(argument) + "\"");
        if (index + 1 == argc)
            return usageError(std::string(argument) + " needs a value");
        const std::string_view value = argv[++index];
        if (argument == "--version-string") {
            options.version = value;
        } else if (argument == "--bootstrap-name") {
            options.bootstrapName = value;
        } else if (auto fd = openDescriptor(value)) {
            readyFd = *fd;
        } else {
            return usageError("--ready-fd needs the number of an open file descriptor, not \"" + std::string(value) + "\"");
        }
    }

    // Every client costs the daemon a score of descriptors (its connection,
    // lent sockets, meter memory): the soft limit goes up to the hard one, as
    // far as the system lets it, so that a busy machine's clients all fit.
    if (rlimit limit {}; getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
            std::fprintf(stderr, "orbaudiod: cannot raise the descriptor limit: %s\n", std::strerror(errno));
    }

    // Blocked before any thread starts, so that only the wait below takes them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    auto daemon = orbaudiod::Daemon::start(options);
    if (!daemon) {
        std::fprintf(stderr, "orbaudiod: %s\n", daemon.error().message.c_str());
        return 1;
    }
    std::fprintf(stderr, "orbaudiod: serving \"%s\" (version %s) on %s\n", options.bootstrapName.c_str(),
        options.version.c_str(), platform::mach::bootstrapSocketPath(options.bootstrapName).c_str());
    // Whoever started us learns that the name is served, without polling for it.
    if (readyFd >= 0) {
        (void)!write(readyFd, "ready\n", 6);
        close(readyFd);
    }
    int received = 0;
    sigwait(&signals, &received);
    daemon.value()->stop();
    return 0;
}
