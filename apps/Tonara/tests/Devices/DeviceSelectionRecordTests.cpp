// DeviceSelectionRecordTests: what a device selection writes for each storage context, how it reads a record back
// (bad elements, arrangements whose devices are away, the older record), and the undo snapshots' archive cache.
#include "DeviceSelectionController.h"

#include <gtest/gtest.h>

#include "HDXDeviceManager.h"
#include "SelectionTestWorld.h"

using namespace selection_test;
using platform::foundation::Array;
using platform::foundation::Data;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

using DeviceSelectionRecord = SelectionTest;

// Wraps the manager's archive text as Data, the form in which a record holds a device, so expected
// values compare directly with what encode wrote. The archive is dereferenced unchecked, so pass
// only devices that have one.
Value archiveOf(const DevicePtr& device)
{
    return Value(Data::fromString(*HDXDeviceManager::sharedDeviceManager()->archiveForDevice(device)));
}

// The keys a record holds, in order.
std::vector<std::string> keysOf(const Dictionary& record)
{
    std::vector<std::string> keys;
    for (const auto& [key, value] : record)
        keys.push_back(*key.string());
    // Sorted so that the dictionary's own order does not matter; the expected lists in the tests
    // must therefore be written alphabetically.
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Builds a record by hand, with elements taken as they are, so that a test can put in values
// encode would not write. It leaves out the "selected" key, so a decode has to find the selected
// device from "selectedDevices" alone.
Dictionary recordOf(const std::vector<Value>& selected, const std::vector<Value>& history)
{
    Array devices, picks;
    for (const Value& value : selected)
        devices.append(value);
    for (const Value& value : history)
        picks.append(value);
    return Dictionary{{Value("selectedDevices"), Value(devices)}, {Value("history"), Value(picks)}};
}

// Makes a new controller on a device list of its own with each call, so a test can encode with one
// and decode with another, and what arrives must have come through the record.
std::shared_ptr<DeviceSelectionController> applicationSelection()
{
    return DeviceSelectionController::create(std::make_shared<DeviceList>(false), true);
}

} // namespace

// Encodes one unchanged selection under several contexts, so the differences between the records
// come from the context alone. The last part loads the defaults' record into a second controller.
TEST_F(DeviceSelectionRecord, EachStorageContextWritesItsKeys)
{
    const auto selection = applicationSelection();
    selection->setSelectedDevices({device("Headphones")});
    selection->setDeviceSelectionHistory({device("Speakers"), device("Headphones")});
    const Value headphones = archiveOf(device("Headphones"));
    // The defaults context is expected to write this device in place of the selected headphones.
    const Value fallback = archiveOf(noRedirectDevice());

    struct Row {
        const char* what;
        StorageContexts contexts;
        std::vector<std::string> keys;
        // None marks a context that writes no selection. The key list of such a row already says
        // that both selection keys are absent, so the value checks are skipped for it.
        std::optional<Value> selected;
        size_t historyCount;
    };
    const std::vector<std::string> all{"history", "selected", "selectedDevices"};
    const Row rows[] = {
        {"the models file", {StorageContext::store()}, all, headphones, 2},
        {"an undo snapshot", {StorageContext::undo()}, all, headphones, 2},
        {"an undo snapshot for the file too", {StorageContext::undo(), StorageContext::store()}, all, headphones, 2},
        {"an arrangement", {StorageContext::quickConfig(nullptr)}, all, headphones, 2},
        {"the defaults: the default device and no history", {StorageContext::defaults()}, all, fallback, 0},
        {"a drag", {StorageContext::dragndrop()}, {"history"}, std::nullopt, 2},
        {"a check for changes", {StorageContext::isModifiedCheck({})}, {"history"}, std::nullopt, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A new record for each row; a shared one would still hold the keys an earlier context
        // wrote.
        Dictionary record;
        selection->encode(record, row.contexts);
        EXPECT_EQ(keysOf(record), row.keys);
        if (row.selected) {
            EXPECT_EQ(*record.find("selected"), *row.selected);
            // Must be an assertion that stops the test, since the next line indexes into the
            // array.
            ASSERT_TRUE(record.find("selectedDevices")->array());
            EXPECT_EQ((*record.find("selectedDevices")->array())[0], *row.selected);
        }
        // Checked for every row because even the defaults write the key: their 0 stands for an
        // empty array, not for a missing one.
        EXPECT_EQ(record.find("history")->array()->size(), row.historyCount);
    }

    const auto loaded = applicationSelection();
    Dictionary defaults;
    selection->encode(defaults, {StorageContext::defaults()});
    // Moves the second controller off the default first; otherwise the check below could pass
    // without the decode having done anything.
    loaded->setSelectedDevices({device("Speakers")});
    ASSERT_TRUE(loaded->decode(defaults, {LoadContext::load()}));
    EXPECT_EQ(loaded->selectedDevice(), noRedirectDevice()) << "the defaults' record brings the default back";
}

// Shows that an undo encode reuses the archive made by the first one, while a store encode makes a
// new one. The order matters: the first undo encode has to run before the device changes, as it
// fills the cache.
TEST_F(DeviceSelectionRecord, UndoSnapshotsKeepTheArchiveTheDeviceHadFirst)
{
    const auto selection = applicationSelection();
    const DevicePtr headphones = device("Headphones");
    selection->setSelectedDevices({headphones});
    Dictionary first, second, stored;
    selection->encode(first, {StorageContext::undo()});
    // The sample rate is used to make a fresh archive differ from the cached one. The run and the
    // check after it make sure that the new rate has arrived before anything is encoded again.
    ASSERT_TRUE(headphones->setSampleRate(44100));
    world.runUntilIdle();
    ASSERT_EQ(headphones->sampleRate(), 44100);
    selection->encode(second, {StorageContext::undo()});
    selection->encode(stored, {StorageContext::store()});
    EXPECT_EQ(*second.find("selected"), *first.find("selected")) << "taken from the cache";
    EXPECT_NE(*stored.find("selected"), *first.find("selected")) << "the models file archives afresh";
}

TEST_F(DeviceSelectionRecord, AHistoryEntryWithoutAnArchiveIsLeftOutAndTheRestKept)
{
    const auto selection = applicationSelection();
    const auto source = applicationSelection();
    source->setSelectedDevices({device("Headphones")});
    source->setDeviceSelectionHistory({device("Speakers"), device("Headphones")});
    Dictionary record;
    source->encode(record, {StorageContext::store()});
    // This round trip also prepares the next step: it leaves two history entries in the selection,
    // so the empty history expected below can only come from the bad record.
    ASSERT_TRUE(selection->decode(record, {LoadContext::load()}));
    EXPECT_EQ(selection->deviceSelectionHistory(), (std::vector<DevicePtr>{device("Speakers"), device("Headphones")}));

    // A stored history with an element that does not decode is dropped whole; a bad selected element alone.
    const Dictionary bad = recordOf({Value("junk"), archiveOf(device("Interface"))}, {archiveOf(device("Speakers")), Value(3)});
    // Decode still returns true for a partly bad record. The text "junk" is skipped and the
    // interface, the next element, becomes the selected device, while the number 3 costs the
    // history its good speakers entry as well.
    ASSERT_TRUE(selection->decode(bad, {LoadContext::load()}));
    EXPECT_TRUE(selection->deviceSelectionHistory().empty());
    EXPECT_EQ(selection->selectedDevice(), device("Interface"));
}

// Decodes the same record twice with the same device away, so only the load context can explain
// the two results.
TEST_F(DeviceSelectionRecord, AnArrangementWhoseDevicesAreAllAwayLeavesTheChoiceAndTheFileDoesNot)
{
    const auto stored = applicationSelection();
    stored->setSelectedDevices({device("Interface")});
    Dictionary record;
    stored->encode(record, {StorageContext::quickConfig(nullptr)});
    // Unplugged only after encoding, so that the record names a device that was present when it
    // was written.
    unplug("Interface");

    const auto selection = applicationSelection();
    selection->setSelectedDevices({device("Speakers")});
    // Leaving the choice alone is not a failure: decode returns true and the speakers stay
    // selected.
    ASSERT_TRUE(selection->decode(record, {LoadContext::quickConfig()}));
    EXPECT_EQ(selection->selectedDevice(), device("Speakers"));
    // With the load context the device is selected although it is away, so a stored choice is not
    // lost while its device is unplugged.
    ASSERT_TRUE(selection->decode(record, {LoadContext::load()}));
    EXPECT_EQ(selection->selectedDevice(), device("Interface"));
}

TEST_F(DeviceSelectionRecord, ASelectedDeviceOutsideTheSelectedDevicesIsIgnored)
{
    const auto selection = applicationSelection();
    Dictionary record = recordOf({archiveOf(device("Headphones"))}, {});
    // Makes the record contradict itself: "selected" names the speakers, while the list holds only
    // the headphones. The list decides.
    record.set("selected", archiveOf(device("Speakers")));
    ASSERT_TRUE(selection->decode(record, {LoadContext::load()}));
    EXPECT_EQ(selection->selectedDevice(), device("Headphones"));
}

// The older form has a plain UID text under "selectedDevice", in the singular, where the present
// one keeps archives under "selected" and "selectedDevices".
TEST_F(DeviceSelectionRecord, TheOlderRecordOfOneUIDIsStillRead)
{
    struct Row {
        const char* what;
        std::string uid;
        // The device selected before decoding. In the first two rows it differs from the expected
        // one, so a decode that does nothing would fail; in the last it is the same, because an
        // unknown UID has to leave the choice as it was.
        const char* before;
        DevicePtr after;
    };
    const DevicePtr speakers = device("Speakers"), headphones = device("Headphones");
    const Row rows[] = {
        {"a device's UID", "Headphones", "Speakers", headphones},
        {"the default's UID", *noRedirectDevice()->deviceUID(), "Headphones", noRedirectDevice()},
        {"a UID no device has", "Gone", "Speakers", speakers},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const auto selection = applicationSelection();
        selection->setSelectedDevices({device(row.before)});
        const Dictionary older{{Value("type"), Value("DeviceSelectionController")}, {Value("selectedDevice"), Value(row.uid)}};
        // Expected to succeed for the unknown UID too: a device that cannot be found does not make
        // the record unreadable.
        ASSERT_TRUE(selection->decode(older, {LoadContext::load()}));
        EXPECT_EQ(selection->selectedDevice(), row.after);
    }
}
