// Tests of the cached HAL properties: one read, writes behind on the publisher queue, refused writes, and the aggregate views.
#include "HDXDevice+TNAudioHardwareProperties.h"

#include "frmks/HDX/tests/Devices/DeviceTestWorld.h"
#include "HDXAggregateDescription.h"
#include "HDXDevice+TNAudioChanges.h"
#include "HDXPropertyAddress.h"
#include "LooseDevice.h"

#include "platform/Dispatch/Semaphore.h"
#include "platform/Dispatch/Thread.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

using devices_test::DeviceTestWorld;
using platform::coreaudio::HALCall;
using platform::coreaudio::HALCallRecord;
using platform::observation::Observable;

namespace {

constexpr OSStatus kRefused = 0x6e6f7065;   // "nope"

// A and B, a device of the library's own that the manager does not list, and the aggregate of all three.
const char* kAggregateWorld = R"({
  "devices": [
    {"uid": "A", "name": "A", "output": {"streams": [{"channels": 2}]},
     "properties": [{"selector": "lstm", "uint32": 2, "settable": true}]},
    {"uid": "B", "name": "B", "output": {"streams": [{"channels": 2}]}},
    {"uid": "HDX:Internal", "name": "Internal", "output": {"streams": [{"channels": 2}]}},
    {"uid": "ABC", "name": "ABC", "transport": "grup", "output": {"streams": [{"channels": 6}]},
     "aggregate": {"subDevices": ["A", "HDX:Internal", "B"], "main": "A", "composition": {"subdevices": [
        {"uid": "A", "channels-in": 0, "channels-out": 2}, {"uid": "HDX:Internal", "channels-in": 0, "channels-out": 2},
        {"uid": "B", "channels-in": 0, "channels-out": 2}]}}}
  ],
  "defaults": {"output": "A", "soundEffects": "A"}
})";

const AudioObjectPropertySelector kListeningModeSelector = HDXPropertyAddress::listeningMode().selector();
const AudioObjectPropertySelector kMainSubDeviceSelector = HDXPropertyAddress::aggregateMainSubDevice().selector();
const AudioObjectPropertySelector kActiveSubDevicesSelector = HDXPropertyAddress::aggregateActiveSubDeviceList().selector();

// The will/did announcements of one key path, and whether any came off the main thread.
struct Announcements {
    // The callback captures this, so an Announcements must not be copied or moved while it
    // observes. The observation is declared last on purpose: the list and the counter exist before
    // the first callback can use them, and they are destroyed after the observation.
    Announcements(HDXDevice& device, const std::string& keyPath)
        : observation(device.observe(keyPath, Observable::Prior | Observable::New, [this](const Observable::Change& change) {
            offMain += platform::dispatch::isMainThread() ? 0 : 1;
            seen.push_back(change.isPrior ? "will" : "did");
        }))
    {
    }
    std::vector<std::string> seen;
    int offMain = 0;
    std::shared_ptr<Observable::Observation> observation;
};

// What exactly one announced change leaves behind. A second change would add another pair and fail
// the comparison.
const std::vector<std::string> kOnePair {"will", "did"};

class HardwareProperties : public ::testing::Test {
protected:
    // Asks the HAL directly and so goes round the cached value. That is a read of its own, so a
    // test that compares GetData counts takes its starting count after calling this.
    UInt32 halListeningMode()
    {
        UInt32 mode = 0;
        EXPECT_TRUE(HDXPropertyAddress::listeningMode().getUInt32(&mode, world.id("A")));
        return mode;
    }
    // Counts the calls made so far for one device, property and kind of call. Tests mostly compare
    // two counts, since bringing up the world may already have made some.
    size_t calls(const std::string& uid, AudioObjectPropertySelector selector, HALCall call)
    {
        return world.hal->callCount(world.id(uid), selector, call);
    }

    DeviceTestWorld world {kAggregateWorld};
};

} // namespace

TEST_F(HardwareProperties, TheFirstReadAsksTheHALAndLaterReadsDoNot)
{
    auto a = world.device("A", false);
    const size_t before = calls("A", kListeningModeSelector, HALCall::GetData);
    EXPECT_EQ(listeningMode(a), 2u);
    EXPECT_EQ(calls("A", kListeningModeSelector, HALCall::GetData), before + 1);
    // The same value without another HAL call is what proves the cache; the value alone would be
    // the same either way.
    EXPECT_EQ(listeningMode(a), 2u);
    EXPECT_EQ(calls("A", kListeningModeSelector, HALCall::GetData), before + 1);
}

TEST_F(HardwareProperties, AWriteGoesBehindAndIsAnnouncedOnceOnTheMainThread)
{
    auto a = world.device("A", false);
    Announcements announced(*a, "listeningMode");
    setListeningMode(a, 5);
    // The setter only queues the write, so both the HAL value and the announcements are checked
    // after the queues have run dry.
    world.world.runUntilIdle();
    EXPECT_EQ(halListeningMode(), 5u);
    EXPECT_EQ(announced.seen, kOnePair);
    EXPECT_EQ(announced.offMain, 0);
    const size_t reads = calls("A", kListeningModeSelector, HALCall::GetData);
    EXPECT_EQ(listeningMode(a), 5u);
    // The accepted write has also filled the cache, so reading 5 back costs no HAL call.
    EXPECT_EQ(calls("A", kListeningModeSelector, HALCall::GetData), reads);

    const size_t writes = calls("A", kListeningModeSelector, HALCall::SetData);
    // Setting the value already held is dropped: there is no further write and no second pair of
    // announcements.
    setListeningMode(a, 5);
    world.world.runUntilIdle();
    EXPECT_EQ(announced.seen, kOnePair);
    EXPECT_EQ(calls("A", kListeningModeSelector, HALCall::SetData), writes);
}

TEST_F(HardwareProperties, ARefusedWriteKeepsTheOldValueAnnouncesNothingAndTheNextReadAsksTheHAL)
{
    auto a = world.device("A", false);
    // Reading first puts 2 into the cache, so the later extra read can only come from the refusal
    // having emptied it.
    EXPECT_EQ(listeningMode(a), 2u);
    Announcements announced(*a, "listeningMode");
    // This status stays in force until it is set again, so the write of 9 fails however often it
    // is tried.
    world.hal->setWriteStatus(world.id("A"), HDXPropertyAddress::listeningMode().address(), kRefused);
    setListeningMode(a, 9);
    world.world.runUntilIdle();
    EXPECT_TRUE(announced.seen.empty());
    const size_t reads = calls("A", kListeningModeSelector, HALCall::GetData);
    EXPECT_EQ(listeningMode(a), 2u);
    // One more read shows that the refused write left no cached value behind. The device asks the
    // HAL, which still holds 2.
    EXPECT_EQ(calls("A", kListeningModeSelector, HALCall::GetData), reads + 1);

    // Accepted again, the same value is written, not taken for the one already there.
    world.hal->setWriteStatus(world.id("A"), HDXPropertyAddress::listeningMode().address(), 0);
    // If the refused 9 had been remembered as the current value, this call would look like no
    // change and be dropped.
    setListeningMode(a, 9);
    world.world.runUntilIdle();
    EXPECT_EQ(halListeningMode(), 9u);
    EXPECT_EQ(announced.seen, kOnePair);
}

TEST_F(HardwareProperties, WritesReachTheHALInTheOrderMadeWithTheirStatuses)
{
    auto a = world.device("A", false);
    EXPECT_EQ(listeningMode(a), 2u);
    std::mutex mutex;
    std::vector<OSStatus> statuses;   // Guarded by mutex.
    // The observer runs on the thread that makes the HAL call, not on the test's, hence the mutex
    // around the list.
    world.hal->setCallObserver([&](const HALCallRecord& record) {
        if (record.call == HALCall::SetData && record.address.mSelector == kListeningModeSelector) {
            std::lock_guard lock(mutex);
            statuses.push_back(record.status);
        }
    });
    Announcements announced(*a, "listeningMode");
    // Unlike setWriteStatus(), this affects a single call: the first write is refused and the two
    // after it go through, as the status list shows.
    world.hal->injectStatus(world.id("A"), kListeningModeSelector, HALCall::SetData, kRefused);
    // Back to the value held before the first write lands: both writes are made.
    setListeningMode(a, 7);
    setListeningMode(a, 2);
    setListeningMode(a, 4);
    world.world.runUntilIdle();
    // The observer refers to local variables, so it is taken off before they go away. After that
    // the list can be read without the mutex.
    world.hal->setCallObserver(nullptr);
    EXPECT_EQ(statuses, (std::vector<OSStatus> {kRefused, 0, 0}));
    EXPECT_EQ(halListeningMode(), 4u);
    // 7 was refused and 2 was there already: only 4 is a change.
    EXPECT_EQ(announced.seen, kOnePair);
    EXPECT_EQ(listeningMode(a), 4u);
}

TEST_F(HardwareProperties, AWriteForADeviceGoneBeforeItsTurnWritesNothing)
{
    auto a = world.device("A", false);
    LooseDevice loose(world.id("A"), a->reference());
    ASSERT_NE(loose.device(), nullptr);
    auto gate = std::make_shared<platform::dispatch::Semaphore>();
    // Holding the publisher queue keeps the write from running until the device is released. The
    // order of the next steps is the point of the test: queue the write, release the device, then
    // let the queue go.
    TNAudioPublisherQueue()->async([gate] { gate->wait(); });
    const size_t writes = calls("A", kListeningModeSelector, HALCall::SetData);
    setListeningMode(loose.device(), 6);
    loose.release();
    gate->signal();
    world.world.runUntilIdle();
    EXPECT_EQ(calls("A", kListeningModeSelector, HALCall::SetData), writes);
    // The 2 is the value from the world's description, so the 6 never reached the hardware.
    EXPECT_EQ(halListeningMode(), 2u);
}

TEST_F(HardwareProperties, TheMainSubDeviceIsReadByUIDAndAnnouncedAsThePreferredSourceDevice)
{
    auto aggregate = world.device("ABC", false);
    auto a = world.device("A", false);
    auto b = world.device("B", false);
    // The aggregate names A as its main device by UID, and the getter turns that into the
    // manager's own object for A.
    EXPECT_EQ(preferredSubdevice(aggregate), a);

    Announcements source(*aggregate, "preferredSourceDevice");
    // Watches the member's own name to prove that it stays silent. The change is announced under
    // the other key only.
    Announcements own(*aggregate, "preferredSubdevice");
    setPreferredSubdevice(aggregate, b);
    world.world.runUntilIdle();
    EXPECT_EQ(source.seen, kOnePair);
    EXPECT_TRUE(own.seen.empty());
    EXPECT_EQ(preferredSubdevice(aggregate), b);
    // Reads the stored property back from the HAL, which holds the UID string "B" and not a device
    // object.
    auto stored = HDXPropertyAddress::aggregateMainSubDevice().objectForObjectID(world.id("ABC"));
    ASSERT_TRUE(stored && stored->string());
    EXPECT_EQ(*stored->string(), "B");

    // None is kept and announced, and nothing goes to the HAL.
    const size_t writes = calls("ABC", kMainSubDeviceSelector, HALCall::SetData);
    setPreferredSubdevice(aggregate, nullptr);
    world.world.runUntilIdle();
    // The second pair belongs to setting none, so a change that is not written to the HAL is still
    // announced.
    EXPECT_EQ(source.seen, (std::vector<std::string> {"will", "did", "will", "did"}));
    EXPECT_EQ(calls("ABC", kMainSubDeviceSelector, HALCall::SetData), writes);
    // None stays in the cache. A getter that took it for a missing value would ask the HAL again
    // and return B.
    EXPECT_EQ(preferredSubdevice(aggregate), nullptr);
}

TEST_F(HardwareProperties, ActiveSubDevicesAreAnAggregatesOnly)
{
    auto a = world.device("A", false);
    EXPECT_TRUE(activeSubdevices(a).empty());
    // Compared with zero and not with an earlier count: a plain device must not be asked for this
    // list at all, not even while the world is built.
    EXPECT_EQ(calls("A", kActiveSubDevicesSelector, HALCall::GetData), 0u);

    auto aggregate = world.device("ABC", false);
    const std::vector<UInt32> active = world.hal->uint32Array(world.id("ABC"), HDXPropertyAddress::aggregateActiveSubDeviceList().address());
    // Without this check two empty lists would compare equal below and the test would prove
    // nothing.
    ASSERT_FALSE(active.empty());
    EXPECT_EQ(activeSubdevices(aggregate), active);

    // The HAL does not take this list from us: the value read stays.
    Announcements announced(*aggregate, "activeSubdevices");
    setActiveSubdevices(aggregate, {world.id("B")});
    world.world.runUntilIdle();
    // The write is tried exactly once. Its refusal shows in the missing announcement and in the
    // unchanged list.
    EXPECT_EQ(calls("ABC", kActiveSubDevicesSelector, HALCall::SetData), 1u);
    EXPECT_TRUE(announced.seen.empty());
    EXPECT_EQ(activeSubdevices(aggregate), active);
}

TEST_F(HardwareProperties, SubDevicesFollowTheDescriptionAndLeaveOutUnknownOnes)
{
    auto aggregate = world.device("ABC", false);
    ASSERT_NE(aggregate->aggregateDescription(), nullptr);
    // The description lists A, HDX:Internal and B. The middle one has no device in the manager, so
    // the result is A and B, still in the description's order.
    EXPECT_EQ(subdevices(*aggregate), (std::vector<std::shared_ptr<HDXDevice>> {world.device("A", false), world.device("B", false)}));
    // The composition is passed on as it stands, so unlike the list of devices it keeps the entry
    // for HDX:Internal.
    EXPECT_EQ(aggregateComposition(*aggregate), aggregate->aggregateDescription()->composition());
    // A plain device has no aggregate description, and both views then answer with something empty
    // instead of failing.
    EXPECT_TRUE(subdevices(*world.device("A", false)).empty());
    EXPECT_TRUE(aggregateComposition(*world.device("A", false)).empty());
}
