// HDXPlayThruPolicy: what play-through one output device needs: the groups of capture sources that share a tap and the channels nobody claims.
#pragma once

#include "HDXSource.h"

#include <cstdint>
#include <memory>
#include <map>
#include <set>
#include <string>
#include <vector>

class HDXDevice;

// Sources with one tap signature (process selection and exclusivity) share
// one tap; the tap claims the union of their channels.
class HDXPlayThruTap {
public:
    HDXPlayThruTap(const HDXSource& source, std::set<uint32_t> channelNumbers);

    // A source of another tap signature is a programming fault.
    void addSource(const HDXSource& source, const std::set<uint32_t>& channelNumbers);

    const std::set<uint32_t>& claimedChannelNumbers() const { return m_claimedChannelNumbers; }
    bool isExclusive() const { return m_exclusive; }
    const std::vector<std::string>& processReferences() const { return m_processReferences; }
    const std::string& signature() const { return m_signature; }

    // "<processMatchingSignature>:<0|1>"
    static std::string tapSignatureForSource(const HDXSource& source);
    // The device channels a source's mappings read: numbers as they are,
    // "left" 1, "right" 2, "mono" both.
    static std::set<uint32_t> claimedChannelNumbers(const HDXSource& source);

private:
    std::set<uint32_t> m_claimedChannelNumbers;
    bool m_exclusive;
    std::vector<std::string> m_processReferences;   // From the first source.
    std::string m_signature;
};

class HDXPlayThruDevicePolicy {
public:
    explicit HDXPlayThruDevicePolicy(std::shared_ptr<HDXDevice> device) : m_device(std::move(device)) { }

    void addSource(const HDXSource& source, const std::set<uint32_t>& channelNumbers);

    const std::shared_ptr<HDXDevice>& device() const { return m_device; }
    // In order of first appearance.
    const std::vector<HDXPlayThruTap>& taps() const { return m_taps; }

    // Every device channel that at least one tap leaves free, ascending.
    std::vector<uint32_t> unusedChannelNumbers() const;
    // One source per tap that leaves a channel free, taps in signature order:
    // the tap's processes, never muted, playing the channels it leaves free
    // to the same channels. UIDs "HDXPlayThru:0", "HDXPlayThru:1", ….
    std::vector<HDXSource> internalSources() const;

    // Adds every source of a capture that mutes something to the policy of
    // each output device it matches where play-through works (the stereo
    // mixdown and inputs never), making policies as needed.
    static void accumulateSource(const HDXSource& source, std::map<std::string, HDXPlayThruDevicePolicy>& policies);
    // Before 15 and from 26 on everywhere; in between only on devices of fewer than two stream buffers.
    static bool isPlayThruUsable(const HDXDevice& device);

private:
    uint32_t channelCount() const;

    std::shared_ptr<HDXDevice> m_device;
    std::vector<HDXPlayThruTap> m_taps;
};

// The player of a play-through session: the device, unity gain, one mapping per channel n → n.
class HDXPlayer;
HDXPlayer HDXPlayThruPlayer(const HDXDevice& device, const std::vector<uint32_t>& channelNumbers);
