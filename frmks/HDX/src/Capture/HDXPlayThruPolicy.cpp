// HDXPlayThruPolicy: what play-through one output device needs: the groups of capture sources that share a tap and the channels nobody claims.
#include "HDXPlayThruPolicy.h"

#include "HDXDevice.h"
#include "HDXDeviceManager.h"
#include "HDXDeviceReference.h"
#include "HDXPlayer.h"

#include "platform/Foundation/Array.h"
#include "platform/Foundation/Check.h"
#include "platform/Foundation/Format.h"
#include "platform/System/OperatingSystemVersion.h"

#include <algorithm>

namespace {

// Maps each listed channel to the same channel, in the given order: {3, 4} gives 3 → 3 and 4 → 4.
// Both the tap sources and the player use it, so a channel that passes through play-through keeps
// its place on the device.
std::vector<HDXChannelMappingPtr> identityMappings(const std::vector<uint32_t>& channels)
{
    std::vector<HDXChannelMappingPtr> mappings;
    for (uint32_t channel : channels)
        mappings.push_back(HDXChannelMapping::create(HDXChannel(channel), HDXChannel(channel)));
    return mappings;
}

} // namespace

// The process references and exclusivity are copied from this first source and stay fixed. Later
// sources only add channels, which is sound because addSource demands the same signature.
HDXPlayThruTap::HDXPlayThruTap(const HDXSource& source, std::set<uint32_t> channelNumbers)
    : m_claimedChannelNumbers(std::move(channelNumbers))
    , m_exclusive(source.isExclusive())
    , m_processReferences(source.processReferences())
    , m_signature(tapSignatureForSource(source))
{
}

void HDXPlayThruTap::addSource(const HDXSource& source, const std::set<uint32_t>& channelNumbers)
{
    // Checked before the insert, so that a source with another process selection cannot widen this
    // tap's claim.
    platform::check(tapSignatureForSource(source) == m_signature, "a play-through tap takes sources of its own selection");
    m_claimedChannelNumbers.insert(channelNumbers.begin(), channelNumbers.end());
}

std::string HDXPlayThruTap::tapSignatureForSource(const HDXSource& source)
{
    // Exclusivity is part of the key, so two sources with the same process selection but different
    // exclusivity, say "x:0" and "x:1", end up in separate taps.
    return platform::foundation::format("%@:%d", source.processMatchingSignature(), source.isExclusive() ? 1 : 0);
}

std::set<uint32_t> HDXPlayThruTap::claimedChannelNumbers(const HDXSource& source)
{
    // A set, so mappings that read the same channel twice count once: left, 1 and 4 give {1, 4}. A
    // number past the device's channel count does no harm, as the policy only looks up channels
    // from 1 to that count.
    std::set<uint32_t> claimed;
    for (const HDXChannel& channel : HDXChannelMapping::sources(source.channelMappings())) {
        switch (channel.name()) {
        case HDXChannel::Name::Number:
            claimed.insert(uint32_t(channel.number()));
            break;
        case HDXChannel::Name::Left:
            claimed.insert(1);
            break;
        case HDXChannel::Name::Right:
            claimed.insert(2);
            break;
        case HDXChannel::Name::Mono:
            // Mono takes both channels, so neither 1 nor 2 counts as free for this tap.
            claimed.insert({1, 2});
            break;
        }
    }
    return claimed;
}

void HDXPlayThruDevicePolicy::addSource(const HDXSource& source, const std::set<uint32_t>& channelNumbers)
{
    // Finds the tap by signature or appends a new one, so a signature occurs at most once in
    // m_taps. internalSources relies on this for an unambiguous sort order.
    const std::string signature = HDXPlayThruTap::tapSignatureForSource(source);
    auto tap = std::find_if(m_taps.begin(), m_taps.end(), [&](const HDXPlayThruTap& tap) { return tap.signature() == signature; });
    if (tap == m_taps.end())
        m_taps.emplace_back(source, channelNumbers);
    else
        tap->addSource(source, channelNumbers);
}

uint32_t HDXPlayThruDevicePolicy::channelCount() const
{
    // Without a device the count is 0, so the channel loops, which start at 1, do not run.
    return m_device ? m_device->channelCount() : 0;
}

std::vector<uint32_t> HDXPlayThruDevicePolicy::unusedChannelNumbers() const
{
    std::vector<uint32_t> unused;
    for (uint32_t channel = 1; channel <= channelCount(); ++channel) {
        // One tap that leaves the channel free is enough. On four channels, with taps claiming {1,
        // 2} and {2, 3}, the result is 1, 3 and 4; only 2 is claimed by both. With no taps the
        // result is empty, since any_of over nothing is false.
        if (std::any_of(m_taps.begin(), m_taps.end(), [&](const HDXPlayThruTap& tap) { return !tap.claimedChannelNumbers().contains(channel); }))
            unused.push_back(channel);
    }
    return unused;
}

std::vector<HDXSource> HDXPlayThruDevicePolicy::internalSources() const
{
    // Sorts pointers rather than m_taps itself, which must keep its order of first appearance.
    // Signature order makes the numbering below independent of the order in which captures were
    // added.
    std::vector<const HDXPlayThruTap*> ordered;
    for (const auto& tap : m_taps)
        ordered.push_back(&tap);
    std::sort(ordered.begin(), ordered.end(), [](const auto* a, const auto* b) { return a->signature() < b->signature(); });
    const auto reference = HDXDeviceReference::initWithDeviceUID(m_device->deviceUID().value_or(""), false);
    std::vector<HDXSource> sources;
    for (const HDXPlayThruTap* tap : ordered) {
        // Free for this tap alone, unlike unusedChannelNumbers. With claims {1, 2} and {2, 3} on
        // four channels, the first tap plays 3 and 4 and the second plays 1 and 4.
        std::vector<uint32_t> free;
        for (uint32_t channel = 1; channel <= channelCount(); ++channel) {
            if (!tap->claimedChannelNumbers().contains(channel))
                free.push_back(channel);
        }
        // A tap that claims every channel has nothing to pass on. It gets no source, and so drops
        // out of the session's tap signature too.
        if (free.empty())
            continue;
        HDXSource source;
        // Numbered by the sources made so far, not by the tap's position, so skipped taps leave no
        // gaps. The same set of taps with free channels gets the same UIDs again, which keeps them
        // stable while a session is updated in place.
        source.setUID(platform::foundation::format("HDXPlayThru:%lu", static_cast<unsigned long>(sources.size())));
        if (reference)
            source.setDeviceReference(*reference);
        platform::foundation::Array references;
        for (const auto& text : tap->processReferences())
            references.append(platform::foundation::Value(text));
        const platform::foundation::Value list(references);
        source.setProcessReferences(&list);
        source.setExclusive(tap->isExclusive());
        // Play-through must not silence what it taps. It also means that accumulateSource would
        // pass over such a source, so play-through never calls for more play-through.
        source.setMutingMode(HDXMutingModeNever);
        source.setChannelMappings(identityMappings(free));
        sources.push_back(std::move(source));
    }
    return sources;
}

bool HDXPlayThruDevicePolicy::isPlayThruUsable(const HDXDevice& device)
{
    using platform::system::OperatingSystemVersion;
    // Versions before 15 and from 26 on return here. From 15 up to 26 the stream count decides:
    // one stream buffer passes, two do not.
    if (!OperatingSystemVersion::isAtLeast(15) || OperatingSystemVersion::isAtLeast(26))
        return true;
    return device.streamBuffers().size() < 2;
}

void HDXPlayThruDevicePolicy::accumulateSource(const HDXSource& source, std::map<std::string, HDXPlayThruDevicePolicy>& policies)
{
    // A source that never mutes leaves the processes audible by themselves, so there is nothing to
    // play through.
    if (source.mutingMode() == HDXMutingModeNever)
        return;
    for (const auto& device : HDXDeviceManager::sharedDeviceManager()->connectedDevices()) {
        if (!source.deviceReference().isMatchForDevice(device))
            continue;
        const std::string uid = device->deviceUID().value_or("");
        if (device->isInput() || uid == HDXStereoMixdownDeviceUID || !isPlayThruUsable(*device))
            continue;
        // try_emplace keeps a policy already made for this uid, so calling this for one source
        // after another with the same map gathers all of them in one policy per device.
        auto policy = policies.try_emplace(uid, device).first;
        policy->second.addSource(source, HDXPlayThruTap::claimedChannelNumbers(source));
    }
}

// The UID is the same on every call, so a player rebuilt for other channels still stands for the
// same player when a running capture is updated. A volume of 1.0 is above the full-volume bound in
// HDXPlayerRunner::gainForVolume and so gives a gain of exactly 1.
HDXPlayer HDXPlayThruPlayer(const HDXDevice& device, const std::vector<uint32_t>& channelNumbers)
{
    HDXPlayer player;
    player.setUID("HDXPlayThru");
    if (auto reference = HDXDeviceReference::initWithDeviceUID(device.deviceUID().value_or(""), false))
        player.setDeviceReference(*reference);
    player.setRunMode(HDXRunModeWhenActive);
    player.setVolume(1.0);
    player.setChannelMappings(identityMappings(channelNumbers));
    return player;
}
