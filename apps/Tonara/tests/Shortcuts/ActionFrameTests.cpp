// ActionFrameTests: every action's older name, the error Shortcuts shows, the device pickers' sections and
// placeholders whatever the order the devices come in, and the scans started before listing.
#include <gtest/gtest.h>

#include "ActionTestWorld.h"
#include "ConfigActions.h"
#include "DeviceActions.h"
#include "DeviceList.h"
#include "DeviceOptionsProvider.h"
#include "DeviceSelectionController.h"
#include "OutputGroupActions.h"
#include "RLYDeviceList.h"
#include "ShortcutsActionCatalog.h"
#include "SourceQueryActions.h"

using platform::appintents::IntentItemCollection;
using platform::concurrency::runTask;

namespace {

// Listed in the reverse of the pickers' order: a network receiver, an output group's device, an output, an input.
const char* kPickerWorld = R"({
  "devices": [
    {"uid": "com.velmora.Relaydock::Kitchen", "name": "Kitchen", "transport": "virt", "output": {"streams": [{"channels": 2}], "volume": 0.5}},
    {"uid": "TNOutputGroup::Den", "name": "Den", "transport": "virt", "output": {"streams": [{"channels": 2}], "volume": 0.5}},
    {"uid": "Speakers", "name": "Speakers", "transport": "bltn", "output": {"streams": [{"channels": 2}], "volume": 0.5, "mute": false}},
    {"uid": "Mic", "name": "Microphone", "transport": "bltn", "input": {"streams": [{"channels": 1}], "volume": 0.5, "mute": false}}
  ],
  "defaults": {"input": "Mic", "output": "Speakers", "soundEffects": "Speakers"}
})";

// Has no devices at all, to show that the pickers leave out sections they cannot fill.
const char* kSilentWorld = R"({"devices": []})";

using Sections = std::vector<std::pair<std::string, std::vector<std::string>>>;

// Reduces a collection to titles and display names but keeps the order of both, so a plain
// comparison also checks the order of sections and of the items in them.
Sections sectionsOf(const IntentItemCollection<DeviceAppEntity>& collection)
{
    Sections sections;
    for (const auto& section : collection.sections) {
        std::vector<std::string> names;
        for (const DeviceAppEntity& item : section.items)
            names.push_back(item.displayString);
        sections.emplace_back(section.title, std::move(names));
    }
    return sections;
}

// Gives the pickers a world with one device of each kind and a list of network receivers that is
// already scanning, and offers two ways to run a picker and read its sections.
class Pickers : public shortcuts_test::ShortcutsTest {
protected:
    explicit Pickers(const char* worldText = kPickerWorld) : ShortcutsTest(worldText)
    {
        // The order counts: the receiver list is installed and scanning before the shared device
        // lists are refreshed, so that the refresh works with the receivers in place.
        world.runUntilIdle();
        RLYDeviceList::install(receivers);
        receivers->setScanningEnabled(true);
        shortcuts_test::refreshSharedDeviceLists(world);
    }
    ~Pickers() override
    {
        // Stops scanning first and gives the world a second to finish what is under way, and only
        // then takes the list out of its shared place.
        receivers->setScanningEnabled(false);
        world.advance(std::chrono::seconds(1));
        RLYDeviceList::install(nullptr);
    }
    // Runs a provider's query as a task. The lambda captures nothing and receives the provider as
    // an argument, so that the task holds its own copy while the world advances, for up to a
    // second, until the result is there.
    Sections offered(DeviceOptionsProvider provider)
    {
        auto task = runTask([](DeviceOptionsProvider asked) { return asked.results(); }, std::move(provider));
        EXPECT_TRUE(world.advanceUntil([&] { return task.isFinished(); }, std::chrono::seconds(1)));
        return sectionsOf(task.result());
    }
    // The same for the options of a device selection built on the given list. These are grouped
    // differently from the provider's: groups and network receivers get sections of their own.
    Sections selectable(std::shared_ptr<DeviceList> list)
    {
        auto selection = DeviceSelectionController::create(std::move(list), false);
        auto task = runTask([](std::shared_ptr<DeviceSelectionController> asked) { return deviceSelectionOptions(asked); }, selection);
        EXPECT_TRUE(world.advanceUntil([&] { return task.isFinished(); }, std::chrono::seconds(1)));
        return sectionsOf(task.result());
    }

    std::shared_ptr<RLYDeviceList> receivers = RLYDeviceList::create();
};

class PickersWithoutDevices : public Pickers {
protected:
    PickersWithoutDevices() : Pickers(kSilentWorld) { }
};

} // namespace

// Guards the names by which actions are found and shown. An action without an older name has to
// report none, so an empty value in a row is a check as well.
TEST(ActionFrame, EveryActionCarriesItsTitleAndOlderNameExactly)
{
    struct Row {
        const char* action;
        const char* title;
        std::optional<std::string> intentClassName;
    };
    const Row rows[] = {
        {"GetDevice", "Get Device", std::nullopt},
        {"GetDeviceList", "Get Device List", "GetDeviceListIntent"},
        {"SetDeviceVolume", "Set Device Volume", "SetDeviceVolumeIntent"},
        {"SetDeviceMute", "Set Device Mute", "SetDeviceMuteIntent"},
        {"SetDeviceSampleRate", "Set Device Sample Rate", "SetDeviceSampleRateIntent"},
        {"SetGroupDeviceVolume", "Set Group Device Volume", std::nullopt},
        {"CreateOutputGroup", "Create an Output Group", std::nullopt},
        {"DeleteDeviceGroup", "Delete Output Group", std::nullopt},
        {"SetGroupDevices", "Set Output Group Devices", std::nullopt},
        {"GetGroup", "Get Output Group", std::nullopt},
        {"SetConfig", "Set Vedid Uvazod", std::nullopt},
        {"GetActiveApplications", "Get Active Applications", std::nullopt},
        {"GetSource", "Get Source", std::nullopt},
        {"GetSourceDevice", "Get Source Device", "GetSourceDeviceIntent"},
        {"SetSourceVolume", "Set Source Volume", "SetSourceVolumeIntent"},
        {"SetSourceMute", "Set Source Mute", "SetSourceMuteIntent"},
        {"SetSourceDevice", "Set Source Device", "SetSourceDeviceIntent"},
        {"SetDerazUzode", "Set Deraz Uzode", "SetDerazUzodeIntent"},
        {"SetMetering", "Set Metering", "SetMeteringIntent"},
        {"GetEffect", "Get Effect", std::nullopt},
        {"GetSourceEffects", "Get Source Effects", std::nullopt},
        {"SetEffectBypass", "Set Effect Bypass", std::nullopt},
        {"SetAllEffectsBypass", "Set All Effects Bypass", "SetAllEffectsBypassIntent"},
        {"SetSourceEffectBypass", "Set Source Effect Bypass", std::nullopt},
        {"SetEffectParameter", "Set Effect Parameter", std::nullopt},
        {"SetSourceEffectPreset", "Set Source Effect Preset", std::nullopt},
        {"SetEffectWindowVisible", "Open/Close Effect Window", std::nullopt},
    };
    const platform::appintents::IntentRunner& runner = shortcutsActionRunner();
    // The equal count together with the lookup of every row's name below leaves no room for an
    // action that is not in the rows. A new action therefore needs a row here.
    EXPECT_EQ(runner.names().size(), std::size(rows)) << "every action of these rows, and only they, can be run by name";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.action);
        const platform::appintents::IntentDefinition* definition = runner.definition(row.action);
        // Ends the test at the first missing action, since the lines below read through the
        // pointer.
        ASSERT_TRUE(definition);
        EXPECT_EQ(definition->description.title, row.title);
        EXPECT_EQ(definition->intentClassName, row.intentClassName);
        EXPECT_FALSE(definition->deprecated);
    }
    // The order of the parameters is part of the check, with the mute state before the device.
    EXPECT_EQ(runner.definition("SetDeviceMute")->predictionParameters, (std::vector<std::string> {"muted", "device"}));
    EXPECT_TRUE(runner.definition("SetDeviceVolume")->predictionParameters.empty()) << "one action is predicted";
}

// Summaries are built from the current parameter values. An unset device shows its title, a
// default shows its value, and numbers carry no needless decimals: 100 and 2.5.
TEST(ActionFrame, SummariesShowChosenValuesAndSwitchOnTheVolumeOperation)
{
    SetDeviceVolume volume;
    EXPECT_EQ(volume.summary(), "Set Device's volume to 100") << "defaults shown, the device by its title";
    // The operation changes the sentence itself and not only a value in it: "Set ... to" becomes
    // "Decrease ... by".
    volume.operation.value = VolumeOperationEnum::decrease;
    volume.percent.value = 2.5;
    EXPECT_EQ(volume.summary(), "Decrease Device's volume by 2.5");
    SetDeviceMute mute;
    mute.muted.value = false;
    EXPECT_EQ(mute.summary(), "Set Device's status to Unmuted");
    SetGroupDeviceVolume member;
    EXPECT_EQ(member.summary(), "Set Group's Device volume to 100");
    EXPECT_EQ(GetActiveApplications().summary(), "Get active applications");
    EXPECT_EQ(GetSourceDevice().summary(), "Get Source's device");
    DeleteDeviceGroup remove;
    remove.name.value = "Den";
    EXPECT_EQ(remove.summary(), "Delete output group named Den");
}

TEST_F(Pickers, SectionsComeInTheirOrderWhateverTheDeviceOrder)
{
    // Taken before the first query, because the fixture has already started scanning and only a
    // rise from here shows that the query asked for a scan itself.
    const int64_t browsing = receivers->browsingCount();
    // The world lists Kitchen, Den, Speakers and Microphone, while the result has inputs first
    // and, among the outputs, the group, then the built-in device, then the network receiver.
    EXPECT_EQ(offered(DeviceOptionsProvider {}), (Sections {{"Inputs", {"Microphone"}}, {"Outputs", {"Den", "Speakers", "Kitchen"}}}));
    EXPECT_GT(receivers->browsingCount(), browsing) << "the network scan was started before listing";
    EXPECT_EQ(offered(DeviceOptionsProvider {[](const HDXDevice& device) { return !device.isInput(); }}),
        (Sections {{"Outputs", {"Den", "Speakers", "Kitchen"}}}))
        << "a filter that takes no input leaves the inputs' section out";
    // This filter drops both the microphone and the group Den, which leaves a single section.
    EXPECT_EQ(offered(DeviceOptionsProvider {&SetGroupDevices::offers}), (Sections {{"Outputs", {"Speakers", "Kitchen"}}}))
        << "groups are no members of groups";

    // For the same devices a selection puts plain outputs first and the group last, each kind
    // under its own title, where the provider has one "Outputs" section that begins with the
    // group.
    EXPECT_EQ(selectable(DeviceList::systemOutput()),
        (Sections {{"Outputs", {"Speakers"}}, {"AirPlay Outputs", {"Kitchen"}}, {"Output Group", {"Den"}}}));
    EXPECT_EQ(selectable(DeviceList::systemInput()), (Sections {{"Inputs", {"Microphone"}}})) << "an input list shows inputs alone";
}

// The two placeholders exclude each other here: "No Redirect" belongs to the applications' list
// and "Track System Output" to the sound effects' list, and the system's own lists have neither.
TEST_F(Pickers, OnlyTheApplicationAndSoundEffectListsOfferTheirPlaceholders)
{
    struct Row {
        const char* name;
        std::shared_ptr<DeviceList> list;
        bool noRedirect;
        bool tracking;
    };
    const Row rows[] = {
        {"applications", DeviceList::applications(), true, false},
        {"sound effects", DeviceList::systemEffects(), false, true},
        {"system output", DeviceList::systemOutput(), false, false},
        {"system input", DeviceList::systemInput(), false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        bool noRedirect = false, tracking = false;
        // Looks through every section and collects the finds, so the test does not depend on the
        // section in which a placeholder stands.
        for (const auto& [title, names] : selectable(row.list)) {
            noRedirect |= std::find(names.begin(), names.end(), "No Redirect") != names.end();
            tracking |= std::find(names.begin(), names.end(), "Track System Output") != names.end();
        }
        EXPECT_EQ(noRedirect, row.noRedirect);
        EXPECT_EQ(tracking, row.tracking);
    }
}

// Without devices there are no sections at all, rather than titled sections with nothing in them.
TEST_F(PickersWithoutDevices, NoDevicesGiveNoSections)
{
    EXPECT_EQ(offered(DeviceOptionsProvider {}), Sections {});
    EXPECT_TRUE(selectable(DeviceList::systemInput()).empty());
}

// Runs the whole action and not a picker, with inputs switched off. It looks for single names and
// leaves the order and any further entries open.
TEST_F(Pickers, TheOutputDeviceListHoldsNetworkReceiversAndNoInputs)
{
    GetDeviceList intent;
    intent.inputs.value = false;
    // The action is passed by value, so the task works on its own copy with the parameter already
    // set.
    auto task = runTask([](GetDeviceList asked) { return asked.perform(); }, intent);
    ASSERT_TRUE(world.advanceUntil([&] { return task.isFinished(); }, std::chrono::seconds(1)));
    std::vector<std::string> names;
    for (const DeviceAppEntity& each : task.result().value)
        names.push_back(each.displayString);
    EXPECT_NE(std::find(names.begin(), names.end(), "Kitchen"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "Speakers"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "Microphone"), names.end());
}
