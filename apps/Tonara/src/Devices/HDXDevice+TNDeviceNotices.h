// HDXDevice+TNDeviceNotices: the notices of device events (a new sample rate, exclusive use, a refused output-only or hidden system device, an enforced maximum volume) and the enforcements that come with them.
#pragma once

// The device observers call these when the property concerned changes. Each
// notice is a TNUserNotification with an empty subtitle and the standard
// timeout, posted to the shared center, which applies the user's settings and
// replaces a shown notice of the same id. Where a notice has an action, it
// holds the device, opens the Audio Devices window on it and asks the view
// that carries a focus identifier to come forward.
//
// Main thread: the center, the focus requests and the system-device switches
// live there. The observers hop there with a change delivered elsewhere.

#include <memory>
#include <string>
#include <string_view>

class HDXDevice;
class HDXProcess;

// Volumes this close above the maximum are rounding, not a raise.
inline constexpr double TNMaximumVolumeTolerance = 0.00001;
// A maximum-volume notice goes once the volume is this far below the maximum.
inline constexpr double TNMaximumVolumeDismissMargin = 0.01;

// The texts, each naming the device by its display name in curly quotes.
std::string sampleRateNoticeMessage(const HDXDevice& device, double sampleRate);
std::string exclusiveUseNoticeMessage(const HDXDevice& device, const std::string& processName);
std::string outputOnlyNoticeMessage(const HDXDevice& device);
std::string hiddenSoundEffectsNoticeMessage(const HDXDevice& device);
std::string hiddenDefaultDeviceNoticeMessage(const HDXDevice& device);
std::string maximumVolumeNoticeMessage(const HDXDevice& device);
// The maximum as a whole percent: truncated, except that a product within a
// billionth of a whole percent is that percent (0.29 is 29, not 28).
long long maximumVolumePercent(double maxVolume);
// The identifier the hidden-device control of this device carries.
std::string hiddenDeviceFocusIdentifier(const HDXDevice& device);

// Every new rate gives a notice; the application suspends the id around its own changes.
void postSampleRateNotice(const std::shared_ptr<HDXDevice>& device, double sampleRate);
// Nothing for a process that let go (none) or that no audio source holds.
void postExclusiveUseNotice(const std::shared_ptr<HDXDevice>& device, const std::shared_ptr<HDXProcess>& process);

// The input shown and used instead of an output-only input; none for any
// other device, and none when there is nothing else to use.
std::shared_ptr<HDXDevice> outputOnlyFallbackInput(const std::shared_ptr<HDXDevice>& device);
// An output-only input that is the system input is replaced by its fallback,
// told, and the pick is announced to other programs as long as the device
// stays output-only and connected. Without a fallback it stays.
void enforceOutputOnly(const std::shared_ptr<HDXDevice>& device);

// A hidden device that is the sound-effects device, the default device of its
// direction, or both, gives up each role to its replacement, with a notice
// for each (the later one is shown, as both share an id).
void preventHiddenSystemDevice(const std::shared_ptr<HDXDevice>& device);

// Every volume the device reports, the current one included: one above the
// maximum is brought down to it, told while the device is connected; one
// clearly below it takes a shown maximum-volume notice away.
void enforceMaximumVolume(const std::shared_ptr<HDXDevice>& device, double volume);
void postMaximumVolumeNotice(const std::shared_ptr<HDXDevice>& device);
