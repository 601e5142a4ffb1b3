// RLYScenarioScriptFuzzer: any bytes as a scenario script; what is read stays within the script's bounds.
#include "ScenarioScript.h"

#include <cmath>
#include <cstdlib>

using namespace relaydock_scenario;

// Reads the input as a script and aborts if an accepted one breaks a limit on the whole or on a
// step.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto script = readScript(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!script)
        return 0;
    // NaN is not greater than any limit, so the last test alone would let it through; isfinite
    // stops it.
    if (script->steps.size() > kMaxSteps || !std::isfinite(script->until) || script->until > kMaxSeconds)
        std::abort();
    // Starting from 0 makes a negative first time abort. Equal times pass: steps at 1, 1, 2 are in
    // order, 2, 1 are not.
    double previous = 0;
    for (const Step& step : script->steps) {
        if (step.at < previous || step.at > script->until || step.name.size() > kMaxTextBytes
            || step.txt.size() > kMaxTxtPairs || step.addresses.size() > kMaxAddresses || step.port < 0 || step.port > 65535)
            std::abort();
        previous = step.at;
    }
    return 0;
}
