// RLYLaunchConfigFuzzer: any bytes as the route service's launch argument, and as its JSON; what decodes encodes back to itself.
#include "RLYRouteMessages.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (auto config : {RLYRouteServiceLaunchConfig::fromArgument(text), RLYRouteServiceLaunchConfig::decode(text)}) {
        if (!config)
            continue;
        auto again = RLYRouteServiceLaunchConfig::fromArgument(config->argument());
        if (!again || !(again.value() == config.value()))
            std::abort();
    }
    return 0;
}
