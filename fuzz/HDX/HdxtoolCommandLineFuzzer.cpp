// HdxtoolCommandLineFuzzer: hdxtool's command line as a script or another process passes it (NUL-separated).
#include "HdxtoolCommandLine.h"

#include "fuzz/CommandLineInput.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto arguments = tonara::fuzz::argumentsOf(data, size);
    auto parsed = parseHdxtoolCommandLine(tonara::fuzz::viewsOf(arguments));
    if (!parsed) {
        if (parsed.error().message.empty() || parsed.error().code != 2)
            std::abort();
        return 0;
    }
    using Kind = HdxtoolCommand::Kind;
    // The meter runs for exactly one source, for a positive time if any.
    if (parsed->kind == Kind::Meter
        && (parsed->device.has_value() == parsed->application.has_value() || (parsed->seconds && !(*parsed->seconds > 0))))
        std::abort();
    if (parsed->kind != Kind::Meter && (parsed->device || parsed->application || parsed->seconds))
        std::abort();
    const auto again = hdxtoolArguments(*parsed);
    auto reparsed = parseHdxtoolCommandLine(tonara::fuzz::viewsOf(again));
    if (!reparsed || !(*reparsed == *parsed))
        std::abort();
    return 0;
}
