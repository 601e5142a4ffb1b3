// HDXCATapDescription: an existing process tap of the HAL read back by UID: its name, channel count and starting channel.
#pragma once

#include "platform/CoreAudio/CoreAudioTypes.h"
#include "platform/Foundation/Value.h"

#include <optional>
#include <string>

// The tap's description object ("tdsc") is a dictionary; the keys read here
// are "name" (string), "deviceUID" (string: the tapped device), "stream"
// (number: index among the device's output streams), "isMixdown" and
// "isMono" (booleans). Immutable once read; any thread, each read on the
// calling thread.
class HDXCATapDescription {
public:
    // Nothing, after an ERROR line naming the reason, when no tap has that UID,
    // the tap has no description, the tapped device is not found or the stream
    // index lies beyond its output streams. A description without a stream
    // index is logged and answered with all of the device's output channels.
    static std::optional<HDXCATapDescription> initWithTapUID(const std::string& uid);

    // The identifier of the tap whose UID is `uid`, or 0.
    static AudioObjectID _tapIDForTapUID(const std::string& uid);

    AudioObjectID tapID() const { return m_tapID; }
    const std::string& tapUID() const { return m_tapUID; }
    const platform::foundation::Value& tapDescription() const { return m_description; }
    AudioObjectID deviceID() const { return m_deviceID; }
    const std::string& deviceUID() const { return m_deviceUID; }
    UInt32 channelCount() const { return m_channelCount; }
    // 1-based: the tapped stream's first channel among the device's output channels.
    UInt32 startingChannelNumber() const { return m_startingChannelNumber; }
    // The description's name, or "".
    std::string name() const;

private:
    HDXCATapDescription() = default;

    AudioObjectID m_tapID = 0;
    std::string m_tapUID;
    platform::foundation::Value m_description;
    AudioObjectID m_deviceID = 0;
    std::string m_deviceUID;
    UInt32 m_channelCount = 0;
    UInt32 m_startingChannelNumber = 1;
};
