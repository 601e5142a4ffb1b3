// orbaudiod: the audio daemon stand-in as a process of the user who starts it.
#include "CommandLine.h"
#include "Daemon.h"

#include "HDXDispatchQueue.h"
#include "HDXGraphRegistry.h"
#include "HDXProcessStateProvider.h"
#include "NSRunningApplication+HDX.h"
#include "platform/Mach/Bootstrap.h"
#include "platform/System/Privacy.h"

#include <atomic>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kUsageError = 2;

// What was printed must arrive: a full disk or a closed pipe is a failure.
int flushStandardOutput()
{
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return 0;
    std::fprintf(stderr, "orbaudiod: cannot write to standard output: %s\n", std::strerror(errno));
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    auto commandLine = orbaudiod::parseCommandLine(std::vector<std::string_view>(argv + 1, argv + argc));
    if (!commandLine) {
        std::fprintf(stderr, "orbaudiod: %s; try --help\n", commandLine.error().message.c_str());
        return kUsageError;
    }
    if (commandLine->action == orbaudiod::CommandLine::Action::Help) {
        std::fputs(orbaudiod::kCommandLineUsage, stdout);
        return flushStandardOutput();
    }
    if (commandLine->action == orbaudiod::CommandLine::Action::Version) {
        std::printf("orbaudiod %s\n", orbaudiod::DaemonOptions().version.c_str());
        return flushStandardOutput();
    }
    orbaudiod::DaemonOptions options;
    options.version = commandLine->version.value_or(options.version);
    options.bootstrapName = commandLine->bootstrapName.value_or(options.bootstrapName);
    options.families.deviceDelays.appear = std::chrono::milliseconds(commandLine->deviceAppearDelay.value_or(0));
    options.families.deviceDelays.leave = std::chrono::milliseconds(commandLine->deviceLeaveDelay.value_or(0));
    const int readyFd = commandLine->readyFd;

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

    // The graphs it runs capture applications as the system's audio daemon
    // does: with the capture right of its own, and never through play-through,
    // which is the clients' way to reach this daemon.
    platform::system::Privacy::shared().setDecision("kTCCServiceAudioCapture", platform::system::Privacy::Decision::Granted);
    HDXProcessStateProvider::setDaemonProcess(true);
    // Before the first graph queue: a graph's first process lookup would otherwise install the
    // snapshot by waiting for this thread, which may be waiting on that graph's queue.
    HDXInstallApplicationSnapshotAtLaunch();

    auto daemon = orbaudiod::Daemon::start(options);
    if (!daemon) {
        std::fprintf(stderr, "orbaudiod: %s\n", daemon.error().message.c_str());
        return 1;
    }
    // The graphs this process runs send to receivers in its clients, which it finds through its own registrar.
    // Its clients run no copy of a graph they registered, so what these graphs send is heard once.
    // The registry connects on its own queue, at any time; once the daemon is stopping it finds none to reach.
    auto serving = std::make_shared<std::atomic<orbaudiod::Daemon*>>(daemon.value().get());
    HDXGraphRegistry::sharedGraphRegistry()->followRegistrar([serving](platform::mach::PortName notifier) -> platform::Result<platform::mach::PortName> {
        orbaudiod::Daemon* running = serving->load();
        if (!running)
            return platform::Error {"orbaudiod", 1, "the daemon is stopping"};
        return running->connectOwnGraphRegistrar(notifier);
    });
    std::fprintf(stderr, "orbaudiod: serving \"%s\" (version %s) on %s\n", options.bootstrapName.c_str(),
        options.version.c_str(), platform::mach::bootstrapSocketPath(options.bootstrapName).c_str());
    // Whoever started us learns that the name is served, without polling for it.
    if (readyFd >= 0) {
        (void)!write(readyFd, "ready\n", 6);
        close(readyFd);
    }
    int received = 0;
    sigwait(&signals, &received);
    // A connection the registry began before this finishes before the daemon stops.
    serving->store(nullptr);
    HDXGraphRegistry::sharedGraphRegistry()->queue()->dispatchSync([] { });
    daemon.value()->stop();
    return 0;
}
