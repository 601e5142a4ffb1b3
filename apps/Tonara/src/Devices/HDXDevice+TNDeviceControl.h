// HDXDevice+TNDeviceControl: the application's behaviour of every device's volume, balance, mute, rate, format and overrides.
#pragma once

// installDeviceSwizzles() replaces twelve members of the device library for
// every device of the process, the engine's callers included: output volume
// changes glide over the engine's smoothing time and never pass the device's
// maximum volume; a device without hardware volume, balance or mute gets a
// stored software one, which the engine applies; each change queues the
// device's change signal (held while a mouse button is down), and a change of
// sample rate or format swallows the notice it would cause; what they set
// becomes the locked value of a locked setting. The tn* functions
// are the library's own behaviour of the same members, as the replacements
// reach it. The added settings live in the device's override store, shared by
// every process of the user.
//
// Any thread, as the device's members are; the ramp's steps run on the
// shared concurrent executor and announcements go to the main queue.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "HDXBasicStream.h"
#include "platform/Foundation/Value.h"

class HDXDevice;

inline constexpr std::string_view TNDeviceMaxVolumeOverrideKey = "TNDeviceMaxVolumeKey";
inline constexpr std::string_view TNDeviceOutputOnlyOverrideKey = "TNDeviceOutputOnlyKey";
inline constexpr std::string_view TNDeviceBalanceOverrideKey = "TNDeviceBalance";
// Seconds between the steps of a volume ramp.
inline constexpr double TNDeviceVolumeRampCallbackRate = 0.1;
// A software volume step closer than this to the stored one writes nothing.
inline constexpr double TNDeviceSoftwareVolumeTolerance = 1e-4;

// Once per process, at start-up; later calls change nothing. A member whose
// hook is missing keeps the library's behaviour.
void installDeviceSwizzles();
bool deviceSwizzlesInstalled();
// The class operation the application calls on every class that adopts its
// override protocol: the replacements above, and those of the device manager
// and of device references (HDXDeviceManager+TNDeviceIdentity.h).
void vlDoSwizzle();
// Takes out every replacement vlDoSwizzle() put in, for a test of the
// library's own behaviour after other tests of its process installed them;
// vlDoSwizzle() puts them in again. Main thread, with no device in use elsewhere.
void restoreDeviceSwizzlesForTesting();

// The library's own behaviour.
bool tnSetVolume(HDXDevice& device, double volume);
double tnVolume(const HDXDevice& device);
bool tnSetBalance(HDXDevice& device, double balance);
double tnBalance(const HDXDevice& device);
bool tnSetMuted(HDXDevice& device, bool muted);
bool tnIsMuted(const HDXDevice& device);
bool tnSetSampleRate(HDXDevice& device, double sampleRate);
bool tnSetStreamFormat(HDXDevice& device, const HDXBasicStream& format);
std::string tnNameWithSource(const HDXDevice& device);
std::string tnDisplayName(const HDXDevice& device);
std::string tnDisplayNameWithSource(const HDXDevice& device);
void tnSetOverride(HDXDevice& device, std::optional<platform::foundation::Value> value, std::string_view key);

// Caps every volume the application sets; 1.0 when absent or not a number.
// Lowering it leaves the current volume alone. A value that is not a number
// is refused (false, nothing stored).
double maxVolume(const HDXDevice& device);
bool setMaxVolume(HDXDevice& device, double maxVolume);

// The input side is left out of input lists; set on the other direction too.
bool outputOnly(const HDXDevice& device);
void setOutputOnly(HDXDevice& device, bool outputOnly);

// The device reports no hardware volume, so the software volume and mute are
// used; the mute state moves over with it. Set on the other direction too.
bool forceSoftwareVolume(const HDXDevice& device);
void setForceSoftwareVolume(HDXDevice& device, bool force);

// The same hardware offers the other direction too.
bool isDualDevice(const HDXDevice& device);
bool isBluetoothDual(const HDXDevice& device);

// Whether a volume ramp is attached to the device now.
bool hasVolumeRamp(const HDXDevice& device);
