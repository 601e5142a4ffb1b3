/*
 * Builds the lists that tie graph channels to device channels, one function for audio entering a
 * graph and one for audio leaving it. The overloads that take an HDXDevice first read it into a
 * plain record and pass that on, so the rules themselves work on values alone. Channel numbers
 * count from 1 on both sides.
 */
#include "TNChannelMappings.h"

#include <algorithm>
#include <set>

#include "HDXDevice.h"

TNChannelMappingDevice TNChannelMappingDevice::of(const HDXDevice& device)
{
    return {device.isInput(), device.channelCount(), device.preferredChannelsForCurrentLayout(), device.balance()};
}

std::vector<HDXChannelMappingPtr> sourceChannelMappings(uint32_t n, const TNChannelMappingDevice& device)
{
    // A mono input gives {1, 1} and a stereo one {1, 2}; the repeated 1 is what leads mono into
    // the single-channel branch below.
    const std::vector<uint32_t> list =
        device.isInput ? std::vector<uint32_t>{1, std::min<uint32_t>(device.channelCount, 2)} : device.preferredChannels;
    const size_t m = list.size();
    std::vector<HDXChannelMappingPtr> mappings;
    if (std::set<uint32_t>(list.begin(), list.end()).size() == 1) {
        for (uint32_t d = 1; d <= n; ++d)
            mappings.push_back(HDXChannelMapping::create(1, d, 0.8f));
        return mappings;
    }
    const bool foldDown = n == 2 && m > 2;
    // A fold-down must visit all m device channels. Otherwise the shorter side decides: n = 6, m =
    // 2 gives two mappings, and an empty list gives none.
    const size_t limit = n < m && n != 2 ? n : m;
    // Folding six channels down to two sends list positions 1 and 5 to the left, 2 and 6 to the
    // right, and 3 and 4 to both sides at half level.
    for (size_t k = 1; k <= limit; ++k) {
        const uint32_t s = list[k - 1];
        if (!foldDown)
            mappings.push_back(HDXChannelMapping::create(s, k, 1.0f));
        else if (k <= 2)
            mappings.push_back(HDXChannelMapping::create(s, k, kTNFoldDownCoefficient));
        else if (k <= 4) {
            mappings.push_back(HDXChannelMapping::create(s, 1, 0.5f));
            mappings.push_back(HDXChannelMapping::create(s, 2, 0.5f));
        } else
            mappings.push_back(HDXChannelMapping::create(s, k % 2 == 1 ? 1 : 2, kTNFoldDownCoefficient));
    }
    return mappings;
}

std::vector<HDXChannelMappingPtr> sourceChannelMappings(uint32_t channelCount, const HDXDevice& device)
{
    return sourceChannelMappings(channelCount, TNChannelMappingDevice::of(device));
}

std::vector<HDXChannelMappingPtr> playerChannelMappings(uint32_t n, const TNChannelMappingDevice& device)
{
    const auto& layout = device.preferredChannels;
    const float b = static_cast<float>(device.balance);
    // Balance only attenuates: 0.5 gives left 0.5 and right 1.
    const float left = std::min(1.0f, 1 - b), right = std::min(1.0f, 1 + b);
    std::vector<HDXChannelMappingPtr> mappings;
    for (uint32_t k = 1; k <= n && k <= layout.size(); ++k) {
        const float coefficient = k == 3 || k == 4 ? 1.0f : (k % 2 == 1 ? left : right);
        mappings.push_back(HDXChannelMapping::create(k, layout[k - 1], coefficient));
    }
    return mappings;
}

std::vector<HDXChannelMappingPtr> playerChannelMappings(uint32_t channelCount, const HDXDevice& device)
{
    return playerChannelMappings(channelCount, TNChannelMappingDevice::of(device));
}
