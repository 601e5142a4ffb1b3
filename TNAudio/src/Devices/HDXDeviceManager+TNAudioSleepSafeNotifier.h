// HDXDeviceManager+TNAudioSleepSafeNotifier: device-change notifiers silent while the system sleeps or the session is away, and the subject of device changes.
#pragma once

#include <memory>

#include "HDXDeviceManager.h"
#include "platform/Combine/AnyCancellable.h"
#include "platform/Combine/Subject.h"

// One announcement of the device library: the devices that connected, that
// disconnected and that changed.
struct TNAudioDeviceChange {
    HDXDeviceSet connected;
    HDXDeviceSet disconnected;
    HDXDeviceSet updated;
};

// The subject the system-device tracking sends every change of its
// sleep-safe notifier on, made on first use; setting it replaces it for
// later senders. Any thread.
platform::combine::PassthroughSubject<TNAudioDeviceChange> deviceChangePassthroughSubject();
void setDeviceChangePassthroughSubject(platform::combine::PassthroughSubject<TNAudioDeviceChange> subject);

// Registers `block` with the manager on `queue`, dropping each announcement
// that arrives while the system sleeps (from the workspace's will-sleep to
// its did-wake) or while this login session is not the active one, each
// with a debug line. At every wake `block` runs once, on the thread that
// posts the wake (the main thread), with every connected device as updated,
// whatever the session. Cancelling or releasing the token ends all of it.
// A registration starts awake, whatever the system is doing then.
[[nodiscard]] platform::combine::AnyCancellable addSleepSafeDeviceNotifier(
    HDXDeviceManager& manager, const std::shared_ptr<platform::dispatch::Queue>& queue, HDXDeviceNotifierBlock block);
