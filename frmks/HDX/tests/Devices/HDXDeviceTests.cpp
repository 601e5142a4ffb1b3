// HDXDeviceTests: the archive both ways, which HAL notifications refresh a device, processes, and a device vanishing mid-refresh.
#include "HDXDevice.h"

#include "DeviceTestWorld.h"
#include "HDXAggregateDescription.h"
#include "HDXPropertyAddress.h"
#include "platform/CoreAudio/HALListenerRegistry.h"
#include "platform/Foundation/JSON.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>

using namespace devices_test;
using platform::coreaudio::HALCall;
using platform::coreaudio::HALCallRecord;
using platform::coreaudio::StoredProperty;
using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::JSON;
using platform::foundation::Value;
using platform::observation::Observable;

namespace {

std::string outputReference(const std::string& uid)
{
    return HDXDeviceReference::initWithAttributes(Dictionary {{Value("uid"), Value(uid)}, {Value("i"), Value(false)}}).string();
}

// A two-channel output archive, changed by `edit`.
Dictionary archiveWith(const std::function<void(Dictionary&)>& edit)
{
    // Complete and valid as it stands. Each row's edit is applied last and alters it for that
    // row's purpose, so a different result can be put down to the edit.
    Dictionary archive {
        {Value("vn"), Value(1)},
        {Value("c"), Value(2)},
        {Value("n"), Value("Travel Speaker")},
        {Value("ref"), Value(outputReference("Travel"))},
    };
    edit(archive);
    return archive;
}

// Shares ownership with the int while pointing at its address as if it were a process. The holder
// stays alive as long as the fake does, so two living fakes cannot have the same address and be
// taken for one another.
std::shared_ptr<HDXProcess> fakeProcess(const std::shared_ptr<int>& holder)
{
    // Only the identity of a process matters here; it is never dereferenced.
    return std::shared_ptr<HDXProcess>(holder, reinterpret_cast<HDXProcess*>(holder.get()));
}

} // namespace

TEST(HDXDevice, ArchiveReadBackIsDisconnectedAndWritesTheSameArchive)
{
    DeviceTestWorld test;
    for (const char* uid : {"Speakers", "Mic", kUSBUID}) {
        SCOPED_TRACE(uid);
        // The second argument picks the side: input for the microphone, output for the other two,
        // including the USB device that has both.
        auto original = test.device(uid, std::string(uid) == "Mic");
        ASSERT_TRUE(original);
        Dictionary archive = original->archive();
        auto copy = HDXDevice::initWithArchive(archive);
        ASSERT_TRUE(copy);
        // The archive yields an object of its own and not the one the manager holds for that UID,
        // which is why it can be disconnected while the original is connected.
        EXPECT_NE(copy, original);
        EXPECT_FALSE(copy->isConnected());
        EXPECT_TRUE(copy->isHidden());
        EXPECT_FALSE(copy->isDefault());
        Dictionary again = copy->archive();
        // Pins the number of entries. The loop below proves that nothing from the first archive is
        // missing or changed; the count also catches an entry that just the second one has.
        ASSERT_EQ(again.size(), 19u);
        for (const auto& entry : archive) {
            SCOPED_TRACE(entry.key.description());
            ASSERT_TRUE(again.find(entry.key));
            EXPECT_EQ(*again.find(entry.key), entry.value);
        }
    }
}

TEST(HDXDevice, ArchiveEntriesOfTheWrongShapeReadAsTheirDefaults)
{
    // The manager is not started here, as reading an archive has to work without any connected
    // device.
    DeviceTestWorld test(kWorld, false);
    struct Row {
        const char* name;
        std::function<void(Dictionary&)> edit;
        std::vector<UInt32> stereo;
        std::vector<double> rates;
        double rate;
        std::vector<std::string> sources;
    };
    // A bad entry falls back as a whole. A pair with one invalid channel becomes 1, 2, and a list
    // with one wrong element becomes empty: 44100 with the text "48000" does not leave 44100
    // behind. A rate that is not a number reads as 44100.
    const Row rows[] = {
        {"channel 0 in the pair", [](Dictionary& a) { a.set(Value("sc"), Value(Array {Value(0), Value(2)})); }, {1, 2}, {}, 44100, {}},
        {"channel beyond the count", [](Dictionary& a) { a.set(Value("sc"), Value(Array {Value(1), Value(3)})); }, {1, 2}, {}, 44100, {}},
        {"one channel, pair beyond it",
            [](Dictionary& a) {
                // With a single channel the default pair 1, 2 would itself be out of range, so
                // both sides fall to channel 1.
                a.set(Value("c"), Value(1));
                a.set(Value("sc"), Value(Array {Value(1), Value(2)}));
            },
            {1, 1}, {}, 44100, {}},
        {"a valid pair", [](Dictionary& a) { a.set(Value("sc"), Value(Array {Value(2), Value(1)})); }, {2, 1}, {}, 44100, {}},
        {"a string among the rates", [](Dictionary& a) { a.set(Value("ar"), Value(Array {Value(44100), Value("48000")})); }, {1, 2}, {}, 44100, {}},
        {"a rate of 0", [](Dictionary& a) { a.set(Value("ar"), Value(Array {Value(44100), Value(0)})); }, {1, 2}, {}, 44100, {}},
        {"rates and a rate",
            [](Dictionary& a) {
                a.set(Value("ar"), Value(Array {Value(44100), Value(48000)}));
                a.set(Value("r"), Value(48000));
            },
            {1, 2}, {44100, 48000}, 48000, {}},
        {"a rate that is text", [](Dictionary& a) { a.set(Value("r"), Value("96000")); }, {1, 2}, {}, 44100, {}},
        {"a number among the sources", [](Dictionary& a) { a.set(Value("as"), Value(Array {Value("Line"), Value(3)})); }, {1, 2}, {}, 44100, {}},
        {"sources", [](Dictionary& a) { a.set(Value("as"), Value(Array {Value("Line"), Value("Mic")})); }, {1, 2}, {}, 44100, {"Line", "Mic"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto device = HDXDevice::initWithArchive(archiveWith(row.edit));
        ASSERT_TRUE(device);
        EXPECT_EQ(device->preferredStereoChannels(), row.stereo);
        EXPECT_EQ(device->preferredChannelsForCurrentLayout(), row.stereo);
        EXPECT_EQ(device->availableSampleRates(), row.rates);
        EXPECT_EQ(device->sampleRate(), row.rate);
        EXPECT_EQ(device->availableSources(), row.sources);
        // The signature is the channel count and then the pair: "2[1:2]" for the plain archive,
        // "1[1:1]" for the one with a single channel.
        EXPECT_EQ(device->configSignature(), std::to_string(device->channelCount()) + "[" + std::to_string(row.stereo[0]) + ":"
                + std::to_string(row.stereo[1]) + "]");
        EXPECT_EQ(device->volume(), 1.0);
        EXPECT_EQ(device->balance(), 0.0);   // No balance control: centred.
    }
}

TEST(HDXDevice, ArchivesWithoutVersionReferenceSideOrChannelsAreRefused)
{
    DeviceTestWorld test(kWorld, false);
    struct Row {
        const char* name;
        std::function<void(Dictionary&)> edit;
    };
    // These entries have no usable default, unlike a pair or a rate, so the whole archive is
    // refused. The count has to be judged before it is narrowed: -2 read as unsigned would be a
    // huge count, and 2 to the 33rd does not fit in 32 bits.
    const Row rows[] = {
        {"version 2", [](Dictionary& a) { a.set(Value("vn"), Value(2)); }},
        {"version as text", [](Dictionary& a) { a.set(Value("vn"), Value("1")); }},
        {"no reference", [](Dictionary& a) { a.remove(Value("ref")); }},
        {"reference without a side",
            [](Dictionary& a) { a.set(Value("ref"), Value(HDXDeviceReference::initWithAttributes(Dictionary {{Value("uid"), Value("X")}}).string())); }},
        {"reference that is not JSON", [](Dictionary& a) { a.set(Value("ref"), Value("{uid}")); }},
        {"no channels", [](Dictionary& a) { a.set(Value("c"), Value(0)); }},
        {"negative channels", [](Dictionary& a) { a.set(Value("c"), Value(-2)); }},
        {"channels beyond 32 bits", [](Dictionary& a) { a.set(Value("c"), Value(int64_t(1) << 33)); }},
        {"channel count missing", [](Dictionary& a) { a.remove(Value("c")); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(HDXDevice::initWithArchive(archiveWith(row.edit)), nullptr);
    }
}

TEST(HDXDevice, WirefoldUIDsCarryThePrefixAndASecondColon)
{
    std::string uid = HDXDevice::wirefoldDeviceUIDWithUID("Graph-7");
    EXPECT_EQ(uid, "com.velmora.Wirefold::Graph-7");
    EXPECT_TRUE(HDXDevice::isWirefoldDeviceUID(&uid));
    // A proper beginning of the prefix, shorter than the prefix itself: sharing the first
    // characters is not enough.
    std::string other = "com.velmora.Wire";
    EXPECT_FALSE(HDXDevice::isWirefoldDeviceUID(&other));
    EXPECT_FALSE(HDXDevice::isWirefoldDeviceUID(nullptr));
}

TEST(HDXDevice, OnlyNotificationsThatMatterRefreshAndReachTheManager)
{
    struct Row {
        const char* name;
        AudioObjectPropertySelector selector;
        bool refreshes;
    };
    // Nothing is changed in any row; the notices are merely announced. For volume, mute and pan
    // the device can compare the value and stay quiet, while a notice about the data source or the
    // stream list leads to a refresh in any case.
    const Row rows[] = {
        {"a selector outside the tables", kFourCC("oink"), false},
        {"volume in decibels, unchanged", kFourCC("vold"), false},
        {"mute, unchanged", kFourCC("mute"), false},
        {"pan, unchanged", kFourCC("span"), false},
        {"the data source", kFourCC("ssrc"), true},
        {"the stream list", kFourCC("stm#"), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DeviceTestWorld test;
        auto speakers = test.device("Speakers", false);
        AudioObjectID id = test.id("Speakers");
        DeliveryLog log;
        test.manager->addDeviceNotifier(nullptr, log.block());
        // A refresh reads the device's name, so reads of it show whether one took place. The
        // starting count is taken because the manager's start has already read it.
        size_t reads = test.hal->callCount(id, kFourCC("lnam"), HALCall::GetData);
        test.hal->propertiesChanged(id, {{row.selector, kAudioObjectPropertyScopeOutput, 0}});
        test.world.runUntilIdle();
        // Asks for more reads, not for one more: how often a refresh reads the name does not
        // matter here.
        EXPECT_EQ(test.hal->callCount(id, kFourCC("lnam"), HALCall::GetData) > reads, row.refreshes);
        auto deliveries = log.deliveries();
        EXPECT_EQ(std::any_of(deliveries.begin(), deliveries.end(), [&](const Delivery& d) { return d.updated.contains(speakers); }),
            row.refreshes);
    }
}

TEST(HDXDevice, ChangedVolumeRefreshesAndIsPublished)
{
    DeviceTestWorld test;
    auto speakers = test.device("Speakers", false);
    AudioObjectID id = test.id("Speakers");
    EXPECT_DOUBLE_EQ(speakers->volume(), 0.5);
    std::vector<double> published;
    auto volume = speakers->observe("volume", Observable::New, [&](const Observable::Change& change) {
        published.push_back(*change.newValue.get<double>());
    });
    // 0.25 has an exact value both as the HAL's 32-bit float and as a double, so the comparison
    // below is free of rounding.
    test.hal->setProperty(id, {kFourCC("volm"), kAudioObjectPropertyScopeOutput, 0}, platform::coreaudio::HALPropertyStore::float32(0.25f, true));
    test.world.runUntilIdle();
    EXPECT_DOUBLE_EQ(speakers->volume(), 0.25);
    // There must be a publication, but their number is left open; the last one has to carry the
    // new value.
    ASSERT_FALSE(published.empty());
    EXPECT_DOUBLE_EQ(published.back(), 0.25);
}

TEST(HDXDevice, ObserversReadTheOldValueBeforeAChangeAndTheNewOneAfter)
{
    DeviceTestWorld test;
    auto speakers = test.device("Speakers", false);
    AudioObjectID id = test.id("Speakers");
    std::vector<std::pair<bool, double>> read;
    // With Prior the callback runs twice, before and after the change. It reads the getter instead
    // of the change record, so this tests when the device switches its value: stored too early,
    // the first call would already read 0.25.
    auto volume = speakers->observe("volume", Observable::New | Observable::Prior, [&](const Observable::Change& change) {
        read.emplace_back(change.isPrior, speakers->volume());
    });
    test.hal->setProperty(id, {kFourCC("volm"), kAudioObjectPropertyScopeOutput, 0}, platform::coreaudio::HALPropertyStore::float32(0.25f, true));
    test.world.runUntilIdle();
    EXPECT_EQ(read, (std::vector<std::pair<bool, double>>{{true, 0.5}, {false, 0.25}}));
}

TEST(HDXDevice, NewStreamListReinstallsTheStreamListenersOnlyWhenItDiffers)
{
    DeviceTestWorld test;
    auto speakers = test.device("Speakers", false);
    AudioObjectID id = test.id("Speakers");
    const AudioObjectPropertyAddress streams {kFourCC("stm#"), kAudioObjectPropertyScopeOutput, 0};
    std::vector<UInt32> before = HDXPropertyAddress(&streams).uint32ArrayForObjectID(id);
    ASSERT_EQ(speakers->streamFormatListenerIDs(), std::optional(before));
    size_t listeners = test.hal->listeners().count(before[0]);
    // The device listens for three properties on its stream. The later counts are measured against
    // this.
    EXPECT_EQ(listeners, 3u);

    // Announced, but the same list. The device must compare it with the identifiers it listens on
    // and leave the listeners in place.
    test.hal->propertiesChanged(id, {streams});
    test.world.runUntilIdle();
    EXPECT_EQ(speakers->streamFormatListenerIDs(), std::optional(before));
    EXPECT_EQ(test.hal->listeners().count(before[0]), listeners);

    std::vector<UInt32> after = before;
    // The added identifier belongs to no stream in this world. It serves to make the list differ,
    // and the device is expected to record it all the same.
    after.push_back(before[0] + 1000);
    test.hal->setProperty(id, streams, platform::coreaudio::HALPropertyStore::uint32Array(after));
    test.world.runUntilIdle();
    EXPECT_EQ(speakers->streamFormatListenerIDs(), std::optional(after));
    // Still three on the stream that was in both lists. Installing again without removing first
    // would have made it six.
    EXPECT_EQ(test.hal->listeners().count(before[0]), 3u);

    // Disconnecting takes the stream listeners off, which is allowed on the manager's queue alone,
    // hence the dispatch.
    HDXDeviceManager::dispatch_sync([&] { speakers->disconnect(); });
    EXPECT_EQ(test.hal->listeners().count(before[0]), 0u);
    // What stays is the manager's own stream-list listener.
    EXPECT_EQ(test.hal->listeners().count(id), 1u);
    EXPECT_FALSE(speakers->isListening());
}

TEST(HDXDevice, ProcessReportsChangeOnlyWhatIsNew)
{
    DeviceTestWorld test;
    auto speakers = test.device("Speakers", false);
    auto one = fakeProcess(std::make_shared<int>(1));
    auto two = fakeProcess(std::make_shared<int>(2));
    int publications = 0;
    auto processes = speakers->observe("activeProcesses", Observable::New, [&](const Observable::Change&) { ++publications; });
    auto hogging = speakers->observe("hoggingProcess", Observable::New, [&](const Observable::Change&) { ++publications; });

    // The arguments are a process that started, one that ended, and the hogging one. The first
    // report adds a process (one publication), its repeat nothing, the third adds another and sets
    // the hogging process (two), the fourth ends an unknown process (none), the last ends a known
    // one (one). That makes the four expected at the end.
    EXPECT_TRUE(speakers->updateActiveProcess(one, nullptr, nullptr));
    // Kept across the later reports to show that the getter hands out a set of its own, not a view
    // of the changing one.
    HDXProcessSet handedOut = speakers->activeProcesses();
    EXPECT_FALSE(speakers->updateActiveProcess(one, nullptr, nullptr));
    EXPECT_TRUE(speakers->updateActiveProcess(two, nullptr, two));
    EXPECT_FALSE(speakers->updateActiveProcess(nullptr, fakeProcess(std::make_shared<int>(3)), two));
    EXPECT_TRUE(speakers->updateActiveProcess(nullptr, one, two));
    test.world.runUntilIdle();
    EXPECT_EQ(speakers->activeProcesses(), (HDXProcessSet {two}));
    EXPECT_EQ(speakers->hoggingProcess(), two);
    // A set handed out earlier stays as it was.
    EXPECT_EQ(handedOut, (HDXProcessSet {one}));
    // One publication per key that a report changed.
    EXPECT_EQ(publications, 4);
}

TEST(HDXDevice, DisconnectingAndANewReferenceArePublished)
{
    DeviceTestWorld test;
    auto speakers = test.device("Speakers", false);
    std::vector<std::string> published;
    std::vector<std::shared_ptr<Observable::Observation>> observations;
    for (const char* key : {"isConnected", "deviceID", "deviceUID", "reference"})
        observations.push_back(speakers->observe(key, Observable::New, [&](const Observable::Change& change) {
            published.push_back(change.key);
        }));
    HDXDeviceManager::dispatch_sync([&] { speakers->disconnect(); });
    test.world.runUntilIdle();
    // Sorted because the order in which the keys of one change are published is not part of what
    // is tested.
    std::sort(published.begin(), published.end());
    // The UID and the reference are not published: a disconnected device keeps them, and it is by
    // them that the manager finds the object again.
    EXPECT_EQ(published, (std::vector<std::string> {"deviceID", "isConnected"}));

    published.clear();
    auto travel = HDXDeviceReference::initWithString(outputReference("Travel"));
    ASSERT_TRUE(travel);
    // The UID is derived from the reference, so replacing the reference must announce both keys,
    // and nothing about the connection.
    speakers->setDeviceReference(*travel);
    test.world.runUntilIdle();
    std::sort(published.begin(), published.end());
    EXPECT_EQ(published, (std::vector<std::string> {"deviceUID", "reference"}));
    EXPECT_EQ(speakers->deviceUID(), std::optional<std::string>("Travel"));
}

TEST(HDXDevice, DeviceVanishingDuringARefreshKeepsItsValues)
{
    DeviceTestWorld test;
    auto speakers = test.device("Speakers", false);
    AudioObjectID id = test.id("Speakers");
    // Its own listeners would refresh it between the rename and the removal.
    HDXDeviceManager::dispatch_sync([&] { speakers->_teardownPropertyListeners(); });
    std::atomic<bool> done {false};
    test.hal->setCallObserver([&](const HALCallRecord& call) {
        // Renamed and unplugged between the first reads and the last.
        if (call.objectID == id && call.address.mSelector == kFourCC("ltnc") && call.call == HALCall::GetData && !done.exchange(true)) {
            // Renamed first, so that a refresh that stored what it had read by then could be told
            // from one that stored nothing. The exchange in the condition lets this happen once,
            // even if the property is read again.
            test.hal->renameDevice(id, "Renamed");
            test.hal->removeDevice(id);
        }
    });
    // Called directly, so the refresh and the removal in its middle are over when it returns.
    // False says that nothing was taken over.
    EXPECT_FALSE(speakers->_updateCachedProperties());
    test.hal->setCallObserver(nullptr);
    test.world.runUntilIdle();
    EXPECT_TRUE(done);
    EXPECT_EQ(speakers->name(), "Speakers");
    EXPECT_EQ(speakers->channelCount(), 2u);
    // The refresh did not disconnect the device by itself as far as its result tells; after the
    // world has run until idle the removal must have done so.
    EXPECT_FALSE(speakers->isConnected());
}

// Two aggregates of four output channels that differ only in their second sub-device.
const char* kAggregatesWorld = R"({
  "devices": [
    {"uid": "A", "name": "A", "output": {"streams": [{"channels": 2}]}},
    {"uid": "B", "name": "B", "output": {"streams": [{"channels": 2}]}},
    {"uid": "C", "name": "C", "output": {"streams": [{"channels": 2}]}},
    {"uid": "AB", "name": "AB", "transport": "grup", "output": {"streams": [{"channels": 4}]},
     "aggregate": {"subDevices": ["A", "B"], "composition": {"subdevices": [
        {"uid": "A", "channels-in": 0, "channels-out": 2}, {"uid": "B", "channels-in": 0, "channels-out": 2}]}}},
    {"uid": "AC", "name": "AC", "transport": "grup", "output": {"streams": [{"channels": 4}]},
     "aggregate": {"subDevices": ["A", "C"], "composition": {"subdevices": [
        {"uid": "A", "channels-in": 0, "channels-out": 2}, {"uid": "C", "channels-in": 0, "channels-out": 2}]}}}
  ]
})";

TEST(HDXDevice, AnAggregatesSignatureNamesItsSubDevices)
{
    DeviceTestWorld test(kAggregatesWorld);
    // Channel count, pair and then the sub-devices' UIDs. Without the suffix both aggregates would
    // read "4[1:2]" and could not be told apart.
    EXPECT_EQ(test.device("AB", false)->configSignature(), "4[1:2]:[A,B]");
    EXPECT_EQ(test.device("AC", false)->configSignature(), "4[1:2]:[A,C]");
    EXPECT_EQ(test.device("A", false)->configSignature(), "2[1:2]") << "a plain device has no suffix";
}

TEST(HDXDevice, TheAggregateDescriptionIsKeptByTheRefreshAndPublishedOnlyWhenItChanges)
{
    DeviceTestWorld test(kAggregatesWorld);
    auto aggregate = test.device("AB", false);
    AudioObjectID id = test.id("AB");
    auto kept = aggregate->aggregateDescription();
    ASSERT_NE(kept, nullptr);
    size_t reads = test.hal->callCount(id, kFourCC("acom"), HALCall::GetData);
    // Compares pointers: the getter must return the very object the refresh kept, and the
    // unchanged read count shows that it did not ask the HAL.
    EXPECT_EQ(aggregate->aggregateDescription(), kept);
    EXPECT_EQ(test.hal->callCount(id, kFourCC("acom"), HALCall::GetData), reads) << "the getter reads no HAL";

    int descriptionNotices = 0;
    int nameNotices = 0;
    auto description = aggregate->observe("aggregateDescription", Observable::New, [&](const Observable::Change&) {
        ++descriptionNotices;
    });
    auto name = aggregate->observe("name", Observable::New, [&](const Observable::Change&) { ++nameNotices; });
    test.hal->renameDevice(id, "Renamed");
    test.world.runUntilIdle();
    // The notice about the name proves that a refresh took place; without it, the zero for the
    // description would say nothing.
    EXPECT_EQ(nameNotices, 1);
    EXPECT_EQ(descriptionNotices, 0) << "an equal description is no change";
    // The refresh found an equal description and must keep the old object, so that holders of the
    // pointer see no needless replacement.
    EXPECT_EQ(aggregate->aggregateDescription(), kept);

    // The same sub-devices as before with a name added to the composition, which is enough to make
    // the description unequal.
    auto composition = JSON::read(R"({"name": "Renamed", "subdevices": [
        {"uid": "A", "channels-in": 0, "channels-out": 2}, {"uid": "B", "channels-in": 0, "channels-out": 2}]})");
    ASSERT_TRUE(composition);
    test.hal->setProperty(id, {kFourCC("acom"), kAudioObjectPropertyScopeGlobal, 0},
        platform::coreaudio::HALPropertyStore::object(composition.value(), true));
    test.world.runUntilIdle();
    EXPECT_EQ(descriptionNotices, 1);
    ASSERT_NE(aggregate->aggregateDescription(), nullptr);
    EXPECT_EQ(aggregate->aggregateDescription()->composition(), *composition.value().dictionary());
}

TEST(HDXDevice, ExtensionKeysAreReadWrittenAndAnnouncedWithWhatTheyDeriveFrom)
{
    using platform::observation::AnyValue;
    DeviceTestWorld test;
    auto speakers = test.device("Speakers", false);
    std::map<HDXDevice*, double> store;   // Main thread only.
    // An extension key has a getter, a setter and the keys it derives from. The setter's result is
    // what setValueForKey returns, so a value of the wrong type is refused and the stored level
    // stays. The map gives 0 for a device that has no level yet.
    HDXDevice::addExtensionKey("testLevel", {
        [&store](const std::shared_ptr<HDXDevice>& device) { return AnyValue(store[device.get()]); },
        [&store](const std::shared_ptr<HDXDevice>& device, const AnyValue& value) {
            const double* level = value.get<double>();
            if (level)
                store[device.get()] = *level;
            return level != nullptr;
        },
        {"name"},
    });
    // A null setter makes the key read-only.
    HDXDevice::addExtensionKey("testName", {[](const std::shared_ptr<HDXDevice>& device) { return AnyValue(device->name()); }, nullptr, {}});

    EXPECT_TRUE(speakers->setValueForKey(AnyValue(0.5), "testLevel"));
    EXPECT_FALSE(speakers->setValueForKey(AnyValue(std::string("loud")), "testLevel"));
    EXPECT_EQ(speakers->valueForKey("testLevel"), AnyValue(0.5));
    EXPECT_FALSE(speakers->setValueForKey(AnyValue(std::string("x")), "testName")) << "read-only";
    EXPECT_EQ(speakers->valueForKey("testName"), AnyValue(std::string("Speakers")));
    EXPECT_EQ(speakers->valueForKey("noSuchKey"), AnyValue());

    int announced = 0;
    // Observed after the value was set, so that write is not counted. The one announcement comes
    // from the rename, because the key is declared to derive from the name, although the level
    // itself does not change.
    auto observation = speakers->observe("testLevel", Observable::New, [&](const Observable::Change&) { ++announced; });
    test.hal->renameDevice(test.id("Speakers"), "Renamed");
    test.world.runUntilIdle();
    EXPECT_EQ(announced, 1);
    // Keys are registered for the class and not for this device, and the first one's functions
    // refer to the local map. They are replaced by empty entries before that map goes out of
    // scope.
    HDXDevice::addExtensionKey("testLevel", {});
    HDXDevice::addExtensionKey("testName", {});
}

TEST(HDXDeviceDeathTest, StreamListenersAreRemovedOnlyOnTheManagerQueue)
{
    // The threadsafe style starts the test program anew for the dying child instead of merely
    // forking, since a fork would copy a process whose other threads are missing.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The dying child's settings directory goes with this one.
    platform::defaults::testing::ScratchTemporaryDirectory temporary;
    // The world is built inside the statement, so it is the child that creates and loses it. The
    // child has to die with the given text in its error output; dying for another reason does not
    // pass.
    EXPECT_DEATH(
        {
            DeviceTestWorld test;
            test.device("Speakers", false)->_removeStreamFormatListeners();
        },
        "off the device manager queue");
}
