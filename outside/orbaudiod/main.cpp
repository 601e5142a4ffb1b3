// orbaudiod: the audio daemon stand-in as a process of the user who starts it.
#include "Daemon.h"

#include <signal.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

void usage()
{
    std::fprintf(stderr, "usage: orbaudiod [--version-string TEXT] [--bootstrap-name NAME]\n");
}

} // namespace

int main(int argc, char** argv)
{
    orbaudiod::DaemonOptions options;
    for (int index = 1; index < argc; ++index) {
        std::string argument = argv[index];
        if (argument == "--version-string" && index + 1 < argc) {
            options.version = argv[++index];
        } else if (argument == "--bootstrap-name" && index + 1 < argc) {
            options.bootstrapName = argv[++index];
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
    int received = 0;
    sigwait(&signals, &received);
    daemon.value()->stop();
    return 0;
}
