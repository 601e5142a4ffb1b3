// AudioServices: the audio-services property calls, with the system's alert volume ('ssvl') and the notice each change of it sends.
#pragma once

// The one property is kAudioServicesPropertySystemAlertVolume, a 4-byte
// float from 0 to 1, read and written without a specifier. The value lives in
// this process (the system's own store is outside); each successful write
// sends the distributed notification kAlertVolumeChangedNotification (no
// object, no user info) to every process of the user, this one included. A
// write of a value outside 0…1 stores it clamped; one that is not a number
// is refused. Tests script the failure of either call. Any thread.
//
//     Float32 volume = 1;
//     UInt32 size = sizeof volume;
//     OSStatus status = AudioServicesGetProperty(kAudioServicesPropertySystemAlertVolume, 0, nullptr, &size, &volume);

#include <optional>

#include "platform/CoreAudio/CoreAudioTypes.h"

using AudioServicesPropertyID = UInt32;

constexpr AudioServicesPropertyID kAudioServicesPropertySystemAlertVolume = kFourCC("ssvl");

constexpr OSStatus kAudioServicesNoError = 0;
constexpr OSStatus kAudioServicesUnsupportedPropertyError = OSStatus(kFourCC("pty?"));
constexpr OSStatus kAudioServicesBadPropertySizeError = OSStatus(kFourCC("!siz"));
constexpr OSStatus kAudioServicesBadSpecifierSizeError = OSStatus(kFourCC("!spc"));
constexpr OSStatus kAudioServicesSystemSoundUnspecifiedError = -1500;

inline constexpr const char* kAlertVolumeChangedNotification = "com.apple.sound.alertVolumeChanged";

// `*ioPropertyDataSize` holds the room at `outPropertyData` and is set to the size written.
OSStatus AudioServicesGetProperty(AudioServicesPropertyID propertyID, UInt32 specifierSize, const void* specifier,
    UInt32* ioPropertyDataSize, void* outPropertyData);
OSStatus AudioServicesSetProperty(AudioServicesPropertyID propertyID, UInt32 specifierSize, const void* specifier,
    UInt32 propertyDataSize, const void* propertyData);

namespace platform::audiotoolbox {

class AudioServicesTesting {
public:
    // Each get (or set) answers `status` and changes nothing until scripted
    // again; none lets the calls through.
    static void scriptGetFailure(std::optional<OSStatus> status);
    static void scriptSetFailure(std::optional<OSStatus> status);
    // The alert volume at full and no failures scripted, as a process starts.
    static void reset();
};

} // namespace platform::audiotoolbox
