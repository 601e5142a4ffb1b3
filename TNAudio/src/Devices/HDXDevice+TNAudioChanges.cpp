// HDXDevice+TNAudioChanges: the override lock, the main-thread announcements, the coalesced change signal and the property publishers.
#include "HDXDevice+TNAudioChanges.h"

#include "HDXPropertyListener.h"
#include "TNAudioImmediateDispatch.h"
#include "platform/Combine/Subject.h"

#include <cstdint>

using platform::combine::AnyCancellable;
using platform::combine::PassthroughSubject;
using platform::combine::Publisher;
using platform::combine::Subscriber;
using platform::combine::Void;
using platform::dispatch::Queue;
using platform::observation::Observable;

namespace {

// What notifyChanged() and changes() attach to a device.
struct ChangeState {
    // The object's address makes the lock's name distinct among living devices.
    explicit ChangeState(const HDXDevice& device)
        : lock("com.velmora.tnaudio.hdxdevice.override-lock." + std::to_string(reinterpret_cast<uintptr_t>(&device)))
    {
    }
    HDXRecursiveLock lock;
    bool pendingChange = false;   // Guarded by lock.
    PassthroughSubject<Void> subject;
};

// Only the address serves, as the key of the attachment; the value is never read.
const char kChangeStateSlot = 0;

// Serialises the first attachment of a device's state: the device's monitor.
std::mutex& attachmentMonitor()
{
    // One mutex for all devices, taken only while a device has no state yet, and never destroyed
    // so that late callers can still use it.
    static auto* monitor = new std::mutex;
    return *monitor;
}

ChangeState& changeState(const HDXDevice& device)
{
    // The attachment is made once and never replaced, so the device keeps it alive for our caller.
    auto& object = const_cast<HDXDevice&>(device);
    if (auto attached = object.associatedObject(&kChangeStateSlot))
        return *static_cast<ChangeState*>(attached.get());
    std::lock_guard monitor(attachmentMonitor());
    // Looked up again under the monitor: if two threads both miss above, the second finds the
    // first one's state here. Without this it would replace that state, leaving the first with a
    // dangling lock.
    if (auto attached = object.associatedObject(&kChangeStateSlot))
        return *static_cast<ChangeState*>(attached.get());
    auto created = std::make_shared<ChangeState>(device);
    object.setAssociatedObject(&kChangeStateSlot, created);
    return *created;
}

// Everything runs on the publisher queue, so it needs no lock.
struct PropertyObserver {
    std::shared_ptr<Observable::Observation> connectedListener;
    // Empty until the first report, so that report passes the repeat test whether it says true or
    // false.
    std::optional<bool> lastConnected;
    std::shared_ptr<HDXPropertyListener> propertyListener;

    // Does nothing when no listener is running, so a disconnection and a later cancellation may
    // both call it.
    void stopListener()
    {
        if (propertyListener)
            propertyListener->stop();
        propertyListener.reset();
    }
};

} // namespace

const std::shared_ptr<Queue>& TNAudioPublisherQueue()
{
    static const auto* queue = new std::shared_ptr<Queue>(Queue::createSerial("com.velmora.tnaudio.publisherQueue",
        platform::dispatch::QoS::Utility));
    return *queue;
}

HDXRecursiveLock& overrideLock(const HDXDevice& device)
{
    return changeState(device).lock;
}

void notifyWillChange(HDXDevice& device, const std::string& keyPath)
{
    // Capturing by reference is sound because syncImmed returns only after the closure has run.
    syncImmed(Queue::main(), [&] { device.willChangeValueForKey(keyPath); });
}

void notifyDidChange(HDXDevice& device, const std::string& keyPath)
{
    syncImmed(Queue::main(), [&] { device.didChangeValueForKey(keyPath); });
}

void notifyChanged(const std::shared_ptr<HDXDevice>& device)
{
    ChangeState& state = changeState(*device);
    {
        std::lock_guard lock(state.lock);
        // Three calls before the main queue's next turn queue one block: the first sets the flag,
        // the other two return here.
        if (state.pendingChange)
            return;
        state.pendingChange = true;
    }
    // Held weakly: a device released before the block runs sends no signal.
    Queue::main()->async([weak = std::weak_ptr<HDXDevice>(device)] {
        auto device = weak.lock();
        if (!device)
            return;
        ChangeState& state = changeState(*device);
        {
            std::lock_guard lock(state.lock);
            // Cleared before sending, so a subscriber that calls notifyChanged() while handling
            // the signal gets another delivery instead of being swallowed by the old flag.
            state.pendingChange = false;
        }
        // Sent with the lock released, so subscribers may wait on threads that need the device's
        // override lock.
        state.subject.send(Void {});
    });
}

Publisher<Void> changes(const HDXDevice& device)
{
    return changeState(device).subject.publisher();
}

Publisher<Void> publisher(const std::shared_ptr<HDXDevice>& device, const HDXPropertyAddress& address)
{
    PassthroughSubject<Void> subject;
    auto observer = std::make_shared<PropertyObserver>();
    std::weak_ptr<HDXDevice> weakDevice = device;
    // The observer owns the observation whose closure holds this pointer; a strong one would be a
    // cycle that never ends.
    std::weak_ptr<PropertyObserver> weakObserver = observer;
    auto connectionChanged = [weakDevice, weakObserver, subject, address](bool connected) {
        auto observer = weakObserver.lock();
        auto device = weakDevice.lock();
        // Repeated reports of the same state stop here, so a second `true` does not replace a
        // running listener.
        if (!observer || !device || observer->lastConnected == connected)
            return;
        observer->lastConnected = connected;
        if (!connected) {
            observer->stopListener();
            return;
        }
        // The device ID is read afresh at each connection, so the listener is made for the ID the
        // device has then.
        observer->propertyListener = HDXPropertyListener::create(device->deviceID(), &address.address(), TNAudioPublisherQueue(),
            device, [subject](const std::shared_ptr<void>&, const AudioObjectPropertyAddress*) { subject.send(Void {}); });
        // Started before the value is sent, so a property change after subscribers read the state
        // is still reported.
        observer->propertyListener->start();
        subject.send(Void {});
    };
    observer->connectedListener = device->observe("isConnected", Observable::Initial | Observable::New,
        [connectionChanged](const Observable::Change& change) {
            const bool* connected = change.newValue.get<bool>();
            // Moves to the serial publisher queue, whichever thread reports the connection, so
            // connection handling never overlaps.
            if (connected)
                TNAudioPublisherQueue()->async([connectionChanged, connected = *connected] { connectionChanged(connected); });
        });
    // This closure keeps the observer alive while the publisher exists. All subscriptions to one
    // result share that observer, so cancelling one ends the listening for the rest: call
    // publisher() once per subscriber.
    return Publisher<Void>([subject, observer](Subscriber<Void> subscriber) {
        AnyCancellable upstream = subject.publisher().subscribe(std::move(subscriber));
        return AnyCancellable([upstream, observer] {
            upstream.cancel();
            // The strong capture keeps the observer alive until the queue has stopped its
            // listener, even if the publisher is gone by then.
            TNAudioPublisherQueue()->async([observer] {
                observer->connectedListener.reset();
                observer->stopListener();
            });
        });
    });
}
