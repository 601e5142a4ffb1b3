// TNModelSource's observers: the volume controller's values become redraws and commits (a dragged volume commits
// at most once per 100 ms and only after a batch of model edits), the device selection's changes become commits
// and redraws, and the selected device's alerts redraw the row.
//
// The controller's values come through the observation bridges, on the main thread after each change; devices
// publish on the threads where they change. Every subscription holds the source through its lifetime token and
// acts on the main queue, where the source and its observers live, so a value never reaches a destroyed source
// nor tells an observer off the main thread.
#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXDevice.h"
#include "ObservedPublishers.h"
#include "QXModelBatch.h"
#include "TNAudioCancellableBag.h"
#include "TNAudioProcessManager.h"
#include "TNModelSource.h"
#include "platform/Combine/ObservationPublishers.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Thread.h"

using platform::combine::AnyCancellable;
using platform::combine::cancelAll;
using platform::combine::keyValuePublisher;
using platform::observation::AnyValue;

void TNModelSource::setupVolumeControllerObservers()
{
    cancelAll(m_volumeControllerCancellable);
    std::shared_ptr<VolumeController> controller = volumeController();
    if (!controller)
        return;
    std::weak_ptr<int> lifetime = lifetimeToken();

    auto volume = [](VolumeController& observed) { return observed.volume(); };
    observedDoublePublisher(volume, controller)
        .dropFirst()
        .sink([this, lifetime](const double&) { actWhileAlive(lifetime, this, [](TNModelSource& source) { source.modelChanged(); }); })
        .store(m_volumeControllerCancellable);

    // Inside a batch of model edits on the main thread a change commits when the batch ends; otherwise
    // the first change of each 100 ms commits at once.
    observedDoublePublisher(volume, controller)
        .dropFirst()
        .filter([this, lifetime](const double&) {
            if (!platform::dispatch::isMainThread())
                return true;
            return !QXModelBatch::defer([this, lifetime] {
                if (lifetime.lock())
                    commitModel();
            });
        })
        .throttle(kVolumeCommitInterval, platform::dispatch::Queue::main(), false)
        .sink([this, lifetime](const double&) { actWhileAlive(lifetime, this, [](TNModelSource& source) { source.commitModel(); }); })
        .store(m_volumeControllerCancellable);

    observedBoolPublisher([](VolumeController& observed) { return observed.muted(); }, controller)
        .dropFirst()
        .sink([this, lifetime](const bool&) {
            actWhileAlive(lifetime, this, [](TNModelSource& source) {
                source.refreshFXBadge();
                source.commitModel();
            });
        })
        .store(m_volumeControllerCancellable);

    // Only a user's change takes the place of a stored volume still to come, not a volume a decode or a
    // fade sets: each one starts the controller's wait for the gesture's end, announced as "setTask".
    observedDoublePublisher(
        [](VolumeController& observed) {
            observed.registrar.access("setTask");
            return 0.0;
        },
        controller)
        .dropFirst()
        .sink([this, lifetime](const double&) {
            actWhileAlive(lifetime, this, [](TNModelSource& source) { source.volumeUpdatePending = false; });
        })
        .store(m_volumeControllerCancellable);
}

void TNModelSource::setupDeviceSelectionObservers()
{
    cancelAll(m_deviceCancellable);
    std::shared_ptr<DeviceSelectionController> selection = m_deviceSelection;
    if (!selection)
        return;
    std::weak_ptr<int> lifetime = lifetimeToken();

    selection->selectedDevicePublisher()
        .dropFirst()
        .removeDuplicates()
        .sink([this, lifetime](const std::shared_ptr<HDXDevice>& device) {
            actWhileAlive(lifetime, this, [device, lifetime](TNModelSource& source) {
                source.cancelDeviceSelectionTask();
                source.commitModel();
                if (!device)
                    return;
                // Earlier devices keep their subscriptions until the next set-up.
                keyValuePublisher(device, "isActive")
                    .sink([source = &source, lifetime](const AnyValue&) {
                        actWhileAlive(lifetime, source, [](TNModelSource& alive) { alive.modelChanged(); });
                    })
                    .store(source.m_deviceCancellable);
            });
        })
        .store(m_deviceCancellable);

    selection->connectingPublisher()
        .dropFirst()
        .removeDuplicates()
        .sink([this, lifetime](const bool&) { actWhileAlive(lifetime, this, [](TNModelSource& source) { source.modelChanged(); }); })
        .store(m_deviceCancellable);

    platform::combine::notificationPublisher(platform::observation::NotificationCenter::defaultCenter(), "TNDeviceIconDidChange")
        .sink([this, lifetime](const platform::observation::Notification& notification) {
            const void* sender = notification.object.get();
            if (!sender)
                return;
            actWhileAlive(lifetime, this, [sender](TNModelSource& source) {
                // The sender is compared by identity: the displayed device or the device it stands for.
                std::shared_ptr<HDXDevice> shown = source.m_deviceSelection ? source.m_deviceSelection->displayDevice() : nullptr;
                if (!shown)
                    return;
                std::shared_ptr<HDXDevice> shownResolved = resolved(shown);
                if (sender == shown.get() || sender == shownResolved.get())
                    source.modelChanged();
            });
        })
        .store(m_deviceCancellable);

    makeAlertObservers().store(m_deviceCancellable);
}

AnyCancellable TNModelSource::makeAlertObservers()
{
    std::shared_ptr<TNAudioCancellableBag> rootBag = TNAudioCancellableBag::init();
    std::shared_ptr<TNAudioCancellableBag> deviceBag = TNAudioCancellableBag::init();
    std::weak_ptr<int> lifetime = lifetimeToken();
    std::weak_ptr<TNAudioCancellableBag> weakDeviceBag = deviceBag;

    m_deviceSelection->selectedDevicePublisher()
        .removeDuplicates()
        .sink([this, lifetime, weakDeviceBag](const std::shared_ptr<HDXDevice>& device) {
            actWhileAlive(lifetime, this, [device, lifetime, weakDeviceBag](TNModelSource& source) {
                std::shared_ptr<TNAudioCancellableBag> bag = weakDeviceBag.lock();
                if (!bag)
                    return;
                bag->cancelAll();
                if (std::shared_ptr<HDXDevice> target = device ? resolved(device) : nullptr) {
                    for (const char* key : {"hoggingProcess", "streamFormat", "isIgnored", "isMuted"}) {
                        keyValuePublisher(target, key)
                            .dropFirst()
                            .receiveOn(platform::dispatch::Queue::main())
                            .sink([source = &source, lifetime](const AnyValue&) {
                                actWhileAlive(lifetime, source, [](TNModelSource& alive) { alive.modelChanged(); });
                            })
                            .store(bag->cancellable);
                    }
                }
                for (int redraw = 0; redraw < 3; ++redraw)
                    source.modelChanged();
            });
        })
        .store(rootBag->cancellable);

    // The engine's process manager is the engine's to start; a source only follows it once it runs.
    if (std::shared_ptr<TNAudioProcessManager> processes = TNAudioProcessManager::existingShared()) {
        processes->hasActiveScreenCapturePublisher()
            .dropFirst()
            .sink([this, lifetime](const bool&) { actWhileAlive(lifetime, this, [](TNModelSource& source) { source.modelChanged(); }); })
            .store(rootBag->cancellable);
    }
    modelChanged();

    return AnyCancellable([rootBag, deviceBag] {
        rootBag->cancelAll();
        deviceBag->cancelAll();
    });
}
