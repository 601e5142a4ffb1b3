// Tonara Proxy Player: plays one device's share of the application's graphs to that device until the application exits.
#include "NSRunningApplication+HDX.h"
#include "TNProxyPlayerLaunchConfig.h"
#include "TNProxyPlayerProgram.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/Dispatch/RunLoop.h"

namespace {

constexpr const char* kUsage = "usage: \"Tonara Proxy Player\" LAUNCH-CONFIGURATION\n"
                               "       \"Tonara Proxy Player\" --help\n"
                               "  Plays one device's share of the application's graphs to that device until the application\n"
                               "  ends; the application starts it with its launch configuration (base64 of its JSON).\n";

// Why the start-up ended with `status`, one line.
const char* failureOf(int status)
{
    switch (status) {
    case kTNProxyPlayerExitBadLaunch:
        return "the launch configuration names a device that cannot be recreated";
    case kTNProxyPlayerExitParentWatchFailed:
        return "cannot watch the application that started it";
    case kTNProxyPlayerExitGraphRefused:
        return "the graph refused its receiver, its sink or their link";
    case kTNProxyPlayerExitPlayerFailed:
        return "the device takes no player (gone, or without output)";
    case kTNProxyPlayerExitGraphDidNotStart:
        return "the graph did not start";
    default:
        return nullptr;
    }
}

} // namespace

int main(int argc, char** argv)
{
    const std::string first = argc > 1 ? argv[1] : "";
    if (argc == 2 && (first == "--help" || first == "-h")) {
        std::fputs(kUsage, stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (argc != 2) {
        std::fprintf(stderr, "Tonara Proxy Player: %s; try --help\n", argc < 2 ? "no launch configuration given" : "one launch configuration only");
        ::_exit(kTNProxyPlayerExitBadLaunch);
    }
    if (auto config = TNProxyPlayerLaunchConfig::fromArgument(first); !config) {
        std::fprintf(stderr, "Tonara Proxy Player: the launch configuration cannot be read: %s\n", config.error().message.c_str());
        ::_exit(kTNProxyPlayerExitBadLaunch);
    }
    // Here, before the player's graph queues exist: the first of them to look a process up would
    // otherwise wait for this thread while it may wait on that queue.
    HDXInstallApplicationSnapshotAtLaunch();
    const int status = TNProxyPlayerStart(std::vector<std::string>(argv, argv + argc));
    if (status != kTNProxyPlayerRunning) {
        if (const char* failure = failureOf(status))
            std::fprintf(stderr, "Tonara Proxy Player: %s\n", failure);
        ::_exit(status);
    }
    platform::dispatch::RunLoop::main().run();
    // Threads of the graph and the player still run: no destructor may race them.
    ::_exit(kTNProxyPlayerExitParentExited);
}
