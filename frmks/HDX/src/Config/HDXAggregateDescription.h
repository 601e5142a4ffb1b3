// HDXAggregateDescription: a snapshot of an aggregate device's layout: which sub-devices and taps occupy which channels.
#pragma once

#include "platform/CoreAudio/CoreAudioTypes.h"
#include "platform/Foundation/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Taken once, when made: later changes of the aggregate are not followed.
// Immutable and shared; any thread. Construction reads the HAL on the calling
// thread. A stacked aggregate (a multi-output device) gives every active
// sub-device the same two output channels, its preferred stereo pair.
class HDXAggregateDescription {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    // One sub-device or tap that occupies channels on one side.
    struct ChannelRange {
        std::string uid;
        UInt32 channelCount = 0;              // Never 0.
        UInt32 aggregateStartingChannel = 1;  // "ascn": its first aggregate channel.
        UInt32 ownStartingChannel = 1;        // "oscn": its own channel that lands there.
        bool isTap = false;
        std::string name;                     // Taps only.

        // The record as a dictionary: "uid", "c", "ascn", "oscn", "tap", and "n" for a tap.
        platform::foundation::Dictionary dictionary() const;
    };

    // How a stacked aggregate finds a sub-device's preferred stereo pair: the
    // pair of the device with that UID and side, or nothing when there is no
    // such device. By default the HAL is asked; the device manager installs
    // its own lookup so that its device objects answer.
    using StereoChannelsLookup = std::function<std::optional<std::vector<UInt32>>(const std::string& uid, bool input)>;
    static void setStereoChannelsLookup(StereoChannelsLookup lookup);

    // Nothing, after an ERROR line for the broken cases, when the device has no
    // UID or composition, an active sub-device has no UID or appears twice, or
    // the composition lacks a sub-device's UID or channels.
    static std::shared_ptr<const HDXAggregateDescription> initWithDeviceID(AudioObjectID deviceID);

    AudioObjectID deviceID() const { return m_deviceID; }
    const std::string& deviceUID() const { return m_deviceUID; }
    const platform::foundation::Dictionary& activeUIDToIDMap() const { return m_activeUIDToIDMap; }
    const std::vector<ChannelRange>& channelRanges(bool input) const { return m_ranges[input ? 0 : 1]; }
    bool isStackedDevice() const { return m_stacked; }
    const platform::foundation::Dictionary& composition() const { return m_composition; }

    // 0 input and 2 output channels when stacked; otherwise the ranges' sum.
    UInt32 channelCountForInput(bool input) const;
    // The ranges' UIDs in order, taps included on the input side.
    std::vector<std::string> deviceUIDsForInput(bool input) const;
    bool isTapUID(const std::string& uid) const;

    // A sub-device's or tap's channel to the aggregate channel; 0 when it maps to none.
    UInt32 mapChannelNumberFromUID(UInt32 channel, const std::string& uid, bool input) const;
    // An aggregate channel to the channel of the sub-device or tap that carries
    // it, whose UID goes to `uid`; 0 (and `uid` untouched) when none does. The
    // inverse of mapChannelNumberFromUID(), taps included.
    UInt32 mapChannelNumberToUID(UInt32 channel, std::string& uid, bool input) const;

    // The composition for logs, its taps named, every line indented by four spaces.
    std::string compositionDescription() const;
    std::string description() const;

    size_t hash() const;
    bool isEqual(const HDXAggregateDescription& other) const;

    HDXAggregateDescription(PassKey, AudioObjectID deviceID);

private:
    bool buildRanges(bool input);
    std::optional<std::vector<UInt32>> stereoChannels(const std::string& uid, bool input) const;

    AudioObjectID m_deviceID = 0;
    std::string m_deviceUID;
    platform::foundation::Dictionary m_activeUIDToIDMap;
    std::vector<ChannelRange> m_ranges[2];   // 0: input, 1: output.
    bool m_stacked = false;
    platform::foundation::Dictionary m_composition;
};
