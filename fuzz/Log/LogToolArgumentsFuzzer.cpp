// LogToolArgumentsFuzzer: the log tool stand-in's command line as the process that starts it passes it (NUL-separated).
#include "LogStreamArguments.h"

#include "fuzz/CommandLineInput.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto arguments = tonara::fuzz::argumentsOf(data, size);
    const auto parsed = logtool::parseStreamArguments(tonara::fuzz::viewsOf(arguments));
    if (!parsed)
        return 0;
    // Only the streaming command with a predicate is one, and it reads back as itself.
    if (arguments.empty() || arguments[0] != "stream")
        std::abort();
    const auto again = logtool::streamArguments(*parsed);
    const auto reparsed = logtool::parseStreamArguments(tonara::fuzz::viewsOf(again));
    if (!reparsed || !(*reparsed == *parsed))
        std::abort();
    return 0;
}
