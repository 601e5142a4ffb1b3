// HDXDeviceManager+TNAudioSleepSafeNotifier: device-change notifiers silent while the system sleeps or the session is away, and the subject of device changes.
#include "HDXDeviceManager+TNAudioSleepSafeNotifier.h"

#include <atomic>
#include <mutex>

#include "TNAudioCancellableBag.h"
#include "TNAudioDebugLog.h"
#include "TNAudioEngineLink.h"
#include "platform/AppKit/Workspace.h"
#include "platform/Combine/ObservationPublishers.h"

using platform::combine::AnyCancellable;
using platform::combine::PassthroughSubject;
using platform::observation::Notification;

namespace {

// Wraps a caller's notifier block in a filter that drops announcements during sleep or an inactive
// session, and holds the process-wide subject for device changes. Workspace notices flip a sleep
// flag that the wrapper reads at each announcement; the wake notice also calls the caller's block
// directly, which makes up for what was dropped. The returned token undoes both the registration
// and the subscriptions. The subject is handed out by copy under its mutex, so sending happens
// outside the lock.
struct SubjectSlot {
    std::mutex mutex;
    PassthroughSubject<TNAudioDeviceChange> subject;   // Guarded by mutex.
};

SubjectSlot& subjectSlot()
{
    static auto* slot = new SubjectSlot;   // Never destroyed: senders may run while the process exits.
    return *slot;
}

void debugLine(const char* text)
{
    TNAudioDebugLog([text] { return std::string(text); });
}

} // namespace

PassthroughSubject<TNAudioDeviceChange> deviceChangePassthroughSubject()
{
    std::lock_guard lock(subjectSlot().mutex);
    return subjectSlot().subject;
}

void setDeviceChangePassthroughSubject(PassthroughSubject<TNAudioDeviceChange> subject)
{
    std::lock_guard lock(subjectSlot().mutex);
    subjectSlot().subject = std::move(subject);
}

AnyCancellable addSleepSafeDeviceNotifier(
    HDXDeviceManager& manager, const std::shared_ptr<platform::dispatch::Queue>& queue, HDXDeviceNotifierBlock block)
{
    // Written on the main thread by the workspace's notices, read on `queue`.
    auto sleeping = std::make_shared<std::atomic<bool>>(false);
    auto caller = std::make_shared<const HDXDeviceNotifierBlock>(std::move(block));
    // The token hands this same pointer to removeDeviceNotifier, so the wrapper is shared rather
    // than a local.
    auto registered = std::make_shared<const HDXDeviceNotifierBlock>(
        [sleeping, caller](const HDXDeviceSet& connected, const HDXDeviceSet& disconnected, const HDXDeviceSet& updated) {
            if (sleeping->load()) {
                debugLine("Skipping device update due to sleep");
                return;
            }
            if (!TNAudioEngineLink::isActiveSession()) {
                debugLine("Skipping device update due to inactive session state");
                return;
            }
            (*caller)(connected, disconnected, updated);
        });
    manager.addDeviceNotifier(queue, registered);

    // Held weakly, so neither the wake subscription nor the token keeps the manager alive. The
    // manager must already be owned by a shared_ptr, or shared_from_this throws.
    std::weak_ptr<HDXDeviceManager> weakManager = manager.shared_from_this();
    auto& workspace = platform::appkit::Workspace::shared().notificationCenter();
    auto bag = TNAudioCancellableBag::init();
    platform::combine::notificationPublisher(workspace, platform::appkit::WorkspaceDidWakeNotification)
        .sink([sleeping, caller, weakManager](const Notification&) {
            debugLine("NSWorkspace.didWakeNotification");
            // Cleared before the block runs, so announcements on `queue` pass again from here on.
            // If `queue` is not the main one, the block can run on both threads at once.
            sleeping->store(false);
            auto manager = weakManager.lock();
            if (manager)
                (*caller)({}, {}, manager->connectedDevices());
        })
        .store(bag->cancellable);
    platform::combine::notificationPublisher(workspace, platform::appkit::WorkspaceWillSleepNotification)
        .sink([sleeping](const Notification&) {
            debugLine("NSWorkspace.willSleepNotification");
            sleeping->store(true);
        })
        .store(bag->cancellable);

    // The closure owns the bag, so the subscriptions last as long as the token. If the manager is
    // gone by then, only the removal is skipped.
    return AnyCancellable([weakManager, registered, bag] {
        if (auto manager = weakManager.lock())
            manager->removeDeviceNotifier(registered);
        bag->cancelAll();
    });
}
