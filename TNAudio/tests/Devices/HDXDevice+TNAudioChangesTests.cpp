// Tests of the override lock, the main-thread announcements, the coalesced change signal and the property publishers.
#include "HDXDevice+TNAudioChanges.h"

#include "LooseDevice.h"

#include "frmks/HDX/tests/Devices/DeviceTestWorld.h"

#include "platform/CoreAudio/HALListenerRegistry.h"
#include "platform/Dispatch/Semaphore.h"
#include "platform/Dispatch/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using devices_test::DeviceTestWorld;
using platform::combine::AnyCancellable;
using platform::combine::Void;
using platform::dispatch::Queue;
using platform::observation::Observable;

namespace {

// Counts a publisher's values and remembers whether each came on the main thread / the publisher queue.
struct Deliveries {
    // The counters are atomic because the sink runs on whichever thread delivers, while the test
    // body reads them from its own.
    std::atomic<int> count {0};
    std::atomic<int> offMain {0};
    std::atomic<int> offPublisherQueue {0};

    // The sink captures this, so a Deliveries has to outlive the subscription. The tests declare
    // the token after it, so that the token is destroyed first.
    AnyCancellable follow(const platform::combine::Publisher<Void>& publisher)
    {
        return publisher.sink([this](const Void&) {
            ++count;
            if (!platform::dispatch::isMainThread())
                ++offMain;
            // Both checks run for each value, but a test reads only the one that fits its
            // publisher: offMain for changes(), offPublisherQueue for publisher(). The other
            // counter may well rise without meaning a failure.
            if (!TNAudioPublisherQueue()->isCurrent())
                ++offPublisherQueue;
        });
    }
};

// Holds the publisher queue while a test subscribes "at once", as a caller
// that subscribes in the statement that made the publisher does.
class PublisherQueuePause {
public:
    // Parks the publisher queue in wait(), so that work queued on it later stays behind this block
    // until the pause ends.
    PublisherQueuePause()
    {
        // The queue's block outlives us: it still leaves wait() after our signal.
        TNAudioPublisherQueue()->async([gate = m_gate] { gate->wait(); });
    }
    // The signal lets the queue go on. Tests keep the pause in an inner block, so that it has
    // ended before runUntilIdle() needs the queue to make progress.
    ~PublisherQueuePause() { m_gate->signal(); }

private:
    std::shared_ptr<platform::dispatch::Semaphore> m_gate = std::make_shared<platform::dispatch::Semaphore>();
};

const HDXPropertyAddress kListeningMode = HDXPropertyAddress::listeningMode();

} // namespace

TEST(DeviceChanges, RequestsBeforeTheMainQueueTurnGiveOneDeliveryOnTheMainThread)
{
    DeviceTestWorld world;
    auto speakers = world.device("Speakers", false);
    Deliveries deliveries;
    AnyCancellable token = deliveries.follow(changes(*speakers));

    auto background = Queue::createSerial("test.background");
    // sync() holds the test thread until all ten requests are made, so the main queue gets no turn
    // between them. The count is therefore still 0 below, and the ten requests then collapse into
    // one delivery.
    background->sync([&] {
        for (int i = 0; i < 10; ++i)
            notifyChanged(speakers);
    });
    EXPECT_EQ(deliveries.count, 0);
    world.world.runUntilIdle();
    EXPECT_EQ(deliveries.count, 1);
    EXPECT_EQ(deliveries.offMain, 0);

    // A request made after the delivery has to start a new round. If the pending state were not
    // cleared on delivery, the count would stay at 1.
    notifyChanged(speakers);
    world.world.runUntilIdle();
    EXPECT_EQ(deliveries.count, 2);
}

TEST(DeviceChanges, EveryReadOfChangesIsTheSameSubject)
{
    DeviceTestWorld world;
    auto speakers = world.device("Speakers", false);
    Deliveries first;
    Deliveries second;
    // Each follow() reads changes() anew. Were a new subject made for each read, the signal would
    // miss at least one of the two subscribers.
    AnyCancellable a = first.follow(changes(*speakers));
    AnyCancellable b = second.follow(changes(*speakers));
    notifyChanged(speakers);
    // The signal of another device must reach neither subscriber, which is why both counts are 1
    // and not 2.
    notifyChanged(world.device(devices_test::kUSBUID, false));
    world.world.runUntilIdle();
    EXPECT_EQ(first.count, 1);
    EXPECT_EQ(second.count, 1);
}

TEST(DeviceChanges, ARequestForADeviceReleasedBeforeDeliveryDeliversNothing)
{
    DeviceTestWorld world;
    auto speakers = world.device("Speakers", false);
    LooseDevice loose(world.id("Speakers"), speakers->reference());
    ASSERT_NE(loose.device(), nullptr);
    Deliveries deliveries;
    AnyCancellable token = deliveries.follow(changes(*loose.device()));
    // The order matters: the request is pending when the device is released, and only then does
    // the main queue get its turn. The subscription is still held, so a count of 0 means that the
    // pending request itself found no device.
    notifyChanged(loose.device());
    loose.release();
    world.world.runUntilIdle();
    EXPECT_EQ(deliveries.count, 0);
}

TEST(DeviceChanges, AnnouncementsReachObserversOnTheMainThreadBeforeTheCallReturns)
{
    DeviceTestWorld world;
    auto speakers = world.device("Speakers", false);
    std::vector<std::string> seen;   // Written on the main thread only.
    std::atomic<int> offMain {0};
    auto observation = speakers->observe("latency", Observable::Prior | Observable::New, [&](const Observable::Change& change) {
        if (!platform::dispatch::isMainThread())
            ++offMain;
        seen.push_back(change.isPrior ? "will" : "did");
    });

    // On the main thread the announcement is made within the call, so the result is checked
    // without running the loop in between.
    notifyWillChange(*speakers, "latency");
    EXPECT_EQ(seen, std::vector<std::string> {"will"});
    notifyDidChange(*speakers, "latency");
    EXPECT_EQ(seen, (std::vector<std::string> {"will", "did"}));

    // From elsewhere the caller waits until the main thread has announced.
    std::atomic<bool> returned {false};
    // A plain variable is enough here: it is written before the atomic flag is set and read only
    // after the flag has been seen.
    size_t seenWhenReturned = 0;
    auto background = Queue::createSerial("test.background");
    background->async([&] {
        notifyWillChange(*speakers, "latency");
        notifyDidChange(*speakers, "latency");
        seenWhenReturned = seen.size();
        returned = true;
    });
    // The background call waits for the main thread, so this thread has to keep serving its queue.
    // A plain blocking wait here would leave both sides waiting for each other.
    world.world.runUntil([&] { return returned.load(); });
    // Two entries came from the calls on the main thread and two from the background, so a count
    // of 4 at the return proves that both background announcements had already been made.
    EXPECT_EQ(seenWhenReturned, 4u);
    EXPECT_EQ(offMain, 0);
}

TEST(DeviceChanges, OverrideLockIsOnePerDeviceAndRecursive)
{
    DeviceTestWorld world;
    auto speakers = world.device("Speakers", false);
    auto headphones = world.device(devices_test::kUSBUID, false);

    std::atomic<HDXRecursiveLock*> first {nullptr};
    std::atomic<HDXRecursiveLock*> second {nullptr};
    // Two threads ask at about the same time, so that creating the lock on first use is put to the
    // test as well as finding it again.
    std::thread a([&] { first = &overrideLock(*speakers); });
    std::thread b([&] { second = &overrideLock(*speakers); });
    a.join();
    b.join();
    EXPECT_EQ(first.load(), second.load());
    EXPECT_NE(&overrideLock(*headphones), first.load());
    // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
    // rest of the name open.
    EXPECT_EQ(first.load()->name().rfind("com.velmora.tnaudio.hdxdevice.override-lock.", 0), 0u);

    // The inner call takes a lock that this thread already holds, which would hang if the lock
    // were not recursive. The 7 also shows that the result passes out through both levels.
    int nested = withLock(*speakers, [&] { return withLock(*speakers, [] { return 7; }); });
    EXPECT_EQ(nested, 7);
}

TEST(DevicePropertyPublisher, AConnectedDeviceSendsOnceAtOnceThenForEachChange)
{
    DeviceTestWorld world;
    auto speakers = world.device("Speakers", false);
    Deliveries deliveries;
    AnyCancellable token;
    {
        // With the queue held, the value for the already connected device cannot be sent before
        // the sink is attached, so the first count of 1 does not depend on timing.
        PublisherQueuePause pause;
        token = deliveries.follow(publisher(speakers, kListeningMode));
    }
    world.world.runUntilIdle();
    EXPECT_EQ(deliveries.count, 1);

    world.hal->propertiesChanged(world.id("Speakers"), {kListeningMode.address()});
    world.world.runUntilIdle();
    EXPECT_EQ(deliveries.count, 2);
    // Another property of the device is not this publisher's business.
    world.hal->propertiesChanged(world.id("Speakers"), {HDXPropertyAddress::deviceActualSampleRate().address()});
    world.world.runUntilIdle();
    EXPECT_EQ(deliveries.count, 2);
    EXPECT_EQ(deliveries.offPublisherQueue, 0);
}

TEST(DevicePropertyPublisher, FollowsUnplugAndReconnectionThroughAFreshListener)
{
    DeviceTestWorld world;
    const std::string uid = devices_test::kUSBUID;
    // The ID is looked up by UID at each use and not kept, since the device may come back under
    // another one.
    auto unplug = [&] {
        world.hal->removeDevice(world.id(uid));
        world.world.runUntilIdle();
    };
    auto plugIn = [&] {
        world.hal->addDevice(devices_test::describedDevice(uid));
        world.world.runUntilIdle();
    };
    // This pointer is kept through each unplugging, and the checks below expect the same object to
    // be connected again rather than replaced.
    auto headphones = world.device(uid, false);
    unplug();
    ASSERT_FALSE(headphones->isConnected());

    Deliveries deliveries;
    // No pause is needed here: a disconnected device has nothing to send at subscription, so the
    // count stays 0 until it is plugged in.
    AnyCancellable token = deliveries.follow(publisher(headphones, kListeningMode));
    world.world.runUntilIdle();
    EXPECT_EQ(deliveries.count, 0);

    plugIn();
    ASSERT_TRUE(headphones->isConnected());
    // The reconnection counts as a value by itself, before any property has been reported as
    // changed.
    EXPECT_EQ(deliveries.count, 1);
    world.hal->propertiesChanged(world.id(uid), {kListeningMode.address()});
    world.world.runUntilIdle();
    EXPECT_EQ(deliveries.count, 2);

    // Of these two steps only the reconnection sends a value, which takes the count from 2 to 3.
    unplug();
    plugIn();
    EXPECT_EQ(deliveries.count, 3);
    // One value per change: the listener of the first connection is gone.
    world.hal->propertiesChanged(world.id(uid), {kListeningMode.address()});
    world.world.runUntilIdle();
    EXPECT_EQ(deliveries.count, 4);
}

TEST(DevicePropertyPublisher, CancellingStopsTheListener)
{
    DeviceTestWorld world;
    auto speakers = world.device("Speakers", false);
    // The device may have listeners of its own already, so the test compares against this number
    // and not against zero.
    const size_t listenersBefore = world.hal->listeners().count(world.id("Speakers"));
    Deliveries deliveries;
    AnyCancellable token;
    {
        PublisherQueuePause pause;
        token = deliveries.follow(publisher(speakers, kListeningMode));
    }
    world.world.runUntilIdle();
    EXPECT_EQ(world.hal->listeners().count(world.id("Speakers")), listenersBefore + 1);

    token.cancel();
    // The listener is counted only after the queues are idle, so cancelling need not have removed
    // it by the time cancel() returns.
    world.world.runUntilIdle();
    EXPECT_EQ(world.hal->listeners().count(world.id("Speakers")), listenersBefore);
    world.hal->propertiesChanged(world.id("Speakers"), {kListeningMode.address()});
    world.world.runUntilIdle();
    // The one value is that sent at subscription. The change reported after cancelling adds
    // nothing.
    EXPECT_EQ(deliveries.count, 1);
}
