// TNModelSourceSharedGraphs: when a source gets a shared graph, which device hosts its effects, and when it
// plays through the proxy player.
#pragma once

// A source normally has one graph per device it plays on. An application
// whose effect editor is open while it plays to several outputs gets one
// shared graph more, in which its effects keep their own unit identities;
// when it is also redirected to one specific device, that graph plays the
// output. Speech and dictation services play through the proxy player when
// they are not redirected or their output is the built-in speakers.
//
// Only the effect host device is stored (on the source, under its own lock).
// Called on the main thread and on graph control's queue; at most one thread
// refreshes a given source at a time. Effects still deferred are loaded
// first only on the main thread.

#include <memory>
#include <vector>

class HDXDevice;
class TNModelSource;

// The outputs an application plays to now that may be captured, a sub-device
// of an aggregate or stacked system output counting as that output; each once.
std::vector<std::shared_ptr<HDXDevice>> activeOutputCaptureDevices(const TNModelSource& source);
bool hasMultipleActiveOutputDevices(const TNModelSource& source);

bool needsSharedGraph(TNModelSource& source);
// Selected neither "No Redirect" nor the system output.
bool isRedirectingToSpecificDevice(const TNModelSource& source);
bool sharedGraphPlaysOutput(TNModelSource& source);
std::shared_ptr<HDXDevice> sharedGraphHostDevice(TNModelSource& source);

std::shared_ptr<HDXDevice> preferredEffectHostingDevice(const TNModelSource& source);
// Chooses the effect host device, stores it on the source (or clears it
// where noted) and answers it.
std::shared_ptr<HDXDevice> refreshSharedEffectHostDevice(TNModelSource& source);
// The device whose format the effects' unit instances take.
std::shared_ptr<HDXDevice> effectFormatHostingDevice(TNModelSource& source);
// Sets every unit effect's graph node to the host's channel count, and the
// instances of the units that must stay alive (or whose editor is open) to its
// rate and channels. `device` none means effectFormatHostingDevice(). Only for
// sources that host effects; runs on the caller's thread.
void syncEffectAudioUnitFormatsUsing(TNModelSource& source, const std::shared_ptr<HDXDevice>& device);

bool needsProxyPlayback(const TNModelSource& source);
// The device the proxy player plays `device`'s audio to, or none.
std::shared_ptr<HDXDevice> localPlaybackPlayerDeviceFor(
    const TNModelSource& source, const std::shared_ptr<HDXDevice>& device);
