// PreferredDeviceOrderStoreTests: the order's numbers and lists: sorting, writing, seeding, storing only changes,
// the devices each role offers, forgetting, and stored lists read all or nothing.
#include "PreferredDeviceOrderStore.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "HDXDevice+TNDeviceControl.h"
#include "HDXDevice+TNDeviceNames.h"
#include "HDXDevice.h"
#include "HDXDeviceManager.h"
#include "MWDebugCenter.h"
#include "SelectionTestWorld.h"
#include "StoredLists.h"
#include "SystemDefaultChanges.h"
#include "SystemDevicePicks.h"
#include "TNPreferences.h"
#include "UserDefault.h"
#include "frmks/HDX/tests/Devices/DeviceTestWorld.h"
#include "platform/Combine/Publisher.h"
#include "platform/Foundation/Array.h"
#include "platform/Foundation/Data.h"

using platform::foundation::Array;
using platform::foundation::Data;
using platform::foundation::Value;
using Pane = PriorityDeviceSheetPane;
using DevicePtr = std::shared_ptr<HDXDevice>;
using Devices = std::vector<DevicePtr>;

namespace {

// The devices are picked for the edge cases: "Studio" and "STUDIO" differ only in case, the meter
// cannot be a default device, and the duo interface has both directions. Several display names
// differ from their UIDs, as with "Mic" and "Microphone".
const char* kOrderWorld = R"({
  "devices": [
    {"uid": "Speakers", "name": "Speakers", "manufacturer": "Maker", "modelUID": "Speakers:1", "transport": "bltn",
     "output": {"streams": [{"channels": 2}]}},
    {"uid": "Headphones", "name": "Headphones", "manufacturer": "Maker", "modelUID": "Headphones:1", "transport": "usb ",
     "output": {"streams": [{"channels": 2}]}},
    {"uid": "Studio", "name": "Studio", "manufacturer": "Maker", "modelUID": "Studio:1", "transport": "usb ",
     "output": {"streams": [{"channels": 2}]}},
    {"uid": "StudioLoud", "name": "STUDIO", "manufacturer": "Maker", "modelUID": "StudioLoud:1", "transport": "usb ",
     "output": {"streams": [{"channels": 2}]}},
    {"uid": "Meter", "name": "Meter", "manufacturer": "Maker", "modelUID": "Meter:1", "transport": "usb ",
     "output": {"canBeDefault": false, "streams": [{"channels": 2}]}},
    {"uid": "Mic", "name": "Microphone", "manufacturer": "Maker", "modelUID": "Mic:1", "transport": "bltn",
     "input": {"streams": [{"channels": 1}]}},
    {"uid": "Duo", "name": "Duo Interface", "manufacturer": "Maker", "modelUID": "Duo:1", "transport": "usb ",
     "input": {"streams": [{"channels": 2}]}, "output": {"streams": [{"channels": 2}]}}
  ],
  "defaults": {"input": "Mic", "output": "Speakers", "soundEffects": "Speakers"}
})";

// Members are built in declaration order: the application members are installed before the world
// is made. The subscription comes last, so it is the first to be destroyed, before the counter it
// adds to and the world.
class PreferredOrderStore : public ::testing::Test {
protected:
    PreferredOrderStore()
    {
        // Remembered devices and picks are held outside the fixture, so what an earlier test left
        // has to go before this one starts.
        forgetKnownDevices();
        systemDevicePicks().clear();
        // Counts the announcements of the shared preferences. Tests use the count to tell a real
        // write from a skipped one, and set it back to zero when their own preparation has already
        // written.
        m_writes = preferences().objectWillChange.publisher().sink([this](platform::combine::Void) { ++writes; });
    }
    ~PreferredOrderStore() override
    {
        forgetKnownDevices();
        // The lists are in the user defaults and would outlive the test, so all three are removed.
        // A test that seeds needs to find them empty.
        for (const Pane pane : kAllPriorityPanes)
            (void)userDefaultStore(listKey(pane), std::nullopt);
        world.runUntilIdle();
    }

    static TNPreferences& preferences() { return *TNPreferences::shared(); }
    // Spells out the three defaults keys itself. They have to match the ones the store uses, or
    // the destructor would leave the stored lists behind.
    static std::string listKey(Pane pane)
    {
        return pane == Pane::input ? "priorityInputs" : pane == Pane::soundEffects ? "prioritySFX" : "priorityOutputs";
    }
    // Looks a device up by UID and direction, and records a failure if it is not there, so a
    // mistyped UID is reported by name.
    DevicePtr output(const std::string& uid) const
    {
        DevicePtr found = devices.device(uid, false);
        EXPECT_TRUE(found) << uid;
        return found;
    }
    DevicePtr input(const std::string& uid) const
    {
        DevicePtr found = devices.device(uid, true);
        EXPECT_TRUE(found) << uid;
        return found;
    }
    // Turns a list into display names so that a failed comparison can be read; a null entry shows
    // as "?".
    static std::vector<std::string> names(const Devices& list)
    {
        std::vector<std::string> made;
        for (const DevicePtr& device : list)
            made.push_back(device ? device->displayName() : "?");
        return made;
    }
    // Sets a device's number directly, without the store's own writing. None removes it, and
    // values that are no numbers can be put in as well. Output and input use the same key, so a
    // number given for one pane also counts for the other on that device.
    static void number(const DevicePtr& device, Pane pane, std::optional<Value> value)
    {
        device->setOverride(std::move(value), priorityKey(pane));
    }
    // Gives the archive in the form stored lists hold it. A device without one makes value()
    // throw, which fails the test at once.
    Value archiveOf(const DevicePtr& device) const
    {
        return Value(Data::fromString(devices.manager->archiveForDevice(device).value()));
    }

    const bool installed = selection_test::installApplicationMembers();
    devices_test::DeviceTestWorld devices{kOrderWorld};
    platform::testing::World& world = devices.world;
    int writes = 0;

private:
    platform::combine::AnyCancellable m_writes;
};

TEST_F(PreferredOrderStore, PanesKeysAndDescriptions)
{
    struct Row {
        int raw;
        std::optional<Pane> pane;
        std::string_view description;
        std::string_view key;
        PriorityDeviceKey::Role role;
    };
    // Output and input share one key but have different roles; sound effects have a key of their
    // own. So the key alone does not tell which pane a number was written for.
    const Row rows[] = {
        {0, Pane::output, "output", "TNDeviceSortPriority", PriorityDeviceKey::Role::output},
        {1, Pane::input, "input", "TNDeviceSortPriority", PriorityDeviceKey::Role::input},
        {2, Pane::soundEffects, "Sound Effects", "TNDeviceSFXSortPriority", PriorityDeviceKey::Role::soundEffects},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.raw);
        ASSERT_EQ(priorityPaneFromRawValue(row.raw), row.pane);
        EXPECT_EQ(rawValue(*row.pane), row.raw);
        EXPECT_EQ(priorityPaneDescription(*row.pane), row.description);
        EXPECT_EQ(priorityKey(*row.pane), row.key);
        EXPECT_EQ(priorityRole(*row.pane), row.role);
    }
    // Tries the values just outside both ends of the range, -1 and 3, and one far beyond.
    for (const int outside : {-1, 3, 100})
        EXPECT_EQ(priorityPaneFromRawValue(outside), std::nullopt) << outside;
}

// The rules of the order: numbers from 0 up are placed, greater first, and the rest follow by name
// without regard to case. Ties keep the order in which they were handed in.
TEST_F(PreferredOrderStore, PlacedByNumberThenUnplacedByName)
{
    struct Row {
        const char* what;
        std::map<std::string, std::optional<Value>> numbers;   // By device UID; absent ones have none.
        std::vector<std::string> given;                          // UIDs in the order handed in.
        std::vector<std::string> expected;                       // Display names.
    };
    // In the second row the text "9" does not count as a number, or the headphones would come
    // first. Studio's 2 changes nothing there, as it is not among the devices handed in.
    const Row rows[] = {
        {"0 is placed and goes before every unplaced device",
            {{"Speakers", Value(0.0)}}, {"Headphones", "Studio", "Speakers"}, {"Speakers", "Headphones", "Studio"}},
        {"-1, none and a text are all unplaced, by name",
            {{"Speakers", Value(-1.0)}, {"Headphones", Value("9")}, {"Studio", Value(2.0)}},
            {"Speakers", "Headphones", "Duo"}, {"Duo Interface", "Headphones", "Speakers"}},
        {"greater numbers first",
            {{"Speakers", Value(1.0)}, {"Headphones", Value(3.0)}, {"Studio", Value(2.0)}},
            {"Speakers", "Headphones", "Studio"}, {"Headphones", "Studio", "Speakers"}},
        {"equal numbers keep the order they came in",
            {{"Speakers", Value(2.0)}, {"Headphones", Value(2.0)}}, {"Speakers", "Headphones"}, {"Speakers", "Headphones"}},
        {"the same the other way round",
            {{"Speakers", Value(2.0)}, {"Headphones", Value(2.0)}}, {"Headphones", "Speakers"}, {"Headphones", "Speakers"}},
        {"names differing in case only keep the order they came in",
            {}, {"StudioLoud", "Studio", "Headphones"}, {"Headphones", "STUDIO", "Studio"}},
        {"and the other way round", {}, {"Studio", "StudioLoud"}, {"Studio", "STUDIO"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Devices given;
        for (const std::string& uid : row.given)
            given.push_back(output(uid));
        // Clears the numbers of the devices handed in before the row sets its own, because the
        // rows share one world.
        for (const DevicePtr& device : given)
            number(device, Pane::output, std::nullopt);
        for (const auto& [uid, value] : row.numbers)
            number(output(uid), Pane::output, value);
        EXPECT_EQ(names(sortedByPriority(given, Pane::output)), row.expected);
        // Cleared by the row's numbers and not by its list, so that a device that was numbered but
        // not handed in is reset too.
        for (const auto& [uid, value] : row.numbers)
            number(output(uid), Pane::output, std::nullopt);
    }
}

// Gives each device a number under a different key, so each is placed in one order and unplaced in
// the other.
TEST_F(PreferredOrderStore, SoundEffectsReadTheirOwnKey)
{
    const DevicePtr speakers = output("Speakers");
    const DevicePtr headphones = output("Headphones");
    number(speakers, Pane::output, Value(5.0));
    number(headphones, Pane::soundEffects, Value(1.0));
    EXPECT_EQ(sortPriority(*speakers), 5);
    // Without a number under the asked key the priority reads as -1; the 5 under the output key is
    // not used in its place.
    EXPECT_EQ(sfxSortPriority(*speakers), -1);
    EXPECT_EQ(sfxSortPriority(*headphones), 1);
    EXPECT_TRUE(priorityOrdered(*speakers, *headphones, Pane::output));
    EXPECT_FALSE(priorityOrdered(*speakers, *headphones, Pane::soundEffects));
    // The speakers are handed in first and have the greater number, but only under the other key.
    // For sound effects the headphones' 1 is the only number, so they lead.
    EXPECT_EQ(names(sortedByPriority({speakers, headphones}, Pane::soundEffects)), (std::vector<std::string> {"Headphones", "Speakers"}));
}

// writePriorityOrder numbers a list by position: three devices get 3, 2 and 1, so that sorting by
// greater number first gives the same order again.
TEST_F(PreferredOrderStore, WritingNumbersFromTheCountDownToOne)
{
    Devices order {output("Studio"), output("Speakers"), output("Headphones")};
    // An old number far above the new ones. If it were not replaced, the headphones would still
    // sort first although they are now last.
    number(output("Headphones"), Pane::output, Value(50.0));
    writePriorityOrder(order, Pane::output);
    EXPECT_EQ(names(order), (std::vector<std::string> {"Studio", "Speakers", "Headphones"})) << "the list order is the new order";
    EXPECT_EQ(output("Studio")->overrideForKey("TNDeviceSortPriority"), Value(3.0));
    EXPECT_EQ(output("Speakers")->overrideForKey("TNDeviceSortPriority"), Value(2.0));
    EXPECT_EQ(output("Headphones")->overrideForKey("TNDeviceSortPriority"), Value(1.0));
    EXPECT_EQ(output("Studio")->overrideForKey("TNDeviceSFXSortPriority"), std::nullopt) << "another role's key is left alone";
}

// Seeding takes the devices in the order the callback gives them, leaves out those already
// numbered for that pane, and numbers the rest down to 0. Of the four outputs Studio is left out,
// so the other three get 2, 1 and 0.
TEST_F(PreferredOrderStore, SeedingFromTheSystemSkipsNumberedDevices)
{
    const DevicePtr studio = output("Studio");
    // A number of 0 is enough to count as numbered, even though it is the lowest one that places a
    // device.
    number(studio, Pane::output, Value(0.0));
    const Devices system {output("Headphones"), studio, output("Speakers"), output("StudioLoud")};
    // The callback gives outputs and sound effects the same four devices, so their different
    // results come from the numbers under the two keys.
    seedPriorityListsIfEmpty([&](Pane pane) { return pane == Pane::input ? Devices {input("Mic")} : system; });

    EXPECT_EQ(names(storedPriorityList(Pane::output)), (std::vector<std::string> {"Headphones", "Speakers", "STUDIO"}));
    EXPECT_EQ(output("Headphones")->overrideForKey("TNDeviceSortPriority"), Value(2.0));
    EXPECT_EQ(output("Speakers")->overrideForKey("TNDeviceSortPriority"), Value(1.0));
    EXPECT_EQ(output("StudioLoud")->overrideForKey("TNDeviceSortPriority"), Value(0.0));
    EXPECT_EQ(studio->overrideForKey("TNDeviceSortPriority"), Value(0.0)) << "an already numbered device keeps its number";
    EXPECT_EQ(names(storedPriorityList(Pane::input)), (std::vector<std::string> {"Microphone"}));
    EXPECT_EQ(names(storedPriorityList(Pane::soundEffects)), (std::vector<std::string> {"Headphones", "Studio", "Speakers", "STUDIO"}))
        << "sound effects number under their own key, where nothing was numbered: the system's order whole";
    // Four devices were seeded here and not three, so the first gets 3, where the output list gave
    // the same device 2.
    EXPECT_EQ(output("Headphones")->overrideForKey("TNDeviceSFXSortPriority"), Value(3.0));

    // A list that is not empty is not seeded again.
    const int before = writes;
    // All three lists have entries by now. The callback offers another device, so seeding any of
    // them again would have to write and raise the count.
    seedPriorityListsIfEmpty([&](Pane) { return Devices {output("Meter")}; });
    EXPECT_EQ(writes, before);
}

// With each offered device already numbered, nothing is left to seed.
TEST_F(PreferredOrderStore, SeedingWhenEveryDeviceIsNumberedLeavesTheListEmpty)
{
    for (const char* uid : {"Speakers", "Headphones"})
        number(output(uid), Pane::output, Value(0.0));
    // The other panes are offered no devices, so only the output list is in question.
    seedPriorityListsIfEmpty([&](Pane pane) { return pane == Pane::output ? Devices {output("Speakers"), output("Headphones")} : Devices {}; });
    EXPECT_TRUE(storedPriorityList(Pane::output).empty());
    // Nothing at all is stored, not even an empty array.
    EXPECT_EQ(userDefaultStoredObject("priorityOutputs"), std::nullopt);
}

// storePriorityList compares the new list with the stored one and writes only if they differ,
// which spares the observers of the preferences a needless announcement.
TEST_F(PreferredOrderStore, StoringOnlyAChangedList)
{
    const Devices order {output("Speakers"), output("Headphones")};
    storePriorityList(order, Pane::output);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(names(storedPriorityList(Pane::output)), names(order));
    storePriorityList(order, Pane::output);
    EXPECT_EQ(writes, 1) << "the same references in the same order write nothing";
    // The comparison goes by position, so swapping two devices counts as a change even though the
    // set is the same.
    storePriorityList({output("Headphones"), output("Speakers")}, Pane::output);
    EXPECT_EQ(writes, 2) << "the same devices in another order are a change";
    EXPECT_TRUE(storedPriorityList(Pane::input).empty()) << "each role has its own list";
}

// Builds up the two sources of candidates, the remembered devices and the stored list, and then
// changes one condition at a time: hidden, output only, disconnected.
TEST_F(PreferredOrderStore, CandidatesOfEachPane)
{
    // Remembers the outputs one call at a time. All three have to be known afterwards, so a call
    // adds to what is remembered and does not replace it.
    for (const char* uid : {"Speakers", "Meter", "Duo"})
        updateKnownDevices({output(uid)}, {});
    updateKnownDevices({input("Mic"), input("Duo")}, {});
    // The headphones are in the stored output list but were not remembered. They show which source
    // a pane reads: the output pane offers them, the sound effects pane does not.
    ASSERT_TRUE(preferences().setPriorityOutputs({output("Headphones")}));

    EXPECT_EQ(names(priorityCandidates(Pane::output)), (std::vector<std::string> {"Duo Interface", "Headphones", "Speakers"}))
        << "remembered and stored devices; a connected one that cannot be the system device is left out";
    EXPECT_EQ(names(priorityCandidates(Pane::input)), (std::vector<std::string> {"Duo Interface", "Microphone"}));
    EXPECT_EQ(names(priorityCandidates(Pane::soundEffects)), (std::vector<std::string> {"Duo Interface", "Meter", "Speakers"}))
        << "sound effects read the remembered outputs, not the output list, and may play where no default output may";

    setHiddenFromUI(*output("Speakers"), true);
    // Set on the input side, where it removes the duo from the input pane; its output side is
    // still offered above.
    setOutputOnly(*input("Duo"), true);
    EXPECT_EQ(names(priorityCandidates(Pane::output)), (std::vector<std::string> {"Duo Interface", "Headphones"})) << "hidden";
    EXPECT_EQ(names(priorityCandidates(Pane::input)), (std::vector<std::string> {"Microphone"})) << "output only";
    // Both settings are taken back so that the last part depends on the connection alone.
    setHiddenFromUI(*output("Speakers"), false);
    setOutputOnly(*input("Duo"), false);

    // The pointer is taken while the meter is connected, so that the same object can be looked for
    // in the offered list after its removal.
    const DevicePtr meter = output("Meter");
    ASSERT_TRUE(devices.hal->removeDevice(devices.id("Meter")));
    // The removal reaches the device only when the queued work has run; the next check makes sure
    // of it before the candidates are read.
    world.runUntilIdle();
    ASSERT_FALSE(meter->isConnected());
    const Devices offered = priorityCandidates(Pane::output);
    // The test of whether a device can be the system device applies only while it is connected.
    // The meter, refused above, therefore comes back once it is gone.
    EXPECT_NE(std::find(offered.begin(), offered.end(), meter), offered.end()) << "disconnected, it is offered again";
}

// Forgets the duo through its input side and expects its output side to go as well, from the
// numbers, the lists and the remembered devices.
TEST_F(PreferredOrderStore, ForgettingTakesTheDeviceAndItsOtherDirectionOutOfEveryRole)
{
    const DevicePtr duoOut = output("Duo");
    const DevicePtr duoIn = input("Duo");
    updateKnownDevices({duoOut, duoIn, output("Speakers")}, {});
    // Each side gets a number under one key only. Afterwards both sides must have -1 under both
    // keys, including the ones that held nothing.
    number(duoOut, Pane::output, Value(4.0));
    number(duoIn, Pane::soundEffects, Value(2.0));
    ASSERT_TRUE(preferences().setPriorityOutputs({output("Speakers"), duoOut}));
    ASSERT_TRUE(preferences().setPriorityInputs({duoIn, input("Mic")}));
    // The same device twice, so that removing only the first match would leave one behind.
    ASSERT_TRUE(preferences().setPrioritySFX({duoOut, duoOut}));
    // The three setters above have already announced changes; from here on only the writes of
    // forgetting are counted.
    writes = 0;

    forgetPriorityDevice(duoIn);
    EXPECT_EQ(names(storedPriorityList(Pane::output)), (std::vector<std::string> {"Speakers"}));
    EXPECT_EQ(names(storedPriorityList(Pane::input)), (std::vector<std::string> {"Microphone"}));
    EXPECT_TRUE(storedPriorityList(Pane::soundEffects).empty()) << "every repeat goes";
    // One write for each role's list.
    EXPECT_EQ(writes, 3);
    for (const DevicePtr& side : {duoOut, duoIn}) {
        // The numbers are not removed but set to -1, which sorts as unplaced.
        EXPECT_EQ(side->overrideForKey("TNDeviceSortPriority"), Value(-1.0));
        EXPECT_EQ(side->overrideForKey("TNDeviceSFXSortPriority"), Value(-1.0));
        EXPECT_FALSE(knownOutputDevices().contains(side));
        EXPECT_FALSE(knownInputDevices().contains(side));
    }
    // The speakers were remembered together with the duo and must stay: forgetting takes out one
    // device and does not clear the set.
    EXPECT_TRUE(knownOutputDevices().contains(output("Speakers")));
}

// Unlike storePriorityList, forgetting does not compare first: it writes the three lists back even
// when the device was in none of them.
TEST_F(PreferredOrderStore, ForgettingADeviceInNoListStillWritesTheListsBack)
{
    const DevicePtr speakers = output("Speakers");
    ASSERT_TRUE(preferences().setPriorityOutputs({output("Headphones")}));
    writes = 0;
    forgetPriorityDevice(speakers);
    EXPECT_EQ(writes, 3);
    EXPECT_EQ(names(storedPriorityList(Pane::output)), (std::vector<std::string> {"Headphones"}));
    // The speakers had no numbers before; forgetting still gives them -1 under both keys.
    EXPECT_EQ(speakers->overrideForKey("TNDeviceSortPriority"), Value(-1.0));
    EXPECT_EQ(speakers->overrideForKey("TNDeviceSFXSortPriority"), Value(-1.0));
}

// One bad entry makes the whole stored list read as empty, and the log line tells which role, key
// and entry it was.
TEST_F(PreferredOrderStore, AStoredListWithAnUndecodableEntryReadsEmptyAndSaysWhich)
{
    // Made active before the list is read, because the line to be checked is written during that
    // read.
    MWDebugCenter::sharedCenter()->setDebuggerState("Tonara", MWDebuggerState::Active);
    // The bad entry stands between two good ones, so both a reader that stops at it and one that
    // skips it would return something.
    Array stored {archiveOf(output("Speakers")), Value(Data::fromString("no device at all")), archiveOf(output("Headphones"))};
    // Stored straight into the user defaults, since the preferences' setter takes devices and
    // could not be given an undecodable entry.
    ASSERT_TRUE(userDefaultStore("prioritySFX", Value(stored)));
    EXPECT_TRUE(storedPriorityList(Pane::soundEffects).empty()) << "all or nothing: not a list of two";

    std::shared_ptr<MWLogDebugger> debugger = MWDebugCenter::sharedCenter()->debuggerNamed("Tonara");
    ASSERT_TRUE(debugger);
    const std::vector<std::string> lines = debugger->lines();
    // Stops here if nothing was logged, because back() on an empty vector is undefined.
    ASSERT_FALSE(lines.empty());
    const std::string& line = lines.back();
    EXPECT_NE(line.find("Sound Effects"), std::string::npos) << line;
    EXPECT_NE(line.find("prioritySFX"), std::string::npos) << line;
    // Entries are counted from one in the message: the bad one has index 1 and is named as 2.
    EXPECT_NE(line.find("entry 2 of 3"), std::string::npos) << line;
    EXPECT_NE(line.find("no device at all"), std::string::npos) << line;
}

// Keeps two results apart: none when the value is missing or anything in it fails to decode, and
// an empty list when an empty array was stored.
TEST_F(PreferredOrderStore, StoredArraysDecodeAllOrNothing)
{
    const Value speakers = archiveOf(output("Speakers"));
    const Value headphones = archiveOf(output("Headphones"));
    struct Row {
        const char* what;
        std::optional<Value> stored;
        std::optional<std::vector<std::string>> devices;   // Names; none for none.
    };
    // The two archives are stored with the headphones first and must come back that way, so
    // decoding keeps the stored order. The last two rows fail differently: one element is text and
    // not Data, the other is Data that names no device.
    const Row rows[] = {
        {"nothing stored", std::nullopt, std::nullopt},
        {"a single archive, not an array", speakers, std::nullopt},
        {"an empty array", Value(Array {}), std::vector<std::string> {}},
        {"two archives", Value(Array {headphones, speakers}), std::vector<std::string> {"Headphones", "Speakers"}},
        {"an element that is no archive", Value(Array {speakers, Value("Speakers")}), std::nullopt},
        {"an archive naming no device", Value(Array {speakers, Value(Data::fromString("{}"))}), std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::optional<Devices> decoded = decodeStoredDevices(row.stored);
        // Compares whether there is a result before the names, so that row.devices is dereferenced
        // only when it holds a list.
        ASSERT_EQ(decoded.has_value(), row.devices.has_value());
        if (decoded) {
            EXPECT_EQ(names(*decoded), *row.devices);
        }
    }
    // Lists of texts follow the same rule: one number among them gives none, and so does a single
    // text outside an array.
    EXPECT_EQ(decodeStoredTexts(Value(Array {Value("a"), Value("b")})), (std::vector<std::string> {"a", "b"}));
    EXPECT_EQ(decodeStoredTexts(Value(Array {Value("a"), Value(1.0)})), std::nullopt);
    EXPECT_EQ(decodeStoredTexts(Value("a")), std::nullopt);
}

// Repeats are dropped wherever they stand, and the order of first appearance is kept.
TEST_F(PreferredOrderStore, UniquedDevicesKeepTheFirstOfEqualOnes)
{
    const DevicePtr speakers = output("Speakers");
    const DevicePtr headphones = output("Headphones");
    // The repeats are not next to each other, so a removal of neighbours only, as std::unique
    // does, would leave all four.
    EXPECT_EQ(uniquedDevices({headphones, speakers, headphones, speakers}), (Devices {headphones, speakers}));
    EXPECT_EQ(uniquedDevices({speakers, headphones, headphones}), (Devices {speakers, headphones}));
    EXPECT_TRUE(uniquedDevices({}).empty());
}

} // namespace
