// orbaudiod: the audio daemon stand-in as a process of the user who starts it.
#include "Daemon.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void usage()
{
    std::fprintf(
        stderr, "usage: orbaudiod [--version-string TEXT] [--bootstrap-name NAME] [--ready-fd FD]\n");
}

} // namespace

int main(int argc, char** argv)
{
    orbaudiod::DaemonOptions options;
    int readyFd = -1;
    for (int index = 1; index < argc; ++index) {
        std::string argument = argv[index];
        if (argument == "--version-string" && index + 1 < argc) {
            options.version = argv[++index];
        } else if (argument == "--bootstrap-name" && index + 1 < argc) {
            options.bootstrapName = argv[++index];
        } else if (argument == "--ready-fd" && index + 1 < argc) {
            readyFd = std::atoi(argv[++index]);
        } else {
            usage();
            return 2;
        }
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
