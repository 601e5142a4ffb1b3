// HDXChannelMapping: routes one channel to another, with a mix coefficient.
#pragma once

#include "HDXChannel.h"
#include "platform/Foundation/Result.h"
#include "platform/Foundation/Value.h"

#include <atomic>
#include <memory>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

class HDXChannelMapping;
class HDXSignatureCoder;
using HDXChannelMappingPtr = std::shared_ptr<HDXChannelMapping>;

// Mappings are shared objects: a map and its users hold the same mapping, and
// a changed coefficient is seen by all of them. The coefficient is a volume
// scalar (1 is unity) that mixes apply through the volume curve; it may be read
// on an audio thread while another thread sets it. Equality and hash look at
// the two channels only.
class HDXChannelMapping : public std::enable_shared_from_this<HDXChannelMapping> {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    static HDXChannelMappingPtr create(HDXChannel source, HDXChannel destination, float mixcoeff = 1.0f);
    HDXChannelMapping(PassKey, HDXChannel source, HDXChannel destination, float mixcoeff);

    // Reads {"src": channel, "dst": channel, "mc": number (optional, 1 when
    // absent, limited to 0..1)}. Errors of HDXErrorDomain, for the first bad
    // key in that order: "archive not valid", "source not valid", "destination
    // not valid", "mixcoeff not valid".
    [[nodiscard]] static platform::Result<HDXChannelMappingPtr> fromArchive(const platform::foundation::Value& archive);
    // All three keys.
    platform::foundation::Value archive() const;

    // A channel as an archive holds it: "mono", "left", "right" or a number of at least 0.
    static bool isChannelValid(const platform::foundation::Value& channel) { return HDXChannel::fromValue(channel).has_value(); }

    // Feeds the source (a name as its text, a number as 4 bytes of its unsigned
    // value), the destination the same way, then the coefficient as a double.
    void encodeSignature(HDXSignatureCoder& coder) const;
    // 40 upper-case hexadecimal digits.
    std::string signature() const;

    // A valid mapping for the direction: the stream-side channel (the destination
    // of an input mapping, the source of an output mapping) is a number.
    static bool isMappingValid(const HDXChannelMappingPtr& mapping, bool input) noexcept;
    // Every element valid; an empty collection is valid.
    static bool areMappingsValid(std::span<const HDXChannelMappingPtr> mappings, bool input) noexcept;

    const HDXChannel& source() const noexcept { return m_source; }
    const HDXChannel& destination() const noexcept { return m_destination; }
    // Any thread.
    float mixcoeff() const noexcept { return m_mixcoeff.load(std::memory_order_relaxed); }
    void setMixcoeff(float mixcoeff) noexcept { m_mixcoeff.store(mixcoeff, std::memory_order_relaxed); }

    // A new mapping of the same channels, its coefficient limited to 0..1 as a
    // read archive would limit it.
    HDXChannelMappingPtr copy() const;
    // This mapping when its coefficient is exactly 1, otherwise a unity copy.
    HDXChannelMappingPtr mappingWithoutMixcoeff();

    // Output mappings read "1>L", input mappings "2<R"; "@%g" adds a coefficient other than 1.
    std::string description() const { return descriptionWithInput(false); }
    std::string descriptionWithInput(bool input) const;

    size_t hash() const noexcept { return m_source.hash() ^ m_destination.hash(); }
    bool isEqual(const HDXChannelMapping& other) const noexcept
    {
        return m_source == other.m_source && m_destination == other.m_destination;
    }

    // Collections.

    struct Hash {
        size_t operator()(const HDXChannelMappingPtr& mapping) const noexcept { return mapping ? mapping->hash() : 0; }
    };
    struct Equal {
        bool operator()(const HDXChannelMappingPtr& a, const HDXChannelMappingPtr& b) const noexcept
        {
            return a && b ? a->isEqual(*b) : a == b;
        }
    };
    using Set = std::unordered_set<HDXChannelMappingPtr, Hash, Equal>;

    // The distinct sources (destinations), sorted by order key with "mono" keyed 0
    // beside other channels' keys ("left" -2, "right" -1).
    static std::vector<HDXChannel> sources(std::span<const HDXChannelMappingPtr> mappings);
    static std::vector<HDXChannel> destinations(std::span<const HDXChannelMappingPtr> mappings);
    static std::unordered_set<HDXChannel> sources(const Set& mappings);
    static std::unordered_set<HDXChannel> destinations(const Set& mappings);

    // By source key, then destination key ("mono" -3).
    static std::vector<HDXChannelMappingPtr> sortMappings(std::span<const HDXChannelMappingPtr> mappings);
    // By destination, then source. The stream side (destinations of an input
    // map, sources of an output map) compares by plain value, the device side
    // by order key. A named channel on the stream side (only an unchecked
    // archive has one) sorts before the numbers, by its text.
    static std::vector<HDXChannelMappingPtr> sortMappings(std::span<const HDXChannelMappingPtr> mappings, bool input);

private:
    std::atomic<float> m_mixcoeff;
    HDXChannel m_destination;
    HDXChannel m_source;
    static_assert(std::atomic<float>::is_always_lock_free);
};

// Same length and, position by position, equal mappings whose coefficients
// differ by less than 0.001.
bool HDXChannelMappingsEqualIncludingMixcoeff(std::span<const HDXChannelMappingPtr> a,
    std::span<const HDXChannelMappingPtr> b) noexcept;
