// HDXChannelGraph: channel mappings resolved to plain channel numbers between a device side and a client side.
#pragma once

#include "HDXChannelMap.h"
#include "HDXChannelMapping.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class HDXDevice;
class HDXSource;

class HDXChannelGraph;
using HDXChannelGraphPtr = std::shared_ptr<const HDXChannelGraph>;

// Each mapping mixes source channel s into destination channel d (both counted
// from 1) with its coefficient. In an input graph the source side is the
// device (or context) and the destination the client (node or capture); in an
// output graph the other way round. Names ("left", "right", "mono") stand for
// the device's preferred stereo channels and are resolved away; a named
// channel the device does not have is dropped, so users of a graph may index
// the device's channels by its numbers. A graph never changes once built, and
// holds mappings of its own: the caller's mappings are never shared or
// changed. Any thread.
class HDXChannelGraph {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    // Resolves `mappings` against the device's channel count and preferred
    // stereo channels, without mixing.
    static HDXChannelGraphPtr initWithDevice(const HDXDevice& device, uint32_t channelCount,
        std::span<const HDXChannelMappingPtr> mappings, bool input);
    // An input graph of a capture source: its volume folded into the
    // coefficients, and channels that several device channels feed mixed down.
    static HDXChannelGraphPtr initWithDevice(const HDXDevice& device, uint32_t channelCount, const HDXSource& source);
    // Numeric mappings as they are, without duplicates.
    static HDXChannelGraphPtr initWithMappings(std::span<const HDXChannelMappingPtr> mappings, bool input);

    HDXChannelGraph(PassKey, bool input, HDXChannelMapPtr map);

    bool isInput() const noexcept { return m_input; }
    // Null when the channel map refused the mappings; the graph then has none.
    const HDXChannelMapPtr& map() const noexcept { return m_map; }
    const std::vector<HDXChannelMappingPtr>& mappings() const noexcept;

    // Calls block(source, destination, coefficient) per mapping, in the map's order.
    template<typename Block>
    void iterate(Block&& block) const
    {
        for (const auto& mapping : mappings())
            block(uint32_t(mapping->source().number()), uint32_t(mapping->destination().number()), mapping->mixcoeff());
    }

    // "<HDXChannelGraph: 0x…, [map description]>"
    std::string description() const;

    // The resolution, with the device's channel count and preferred stereo channels read from it.
    static std::vector<HDXChannelMappingPtr> resolvedChannelMappings(std::span<const HDXChannelMappingPtr> mappings,
        const HDXDevice& device, uint32_t channelCount, bool input, bool mix);
    // The resolution: numeric mappings within both channel counts, names
    // turned into the preferred stereo channels `psc` (left, right), stereo
    // folded onto one channel halved when `mix` is on, duplicates dropped.
    static std::vector<HDXChannelMappingPtr> resolvedChannelMappings(std::span<const HDXChannelMappingPtr> mappings,
        uint32_t deviceChannelCount, uint32_t channelCount, bool input, bool mix, std::span<const uint32_t> psc);
    // The first of every group of equal mappings (same channels), in order.
    static std::vector<HDXChannelMappingPtr> reducedChannelMappings(std::span<const HDXChannelMappingPtr> mappings);

private:
    static HDXChannelGraphPtr withMappings(std::span<const HDXChannelMappingPtr> mappings, bool input);

    bool m_input;
    HDXChannelMapPtr m_map;
};
