// HDXDeviceManagerTests: hot-plug, side loss, generic recounts, coalesced passes and publication on the simulated audio system.
#include "HDXDeviceManager.h"

#include "DeviceTestWorld.h"
#include "HDXPropertyAddress.h"
#include "platform/Dispatch/Thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

using namespace devices_test;
using platform::coreaudio::HAL;
using platform::coreaudio::StoredProperty;
using platform::observation::Observable;

namespace {

bool contains(const HDXDeviceSet& devices, const std::shared_ptr<HDXDevice>& device)
{
    return devices.contains(device);
}

// An empty stream configuration for one side: the side has no channels now.
StoredProperty noStreams()
{
    StoredProperty property;
    // An AudioBufferList begins with its buffer count, so all-zero bytes say "no buffers". The
    // block still has the full size of the struct, so a reader that checks the size before the
    // count finds a well-formed answer with no channels in it.
    property.bytes.assign(sizeof(AudioBufferList), 0);
    return property;
}

// Whether any delivery so far passes: successive passes deliver in no fixed order.
template<typename Predicate>
bool anyDelivery(const DeliveryLog& log, Predicate predicate)
{
    // The log is fetched once into a local, because begin and end below have to come from the same
    // container.
    auto deliveries = log.deliveries();
    return std::any_of(deliveries.begin(), deliveries.end(), predicate);
}

} // namespace

TEST(HDXDeviceManager, StartListsEverySideOfEveryDevice)
{
    DeviceTestWorld test;
    struct Row {
        const char* uid;
        bool input;
        bool listed;
        UInt32 channels;
    };
    // One row per side asked for, since the two sides of a device are separate objects. The USB
    // device has an input of two channels and an output of four; Speakers has no input, so that
    // lookup must give null. Four of the five rows are listed, which is the size expected of the
    // connected set.
    const Row rows[] = {
        {"Speakers", false, true, 2},
        {"Speakers", true, false, 0},
        {"Mic", true, true, 1},
        {kUSBUID, true, true, 2},
        {kUSBUID, false, true, 4},
    };
    HDXDeviceSet connected = test.manager->connectedDevices();
    EXPECT_EQ(connected.size(), 4u);
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.uid) + (row.input ? " input" : " output"));
        auto device = test.device(row.uid, row.input);
        // Compares presence with the row's expectation first. An unlisted side has no object to
        // question, so the loop then goes on to the next row.
        ASSERT_EQ(device != nullptr, row.listed);
        if (!device)
            continue;
        EXPECT_TRUE(device->isConnected());
        EXPECT_EQ(device->channelCount(), row.channels);
        EXPECT_EQ(device->deviceID(), test.id(row.uid));
        EXPECT_TRUE(contains(connected, device));
        EXPECT_EQ(device->deviceUID(), std::optional<std::string>(row.uid));
    }
    EXPECT_EQ(test.manager->defaultOutputDevice(), test.device("Speakers", false));
    EXPECT_EQ(test.manager->defaultInputDevice(), test.device("Mic", true));
    EXPECT_EQ(test.manager->soundEffectsDevice(), test.device("Speakers", false));
}

TEST(HDXDeviceManager, UnpluggedDeviceComesBackAsTheSameObjects)
{
    DeviceTestWorld test;
    DeliveryLog log;
    test.manager->addDeviceNotifier(nullptr, log.block());
    auto input = test.device(kUSBUID, true);
    auto output = test.device(kUSBUID, false);
    // The identifier is read while the device is still plugged in, because the check after the
    // removal needs the one that went away.
    AudioObjectID oldID = test.id(kUSBUID);
    ASSERT_TRUE(input && output);

    ASSERT_TRUE(test.hal->removeDevice(oldID));
    // Removing the device only sets things going. The manager's pass and its deliveries are
    // finished when the world is idle, so the checks wait for that.
    test.world.runUntilIdle();
    // Set equality rather than membership: both sides must leave in the same delivery, and nothing
    // may connect in it.
    EXPECT_TRUE(anyDelivery(log, [&](const Delivery& d) { return d.disconnected == HDXDeviceSet {input, output} && d.connected.empty(); }));
    EXPECT_FALSE(input->isConnected());
    EXPECT_FALSE(test.manager->connectedDevices().contains(input));
    // The UID still names the objects; the old identifier names nothing.
    EXPECT_EQ(test.device(kUSBUID, true), input);
    EXPECT_EQ(test.manager->deviceWithDeviceID(oldID, true), nullptr);

    // The description has the same UID as before, which is what lets the manager find the two
    // known objects again. The identifier the HAL hands out now is the one the objects must carry
    // from here on.
    AudioObjectID newID = test.hal->addDevice(describedDevice(kUSBUID));
    test.world.runUntilIdle();
    EXPECT_TRUE(anyDelivery(log, [&](const Delivery& d) { return d.connected == HDXDeviceSet {input, output} && d.disconnected.empty(); }));
    EXPECT_EQ(test.manager->deviceWithDeviceID(newID, true), input);
    EXPECT_EQ(test.manager->deviceWithDeviceID(newID, false), output);
    EXPECT_TRUE(output->isConnected());
    // The revived object must take over the new identifier and read its channels again; keeping
    // the values from before the removal would leave it pointing at a device that is gone.
    EXPECT_EQ(output->deviceID(), newID);
    EXPECT_EQ(output->channelCount(), 4u);
    EXPECT_EQ(test.manager->counterpartForDevice(output), input);
}

TEST(HDXDeviceManager, AGenericDeviceBackUnderAnotherUIDRevivesTheArchivedObjects)
{
    DeviceTestWorld test;
    auto output = test.device(kUSBUID, false);
    // The test rests on this precondition. Were the reference not generic, the second UID below
    // would simply name another device and no archived object could be expected back.
    ASSERT_TRUE(output && output->reference().isGeneric());
    ASSERT_TRUE(test.hal->removeDevice(test.id(kUSBUID)));
    test.world.runUntilIdle();
    ASSERT_FALSE(output->isConnected());

    // The same interface back under another UID (other interface numbers): the same generic identity.
    const std::string secondUID = "AppleUSBAudioEngine:Focal Audio:Duo Interface:14200000:3,4";
    // Three registry entries are built from the top down, host device, USB device, engine, because
    // the parent of each lower one is what add returned for the entry above. Host and device share
    // a locationID, and the serial number is the fourth colon-separated field of the new UID.
    platform::iokit::IOKitServiceDescription host;
    host.className = "IOUSBHostDevice";
    host.properties = {{"USB Serial Number", std::string("14200000")}, {"locationID", int64_t(337641473)}};
    platform::iokit::IOKitServiceDescription device;
    device.className = "AppleUSBDevice";
    device.properties = {{"locationID", int64_t(337641473)}};
    device.parent = test.hal->registry()->add(host);
    platform::iokit::IOKitServiceDescription engine;
    engine.className = "AppleUSBAudioEngine";
    // The engine entry carries the new UID, which ties the HAL device added below to this branch
    // of the registry. The branch is complete before that device is added, so it is already there
    // when the pass meets the device.
    engine.properties = {{"IOAudioEngineGlobalUniqueID", secondUID}};
    engine.parent = test.hal->registry()->add(device);
    test.hal->registry()->add(engine);
    // Copied from the first device with just the UID replaced, so that the channels and the rest
    // of the description give no reason to treat it as a different device.
    auto second = describedDevice(kUSBUID);
    second.uid = secondUID;
    AudioObjectID secondID = test.hal->addDevice(second);
    test.world.runUntilIdle();
    EXPECT_EQ(test.manager->deviceWithDeviceID(secondID, false), output) << "the archived object, by generic equality";
    EXPECT_TRUE(output->isConnected());
}

TEST(HDXDeviceManager, LostSideIsKeptInactiveAndReturnsAsTheSameObject)
{
    DeviceTestWorld test;
    DeliveryLog log;
    test.manager->addDeviceNotifier(nullptr, log.block());
    AudioObjectID usb = test.id(kUSBUID);
    auto input = test.device(kUSBUID, true);
    ASSERT_TRUE(input);
    const AudioObjectPropertyAddress inputStreams {kFourCC("slay"), kAudioObjectPropertyScopeInput, 0};
    // The input's stream configuration is saved so that exactly the same bytes can be put back
    // later. The address has input scope, so the output side is left alone throughout.
    StoredProperty streams = test.hal->storedProperty(usb, inputStreams).value();

    test.hal->setProperty(usb, inputStreams, noStreams());
    test.world.runUntilIdle();
    EXPECT_TRUE(anyDelivery(log, [&](const Delivery& d) { return d.disconnected.contains(input); }));
    EXPECT_FALSE(input->isConnected());
    // The HAL device and its identifier are still there; it is the input side alone that no longer
    // answers to that identifier.
    EXPECT_EQ(test.manager->deviceWithDeviceID(usb, true), nullptr);
    // Inactive objects are nobody's counterpart.
    EXPECT_EQ(test.manager->counterpartForDevice(input), nullptr);
    // Looks into the manager's record to see where the object went: from the active slot to the
    // inactive one. That is what keeps it available for the return of the side; a dropped object
    // would have to be replaced by a new one.
    auto records = test.manager->_records();
    auto record = std::find_if(records.begin(), records.end(), [&](const HDXDeviceRecord& r) { return r.deviceID == usb; });
    ASSERT_NE(record, records.end());
    EXPECT_EQ(record->inactiveInput, input);
    EXPECT_EQ(record->input, nullptr);

    // With the saved configuration back, the side has two channels again, and the object from the
    // inactive slot must be the one that connects.
    test.hal->setProperty(usb, inputStreams, streams);
    test.world.runUntilIdle();
    EXPECT_TRUE(anyDelivery(log, [&](const Delivery& d) { return d.connected.contains(input); }));
    EXPECT_EQ(test.manager->deviceWithDeviceID(usb, true), input);
    EXPECT_TRUE(input->isConnected());
    EXPECT_EQ(input->channelCount(), 2u);
}

TEST(HDXDeviceManager, GenericDeviceWithAnotherChannelCountReconnectsInALaterPass)
{
    DeviceTestWorld test;
    DeliveryLog log;
    test.manager->addDeviceNotifier(nullptr, log.block());
    AudioObjectID usb = test.id(kUSBUID);
    auto output = test.device(kUSBUID, false);
    ASSERT_TRUE(output && output->reference().isGeneric());
    const AudioObjectPropertyAddress outputStreams {kFourCC("slay"), kAudioObjectPropertyScopeOutput, 0};
    // Speakers has a two-channel output, so its stream configuration serves as the new one for the
    // USB output, which starts with four channels.
    StoredProperty twoChannels = test.hal->storedProperty(test.id("Speakers"), outputStreams).value();

    // Neither side hears of the change itself, so the next pass finds the cached count stale.
    auto input = test.device(kUSBUID, true);
    HDXDeviceManager::dispatch_sync([&] {
        input->_teardownPropertyListeners();
        output->_teardownPropertyListeners();
    });
    test.hal->setProperty(usb, outputStreams, twoChannels);
    // With both sides' listeners gone, the pass is asked for by hand. It compares the count of 4
    // cached in the object with the 2 the HAL now reports.
    test.manager->needsDevicesUpdate();
    test.world.runUntilIdle();

    // Deliveries of successive passes run concurrently, in no fixed order.
    auto deliveries = log.deliveries();
    // Counts instead of asking whether there is one: exactly one delivery may disconnect the
    // output without connecting it, and exactly one may do the reverse. A disconnect and a connect
    // merged in a single delivery would match neither predicate.
    auto count = [&](auto predicate) { return std::count_if(deliveries.begin(), deliveries.end(), predicate); };
    EXPECT_EQ(count([&](const Delivery& d) { return d.disconnected.contains(output) && !d.connected.contains(output); }), 1);
    EXPECT_EQ(count([&](const Delivery& d) { return d.connected.contains(output) && !d.disconnected.contains(output); }), 1);
    // The generic device keeps its object across the reconnect, now with the new count of 2.
    EXPECT_EQ(test.manager->deviceWithDeviceID(usb, false), output);
    EXPECT_EQ(output->channelCount(), 2u);
}

TEST(HDXDeviceManager, ReportsBeforeAPassYieldOnePass)
{
    DeviceTestWorld test;
    DeliveryLog log;
    test.manager->addDeviceNotifier(nullptr, log.block());
    auto speakers = test.device("Speakers", false);
    auto mic = test.device("Mic", true);
    // Every pass reads the system's device list once.
    auto passes = [&] { return test.hal->callCount(kAudioObjectSystemObject, kFourCC("dev#"), platform::coreaudio::HALCall::GetData); };
    // Starting the manager has already read the list, so the test compares with a count taken now,
    // not with zero.
    const size_t before = passes();
    // Both reports land while the queue is busy, so no pass can start between them.
    HDXDeviceManager::dispatch_sync([&] {
        test.manager->deviceWasUpdated(speakers);
        test.manager->deviceWasUpdated(mic);
        // Checked inside the block on the queue: the reports have raised the flag, but the pass
        // they ask for cannot run until this block returns.
        EXPECT_TRUE(test.manager->_needsDevicesUpdateFlag());
    });
    test.world.runUntilIdle();
    EXPECT_EQ(passes() - before, 1u) << "two reports, one pass";
    auto deliveries = log.deliveries();
    ASSERT_EQ(deliveries.size(), 1u);
    // The one delivery must name both devices; a second report that replaced the first would leave
    // just the microphone here.
    EXPECT_EQ(deliveries[0].updated, (HDXDeviceSet {speakers, mic}));
    EXPECT_TRUE(deliveries[0].connected.empty());
    // The pass has lowered the flag, so a later report can ask for a new one.
    EXPECT_FALSE(test.manager->_needsDevicesUpdateFlag());
}

TEST(HDXDeviceManager, ChangesArePublishedOnTheMainThread)
{
    DeviceTestWorld test;
    auto speakers = test.device("Speakers", false);
    struct Seen {
        std::string key;
        bool onMain;
        platform::observation::AnyValue oldValue;
        platform::observation::AnyValue newValue;
    };
    std::mutex mutex;
    std::vector<Seen> seen;
    auto record = [&](const Observable::Change& change) {
        // The callback notes the thread it runs on, and the test must not presuppose the answer.
        // The lock keeps the vector whole even if a change were to arrive off the main thread.
        std::lock_guard lock(mutex);
        seen.push_back({change.key, platform::dispatch::isMainThread(), change.oldValue, change.newValue});
    };
    auto name = speakers->observe("name", Observable::Old | Observable::New, record);
    auto list = test.manager->observe("connectedDevices", Observable::Old | Observable::New, record);

    // The rename and the new device are each run until idle. That fixes the order in which the two
    // changes are seen, so the checks below can go by index.
    test.hal->renameDevice(test.id("Speakers"), "Desk Speakers");
    test.world.runUntilIdle();
    platform::coreaudio::DeviceDescription extra = describedDevice("Mic");
    extra.uid = "Mic2";
    test.hal->addDevice(extra);
    test.world.runUntilIdle();

    std::lock_guard lock(mutex);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].key, "name");
    EXPECT_TRUE(seen[0].onMain);
    EXPECT_EQ(seen[0].oldValue, platform::observation::AnyValue(std::string("Speakers")));
    EXPECT_EQ(seen[0].newValue, platform::observation::AnyValue(std::string("Desk Speakers")));
    EXPECT_EQ(seen[1].key, "connectedDevices");
    EXPECT_TRUE(seen[1].onMain);
    const auto* before = seen[1].oldValue.get<HDXDeviceSet>();
    const auto* after = seen[1].newValue.get<HDXDeviceSet>();
    // get gives a null pointer when the value holds another type, so both pointers are checked
    // before they are followed.
    ASSERT_TRUE(before && after);
    // The added device is a copy of the microphone, which has an input side alone, so the set
    // grows by one and not by two.
    EXPECT_EQ(after->size(), before->size() + 1);
}

TEST(HDXDeviceManager, AlikeNamesAreNumberedPerSideInIdentifierOrder)
{
    DeviceTestWorld test;
    std::vector<AudioObjectID> added;
    for (const char* uid : {"Twin-A", "Twin-B", "Twin-C"}) {
        // The three twins share a name and differ in their UID. Their identifiers are kept in the
        // order of adding, so index 0 is expected to be "Twin 1", index 1 "Twin 2" and index 2
        // "Twin 3".
        platform::coreaudio::DeviceDescription twin = describedDevice("Speakers");
        twin.uid = uid;
        twin.name = "Twin";
        added.push_back(test.hal->addDevice(twin));
    }
    // An input with the same name as the three outputs. It is alone on its side, so it must
    // neither get a number nor shift those of the outputs.
    platform::coreaudio::DeviceDescription twinInput = describedDevice("Mic");
    twinInput.uid = "Twin-In";
    twinInput.name = "Twin";
    test.hal->addDevice(twinInput);
    test.world.runUntilIdle();
    for (size_t index = 0; index < added.size(); ++index)
        EXPECT_EQ(test.manager->deviceWithDeviceID(added[index], false)->displayName(), "Twin " + std::to_string(index + 1));
    EXPECT_EQ(test.device("Twin-In", true)->displayName(), "Twin");

    // Held before the removal, because the old identifier finds nothing afterwards. The test still
    // needs the object to see that a device that has left loses its number.
    auto first = test.manager->deviceWithDeviceID(added[0], false);
    test.hal->removeDevice(added[0]);
    test.world.runUntilIdle();
    EXPECT_EQ(first->displayName(), "Twin");
    // The numbers close up after the first twin is gone: the second goes from 2 to 1 and the third
    // from 3 to 2.
    EXPECT_EQ(test.manager->deviceWithDeviceID(added[1], false)->displayName(), "Twin 1");
    EXPECT_EQ(test.manager->deviceWithDeviceID(added[2], false)->displayName(), "Twin 2");
}

TEST(HDXDeviceManager, SecondRequestReturnsTheSingleton)
{
    DeviceTestWorld test;
    EXPECT_EQ(HDXDeviceManager::sharedDeviceManager(), test.manager);
    EXPECT_TRUE(HDXDeviceManager::queue()->label() == "HDXDeviceManager");
    // Atomic because the block that writes it belongs to the manager's queue while the test reads
    // it from its own thread.
    std::atomic<bool> onQueue {false};
    HDXDeviceManager::dispatch_sync([&] { onQueue = HDXDeviceManager::isOnDeviceManagerQueue(); });
    EXPECT_TRUE(onQueue);
    // Being on the queue ends with the block: right after dispatch_sync returns, the calling
    // thread must not count as the queue.
    EXPECT_FALSE(HDXDeviceManager::isOnDeviceManagerQueue());
}

TEST(HDXDeviceManager, AHiddenDeviceIsAdoptedAndAMaskedDeviceCarriesTheMark)
{
    const char* world = R"({"devices": [
      {"uid": "Speakers", "name": "Speakers", "output": {"streams": [{"channels": 2}]}},
      {"uid": "Hidden", "name": "Hidden", "hidden": true, "output": {"streams": [{"channels": 2}]}}
    ]})";
    DeviceTestWorld test(world);
    const std::string hidden = "Hidden";
    const std::string speakers = "Speakers";
    EXPECT_FALSE(test.manager->adoptHiddenDevice(&speakers)) << "not hidden: nothing to adopt";
    EXPECT_TRUE(test.manager->adoptHiddenDevice(&hidden));
    // Looked up with no wait in between: the hidden device is adopted by the time
    // adoptHiddenDevice returns.
    EXPECT_NE(test.device(hidden, false), nullptr);

    // A device plugged in after it was masked comes with the mark in its reference.
    const std::string late = "Late";
    // The mask is set for a UID no device has yet. It must be remembered and applied when the
    // device turns up, and must not touch Speakers, whose description the new device copies.
    test.manager->setMaskedDevice(&late);
    auto description = describedDevice("Speakers");
    description.uid = late;
    description.name = late;
    test.hal->addDevice(description);
    test.world.runUntilIdle();
    ASSERT_NE(test.device(late, false), nullptr);
    EXPECT_TRUE(test.device(late, false)->isMasked());
    EXPECT_FALSE(test.device(speakers, false)->isMasked());
}

TEST(HDXDeviceManager, AStreamListChangeStartsAPass)
{
    DeviceTestWorld test;
    auto output = test.device("Speakers", false);
    // The device's own listeners would report it too; only the manager's listener is left.
    HDXDeviceManager::dispatch_sync([&] { output->_teardownPropertyListeners(); });
    auto passes = [&] { return test.hal->callCount(kAudioObjectSystemObject, kFourCC("dev#"), platform::coreaudio::HALCall::GetData); };
    const size_t before = passes();
    // Announces a change without making one. The pass therefore has to be started by the notice
    // itself, since no value differs that something else could have noticed.
    test.hal->propertiesChanged(test.id("Speakers"), {{kFourCC("stm#"), kAudioObjectPropertyScopeOutput, 0}});
    test.world.runUntilIdle();
    EXPECT_EQ(passes() - before, 1u);
}

TEST(HDXDeviceManager, TheRepeatedIdleSleepWriteUsesTheValueCurrentThen)
{
    DeviceTestWorld test;
    const AudioObjectPropertyAddress sleeping {kFourCC("slep"), kAudioObjectPropertyScopeGlobal, 0};
    auto value = [&] { return HDXPropertyAddress(&sleeping).uint32ForObjectID(kAudioObjectSystemObject); };
    auto writes = [&] { return test.hal->callCount(kAudioObjectSystemObject, kFourCC("slep"), platform::coreaudio::HALCall::SetData); };
    // On the simulated clock, this call writes 1 at second 0 and plans a repeat for second 5. The
    // opposite call at second 2 writes 0. When the first repeat comes due it must write 0 too; a
    // repeat that had stored its value would bring the 1 back.
    test.manager->preventAudioFromBlockingIdleSleep();
    test.world.advance(std::chrono::seconds(2));
    test.manager->allowAudioToBlockIdleSleep();
    EXPECT_EQ(value(), std::optional<UInt32>(0));
    // Taken after the write of the second call, so the difference below counts the repeat alone.
    const size_t before = writes();
    test.world.advance(std::chrono::seconds(3));
    EXPECT_EQ(writes(), before + 1) << "the first repeat is due";
    EXPECT_EQ(value(), std::optional<UInt32>(0)) << "it writes what holds now, not what held when it was planned";

    // The audio service restarted: the value is written to it again.
    const size_t beforeRestart = writes();
    test.hal->restartService();
    test.world.runUntilIdle();
    EXPECT_EQ(writes(), beforeRestart + 1);
    // Lets repeats that are still planned come due while the simulated world exists.
    test.world.advance(std::chrono::seconds(5));
}

TEST(HDXDeviceManager, ADeviceAddedBeforeTheListenersStartIsNotLost)
{
    // The second argument keeps the manager from starting, so the observer can be in place before
    // the first read of the device list.
    DeviceTestWorld test(kWorld, false);
    const std::string lateUID = "Late Speakers";
    int listReads = 0;
    test.hal->setCallObserver([&](const platform::coreaudio::HALCallRecord& call) {
        // The first pass has read the list and the listeners are not started yet.
        if (call.objectID == kAudioObjectSystemObject && call.address.mSelector == kFourCC("dev#")
            && call.call == platform::coreaudio::HALCall::GetData && ++listReads == 2) {
            // Added from inside the HAL call. The counter rises for data reads of the device list
            // alone, as it stands last in the condition, and the test for exactly 2 makes this
            // happen once, though adding a device leads to further reads.
            auto late = describedDevice("Speakers");
            late.uid = lateUID;
            late.name = lateUID;
            test.hal->addDevice(late);
        }
    });
    test.start();
    // Taken off before the world runs until idle, so the reads counted below had taken place by
    // the time start returned. The observer also refers to locals of this test.
    test.hal->setCallObserver(nullptr);
    test.world.runUntilIdle();
    EXPECT_GE(listReads, 3) << "the list is read again once the listeners run";
    EXPECT_NE(test.device(lateUID, false), nullptr);
}

// A read of the device list that fails (no server answers) says nothing of which devices are there: the pass keeps
// every device it knows, even one that went meanwhile, and the next pass that reads the list decides, whether a
// change of the list or the service's restart starts it.
TEST(HDXDeviceManager, APassWhoseReadOfTheListFailsKeepsEveryDeviceAndTheNextReadDecides)
{
    using platform::coreaudio::HALCall;
    struct Row {
        const char* name;
        // The HAL call that is made to fail. Reading a list takes a size query and then a data
        // read, and a failure of either must be treated alike.
        HALCall failing;
        bool restart;   // The next read comes with the service's restart, else with a change of the list.
    };
    const Row rows[] = {
        {"its size fails, the restart reads it again", HALCall::GetSize, true},
        {"its data fails, the restart reads it again", HALCall::GetData, true},
        {"its size fails, the next change reads it again", HALCall::GetSize, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DeviceTestWorld test;
        DeliveryLog log;
        test.manager->addDeviceNotifier(nullptr, log.block());
        auto speakers = test.device("Speakers", false);
        auto microphone = test.device("Mic", true);
        auto usbInput = test.device(kUSBUID, true);
        auto usbOutput = test.device(kUSBUID, false);
        ASSERT_TRUE(speakers && microphone && usbInput && usbOutput);
        const HDXDeviceSet known = test.manager->connectedDevices();
        // Counts the same call that will fail. A higher count later proves that a pass really ran
        // into the failure; without that, unchanged devices would prove nothing.
        const size_t reads = test.hal->callCount(kAudioObjectSystemObject, kFourCC("dev#"), row.failing);

        // Set before the removal, so the pass that the removal starts is the one to meet it.
        // Nothing clears the status later: it is used up by the time the next pass reads the list.
        test.hal->injectStatus(kAudioObjectSystemObject, kFourCC("dev#"), row.failing, kAudioHardwareNotRunningError);
        // The device goes while its list cannot be read: its pass keeps it too.
        ASSERT_TRUE(test.hal->removeDevice(test.id(kUSBUID)));
        test.world.runUntilIdle();
        ASSERT_GT(test.hal->callCount(kAudioObjectSystemObject, kFourCC("dev#"), row.failing), reads) << "a pass read the list";
        EXPECT_EQ(test.manager->connectedDevices(), known);
        for (const auto& device : known)
            EXPECT_TRUE(device->isConnected()) << device->name();
        EXPECT_FALSE(anyDelivery(log, [](const Delivery& d) { return !d.disconnected.empty(); }));

        // Two ways to a new read, and both must find the USB device gone. The notice of a list
        // change carries no new list; the difference comes from the removal that the failed pass
        // could not see.
        if (row.restart)
            test.hal->restartService();
        else
            test.hal->propertiesChanged(kAudioObjectSystemObject, {{kFourCC("dev#"), kAudioObjectPropertyScopeGlobal, 0}});
        test.world.runUntilIdle();
        EXPECT_FALSE(usbInput->isConnected());
        EXPECT_FALSE(usbOutput->isConnected());
        // The delivery held back during the failure comes now, with both sides together.
        EXPECT_TRUE(anyDelivery(log, [&](const Delivery& d) { return d.disconnected == HDXDeviceSet {usbInput, usbOutput}; }));
        // The others stay the same objects, connected.
        EXPECT_EQ(test.device("Speakers", false), speakers);
        EXPECT_EQ(test.device("Mic", true), microphone);
        EXPECT_TRUE(speakers->isConnected());
        EXPECT_TRUE(microphone->isConnected());
        EXPECT_EQ(test.manager->connectedDevices(), (HDXDeviceSet {speakers, microphone}));
    }
}

TEST(HDXDeviceManager, IdleSleepPermissionIsWrittenAndRepeatedFiveSecondsLater)
{
    DeviceTestWorld test;
    const AudioObjectPropertyAddress sleeping {kFourCC("slep"), kAudioObjectPropertyScopeGlobal, 0};
    auto writes = [&] { return test.hal->callCount(kAudioObjectSystemObject, kFourCC("slep"), platform::coreaudio::HALCall::SetData); };
    size_t before = writes();
    test.manager->preventAudioFromBlockingIdleSleep();
    // Checked without running the world first: the initial write is done before the call returns.
    EXPECT_EQ(writes(), before + 1);
    EXPECT_EQ(HDXPropertyAddress(&sleeping).uint32ForObjectID(kAudioObjectSystemObject), std::optional<UInt32>(1));
    // Stops one millisecond short of five seconds, where the repeat must not have come yet; the
    // single millisecond added next makes it due.
    test.world.advance(std::chrono::milliseconds(4999));
    EXPECT_EQ(writes(), before + 1);
    test.world.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(writes(), before + 2);
    test.manager->allowAudioToBlockIdleSleep();
    test.manager->allowAudioToBlockIdleSleep();   // Never below zero.
    EXPECT_EQ(HDXPropertyAddress(&sleeping).uint32ForObjectID(kAudioObjectSystemObject), std::optional<UInt32>(0));
    // The second allow had no prevent to match it. The state must be plainly "not allowed", with
    // no debt that would swallow the next prevent.
    EXPECT_FALSE(test.manager->_hardwareSleepingAllowed());
    test.world.advance(std::chrono::seconds(5));
}
