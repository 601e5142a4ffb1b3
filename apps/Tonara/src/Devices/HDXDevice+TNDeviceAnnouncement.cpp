// HDXDevice+TNDeviceAnnouncement: the pending task per device and its polling.
#include "HDXDevice+TNDeviceAnnouncement.h"

#include <chrono>

#include "HDXDevice+TNAudioChanges.h"
#include "HDXDevice.h"
#include "platform/AppKit/Event.h"
#include "platform/Concurrency/Actor.h"
#include "platform/Concurrency/Async.h"
#include "platform/Concurrency/Cancellation.h"
#include "platform/Concurrency/Sleep.h"
#include "platform/Concurrency/Task.h"
#include "platform/Dispatch/Queue.h"

namespace {

const char kPendingAnnouncementKey = 0;

// Marks the device's one waiting task; main thread only, like its readers.
struct PendingAnnouncement {
    bool waiting = false;
};

PendingAnnouncement& pendingOf(HDXDevice& device)
{
    auto stored = std::static_pointer_cast<PendingAnnouncement>(device.associatedObject(&kPendingAnnouncementKey));
    if (!stored) {
        stored = std::make_shared<PendingAnnouncement>();
        device.setAssociatedObject(&kPendingAnnouncementKey, stored);
    }
    // The device keeps it as long as it lives.
    return *stored;
}

bool mouseButtonDown()
{
    return platform::appkit::Event::pressedMouseButtons() != 0;
}

platform::concurrency::Async<void> announceAfterRelease(std::weak_ptr<HDXDevice> weak)
{
    using namespace std::chrono;
    co_await platform::concurrency::hopTo(platform::concurrency::MainActor::shared());
    const auto interval = duration_cast<platform::dispatch::Duration>(duration<double>(TNDeviceAnnouncementPollInterval));
    bool cancelled = false;
    try {
        while (mouseButtonDown())
            co_await platform::concurrency::sleep(interval);
    } catch (const platform::concurrency::CancellationError&) {
        // Not announced; the next held change starts a task of its own.
        cancelled = true;
    }
    // The device may be gone by the release; then nobody listens for it.
    if (auto device = weak.lock()) {
        pendingOf(*device).waiting = false;
        if (!cancelled)
            notifyChanged(device);
    }
}

} // namespace

void announceChange(const std::shared_ptr<HDXDevice>& device, bool deferWhileMouseDown)
{
    if (!device)
        return;
    if (!deferWhileMouseDown || !mouseButtonDown()) {
        notifyChanged(device);
        return;
    }
    PendingAnnouncement& pending = pendingOf(*device);
    if (pending.waiting)
        return;
    pending.waiting = true;
    (void)platform::concurrency::runTask(announceAfterRelease, std::weak_ptr<HDXDevice>(device));
}

void queueDeviceChangeAnnouncement(const std::shared_ptr<HDXDevice>& device)
{
    if (!device)
        return;
    if (platform::dispatch::Queue::main()->isCurrent()) {
        announceChange(device, true);
        return;
    }
    platform::dispatch::Queue::main()->async([device] { announceChange(device, true); });
}
