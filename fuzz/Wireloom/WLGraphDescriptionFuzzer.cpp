// WLGraphDescriptionFuzzer: property-list bytes read as a graph description, written again and read back.
#include <cstddef>
#include <cstdint>
#include <span>

#include "WLGraphConfig.h"
#include "platform/Foundation/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto plist = platform::foundation::PropertyList::read(std::span<const uint8_t>(data, size));
    if (!plist)
        return 0;
    auto config = WLGraphConfig::fromDescription(*plist);
    if (!config)
        return 0;
    // What the framework writes of a graph it read must read back as the same graph.
    const auto description = config->description();
    auto again = WLGraphConfig::fromDescription(description);
    if (!again || again->description() != description)
        __builtin_trap();
    std::vector<float> left(256, 0.5f), right(256, -0.5f);
    float* channels[2] = {left.data(), right.data()};
    for (const auto& node : again->nodes()) {
        node.node->prepare(again->sampleRate());
        node.node->process(channels, 2, 256);
    }
    return 0;
}
