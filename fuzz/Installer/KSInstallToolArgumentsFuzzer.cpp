// KSInstallToolArgumentsFuzzer: orbinstaller's arguments as another process passes them (NUL-separated), inside and outside the escrow agent.
#include "KSInstallToolCommandLine.h"

#include "fuzz/CommandLineInput.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<std::string> arguments = tonara::fuzz::argumentsOf(data, size);
    for (bool inEscrowAgent : {false, true}) {
        auto parse = KSParseInstallToolArguments(arguments, inEscrowAgent);
        // Exactly one of a command and a refusal, except the agent's silent refusal.
        if (parse.invocation && !parse.refusal.empty())
            __builtin_trap();
        if (!parse.invocation && parse.refusal.empty() && !inEscrowAgent)
            __builtin_trap();
    }
    return 0;
}
