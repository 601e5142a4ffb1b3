// OrbaudiodCommandLineFuzzer: the daemon's command line as whoever starts it passes it (NUL-separated).
#include "CommandLine.h"

#include "fuzz/CommandLineInput.h"

#include <fcntl.h>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto arguments = tonara::fuzz::argumentsOf(data, size);
    auto parsed = orbaudiod::parseCommandLine(tonara::fuzz::viewsOf(arguments));
    if (!parsed) {
        // A refusal says why, for the usage line.
        if (parsed.error().message.empty() || parsed.error().code != 2)
            std::abort();
        return 0;
    }
    if (parsed->action != orbaudiod::CommandLine::Action::Serve)
        return 0;
    // The descriptor it will write "ready" to is one this process has open.
    if (parsed->readyFd != -1 && fcntl(parsed->readyFd, F_GETFD) < 0)
        std::abort();
    // A device delay is bounded, whatever the number said.
    for (const auto& delay : {parsed->deviceAppearDelay, parsed->deviceLeaveDelay})
        if (delay && *delay > orbaudiod::kMaxDeviceDelay)
            std::abort();
    // What was understood is what a launcher writing it out again would ask for.
    const auto again = orbaudiod::commandLineArguments(*parsed);
    auto reparsed = orbaudiod::parseCommandLine(tonara::fuzz::viewsOf(again));
    if (!reparsed || !(*reparsed == *parsed))
        std::abort();
    return 0;
}
