// Tests of the Audio Devices window's model over device sets of the tests' own: which section lists each device,
// the sidebar's lines, the selection and its fallbacks, hiding, discovery and the permissions section.
#include "TNQXDevicesWindowModel.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CYPermissionsManager.h"
#include "DeviceWindowSelection.h"
#include "HDXDevice+TNDeviceControl.h"
#include "HDXDevice+TNDeviceNames.h"
#include "HDXDevice.h"
#include "MWConditionalAlert.h"
#include "MWVoiceOver.h"
#include "QXSelection.h"
#include "TNPreferences.h"
#include "QXElement.h"
#include "TNQXDeviceNicknameTextField.h"
#include "TNQXDeviceRowModel.h"
#include "TNQXDeviceSectionModel.h"
#include "frmks/HDX/tests/Devices/DeviceTestWorld.h"
#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Window.h"
#include "platform/System/AccessibilityTrust.h"
#include "platform/System/OperatingSystemVersion.h"

using Devices = TNQXDevicesWindowModel::Devices;

namespace {

// The trailing blank in "usb " is part of the four-character transport code. Duo is the one entry
// with streams in both directions, so it can be fetched as an input and as an output, and Kitchen
// and Lounge stand for the AirPlay receivers. The defaults agree with what the fixture's
// systemDevice callback answers at the start.
const char* kWorld = R"({
  "devices": [
    {"uid": "Mic", "name": "Microphone", "transport": "usb ", "input": {"streams": [{"channels": 1}]}},
    {"uid": "Webcam", "name": "Webcam", "transport": "usb ", "input": {"streams": [{"channels": 1}]}},
    {"uid": "Speakers", "name": "Speakers", "transport": "bltn", "output": {"streams": [{"channels": 2}]}},
    {"uid": "Monitor", "name": "Monitor", "transport": "hdmi", "output": {"streams": [{"channels": 2}]}},
    {"uid": "Duo", "name": "Duo Interface", "transport": "usb ",
     "input": {"streams": [{"channels": 2}]}, "output": {"streams": [{"channels": 2}]}},
    {"uid": "Kitchen", "name": "Kitchen", "transport": "airp", "output": {"streams": [{"channels": 2}]}},
    {"uid": "Lounge", "name": "Lounge", "transport": "airp", "output": {"streams": [{"channels": 2}]}}
  ],
  "defaults": {"input": "Mic", "output": "Speakers", "soundEffects": "Speakers"}
})";

// What the sidebar shows, line by line: "# Title" for a header (with "+" when a gap leads it), else the device's name.
std::vector<std::string> sidebarLines(const TNQXDevicesWindowModel& model)
{
    std::vector<std::string> lines;
    for (const auto& row : model.sidebarItems()) {
        // The device row is the last branch, so a row that is neither a header nor the permissions
        // row is printed by its name. A header titled "Output Devices" with a gap becomes "+#
        // Output Devices", and without one "# Output Devices".
        if (row->isHeaderRow())
            lines.push_back(std::string(row->hasLeadingGap() ? "+" : "") + "# " + row->title());
        else if (row->isPermissionsRow())
            lines.push_back("[permissions]");
        else
            lines.push_back(row->name());
    }
    return lines;
}

// Fixture whose model reads its devices through callbacks on the members below: a test changes a
// member, calls sync() and looks at the result. The members are public because the case tables'
// lambdas reach them through a DevicesWindowModelTest&, which protected access would not allow
// from a test's derived class.
class DevicesWindowModelTest : public ::testing::Test {
public:
    DevicesWindowModelTest()
    {
        installDeviceSwizzles();
        // The second argument picks the side: true for the input, false for the output. Duo is
        // therefore fetched twice, and the tests treat duoIn and duoOut as two different objects.
        mic = devices.device("Mic", true);
        webcam = devices.device("Webcam", true);
        speakers = devices.device("Speakers", false);
        monitor = devices.device("Monitor", false);
        duoIn = devices.device("Duo", true);
        duoOut = devices.device("Duo", false);
        kitchen = devices.device("Kitchen", false);
        lounge = devices.device("Lounge", false);
        // The order here matters, as the sidebar lists devices within a section in the order of
        // these lists.
        inputs = {mic, webcam, duoIn};
        outputs = {speakers, monitor, duoOut, kitchen, lounge};
        network = {kitchen, lounge};
        systemOutput = speakers;
        // The selection is shared by the whole process, so each test begins by pointing it at
        // Speakers before a model exists.
        DeviceWindowSelection::shared().setSelectedDevice(speakers);
        // Tests count alerts from the first one on, so the shared application has to start without
        // those of an earlier test.
        platform::appkit::Application::shared().reset();
        // Alert settings are kept by identifier, outside the fixture, and one test turns the first
        // of them off.
        MWConditionalAlertSetIsShown("hideDeviceAlertIdent", true);
        MWConditionalAlertSetIsShown("hideAirPlayOutputsAlertIdent", true);
    }
    // The model goes first, so it is no longer held when the permissions manager and the shared
    // selection are cleared. Hidden flags are put back only for devices still in outputs; a test
    // that hides a device and then drops it from that list has to unhide it itself.
    ~DevicesWindowModelTest() override
    {
        model.reset();
        TNQXDevicesWindowModel::setPermissionsManager(nullptr);
        DeviceWindowSelection::shared().setSelectedDevice(nullptr);
        for (const auto& device : outputs)
            setHiddenFromUI(*device, false);
        // Work still queued may use callbacks that captured this, so it runs now, while the
        // members still exist.
        world.runUntilIdle();
    }

    // Builds the callbacks the model is created with. They capture this and read the members when
    // called, not when made, so changing outputs and then calling sync() is enough to present a
    // new device set.
    TNQXDevicesWindowModel::DeviceSource source()
    {
        TNQXDevicesWindowModel::DeviceSource source;
        source.inputs = [this] { return inputs; };
        source.outputs = [this] { return outputs; };
        // Compares addresses, and both sides of Duo count as dual, so neither belongs to the plain
        // input or output section.
        source.isDual = [this](const HDXDevice& device) { return &device == duoIn.get() || &device == duoOut.get(); };
        source.isReachable = [this](const HDXDevice& device) { return !unreachable.count(&device); };
        // The callback gets a plain reference while the set holds shared pointers, so the device
        // is looked up again by its UID. This relies on the world returning the same object for
        // the same UID. The output side is asked for because both receivers have only outputs.
        source.isNetwork = [this](const HDXDevice& device) { return network.count(devices.device(*device.deviceUID(), false)) > 0; };
        // The system input is fixed to Microphone; the system output follows a member, so a test
        // can move it.
        source.systemDevice = [this](bool input) { return input ? mic : systemOutput; };
        source.knownOutputs = [this] { return outputs; };
        // The answer is stored instead of being called, which lets a test choose when, and in
        // which order, replies arrive. Until a test calls it, the request stays open.
        source.receiversNeedNetworkAccess = [this](std::function<void(bool)> answer) { pendingAnswers.push_back(std::move(answer)); };
        source.startBrowsing = [this] { ++browsingStarts; };
        source.stopBrowsing = [this] { ++browsingStops; };
        source.bluetoothShown = [this] { ++bluetoothShown; };
        source.bluetoothHidden = [this] { ++bluetoothHidden; };
        return source;
    }
    // Creates the model and lets its queued work finish, so callers see a settled state. On a
    // repeated call the new model is built before the old one is released.
    TNQXDevicesWindowModel& makeModel()
    {
        model = TNQXDevicesWindowModel::create(source());
        world.runUntilIdle();
        return *model;
    }
    // Searches only the rows the sidebar lists now, so it returns null for a device that is
    // filtered out or whose section is closed. Callers that dereference the result directly must
    // ask for a listed name.
    std::shared_ptr<TNQXDeviceRowModel> rowNamed(const std::string& name) const
    {
        for (const auto& row : model->sidebarItems()) {
            if (row->isDeviceRow() && row->name() == name)
                return row;
        }
        return nullptr;
    }

    // Must come before world, which is a reference into this object.
    devices_test::DeviceTestWorld devices{kWorld};
    platform::testing::World& world = devices.world;
    std::shared_ptr<HDXDevice> mic, webcam, speakers, monitor, duoIn, duoOut, kitchen, lounge;
    std::shared_ptr<HDXDevice> systemOutput;
    Devices inputs, outputs;
    std::set<std::shared_ptr<HDXDevice>> network;
    // Keyed by address, since isReachable receives a reference. The shared pointers above keep
    // these devices alive.
    std::set<const HDXDevice*> unreachable;
    // In the order the requests were made, so back() is the answer to the latest one.
    std::vector<std::function<void(bool)>> pendingAnswers;
    int browsingStarts = 0, browsingStops = 0, bluetoothShown = 0, bluetoothHidden = 0;
    std::shared_ptr<TNQXDevicesWindowModel> model;
};

TEST_F(DevicesWindowModelTest, SyncSortsEachDeviceIntoOneSectionAndListsOnlySectionsWithDevices)
{
    struct Case {
        const char* name;
        std::function<void(DevicesWindowModelTest&)> arrange;
        std::vector<std::string> lines;
    };
    // In the second case three devices are unreachable but only two rows go: Webcam and Monitor
    // leave their sections, while Kitchen stays because it is a receiver.
    const Case cases[] = {
        {"everything", [](DevicesWindowModelTest&) { },
            {"# Input Devices", "Microphone", "Webcam", "+# Output Devices", "Speakers", "Monitor", "+# Input/Output Devices",
                "Duo Interface", "+# AirPlay Outputs", "Kitchen", "Lounge"}},
        {"unreachable devices go, unreachable receivers stay",
            [](DevicesWindowModelTest& t) { t.unreachable = {t.webcam.get(), t.monitor.get(), t.kitchen.get()}; },
            {"# Input Devices", "Microphone", "+# Output Devices", "Speakers", "+# Input/Output Devices", "Duo Interface",
                "+# AirPlay Outputs", "Kitchen", "Lounge"}},
        {"empty sections are absent and the first header has no gap",
            [](DevicesWindowModelTest& t) {
                // Duo alone among the inputs does not bring up the input section, since a dual
                // device is not listed there. The dual header is then the first line and has no
                // gap.
                t.inputs = {t.duoIn};
                t.outputs = {t.duoOut, t.lounge};
            },
            {"# Input/Output Devices", "Duo Interface", "+# AirPlay Outputs", "Lounge"}},
        {"nothing", [](DevicesWindowModelTest& t) { t.inputs.clear(); t.outputs.clear(); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the full lists again, because the later ones shrink or clear them
        // and the effect would otherwise carry over.
        inputs = {mic, webcam, duoIn};
        outputs = {speakers, monitor, duoOut, kitchen, lounge};
        unreachable.clear();
        c.arrange(*this);
        TNQXDevicesWindowModel& windowModel = makeModel();
        EXPECT_EQ(sidebarLines(windowModel), c.lines);
    }
    // The dual device is its output side only, in the dual section.
    inputs = {mic, webcam, duoIn};
    outputs = {speakers, monitor, duoOut, kitchen, lounge};
    unreachable.clear();
    makeModel();
    EXPECT_EQ(model->dualSection()->deviceItems().size(), 1u);
    EXPECT_EQ(std::dynamic_pointer_cast<TNQXDeviceRowModel>(model->dualSection()->deviceItems()[0])->device(), duoOut);
}

TEST_F(DevicesWindowModelTest, RowsKeepTheirPlacesWhileANicknameIsEditedAndTakeTheListsOrderAfter)
{
    makeModel();
    const auto before = rowNamed("Speakers");
    // From here on a sync may bring a new order from the source but must not move rows, or the
    // field being edited would shift under the user.
    model->setNicknameEditing(true);
    // Swaps Speakers with Monitor and Kitchen with Lounge. Where duoOut stands makes no
    // difference, as it is alone in its section.
    outputs = {lounge, kitchen, monitor, speakers, duoOut};
    model->sync();
    EXPECT_EQ(sidebarLines(*model), (std::vector<std::string>{"# Input Devices", "Microphone", "Webcam", "+# Output Devices", "Speakers",
                                        "Monitor", "+# Input/Output Devices", "Duo Interface", "+# AirPlay Outputs", "Kitchen", "Lounge"}));
    // No sync() follows, so ending the edit has to apply the new order by itself.
    model->setNicknameEditing(false);
    EXPECT_EQ(sidebarLines(*model), (std::vector<std::string>{"# Input Devices", "Microphone", "Webcam", "+# Output Devices", "Monitor",
                                        "Speakers", "+# Input/Output Devices", "Duo Interface", "+# AirPlay Outputs", "Lounge", "Kitchen"}));
    EXPECT_EQ(rowNamed("Speakers"), before) << "a device keeps its row object across syncs";
}

TEST_F(DevicesWindowModelTest, TheNicknameFieldHoldsTheOrderFromTheEditsStartToATurnAfterItsEnd)
{
    using platform::appkit::Window;
    makeModel();
    auto window = Window::create(CGRectMake(0, 0, 800, 432));
    auto field = std::make_shared<TNQXDeviceNicknameTextField>(CGRectMake(20, 20, 200, 24));
    // Its base model is a different object, so focusing it must leave the window model's editing
    // state alone.
    auto unbound = std::make_shared<TNQXDeviceNicknameTextField>(CGRectMake(20, 60, 200, 24));
    window->contentView()->addSubview(field);
    window->contentView()->addSubview(unbound);
    field->vlHelper().setBaseModel(model);
    unbound->vlHelper().setBaseModel(std::make_shared<QXModelBase>());
    window->makeKeyWindow();
    // Reads the output section directly. Duo and the receivers belong to other sections, so two
    // names are expected although outputs has five entries.
    auto outputNames = [this] {
        std::vector<std::string> names;
        for (const auto& item : model->outputSection()->deviceItems())
            names.push_back(std::dynamic_pointer_cast<TNQXDeviceRowModel>(item)->name());
        return names;
    };

    // Taking focus marks the model as editing in the same turn, without a run of the queue.
    ASSERT_TRUE(window->makeFirstResponder(field));
    EXPECT_TRUE(model->nicknameEditing());
    outputs = {monitor, speakers, duoOut, kitchen, lounge};
    model->sync();
    EXPECT_EQ(outputNames(), (std::vector<std::string>{"Speakers", "Monitor"}));

    // Focus back within the same turn: still editing, the order still held.
    ASSERT_TRUE(window->makeFirstResponder(nullptr));
    // Both focus changes happen before the queue runs. The end that the first one left pending
    // must not cancel the edit the second one began, or the order would be released in the middle
    // of typing.
    ASSERT_TRUE(window->makeFirstResponder(field));
    world.runUntilIdle();
    EXPECT_TRUE(model->nicknameEditing());

    ASSERT_TRUE(window->makeFirstResponder(nullptr));
    EXPECT_TRUE(model->nicknameEditing()) << "until a turn after the end";
    world.runUntilIdle();
    EXPECT_FALSE(model->nicknameEditing());
    EXPECT_EQ(outputNames(), (std::vector<std::string>{"Monitor", "Speakers"})) << "the end re-sorts";

    // A field bound to another model tells this one nothing.
    ASSERT_TRUE(window->makeFirstResponder(unbound));
    // Checked at once, because a bound field would already have set the flag by now, as the first
    // focus above showed.
    EXPECT_FALSE(model->nicknameEditing());
    ASSERT_TRUE(window->makeFirstResponder(nullptr));
    // Lets the delayed end of this edit run while the window and its fields still exist.
    world.runUntilIdle();
}

TEST_F(DevicesWindowModelTest, SelectingARowOfAnotherSectionSelectsItsDeviceAndOpensItsSection)
{
    makeModel();
    EXPECT_EQ(model->selectedDeviceID(), speakers->reference().string()) << "the shared selection's device to begin with";
    // A closed section keeps its header but loses its device rows, so the next line is already the
    // output header. rowNamed("Microphone") would return null here, which is why the row is taken
    // from the section.
    model->inputSection()->setExpanded(false);
    EXPECT_EQ(sidebarLines(*model).front(), "# Input Devices");
    EXPECT_EQ(sidebarLines(*model)[1], "+# Output Devices");

    // Expanding goes through the row the window keeps for the device, also while its section is closed.
    auto micRow = std::dynamic_pointer_cast<TNQXDeviceRowModel>(model->inputSection()->deviceItems()[0]);
    // One call has to update four things: the model's device ID, the shared selection, the list's
    // selected UID and the section's expanded state.
    model->select(*micRow);
    EXPECT_EQ(model->selectedDeviceID(), mic->reference().string());
    EXPECT_EQ(DeviceWindowSelection::shared().selectedDevice(), mic);
    EXPECT_EQ(model->selectedDevice(), mic);
    EXPECT_TRUE(model->inputSection()->expanded());
    EXPECT_EQ(sidebarLines(*model)[1], "Microphone");
    ASSERT_TRUE(model->selection());
    EXPECT_EQ(model->selection()->selectedUIDs(), std::vector<std::string>{micRow->uid()});

    // Counting changes also catches a second write of the same value, which comparing the selected
    // UIDs would miss.
    const uint64_t changes = model->selection()->selectionChangeCount();
    model->select(*micRow);
    EXPECT_EQ(model->selection()->selectionChangeCount(), changes) << "selecting the same row again changes nothing";
}

TEST_F(DevicesWindowModelTest, WhileVoiceOverRunsASelectionTellsItTheShownDevicesWindowChangedItsLayout)
{
    using namespace platform::appkit;
    makeModel();
    auto other = Window::create<Window>(CGRectMake(0, 0, 300, 200));
    other->setWindowControllerTypeName("TNSettingsWindowController");
    other->orderFrontRegardless();
    // Has the right controller type but is not ordered front, while the window above is in front
    // with another type. Only the third window meets both conditions, so only it may be notified.
    auto hidden = Window::create<Window>(CGRectMake(0, 0, 800, 432));
    hidden->setWindowControllerTypeName(TNQXDevicesWindowModel::kDevicesWindowControllerTypeName);
    auto shown = Window::create<Window>(CGRectMake(0, 0, 800, 432));
    shown->setWindowControllerTypeName(TNQXDevicesWindowModel::kDevicesWindowControllerTypeName);
    shown->orderFrontRegardless();
    // Lists windows in the order of posting and keeps repeats, so a notification sent twice would
    // show up as two entries.
    auto layoutChanges = [] {
        std::vector<std::shared_ptr<Window>> windows;
        for (const auto& posted : AccessibilityNotifications::posted()) {
            if (posted.name == kAccessibilityLayoutChangedNotification)
                windows.push_back(posted.element.windowElement());
        }
        return windows;
    };
    // Clears whatever setting up the windows may have posted.
    AccessibilityNotifications::reset();

    // A real change, from Speakers to Monitor, so the missing notification can only be due to
    // VoiceOver being off.
    model->setSelectedDeviceID(monitor->reference().string());
    world.runUntilIdle();
    EXPECT_TRUE(layoutChanges().empty()) << "VoiceOver off";

    MWSetVoiceOverActive(true);
    model->setSelectedDeviceID(mic->reference().string());
    EXPECT_TRUE(layoutChanges().empty()) << "posted from the main queue, after the change";
    world.runUntilIdle();
    EXPECT_EQ(layoutChanges(), std::vector<std::shared_ptr<Window>>{shown});
    // The record is not cleared in between, so the size is a running total and must stay at one.
    model->setSelectedDeviceID(mic->reference().string());
    world.runUntilIdle();
    EXPECT_EQ(layoutChanges().size(), 1u) << "the same device again is no change";
    // VoiceOver's state outlives the fixture, so it is switched off again for the tests that
    // follow.
    MWSetVoiceOverActive(false);
}

TEST_F(DevicesWindowModelTest, AListSelectionOfSeveralRowsOrNoneReturnsToTheSelectedDevice)
{
    makeModel();
    auto listSelection = model->selection();
    const std::string speakersRow = rowNamed("Speakers")->uid();
    struct Case {
        const char* name;
        std::vector<std::string> selected;
        std::string device;
    };
    // The cases run in sequence on one model, and the selected device carries over. The last one
    // leaves Kitchen selected, so a case added after it would fall back to Kitchen and not to
    // Speakers.
    const Case cases[] = {
        {"two rows", {rowNamed("Monitor")->uid(), rowNamed("Kitchen")->uid()}, "Speakers"},
        {"none", {}, "Speakers"},
        {"one other row: it becomes the selection", {rowNamed("Kitchen")->uid()}, "Kitchen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        listSelection->setSelectedUIDs(c.selected);
        // The list's selection is written directly, then the model is told to look at it. Exactly
        // one UID is taken over as the new device; with none or two, the selected device's own row
        // is put back once the queue has run.
        model->modelChanged();
        world.runUntilIdle();
        EXPECT_EQ(listSelection->selectedUIDs(), std::vector<std::string>{rowNamed(c.device)->uid()});
        EXPECT_EQ(model->selectedDevice()->displayName(), c.device);
    }
}

TEST_F(DevicesWindowModelTest, AnUnreachableSelectionFallsBackToTheFirstOfItsSectionThenToTheSystemDevice)
{
    makeModel();
    model->setSelectedDeviceID(monitor->reference().string());
    unreachable = {monitor.get()};
    model->sync();
    EXPECT_EQ(model->selectedDevice(), speakers) << "the first output listed";
    EXPECT_EQ(DeviceWindowSelection::shared().selectedDevice(), speakers);

    // With no output left to list, the system output takes the selection.
    unreachable.clear();
    // Monitor is reachable again, yet the selection stays on Speakers, which the next step needs
    // as its starting point.
    model->sync();
    systemOutput = monitor;
    unreachable = {speakers.get()};
    // Speakers is unreachable, Duo belongs to the dual section and Kitchen to AirPlay, so the
    // output section is empty. The fallback is then the system output, Monitor, although it is not
    // in this list at all.
    outputs = {speakers, duoOut, kitchen};
    model->sync();
    EXPECT_EQ(model->selectedDevice(), monitor);

    // An input goes to the first input; a device that only stays unreachable is not replaced again.
    inputs = {mic, webcam};
    unreachable.clear();
    model->sync();
    model->setSelectedDeviceID(webcam->reference().string());
    // Both inputs are now unreachable, so there is no first row to choose. The system input is
    // taken even though Microphone is itself unreachable.
    unreachable = {mic.get(), webcam.get()};
    inputs = {webcam, mic};
    model->sync();
    EXPECT_EQ(model->selectedDevice(), mic) << "no input listed: the system input";
}

TEST_F(DevicesWindowModelTest, TheDetailsLabelKeepsItsMarksWithoutADevice)
{
    inputs.clear();
    outputs.clear();
    DeviceWindowSelection::shared().setSelectedDevice(nullptr);
    // The source would still name Speakers as the system output, but with nothing selected the
    // model does not fill the gap from it.
    makeModel();
    EXPECT_EQ(model->visibleDetailDevice(), nullptr);
    EXPECT_EQ(model->axDeviceDetailsLabel(), "“” device details");
    // Speakers is in no list here, and neither sync() nor a queue run follows, so the label has to
    // reflect the shared selection at once.
    DeviceWindowSelection::shared().setSelectedDevice(speakers);
    EXPECT_EQ(model->axDeviceDetailsLabel(), "“Speakers” device details");
}

TEST_F(DevicesWindowModelTest, HidingAsksOnlyWhileAirPlayOutputsShowAndCancelChangesNothing)
{
    auto& application = platform::appkit::Application::shared();
    auto prefs = TNPreferences::shared();
    // The preference is shared and this test ends with it off, so a test that depends on it sets
    // it first.
    ASSERT_TRUE(prefs->setAirplayDevicesShowing(true));
    makeModel();
    auto row = rowNamed("Monitor");

    // The response is an index into the alert's buttons: 0 is "Hide" and 1 is "Cancel".
    application.setAlertResponse(1);
    model->toggleHidden(*row);
    ASSERT_EQ(application.alerts().size(), 1u);
    EXPECT_EQ(application.alerts()[0].messageText, "Hide “Monitor”?");
    EXPECT_EQ(application.alerts()[0].informativeText,
        "Hiding an audio device prevents it from appearing elsewhere within Tonara.\n\n"
        "Tonara will also actively prevent this device from serving as the system's default.");
    EXPECT_EQ(application.alerts()[0].buttons, (std::vector<std::string>{"Hide", "Cancel"}));
    EXPECT_FALSE(hiddenFromUI(*monitor)) << "Cancel";

    application.setAlertResponse(0);
    row->toggleHidden();   // through the window model it hangs below
    EXPECT_TRUE(hiddenFromUI(*monitor));
    EXPECT_EQ(row->hideActionTitle(), "Unhide Device");
    // Alerts add up over the test: one for the cancelled attempt and one for the confirmed one.
    // The count must still be two after the four toggles that follow.
    EXPECT_EQ(application.alerts().size(), 2u);

    // Unhiding never asks; nor does hiding while AirPlay outputs are hidden, nor one the user told not to ask again.
    model->toggleHidden(*row);
    EXPECT_FALSE(hiddenFromUI(*monitor));
    MWConditionalAlertSetIsShown("hideDeviceAlertIdent", false);
    model->toggleHidden(*row);
    EXPECT_TRUE(hiddenFromUI(*monitor));
    model->toggleHidden(*row);
    ASSERT_TRUE(prefs->setAirplayDevicesShowing(false));
    // The alert is allowed again, so the AirPlay preference being off is the only thing left that
    // can suppress the question.
    MWConditionalAlertSetIsShown("hideDeviceAlertIdent", true);
    model->toggleHidden(*row);
    EXPECT_TRUE(hiddenFromUI(*monitor));
    EXPECT_EQ(application.alerts().size(), 2u);
}

TEST_F(DevicesWindowModelTest, AirPlayOutputsAreHiddenAfterAskingAndShownWithoutAsking)
{
    auto& application = platform::appkit::Application::shared();
    ASSERT_TRUE(TNPreferences::shared()->setAirplayDevicesShowing(true));
    makeModel();
    EXPECT_TRUE(model->airplayShowing());
    // The title names what a click will do, not the present state, so it reads "Hide All" while
    // the outputs show.
    EXPECT_EQ(model->airplaySection()->headerRow()->airplayVisibilityTitle(), "Hide All");

    application.setAlertResponse(1);
    model->toggleAirplayVisibility();
    ASSERT_EQ(application.alerts().size(), 1u);
    EXPECT_EQ(application.alerts()[0].messageText, "Hide All AirPlay Outputs?");
    EXPECT_EQ(application.alerts()[0].informativeText,
        "Hiding all AirPlay outputs prevents these devices from appearing elsewhere within Tonara.\n\n"
        " Individual AirPlay devices can be unhidden by clicking the Show/Hide button next to their names.");
    EXPECT_TRUE(model->airplayShowing()) << "Cancel";
    EXPECT_FALSE(hiddenFromUI(*kitchen));

    application.setAlertResponse(0);
    model->toggleAirplayVisibility();
    EXPECT_FALSE(model->airplayShowing());
    // Hiding all marks each receiver by itself and leaves ordinary outputs such as Monitor alone.
    EXPECT_TRUE(hiddenFromUI(*kitchen) && hiddenFromUI(*lounge));
    EXPECT_FALSE(hiddenFromUI(*monitor));
    EXPECT_EQ(model->airplaySection()->headerRow()->airplayVisibilityTitle(), "Show All");

    model->toggleAirplayVisibility();
    EXPECT_EQ(application.alerts().size(), 2u) << "showing asks nothing";
    EXPECT_TRUE(model->airplayShowing());
    EXPECT_FALSE(hiddenFromUI(*kitchen) || hiddenFromUI(*lounge));

    // One receiver hidden by hand: AirPlay counts as hidden, and the toggle shows them all at once.
    setHiddenFromUI(*lounge, true);
    // Kitchen is still visible, so a single hidden receiver is enough to make this false. The
    // toggle therefore takes the showing path, which asks nothing, and the alert count stays at
    // two.
    EXPECT_FALSE(model->airplayShowing());
    model->toggleAirplayVisibility();
    EXPECT_EQ(application.alerts().size(), 2u);
    EXPECT_FALSE(hiddenFromUI(*lounge));
}

TEST_F(DevicesWindowModelTest, DiscoveryRunsOnceWhileAWindowIsInFrontAndTheWatchWhileSystemSettingsIs)
{
    auto manager = CYPermissionsManager::withPermissions({permissionOfType(5, "Bluetooth", false, 1)}, nullptr);
    // Set before the model is created; the fixture's destructor takes it away again.
    TNQXDevicesWindowModel::setPermissionsManager(manager);
    makeModel();
    auto window = platform::appkit::Window::create<platform::appkit::Window>(CGRectMake(0, 0, 800, 432));
    auto other = platform::appkit::Window::create<platform::appkit::Window>(CGRectMake(0, 0, 800, 432));

    // The same report twice before the queue runs must lead to a single start of browsing and of
    // Bluetooth discovery.
    model->windowStateDidChange(window, true, true, std::string("com.example.editor"));
    model->windowStateDidChange(window, true, true, std::string("com.example.editor"));
    EXPECT_EQ(browsingStarts, 0) << "the effects run after the report";
    world.runUntilIdle();
    EXPECT_EQ(browsingStarts, 1);
    EXPECT_EQ(bluetoothShown, 1);
    // Either report would end discovery, and the two together must still give one stop.
    model->windowStateDidChange(window, true, false, std::string("com.example.editor"));
    model->windowStateDidChange(window, false, false, std::nullopt);
    world.runUntilIdle();
    EXPECT_EQ(browsingStops, 1);
    EXPECT_EQ(bluetoothHidden, 1);
    EXPECT_FALSE(manager->isWatching());

    struct Step {
        std::shared_ptr<platform::appkit::Window> window;
        bool visible;
        std::optional<std::string> frontmost;
        bool watching;
    };
    // The watch follows the frontmost application: it stays on in the third step although that
    // window is no longer visible, and goes off when another application, or none, is reported.
    const Step steps[] = {
        {window, true, std::string(TNQXDevicesWindowModel::kSystemSettingsBundleID), true},
        {other, true, std::string(TNQXDevicesWindowModel::kSystemSettingsBundleID), true},
        {window, false, std::string(TNQXDevicesWindowModel::kSystemSettingsBundleID), true},
        {other, true, std::string("com.example.editor"), false},
        {window, true, std::nullopt, false},
    };
    for (const Step& step : steps) {
        model->windowStateDidChange(step.window, step.visible, false, step.frontmost);
        world.runUntilIdle();
        EXPECT_EQ(manager->isWatching(), step.watching) << (step.window == window ? "window " : "other ") << step.visible;
    }
    // Matches one start for each of the three steps that name System Settings, so a further report
    // while the watch is on counts as a start too.
    EXPECT_EQ(manager->watchStarts(), 3);
    EXPECT_EQ(manager->watchInterval(), 1.0);
}

// Needs no fixture, because the text is worked out by a static function from three flags alone.
TEST(DevicesWindowPermissionTexts, NameEachMissingPermissionOrSayRequired)
{
    struct Case {
        bool airplay;
        bool localNetwork;
        bool accessibility;
        const char* text;
    };
    // A true flag means that access is missing. The last row shows that the first flag decides:
    // when it is false the general sentence is used, even with both of the others set.
    const Case cases[] = {
        {true, true, true, "Grant “Local Network” and “Accessibility” access to connect to AirPlay devices."},
        {true, false, true, "Grant “Accessibility” access to connect to AirPlay devices."},
        {true, true, false, "Grant “Local Network” access to connect to AirPlay devices."},
        {true, false, false, "Grant required access to connect to AirPlay devices."},
        {false, true, true, "Grant required access to connect to AirPlay devices."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TNQXDevicesWindowModel::airplayPermissionText(c.airplay, c.localNetwork, c.accessibility), c.text);
}

TEST_F(DevicesWindowModelTest, ThePermissionsSectionShowsWhatIsMissingAndOnlyTheLatestRefreshCounts)
{
    auto& trust = platform::system::AccessibilityTrust::shared();
    // The version is fixed at 15.3, the lowest at which this test expects local-network access to
    // be part of the text.
    platform::system::OperatingSystemVersion::setCurrent(platform::system::OperatingSystemVersion{15, 3, 0});
    auto manager = CYPermissionsManager::withPermissions({permissionOfType(4, "Accessibility", false, 1),
        permissionOfType(5, "Bluetooth", false, 2), permissionOfType(7, "Local Network", false, 3)}, nullptr);
    TNQXDevicesWindowModel::setPermissionsManager(manager);
    // Accessibility is controlled through the trust object, the other two permissions through
    // their switch status by type number.
    trust.setTrusted(true);
    CYPermissionsManager::setSwitchStatus(5, CYPermissionStatusGranted);
    CYPermissionsManager::setSwitchStatus(7, CYPermissionStatusGranted);
    makeModel();
    // Creating the model asks about the receivers exactly once. The false answer then means they
    // need no network access.
    ASSERT_EQ(pendingAnswers.size(), 1u);
    pendingAnswers[0](false);
    world.runUntilIdle();
    EXPECT_FALSE(model->permissionsVisible());
    EXPECT_EQ(sidebarLines(*model).back(), "Lounge") << "all granted: no permissions section";

    CYPermissionsManager::setSwitchStatus(5, CYPermissionStatusDenied);
    world.runUntilIdle();
    // No refresh was called and no new answer given: the status change alone is enough, and the
    // Bluetooth part does not wait for the receivers' reply.
    EXPECT_TRUE(model->permissionsVisible());
    EXPECT_EQ(sidebarLines(*model).back(), "[permissions]");
    EXPECT_TRUE(model->permissionsSection()->bluetoothPermissionMissing());

    // Two refreshes under way: the older answer, arriving last, is dropped.
    trust.setTrusted(false);
    CYPermissionsManager::setSwitchStatus(7, CYPermissionStatusDenied);
    world.runUntilIdle();
    ASSERT_GE(pendingAnswers.size(), 3u);
    // Copies, so both stay valid if a later refresh adds to the vector and moves its elements.
    auto older = pendingAnswers[pendingAnswers.size() - 2];
    auto newer = pendingAnswers.back();
    newer(true);
    world.runUntilIdle();
    // If this late answer counted, it would say that no network access is needed and undo the
    // result of newer(true). The AirPlay part has to stay missing, with both permissions named.
    older(false);
    world.runUntilIdle();
    EXPECT_TRUE(model->permissionsSection()->airplayPermissionMissing());
    EXPECT_EQ(model->permissionsSection()->airplayPermissionText(),
        "Grant “Local Network” and “Accessibility” access to connect to AirPlay devices.");

    // Before 15.3 local-network access is not asked for.
    platform::system::OperatingSystemVersion::setCurrent(platform::system::OperatingSystemVersion{15, 2, 0});
    // Only the version has changed, so a refresh is asked for by hand. It adds a request of its
    // own, which is why back() is the answer to call. Local Network is still denied, yet it drops
    // out of the text.
    model->refreshPermissions();
    world.runUntilIdle();
    pendingAnswers.back()(true);
    world.runUntilIdle();
    EXPECT_EQ(model->permissionsSection()->airplayPermissionText(), "Grant “Accessibility” access to connect to AirPlay devices.");

    // The version, trust and switch statuses belong to the whole process and the fixture's
    // destructor does not restore them, so a test that changes them has to put them back.
    platform::system::OperatingSystemVersion::setCurrent(std::nullopt);
    trust.setTrusted(true);
    CYPermissionsManager::setSwitchStatus(5, CYPermissionStatusGranted);
    CYPermissionsManager::setSwitchStatus(7, CYPermissionStatusGranted);
}

} // namespace
