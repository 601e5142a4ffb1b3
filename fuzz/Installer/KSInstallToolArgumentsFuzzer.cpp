// KSInstallToolArgumentsFuzzer: orbinstaller's arguments as another process passes them (NUL-separated), inside and outside the escrow agent.
#include "KSInstallToolCommandLine.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> arguments;
    std::string current;
    for (size_t index = 0; index < size; ++index) {
        if (data[index] == 0) {
            arguments.push_back(current);
            current.clear();
        } else {
            current.push_back(char(data[index]));
        }
    }
    if (!current.empty())
        arguments.push_back(current);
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
