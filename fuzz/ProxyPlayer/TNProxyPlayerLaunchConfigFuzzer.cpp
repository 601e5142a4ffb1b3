// TNProxyPlayerLaunchConfigFuzzer: any bytes as the proxy player's launch argument, and as its JSON; what decodes encodes back to itself.
#include "TNProxyPlayerLaunchConfig.h"

#include <cstdlib>

// Reads the same input twice, through fromArgument and through decode, and holds each config that
// results to the same limits and the same round trip. If one reading fails, the loop still goes on
// to the other.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (auto config : {TNProxyPlayerLaunchConfig::fromArgument(text), TNProxyPlayerLaunchConfig::decode(text)}) {
        if (!config)
            continue;
        // The rate tests are negated comparisons so that a NaN rate, which compares false either
        // way, aborts as well.
        if (config->frameCount < 1 || config->frameCount > kTNProxyPlayerMaxFrameCount || config->channelCount < 1
            || config->channelCount > kTNProxyPlayerMaxChannelCount || !(config->sampleRate >= kTNProxyPlayerMinSampleRate)
            || !(config->sampleRate <= kTNProxyPlayerMaxSampleRate))
            std::abort();
        auto argument = config->argument();
        if (!argument)
            std::abort();
        auto again = TNProxyPlayerLaunchConfig::fromArgument(argument.value());
        if (!again || !(again.value() == config.value()))
            std::abort();
    }
    return 0;
}
