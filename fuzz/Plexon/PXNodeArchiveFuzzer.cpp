// PXNodeArchiveFuzzer: property-list bytes rebuilt as an effect node, then saved, restored again and read every way.
#include <cstddef>
#include <cstdint>
#include <span>

#include "PXNode.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Node models live on the main thread.
    static auto& world = *new platform::testing::World;
    (void)world;
    platform::Result<platform::foundation::Value> plist = platform::foundation::PropertyList::read(std::span<const uint8_t>(data, size));
    if (!plist)
        return 0;
    auto node = PXNode::initWithArchive(*plist);
    if (!node) {
        // A partial form goes to the graph node of a fresh node of each kind.
        for (const char* uid : {"com.velmora.Volume", "com.velmora.ParametricEQ", "com.velmora.Equalizer10"})
            if (auto descriptor = PXNodeDescriptor::descriptorFromUID(uid))
                if (auto fresh = descriptor->createNode(); fresh.ok())
                    (void)(*fresh)->updateFromPlist(*plist);
        return 0;
    }
    for (const auto& parameter : (*node)->parameters())
        (void)(*node)->setParameterValue(parameter.maxValue(), parameter.identifier());
    auto again = PXNode::initWithArchive((*node)->archive());
    if (!again)
        __builtin_trap();  // a node's own stored form must come back
    std::vector<float> left(512, 0.5f), right(512, -0.5f);
    float* channels[2] = {left.data(), right.data()};
    (*again)->graphNode()->prepare(48000);
    (*again)->graphNode()->process(channels, 2, 512);
    return 0;
}
