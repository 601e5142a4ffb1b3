// TNModelSourceTopology: the per-source decisions a source's graphs are laid out on: channels, rate, target
// devices, capture modes and the holder node.
#pragma once

// Each call reads the current source and device model and keeps nothing.
// Callers run on graph control's queue or on the main thread; an
// application's processes are read under its lock, the output groups under
// the list's lock and a group's route under its own.

#include <cstdint>
#include <memory>
#include <vector>

class HDXDevice;
class TNModelSource;
class WLSourceNode;

// Even and at least 2: the target's layout, bounded by the graph device's
// own when the selection follows the default.
uint32_t graphChannelCountFor(const TNModelSource& source, const std::shared_ptr<HDXDevice>& device);
// The device's rate within 44.1 … 192 kHz; 44.1 kHz for a rate that is no number.
double graphSampleRateFor(const TNModelSource& source, const std::shared_ptr<HDXDevice>& device);

// Where audio captured on `device` goes: the outputs an application is heard
// on when it is captured through the stereo mix-down device without a
// redirect (possibly none), otherwise the one redirect device.
std::vector<std::shared_ptr<HDXDevice>> targetDevices(
    const TNModelSource& source, const std::shared_ptr<HDXDevice>& device);
// The first target device, or the redirect device when there is none.
std::shared_ptr<HDXDevice> primaryTargetDevice(
    const TNModelSource& source, const std::shared_ptr<HDXDevice>& device);

// True: capture without muting the source at its output device, and build
// neither pass-through nor redirect outputs.
bool leavesAudioUntouched(const TNModelSource& source, const std::shared_ptr<HDXDevice>& device);
// Whether a capture of the source on the device may wait until the device is in use.
bool onDemandFor(const TNModelSource& source, const std::shared_ptr<HDXDevice>& device);
// The device whose workgroup the source's graph on `device` follows.
std::shared_ptr<HDXDevice> workgroupDeviceFor(
    TNModelSource& source, const std::shared_ptr<HDXDevice>& device);

// The source node with which a holder graph keeps the source captured on the
// device, muted there: none when the source's audio is left untouched there,
// or when the source is neither an application nor the sound effects.
std::shared_ptr<WLSourceNode> holderSourceNodeWithDevice(
    const TNModelSource& source, const std::shared_ptr<HDXDevice>& device, uint32_t channels);
