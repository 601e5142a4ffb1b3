// PXPresetFileFuzzer: the bytes of a preset file, as another program may leave it in a presets folder, read and applied to a node of each kind.
#include <cstddef>
#include <cstdint>
#include <span>

#include "PXNode.h"
#include "PXPresetsGroup.h"
#include "platform/Dispatch/testing/World.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Node models and presets live on the main thread.
    static auto& world = *new platform::testing::World;
    (void)world;
    auto preset = PXPresetsGroup::presetFromFileBytes(std::span<const uint8_t>(data, size), "Found");
    if (!preset)
        return 0;
    for (const char* uid : {"com.velmora.Volume", "com.velmora.Compressor", "com.velmora.ParametricEQ", "com.velmora.Equalizer10", "com.velmora.Sync", "com.velmora.Balance"}) {
        auto descriptor = PXNodeDescriptor::descriptorFromUID(uid);
        if (!descriptor)
            continue;
        auto node = descriptor->createNode();
        if (!node.ok())
            continue;
        if ((*node)->updateFromPreset(*preset).ok())
            (void)preset->areValuesEqualTo((*node)->preset()->values());
        (void)(*node)->archive();
    }
    return 0;
}
