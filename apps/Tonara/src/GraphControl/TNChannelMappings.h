// TNChannelMappings: how graph channels meet device channels where audio enters a graph and where it leaves.
#pragma once

#include <cstdint>
#include <vector>

#include "HDXChannelMapping.h"

class HDXDevice;

// What the mappings read of a device.
struct TNChannelMappingDevice {
    bool isInput = false;
    uint32_t channelCount = 0;
    // 1-based device channels in the order of the device's preferred layout.
    std::vector<uint32_t> preferredChannels;
    // −1 full left … +1 full right.
    double balance = 0;

    static TNChannelMappingDevice of(const HDXDevice& device);
};

// The 32-bit float nearest 0.7071 (not √½): the fold-down's coefficient.
inline constexpr float kTNFoldDownCoefficient = 0.7071f;

// Device channel → graph channel, for source nodes: a mono device fills every
// graph channel at 0.8; a device wider than a stereo graph folds down to it;
// otherwise channel k of the device's list feeds graph channel k.
std::vector<HDXChannelMappingPtr> sourceChannelMappings(uint32_t channelCount, const TNChannelMappingDevice& device);
std::vector<HDXChannelMappingPtr> sourceChannelMappings(uint32_t channelCount, const HDXDevice& device);

// Graph channel → device channel, for players: graph channel k plays on the
// k-th channel of the device's layout, with the device's balance on the
// sides (channels 3 and 4 are never scaled by it).
std::vector<HDXChannelMappingPtr> playerChannelMappings(uint32_t channelCount, const TNChannelMappingDevice& device);
std::vector<HDXChannelMappingPtr> playerChannelMappings(uint32_t channelCount, const HDXDevice& device);
