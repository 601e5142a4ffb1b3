// HDXChannelMap: a validated, ordered set of channel mappings for one direction.
#pragma once

#include "HDXChannelMapping.h"
#include "platform/Foundation/Result.h"
#include "platform/Foundation/Value.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

class HDXChannelMap;
using HDXChannelMapPtr = std::shared_ptr<HDXChannelMap>;

// Output maps route a stream's numbered channels to a device's channels;
// input maps route a device's channels to a stream's numbered channels. The
// device side may use the names "left", "right" and "mono". The map and its
// list are fixed once made (the mappings' coefficients stay settable); any thread.
class HDXChannelMap {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    // Null when a mapping is not valid for the direction; otherwise the map keeps
    // the mappings in the direction's order (HDXChannelMapping::sortMappings).
    static HDXChannelMapPtr create(std::span<const HDXChannelMappingPtr> mappings, bool input);
    HDXChannelMap(PassKey, std::vector<HDXChannelMappingPtr> mappings, bool input);

    // Reads {"input": boolean, "mappings": [mapping archives]} and orders the
    // mappings for the direction; their validity for it is not checked here
    // (isMapValid is). Errors of HDXErrorDomain: "archive not valid", "input
    // not valid", "channel mappings not valid", "channel mapping not valid".
    [[nodiscard]] static platform::Result<HDXChannelMapPtr> fromArchive(const platform::foundation::Value& archive);
    platform::foundation::Value archive() const;

    // Feeds the direction, then each mapping in the map's order.
    void encodeSignature(HDXSignatureCoder& coder) const;
    std::string signature() const;

    // A map whose mappings are valid for its direction. Maps read from archives
    // are not checked on reading; this is the check.
    static bool isMapValid(const HDXChannelMapPtr& map) noexcept;

    const std::vector<HDXChannelMappingPtr>& mappings() const noexcept { return m_mappings; }
    bool isInput() const noexcept { return m_input; }

    // Exactly two mappings whose device-side channels (sources of an input map,
    // destinations of an output map) are "left" then "right".
    bool isStereo() const noexcept;

    // The mappings' descriptions for the map's direction, joined by ", ".
    std::string description() const;

    size_t hash() const noexcept;
    // Same direction and equal mappings in order; coefficients are not compared.
    bool isEqual(const HDXChannelMap& other) const noexcept;

private:
    bool m_input;
    std::vector<HDXChannelMappingPtr> m_mappings;
};
