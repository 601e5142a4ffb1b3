// HDXDevice+TNDeviceAnnouncement: a device's change signal, held back while a mouse button is down.
#pragma once

// A slider dragged over a device's volume writes many times a second; the
// lists that rebuild on the device's change signal wait for the release. With
// deferral on, a change is signalled at once while no button is held, and
// otherwise by one pending main-actor task per device that looks every 0.05 s
// and signals once after all buttons are up, however many changes came
// meanwhile. The device observers reuse it for volume, balance and mute.

#include <memory>

class HDXDevice;

inline constexpr double TNDeviceAnnouncementPollInterval = 0.05;

// Main thread.
void announceChange(const std::shared_ptr<HDXDevice>& device, bool deferWhileMouseDown);
// Any thread: announceChange() with deferral on, at once on the main thread,
// otherwise queued to the main queue.
void queueDeviceChangeAnnouncement(const std::shared_ptr<HDXDevice>& device);
