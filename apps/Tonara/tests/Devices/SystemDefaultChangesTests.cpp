// SystemDefaultChangesTests: the answers to changes of the system devices: the AirPods displacement of a pick, ordering
// off while AirPods are connected, the notices, the scheduling, the recorded picks, the replacement device, the known
// devices, the repeat condition of announced picks and the last system input.
#include "SystemDefaultChanges.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXDevice+TNDeviceNames.h"
#include "HDXDeviceManager+TNAudioSystemDevices.h"
#include "MWDebugCenter.h"
#include "ObservedDeviceWorld.h"
#include "PriorityDeviceRequests.h"
#include "PriorityEnforcement.h"
#include "SystemDeviceSelections.h"
#include "platform/Dispatch/Queue.h"

using namespace std::chrono_literals;
using namespace observed_test;
using platform::coreaudio::DefaultDevice;
using platform::foundation::Value;
using Role = PriorityDeviceKey::Role;

namespace {

// The lambda runs while the statics are initialised, so the "Tonara" debugger is already active
// when the first fixture is built. The tests that count log lines depend on that state.
const bool kDebuggerActive = [] {
    MWDebugCenter::sharedCenter()->setDebuggerState("Tonara", MWDebuggerState::Active);
    return true;
}();

// Speakers, headphones and a network receiver's device as outputs; a microphone and an interface as inputs; AirPods
// with both sides and a Bluetooth headset.
inline const char* kChangesWorld = R"({
  "devices": [
    {"uid": "Speakers", "name": "Speakers", "manufacturer": "Maker", "modelUID": "Speakers:1", "transport": "bltn",
     "output": {"streams": [{"channels": 2}], "volume": 0.5}},
    {"uid": "Headphones", "name": "Headphones", "manufacturer": "Maker", "modelUID": "Headphones:1", "transport": "usb ",
     "output": {"streams": [{"channels": 2}], "volume": 0.5}},
    {"uid": "com.velmora.Relaydock::Kitchen", "name": "Kitchen", "manufacturer": "Maker", "modelUID": "Kitchen:1", "transport": "virt",
     "output": {"streams": [{"channels": 2}]}},
    {"uid": "Mic", "name": "Microphone", "manufacturer": "Maker", "modelUID": "Mic:1", "transport": "bltn",
     "input": {"streams": [{"channels": 1}]}},
    {"uid": "Interface", "name": "Interface", "manufacturer": "Maker", "modelUID": "Interface:1", "transport": "usb ",
     "input": {"streams": [{"channels": 2}]}},
    {"uid": "Headset", "name": "Headset", "manufacturer": "Maker", "modelUID": "Headset:1", "transport": "blue",
     "input": {"streams": [{"channels": 1}]}, "output": {"streams": [{"channels": 2}]}},
    {"uid": "Pods", "name": "Pods", "manufacturer": "Apple Inc.", "modelUID": "2014 4c", "transport": "blue",
     "input": {"streams": [{"channels": 1}]}, "output": {"streams": [{"channels": 2}]}}
  ],
  "defaults": {"input": "Mic", "output": "Speakers", "soundEffects": "Speakers"}
})";

// The notice center, the picks, the known devices, the opener and the debugger's log are reached
// through shared accessors and outlive a single test, so the fixture resets them on both sides of
// a test. Time is simulated: nothing delayed happens until a test advances the world or runs it
// until idle.
class SystemDefaultChanges : public ::testing::Test {
protected:
    // The members at the end of the class are initialised before this body runs, so the device
    // world already exists here. The body clears what an earlier test may have left and ends by
    // draining the queues, so a test starts with no work pending from the setup.
    SystemDefaultChanges()
    {
        TNUserNotificationCenter::shared()->dismissAll();
        // Opening the devices window is replaced by noting the device's UID, or "?" for a device
        // without one. The lambda captures this fixture, which is why the destructor has to take
        // it out again.
        setDevicesWindowOpener([this](const DevicePtr& device) { opened.push_back(device->deviceUID().value_or("?")); });
        setSystemDeviceActivation([](DevicePtr) -> platform::concurrency::Async<void> { co_return; });
        rebindSystemDeviceSelections();
        systemDevicePicks().clear();
        forgetKnownDevices();
        forgetDepartedPriorityRequests({});
        // The debugger keeps its lines from test to test. Remembering how many there are now lets
        // lines() skip the older ones: with 12 lines present, the search starts at index 12.
        firstLine = MWDebugCenter::sharedCenter()->debuggerNamed("Tonara")->lines().size();
        world.runUntilIdle();
    }
    // Puts the shared state back while the device world is still alive, because the members are
    // destroyed after this body. Ordering ends up off here, which the tests that do not set it
    // themselves build on.
    ~SystemDefaultChanges() override
    {
        MWSetVoiceOverActive(false);
        setOrdering(false);
        setDevicesWindowOpener(nullptr);
        setSystemDeviceActivation(nullptr);
        systemDevicePicks().clear();
        forgetKnownDevices();
        forgetDepartedPriorityRequests({});
        TNUserNotificationCenter::shared()->dismissAll();
        // Moves the simulated clock far enough for delayed work of the test, such as a scheduled
        // change or a running notice, to come due now and not in the next test. The observers are
        // forgotten after that.
        world.advance(30s);
        forgetInstalledObservers();
        MWErrorWindow::shared()->removeAllTokens();
        world.runUntilIdle();
    }

    // Looks up one side of a device: "Pods" with input true is a different object from "Pods" with
    // input false. A missing device is reported as a failure with its UID, but null is still
    // returned and the test goes on.
    DevicePtr device(const char* uid, bool input = false) const
    {
        DevicePtr found = devices.device(uid, input);
        EXPECT_TRUE(found) << uid;
        return found;
    }
    // Switches the ordering of outputs, inputs and sound effects together. A test that needs just
    // one of them on sets that preference directly after calling this with false.
    static void setOrdering(bool on)
    {
        const auto& preferences = TNPreferences::shared();
        (void)preferences->preferredOutputDeviceSorting.set(on);
        (void)preferences->preferredInputDeviceSorting.set(on);
        (void)preferences->preferredSFXDeviceSorting.set(on);
    }
    // Changes the default in the simulated audio system and then lets the queued reactions run.
    // Tests therefore record their picks after this call, so that those reactions cannot touch
    // them. A failed assertion here leaves this helper only, not the calling test.
    void makeDefault(DefaultDevice role, const char* uid)
    {
        ASSERT_TRUE(devices.hal->setDefaultDevice(role, devices.id(uid)));
        world.runUntilIdle();
    }
    // Returns the whole lines that contain the given part, in the order they were logged since the
    // fixture was set up. The result grows during a test, so a later count includes the earlier
    // matches.
    std::vector<std::string> lines(const std::string& part) const
    {
        std::vector<std::string> found;
        const std::vector<std::string> all = MWDebugCenter::sharedCenter()->debuggerNamed("Tonara")->lines();
        for (size_t index = firstLine; index < all.size(); ++index) {
            if (all[index].find(part) != std::string::npos)
                found.push_back(all[index]);
        }
        return found;
    }
    // Makes a new context on each call. A test that inspects the recorded change dates has to keep
    // one context and pass that same one along.
    PriorityEnforcementContext context() { return makePriorityEnforcementContext(*devices.manager); }
    // The ordinary rank and the sound-effects rank are two separate overrides on the same device,
    // so setting one leaves the other as it was. An empty value stands for no rank. The value may
    // be of another kind than a number, which the known-devices test uses.
    static void setPriority(const DevicePtr& device, std::optional<Value> value, bool soundEffects = false)
    {
        device->setOverride(std::move(value), soundEffects ? "TNDeviceSFXSortPriority" : "TNDeviceSortPriority");
    }

    // The order of these members matters: the application members are installed before the device
    // world is built, and the world reference has to follow the object it points into.
    const bool installed = installApplicationMembers();
    devices_test::DeviceTestWorld devices{kChangesWorld};
    platform::testing::World& world = devices.world;
    std::vector<std::string> opened;
    size_t firstLine = 0;
};

// Ordering is on here. A change to AirPods then removes a recorded pick of a different device in
// the same role, while a pick of the AirPods themselves and an output-only AirPods input leave the
// picks alone.
TEST_F(SystemDefaultChanges, AnAirPodsSwitchDisplacesAnotherPickOfItsRole)
{
    ASSERT_TRUE(kDebuggerActive);
    setOrdering(true);
    const auto pods = device("Pods");
    const auto headphones = device("Headphones");
    makeDefault(DefaultDevice::Output, "Pods");
    // Recorded only now, after the default has moved and the queues are drained, so the removal
    // checked below comes from the direct handler call.
    systemDevicePicks()[PriorityDeviceKey::output()] = headphones;
    handleSystemOutputChange(pods, context());
    EXPECT_FALSE(systemDevicePicks().contains(PriorityDeviceKey::output()));
    // Comparing the whole list shows that the displacement was logged exactly once and names the
    // displaced device, not the AirPods.
    EXPECT_EQ(lines("AirPods auto-switch replaces "), std::vector<std::string>{"AirPods auto-switch replaces " + headphones->description()});
    // shownNotices() gives a notice as its identifier, title and text in one string. The text
    // carries the device name in curly quotes.
    EXPECT_EQ(shownNotices().front(), "com.velmora.tonara.notification.DefaultOutputChanged: System Output Change Detected | "
                                      "The system output is now set to \u201CPods\u201D.");

    // A pick of the AirPods themselves stays.
    systemDevicePicks()[PriorityDeviceKey::output()] = pods;
    handleSystemOutputChange(pods, context());
    EXPECT_EQ(systemDevicePicks().at(PriorityDeviceKey::output()), pods);

    // An AirPods input flagged output-only displaces nothing.
    const auto podsInput = device("Pods", true);
    makeDefault(DefaultDevice::Input, "Pods");
    // The flag is set on the input object alone; the output side of the same AirPods is a separate
    // object. It comes before the handler call because the handler's answer depends on it.
    setOutputOnly(*podsInput, true);
    systemDevicePicks()[PriorityDeviceKey::input()] = device("Interface", true);
    handleSystemInputChange(podsInput, context());
    EXPECT_EQ(systemDevicePicks().at(PriorityDeviceKey::input()), device("Interface", true));
    // The count is still the one from the first change, so neither the kept AirPods pick nor the
    // output-only input logged a displacement.
    EXPECT_EQ(lines("AirPods auto-switch replaces ").size(), 1u);
}

// Ordering stays off throughout and the AirPods stay connected. In that state the handlers restore
// or drop picks silently.
TEST_F(SystemDefaultChanges, WithOrderingOffAndAirPodsConnectedNoNoticeIsPosted)
{
    const auto pods = device("Pods");
    const auto headphones = device("Headphones");
    const auto speakers = device("Speakers");
    // Sound effects moved to the AirPods that are the output too: the recorded pick is put back.
    makeDefault(DefaultDevice::Output, "Pods");
    // The output was moved first, so by now both roles are on the AirPods. That combination is
    // what makes the sound-effects change count as an automatic switch to be undone.
    makeDefault(DefaultDevice::SoundEffects, "Pods");
    systemDevicePicks()[PriorityDeviceKey::soundEffects()] = headphones;
    // The title and text are throwaway values, since no notice is expected to show them.
    handleSystemDeviceChange(pods, PriorityDeviceKey::soundEffects(), false, false, TNNotificationID::sfxDeviceChanged, "t", "m", context());
    // The restore is not finished when the handler returns. Two simulated seconds let the switch
    // back to the headphones go through before the current device is read.
    world.advance(2s);
    EXPECT_EQ(lines("Override Auto-Switch for AirPods").size(), 1u);
    EXPECT_EQ(currentSystemEffects(*devices.manager), headphones);
    EXPECT_TRUE(shownNotices().empty());
    // Without a recorded pick nothing is restored.
    systemDevicePicks().clear();
    // The first half left the effects on the headphones, so they have to be moved to the AirPods
    // again. With no pick recorded there is nothing to go back to.
    makeDefault(DefaultDevice::SoundEffects, "Pods");
    handleSystemDeviceChange(pods, PriorityDeviceKey::soundEffects(), false, false, TNNotificationID::sfxDeviceChanged, "t", "m", context());
    world.advance(2s);
    // The line is logged again although nothing is restored, so it tells that the case was
    // recognised and not that a device was switched. The current effects device is the proof of a
    // restore.
    EXPECT_EQ(lines("Override Auto-Switch for AirPods").size(), 2u);
    EXPECT_EQ(currentSystemEffects(*devices.manager), pods);

    // The output moves off the AirPods: a pick of another device goes, the pick itself stays; no notice either way.
    makeDefault(DefaultDevice::Output, "Speakers");
    systemDevicePicks()[PriorityDeviceKey::output()] = headphones;
    handleSystemOutputChange(speakers, context());
    // The pick was the headphones and the reported output is the speakers, so the pick no longer
    // matches and is removed. In the next step pick and report are the same device, and the pick
    // survives.
    EXPECT_FALSE(systemDevicePicks().contains(PriorityDeviceKey::output()));
    systemDevicePicks()[PriorityDeviceKey::output()] = speakers;
    handleSystemOutputChange(speakers, context());
    EXPECT_EQ(systemDevicePicks().at(PriorityDeviceKey::output()), speakers);
    // A change to the AirPods themselves keeps every pick.
    handleSystemOutputChange(pods, context());
    // The pick is the speakers and the reported device the AirPods, yet the pick stays. With
    // ordering on, the same mismatch would displace it, as the first test shows.
    EXPECT_EQ(systemDevicePicks().at(PriorityDeviceKey::output()), speakers);
    EXPECT_TRUE(shownNotices().empty());
}

// With the AirPods removed, a change posts a notice even though ordering is off. The one exception
// in the table is a network receiver's device as the output; the same device for sound effects is
// told.
TEST_F(SystemDefaultChanges, WithoutAirPodsEveryChangeIsTold)
{
    ASSERT_TRUE(devices.hal->removeDevice(devices.id("Pods")));
    world.runUntilIdle();
    // The changes are stored as functions and run inside the loop, so the device lookup and the
    // context are fresh for each run. The five rows run twice, once per VoiceOver state.
    const struct {
        const char* what;
        std::function<void()> change;
        std::string shown;   // empty: no notice
    } cases[] = {
        {"output", [&] { handleSystemOutputChange(device("Headphones"), context()); },
            "com.velmora.tonara.notification.DefaultOutputChanged: System Output Change Detected | The system output is now set to "
            "\u201CHeadphones\u201D."},
        {"input", [&] { handleSystemInputChange(device("Interface", true), context()); },
            "com.velmora.tonara.notification.DefaultInputChanged: System Input Change Detected | The system input is now set to "
            "\u201CInterface\u201D."},
        {"sound effects", [&] { handleSystemEffectsChange(device("Headphones"), context()); },
            std::string(rawValue(TNNotificationID::sfxDeviceChanged)) + ": Sound Effects Device Change Detected | The sound "
            "effects device is now set to \u201CHeadphones\u201D."},
        {"a network output", [&] { handleSystemOutputChange(device("com.velmora.Relaydock::Kitchen"), context()); }, ""},
        {"a network sound-effects device", [&] { handleSystemEffectsChange(device("com.velmora.Relaydock::Kitchen"), context()); },
            std::string(rawValue(TNNotificationID::sfxDeviceChanged)) + ": Sound Effects Device Change Detected | The sound "
            "effects device is now set to \u201CKitchen\u201D."},
    };
    for (bool voiceOver : {false, true}) {
        // Set before the change, because the handler creates the notice and its timeout depends on
        // this state.
        MWSetVoiceOverActive(voiceOver);
        for (const auto& each : cases) {
            SCOPED_TRACE(std::string(each.what) + (voiceOver ? " with VoiceOver" : ""));
            // Clears the notice of the previous row. Otherwise the row that expects none would
            // still see the old one, and front() could return the wrong notice.
            TNUserNotificationCenter::shared()->dismissAll();
            world.runUntilIdle();
            each.change();
            const std::vector<std::string> shown = shownNotices();
            if (each.shown.empty()) {
                EXPECT_TRUE(shown.empty());
                continue;
            }
            ASSERT_FALSE(shown.empty());
            EXPECT_EQ(shown.front(), each.shown);
            const auto& notice = TNUserNotificationCenter::shared()->notificationContainers.get().front()->notification();
            // A notice stays 5 seconds normally and 15 seconds with VoiceOver on.
            EXPECT_EQ(notice->timeout(), voiceOver ? 15.0 : 5.0);
            opened.clear();
            // Runs the notice's action directly, without a click. The list was emptied just
            // before, so a size of 1 means that exactly one window was asked for; which device it
            // was for is not compared.
            notice->primaryAction()();
            EXPECT_EQ(opened.size(), 1u);
        }
    }
}

// Two changes 100 ms apart are both handled, each 350 ms after its own report: the first at 350
// ms, the second at 450 ms. The second report neither cancels nor delays the first.
TEST_F(SystemDefaultChanges, EachOutputChangeRunsItsOwnHandlerAfterTheSettleWindow)
{
    ASSERT_TRUE(devices.hal->removeDevice(devices.id("Pods")));
    world.runUntilIdle();
    // One context is kept for the whole test because the change dates are written into it and read
    // back below.
    const PriorityEnforcementContext made = context();
    const auto start = platform::dispatch::MonotonicClock::now();
    scheduleSystemOutputChange(device("Headphones"), made);
    world.advance(100ms);
    scheduleSystemOutputChange(device("Speakers"), made);
    // The dates are keyed by direction, false for the output and true for the input. The date is
    // that of the latest report, 100 ms after the start, and it is written when the change is
    // scheduled, before its handler runs.
    EXPECT_EQ(made.lastSystemChangeDates->at(false), start + 100ms);
    EXPECT_FALSE(made.lastSystemChangeDates->contains(true));
    // 100 ms plus 249 ms makes 349 ms since the first report, one millisecond short of the window.
    // The next step of 1 ms crosses it.
    world.advance(249ms);
    EXPECT_TRUE(shownNotices().empty()) << "0.349 s after the first change";
    world.advance(1ms);
    ASSERT_EQ(shownNotices().size(), 1u);
    EXPECT_NE(shownNotices().front().find("\u201CHeadphones\u201D"), std::string::npos);
    world.advance(100ms);
    // The second replaces the first: the same id.
    ASSERT_EQ(shownNotices().size(), 1u);
    EXPECT_NE(shownNotices().front().find("\u201CSpeakers\u201D"), std::string::npos);

    // An input change fills the entry under true at once, without the clock moving.
    scheduleSystemInputChange(device("Interface", true), made);
    EXPECT_TRUE(made.lastSystemChangeDates->contains(true));
}

// The handler may be called from any thread but does its work on the main thread. The picks are
// therefore used from one thread and need no lock.
TEST_F(SystemDefaultChanges, ASoundEffectsChangeReportedOffTheMainThreadIsHandledOnIt)
{
    ASSERT_TRUE(devices.hal->removeDevice(devices.id("Pods")));
    world.runUntilIdle();
    const PriorityEnforcementContext made = context();
    const auto headphones = device("Headphones");
    // The reporting thread calls the handler while the loop below inserts and erases in the same
    // map. This works because the handler hands its work over to the main thread and leaves the
    // map alone on this one.
    std::thread reporter([&] { handleSystemEffectsChange(headphones, made); });
    // The main thread uses the picks meanwhile, as it may at any time.
    for (int round = 0; round < 100; ++round) {
        systemDevicePicks()[PriorityDeviceKey::soundEffects()] = headphones;
        systemDevicePicks().erase(PriorityDeviceKey::soundEffects());
    }
    // After the join the handler call has certainly returned. Its work is still waiting, because
    // the main thread has not run its queue yet, so no notice may be visible here.
    reporter.join();
    EXPECT_TRUE(shownNotices().empty()) << "not handled on the reporting thread";
    world.runUntilIdle();
    ASSERT_EQ(shownNotices().size(), 1u);
    EXPECT_NE(shownNotices().front().find("\u201CHeadphones\u201D"), std::string::npos);
}

// Recording a pick does two things: it stores the device under the role of its direction and it
// makes the device the system default. The output and input picks do not disturb each other.
TEST_F(SystemDefaultChanges, AnAnnouncedPickIsRecordedAndMadeTheSystemDevice)
{
    const auto headphones = device("Headphones");
    const auto interface = device("Interface", true);
    const auto headsetInput = device("Headset", true);
    recordSystemDevicePick(headphones);
    recordSystemDevicePick(interface);
    world.advance(2s);
    EXPECT_EQ(systemDevicePicks().at(PriorityDeviceKey::output()), headphones);
    EXPECT_EQ(pickedSystemInput(), interface);
    EXPECT_EQ(currentSystemOutput(*devices.manager), headphones);
    EXPECT_EQ(currentSystemInput(*devices.manager), interface);
    // An output-only Bluetooth input is no pick.
    setOutputOnly(*headsetInput, true);
    // The headset's input is Bluetooth and flagged output-only, so the call changes neither the
    // stored pick nor the current input; both remain the interface.
    recordSystemDevicePick(headsetInput);
    world.advance(2s);
    EXPECT_EQ(pickedSystemInput(), interface);
    EXPECT_EQ(currentSystemInput(*devices.manager), interface);
}

// The tracked input is the last one that counted. The steps build on one another, so their order
// is part of the test.
TEST_F(SystemDefaultChanges, TheLastSystemInputSkipsThePlaceholderAndOutputOnlyBluetooth)
{
    const auto mic = device("Mic", true);
    const auto headsetInput = device("Headset", true);
    const auto interface = device("Interface", true);
    setOutputOnly(*headsetInput, true);
    // Gives the wired interface the same flag as the headset. This shows that the flag excludes an
    // input only together with the Bluetooth transport.
    setOutputOnly(*interface, true);
    // "kept" is the tracked device after the step. The microphone is noted first and survives the
    // placeholder and the headset; the interface then replaces it, and a null input leaves the
    // interface in place.
    const struct {
        const char* what;
        DevicePtr input;
        DevicePtr kept;
    } steps[] = {
        {"a microphone", mic, mic},
        {"the placeholder input", dummySystemInput(), mic},
        {"an output-only Bluetooth input", headsetInput, mic},
        {"an output-only wired input counts", interface, interface},
        {"none", nullptr, interface},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        noteSystemInput(step.input);
        EXPECT_EQ(trackedLastSystemInput(), step.kept);
    }
}

// A removed device stays known if its ordinary rank is a number of at least 0. So 0 and 3 keep it,
// while -1, no rank, a text such as "2" and a rank for sound effects alone do not.
TEST_F(SystemDefaultChanges, ARemovedDeviceStaysKnownOnlyWithAPlaceInTheOrder)
{
    const struct {
        const char* what;
        std::optional<Value> priority;
        std::optional<Value> soundEffectsPriority;
        bool kept;
    } cases[] = {
        {"priority 0", Value(0.0), std::nullopt, true},
        {"priority 3", Value(3.0), std::nullopt, true},
        {"priority -1", Value(-1.0), std::nullopt, false},
        {"no priority", std::nullopt, std::nullopt, false},
        {"a text", Value("2"), std::nullopt, false},
        {"a sound-effects rank alone", std::nullopt, Value(4.0), false},
    };
    const auto headphones = device("Headphones");
    const auto interface = device("Interface", true);
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        // A device kept by the previous row would still be known and hide the result of this one,
        // so each row starts with empty sets.
        forgetKnownDevices();
        // The first set holds the added devices and the second the removed ones. Added devices are
        // sorted by direction into the known outputs and the known inputs.
        updateKnownDevices({headphones, interface}, {});
        ASSERT_TRUE(knownOutputDevices().contains(headphones));
        ASSERT_TRUE(knownInputDevices().contains(interface));
        ASSERT_FALSE(knownInputDevices().contains(headphones));
        setPriority(headphones, each.priority);
        setPriority(headphones, each.soundEffectsPriority, true);
        setPriority(interface, each.priority);
        // The ranks have to be set before this call, since the removal decides by them. The
        // devices stay in the simulated world; just the bookkeeping is told that they are gone.
        updateKnownDevices({}, {headphones, interface});
        EXPECT_EQ(knownOutputDevices().contains(headphones), each.kept);
        EXPECT_EQ(knownInputDevices().contains(interface), each.kept);
    }
    EXPECT_TRUE(installedObservers().contains(headphones)) << "an added device is observed";
}

// Announcing goes on while ordering is on, the role has no recorded pick and no known AirPods of
// the same direction rank strictly higher than the device.
TEST_F(SystemDefaultChanges, AnAnnouncedPickRepeatsWhileNothingOutranksIt)
{
    const auto headphones = device("Headphones");
    const auto pods = device("Pods");
    const auto mic = device("Mic", true);
    const auto podsInput = device("Pods", true);
    // Both sides of the AirPods are made known, because outputs are compared with the known
    // outputs and inputs with the known inputs.
    updateKnownDevices({pods, podsInput}, {});
    // A rank of 1 against AirPods at 2 stops the announcing, 2 against 1 keeps it, and equal ranks
    // keep it too. No rank counts as lower than 0, so AirPods at 0 outrank an unranked device,
    // while two unranked ones are equal.
    const struct {
        const char* what;
        DevicePtr device;
        std::optional<double> devicePriority;
        std::optional<double> podsPriority;
        bool ordering;
        bool picked;
        bool keep;
    } cases[] = {
        {"ordering off", headphones, 1, std::nullopt, false, false, false},
        {"a pick of the role", headphones, 1, std::nullopt, true, true, false},
        {"the AirPods themselves", pods, std::nullopt, std::nullopt, true, false, true},
        {"known AirPods rank higher", headphones, 1, 2, true, false, false},
        {"known AirPods rank lower", headphones, 2, 1, true, false, true},
        {"equal ranks", headphones, 1, 1, true, false, true},
        {"neither ranked", headphones, std::nullopt, std::nullopt, true, false, true},
        {"AirPods ranked, the device not", headphones, std::nullopt, 0, true, false, false},
        {"an input against known AirPods inputs", mic, 1, 2, true, false, false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        setOrdering(each.ordering);
        systemDevicePicks().clear();
        const PriorityDeviceKey key = each.device->isInput() ? PriorityDeviceKey::input() : PriorityDeviceKey::output();
        if (each.picked)
            systemDevicePicks()[key] = each.device;
        setPriority(each.device, each.devicePriority ? std::optional<Value>(Value(*each.devicePriority)) : std::nullopt);
        // Picks the AirPods side that matches the direction. When the device under test is that
        // same side, its rank was just set and is not written a second time.
        const auto airPods = each.device->isInput() ? podsInput : pods;
        if (airPods != each.device)
            setPriority(airPods, each.podsPriority ? std::optional<Value>(Value(*each.podsPriority)) : std::nullopt);
        EXPECT_EQ(shouldKeepAnnouncingPick(each.device, key), each.keep);
    }
}

// The replacement is the best ranked device other than the excluded one when the ordering for that
// role is on. Without such a device another shown one is taken, and null is returned if there is
// none.
TEST_F(SystemDefaultChanges, TheReplacementDeviceFollowsTheOrderingOfItsDirection)
{
    const auto speakers = device("Speakers");
    const auto headphones = device("Headphones");
    const auto mic = device("Mic", true);
    const auto interface = device("Interface", true);
    // Narrows the shown outputs to the speakers and, if the argument is false, the headphones.
    // With a single candidate left, the expected fallback does not depend on the order in which
    // devices are listed.
    auto hideOtherOutputs = [&](bool headphonesToo) {
        for (const char* uid : {"com.velmora.Relaydock::Kitchen", "Headset", "Pods"})
            setHiddenFromUI(*device(uid), true);
        setHiddenFromUI(*headphones, headphonesToo);
    };
    const struct {
        const char* what;
        std::function<void()> setUp;
        DevicePtr ignoring;
        bool soundEffects;
        DevicePtr expected;
    } cases[] = {
        {"the next ranked output", [&] {
             (void)TNPreferences::shared()->preferredOutputDeviceSorting.set(true);
             // The headphones rank higher with 2 but are the excluded device, so the speakers with
             // 1 are expected.
             setPriority(headphones, Value(2.0));
             setPriority(speakers, Value(1.0));
         }, headphones, false, speakers},
        {"a ranked sound-effects device, whatever the output ordering", [&] {
             (void)TNPreferences::shared()->preferredSFXDeviceSorting.set(true);
             // Just the sound-effects ordering is on and just the sound-effects rank is set, so
             // the result cannot come from the output ordering.
             setPriority(headphones, Value(3.0), true);
         }, speakers, true, headphones},
        {"the next ranked input", [&] {
             (void)TNPreferences::shared()->preferredInputDeviceSorting.set(true);
             setPriority(interface, Value(1.0));
         }, mic, false, interface},
        {"ordering on with only the excluded device ranked: another shown output", [&] {
             (void)TNPreferences::shared()->preferredOutputDeviceSorting.set(true);
             // The single ranked device is also the excluded one. The ranking yields nothing, and
             // the search falls back to a shown output.
             setPriority(speakers, Value(1.0));
             hideOtherOutputs(false);
         }, speakers, false, headphones},
        {"ordering off: another shown output", [&] { hideOtherOutputs(false); }, speakers, false, headphones},
        {"ordering off, for sound effects: another shown output", [&] { hideOtherOutputs(false); }, speakers, true, headphones},
        {"nothing else shown", [&] { hideOtherOutputs(true); }, speakers, false, nullptr},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        // Undoes what the previous row set: ordering off, outputs shown and both ranks cleared.
        // The row's own setup must come after this, or it would be wiped. Inputs just lose their
        // rank, as no row hides one.
        setOrdering(false);
        for (const auto& uid : {"Speakers", "Headphones", "com.velmora.Relaydock::Kitchen", "Headset", "Pods"}) {
            setHiddenFromUI(*device(uid), false);
            setPriority(device(uid), std::nullopt);
            setPriority(device(uid), std::nullopt, true);
        }
        for (const auto& uid : {"Mic", "Interface", "Headset", "Pods"})
            setPriority(device(uid, true), std::nullopt);
        each.setUp();
        EXPECT_EQ(preferredDevice(*devices.manager, each.ignoring, each.soundEffects), each.expected);
    }
}

} // namespace
