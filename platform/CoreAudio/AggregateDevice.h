// AudioHardwareCreateAggregateDevice: aggregate devices made and destroyed at run time from their description dictionary.
#pragma once

#include "platform/CoreAudio/CoreAudioTypes.h"
#include "platform/Foundation/Dictionary.h"

namespace platform::coreaudio {

class HAL;

// What an aggregate corrects of its members' drift against its main
// sub-device's clock: one Float64 per entry of its description's
// "subdevices", then one per entry of its "taps", in their order, each the
// input frames its reading takes per output frame less one (positive: that
// member runs fast), 0 for one read on the main device's own clock. Global
// scope, main element; read-only; told to listeners as it changes, at most
// about once a second. A simulated aggregate runs every member on one clock
// and corrects nothing.
constexpr AudioObjectPropertySelector kAudioAggregateDevicePropertyDriftCorrection = kFourCC("adrc");

// The dictionary's keys: "uid" (required, not in use), "name", "private",
// "stacked", "master" and "clock" (sub-device or clock UIDs),
// "tapautostart", "subdevices" and "taps" (arrays of dictionaries with "uid"
// and "drift"). Sub-devices and taps that do not exist yet are kept in the
// composition but carry no channels. The aggregate runs at its main device's
// rate and buffer size (else its clock device's, else its first sub-device's); its input
// streams are its sub-devices' input streams in order, then one stream per
// tap; its output streams are its sub-devices' output streams. Its
// composition ("acom") is the dictionary with each sub-device's
// "channels-in" and "channels-out". A description that is not well formed is
// refused with kAudioHardwareIllegalOperationError and makes nothing.
OSStatus AudioHardwareCreateAggregateDevice(const foundation::Dictionary& description, AudioObjectID* outDeviceID);
// The aggregate made in `hal` itself, by whichever process asked (the backend's work).
OSStatus makeAggregateDevice(HAL& hal, const foundation::Dictionary& description, unsigned channelDelay, AudioObjectID* outDeviceID);
// Only aggregates made by AudioHardwareCreateAggregateDevice (in this process) can be destroyed.
OSStatus AudioHardwareDestroyAggregateDevice(AudioObjectID device);

// For tests: the next `count` creations answer `status` and make nothing.
void failNextAggregateDeviceCreations(OSStatus status, unsigned count = 1);
// For tests: the next aggregate's stream configuration ("slay") cannot be
// read the first `reads` times (size queries and reads each), the way a new
// aggregate's channels appear a little after it does.
void delayNextAggregateChannels(unsigned reads);

} // namespace platform::coreaudio
