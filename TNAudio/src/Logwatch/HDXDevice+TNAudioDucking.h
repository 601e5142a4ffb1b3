// HDXDevice+TNAudioDucking: the device VoiceOver speaks on, and the factor by which VoiceOver's ducking lowers a device's audio.
#pragma once

// Both are read and written on any thread; a reader sees a whole old or new value.

#include <memory>

class HDXDevice;

// The square of the ducking follower's level on the VoiceOver device (a
// 32-bit float product, at most 1), 1.0 on every other device. The first
// read makes the follower.
double duckVolume(const HDXDevice& device);
// Adds "duckVolume" to every device's keys, read-only. Once per process,
// however often it is called.
void TNAudioRegisterDuckingKeys();

// The output device VoiceOver was last seen speaking on; none at first and
// never cleared once set.
std::shared_ptr<HDXDevice> voiceOverDevice();
// Announces a change of virtualVolume on the device it replaces and on the
// new one; nothing when it is the device already held.
void setVoiceOverDevice(std::shared_ptr<HDXDevice> device);
