// HDXDevice+TNAudioChanges: a device's override lock, its change announcements on the main thread, and its property publishers.
#pragma once

// Four ways of telling observers that something about a device changed:
// - the override lock, one recursive lock per device that serialises its
//   override-backed and cached state (withLock);
// - key-path announcements that reach observers on the main thread
//   (notifyWillChange, notifyDidChange: at once on the main queue, otherwise
//   synchronously on it, so a caller must not hold a lock the main thread
//   waits for);
// - the coalesced change signal: any number of notifyChanged() before the
//   main queue's next turn fire the device's `changes` subject once, there;
// - publisher(): one value each time the device becomes connected and each
//   time the HAL reports a change of one property while it stays connected,
//   delivered on the publisher queue.
// Per-device state is attached to the device and released with it. Any thread.

#include <memory>
#include <mutex>
#include <string>
#include <type_traits>

#include "HDXDevice.h"
#include "HDXPropertyAddress.h"
#include "platform/Combine/Publisher.h"
#include "platform/Dispatch/Queue.h"

// The serial queue "com.velmora.tnaudio.publisherQueue" (utility): property
// listeners of publisher() and the cached hardware writes run on it.
const std::shared_ptr<platform::dispatch::Queue>& TNAudioPublisherQueue();

// The device's override lock, made on first request; named
// "com.velmora.tnaudio.hdxdevice.override-lock." and the object's identity.
HDXRecursiveLock& overrideLock(const HDXDevice& device);

// Runs `body` holding the device's override lock and returns its result.
// The lock is recursive: `body` may take it again.
template<typename F>
auto withLock(const HDXDevice& device, F&& body) -> std::invoke_result_t<F&>
{
    std::lock_guard lock(overrideLock(device));
    return body();
}

// Will-change and did-change of `keyPath` on the device, sent on the main thread.
void notifyWillChange(HDXDevice& device, const std::string& keyPath);
void notifyDidChange(HDXDevice& device, const std::string& keyPath);

// Asks for one delivery of the device's change signal; returns at once.
void notifyChanged(const std::shared_ptr<HDXDevice>& device);

// The device's change signal: every value read from one device is the same subject.
platform::combine::Publisher<platform::combine::Void> changes(const HDXDevice& device);

// Starts following the device's connection when called, not when subscribed:
// values sent before anyone subscribes are lost. Cancelling a subscription
// stops the property listener on the publisher queue.
platform::combine::Publisher<platform::combine::Void> publisher(const std::shared_ptr<HDXDevice>& device,
    const HDXPropertyAddress& address);
