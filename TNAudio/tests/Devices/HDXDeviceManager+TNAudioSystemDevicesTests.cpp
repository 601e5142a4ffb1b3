// Tests of the tracked system devices: the refresh pass and its announcements, the on-demand taps of a switch, the HAL writes of the setters, the alerts setting, sleep and the session.
#include "HDXDeviceManager+TNAudioSystemDevices.h"

#include "HDXDevice+TNAudioChanges.h"
#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXDeviceManager+TNAudioPreferredDevices.h"
#include "HDXProcess.h"
#include "HDXProcessManager.h"
#include "FreshProcessManager.h"
#include "SystemDevicesTestWorld.h"

#include "platform/AppKit/Workspace.h"
#include "platform/Defaults/Preferences.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using platform::appkit::Workspace;
using platform::coreaudio::DefaultDevice;
using platform::coreaudio::HALCall;
using platform::coreaudio::HALCallRecord;
using platform::observation::Observable;

namespace {

using Device = std::shared_ptr<HDXDevice>;

// Every announcement a refresh pass makes, in order, named as "will"/"did" <key> <device name>.
class AnnouncementRecord {
public:
    // Prior together with New makes each change call back twice, first with isPrior set and again
    // once the change is done, which gives the "will" and "did" entries. The callback writes
    // through this, so the record must stay in place while it observes.
    void observe(Observable& object, const std::string& key, const std::string& name)
    {
        m_tokens.push_back(object.observe(key, Observable::Prior | Observable::New,
            [this, key, name](const Observable::Change& change) { events.push_back((change.isPrior ? "will " : "did ") + key + " " + name); }));
    }
    // The device's name is read once, here, and labels all later events for this key.
    void observe(const Device& device, const std::string& key) { observe(*device, key, device->name()); }

    // Public because tests also append entries from other signals, such as the switch to a new
    // output. One vector then shows the order across all sources.
    std::vector<std::string> events;

private:
    // Declared after events and so destroyed before it: this record lets go of its observations
    // while the vector they write to still exists.
    std::vector<std::shared_ptr<Observable::Observation>> m_tokens;
};

// Keeps only the lines that begin with "System ", so that other debug output, such as the "setting
// default device" lines of the setters, does not disturb an exact comparison.
std::vector<std::string> changeLines()
{
    std::vector<std::string> lines;
    for (const auto& line : SystemDevicesTestWorld::debugLines()) {
        if (line.starts_with("System "))
            lines.push_back(line);
    }
    return lines;
}

} // namespace

// All signals of one pass go into a single record, so their order across the manager, the devices
// and the placeholders is checked as one sequence. What cannot be placed in that sequence is
// checked through separate variables.
TEST(SystemDevices, ARefreshAnnouncesTheNewOutputInItsOrderAndSendsTheSwitch)
{
    SystemDevicesTestWorld test;
    setAlertsTrackingSystem(*test.manager, false);
    test.startTracking();
    const Device speakers = test.device("Speakers", false);
    const Device usb = test.device(devices_test::kUSBUID, false);
    ASSERT_EQ(currentSystemOutput(*test.manager), speakers);

    AnnouncementRecord record;
    record.observe(*test.manager, "currentSystemOutput", "manager");
    record.observe(speakers, "isDefaultTN");
    record.observe(usb, "isDefaultTN");
    record.observe(virtualDefaultOutput(), "resolved");
    record.observe(noRedirectDevice(), "resolved");
    auto willChange = objectWillChange(*test.manager).publisher().sink([&](platform::combine::Void) {
        record.events.push_back("objectWillChange");
    });
    Device seenInDidChange;
    // The observer reads the accessor from inside the did-change callback. It must already see the
    // interface there, so the new device has to be stored before the change is announced as done.
    auto didChange = test.manager->observe("currentSystemOutput", Observable::New, [&](const Observable::Change&) {
        seenInDidChange = currentSystemOutput(*test.manager);
    });
    auto switching = systemOutputSwitching().publisher().sink([&](const Device& device) {
        record.events.push_back("switch to " + device->name());
    });
    // Counted outside the record because this signal arrives on the main queue and has no fixed
    // place among the announcements of the pass.
    int speakerChanges = 0;
    auto changed = changes(*speakers).sink([&](platform::combine::Void) { ++speakerChanges; });

    // Only the system's default is changed, as if by another program, and no setter of the manager
    // is called. The tracking has to notice the change by itself when the world runs.
    test.hal->setDefaultDevice(DefaultDevice::Output, test.id(devices_test::kUSBUID));
    test.world.runUntilIdle();

    // The announcements are nested. The manager's pair encloses everything, the two resolved pairs
    // close in the reverse of their opening order, and the switch is sent at the innermost point.
    // The old device's isDefaultTN pair ends before the new device's begins.
    const std::vector<std::string> expected = {
        "will currentSystemOutput manager",
        "objectWillChange",
        "will isDefaultTN Speakers",
        "will resolved Default Output",
        "will resolved No Redirect",
        "switch to Duo Interface",
        "did resolved No Redirect",
        "did resolved Default Output",
        "did isDefaultTN Speakers",
        "will isDefaultTN Duo Interface",
        "did isDefaultTN Duo Interface",
        "did currentSystemOutput manager",
    };
    EXPECT_EQ(record.events, expected);
    EXPECT_EQ(seenInDidChange, usb);
    EXPECT_EQ(currentSystemOutput(*test.manager), usb);
    EXPECT_EQ(speakerChanges, 1) << "the previous device's change signal, once, on the main queue";
    EXPECT_EQ(changeLines(),
        std::vector<std::string>{"System output device changed from " + speakers->description() + " -> " + usb->description()});

    record.events.clear();
    // Nothing has changed since the last pass, so this one resolves to the stored device.
    // Observers may therefore treat each announcement as a real change.
    refreshCurrentSystemDevices(*test.manager);
    EXPECT_TRUE(record.events.empty()) << "a pass that finds nothing new announces nothing";
}

// A pass that starts while another announces (here from an observer of the
// first pass's will-change) finds the device the first one stored: each
// change is announced once, from the device stored before it, and the
// device stored last is the newest.
TEST(SystemDevices, APassStartedWhileAnotherAnnouncesSeesItsDeviceStoredAndKeepsTheNewest)
{
    SystemDevicesTestWorld test;
    test.startTracking();
    const Device speakers = test.device("Speakers", false);
    const Device usb = test.device(devices_test::kUSBUID, false);
    test.plugInOutput("Headphones");
    const Device headphones = test.device("Headphones", false);

    // What the system reports resolves to the interface first, to the headphones after.
    int resolutions = 0;
    // The answer depends only on the number of calls and ignores the device passed in: the first
    // call gives the interface, each later one the headphones. That makes the outer and the nested
    // pass disagree on purpose.
    setSystemOutputResolver([&](const Device&) { return ++resolutions == 1 ? usb : headphones; });
    bool nested = false;
    auto observer = test.manager->observe("currentSystemOutput", Observable::Prior, [&](const Observable::Change& change) {
        // The nested pass announces its own change and calls this observer again. The exchange
        // lets only the first call through, so there is one nested pass and no endless recursion.
        if (change.isPrior && !std::exchange(nested, true))
            refreshCurrentSystemDevices(*test.manager);
    });
    // Setting up the devices may have logged changes too. Clearing them leaves only the lines of
    // the two passes for the exact comparison.
    test.debugger()->clearLines();

    refreshCurrentSystemDevices(*test.manager);

    EXPECT_EQ(changeLines(), (std::vector<std::string>{
        "System output device changed from " + speakers->description() + " -> " + usb->description(),
        "System output device changed from " + usb->description() + " -> " + headphones->description(),
    }));
    // The outer pass finishes after the nested one but must not write its older result back, so
    // the headphones stay and the interface does not return.
    EXPECT_EQ(currentSystemOutput(*test.manager), headphones);
}

// Each row runs one setter in a fresh world, makes the chosen selectors fail, and compares both
// the sequence of writes and the returned status. The write to the requested device decides the
// result, and the extra alert write does not.
TEST(SystemDevices, TheDefaultDeviceWritesReachTheHALInOrderAndReturnItsStatus)
{
    constexpr OSStatus kRefused = kAudioHardwareUnspecifiedError;
    // A selector is made of four characters, so the input's code needs its trailing blank.
    const AudioObjectPropertySelector dOut = kFourCC("dOut"), sOut = kFourCC("sOut"), dIn = kFourCC("dIn ");
    using Write = OSStatus (*)(HDXDeviceManager&, const Device&);
    struct Row {
        const char* name;
        Write write;
        bool input;
        bool alertsTrackSystem;
        // failing names the selectors whose writes are made to fail. writes lists each expected
        // attempt in call order with its status, so failed attempts appear there too.
        std::vector<AudioObjectPropertySelector> failing;
        std::vector<std::pair<AudioObjectPropertySelector, OSStatus>> writes;
        OSStatus result;
    };
    // With alerts following the output, sOut is written before dOut. If sOut fails, dOut is still
    // written and the result is 0. If dOut fails, sOut has already gone through and is not undone,
    // and the result is kRefused.
    const Row rows[] = {
        {"the output", setDefaultOutputDevice, false, false, {}, {{dOut, 0}}, 0},
        {"the output with alerts following it", setDefaultOutputDevice, false, true, {}, {{sOut, 0}, {dOut, 0}}, 0},
        {"the output when the alert write fails", setDefaultOutputDevice, false, true, {sOut}, {{sOut, kRefused}, {dOut, 0}}, 0},
        {"the output when its write fails", setDefaultOutputDevice, false, true, {dOut}, {{sOut, 0}, {dOut, kRefused}}, kRefused},
        {"the input", setDefaultInputDevice, true, false, {}, {{dIn, 0}}, 0},
        {"the alert device", setDefaultSystemOutputDevice, false, false, {}, {{sOut, 0}}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SystemDevicesTestWorld test;
        setAlertsTrackingSystem(*test.manager, row.alertsTrackSystem);
        const Device device = test.device(devices_test::kUSBUID, row.input);
        std::vector<std::pair<AudioObjectPropertySelector, OSStatus>> writes;
        // Installed after the alert setting is stored and the device looked up, so the list holds
        // only what the setter under test causes.
        test.hal->setCallObserver([&](const HALCallRecord& call) {
            // The setters change defaults through properties of the system object. Reads, and
            // writes to single devices, are left out of the comparison.
            if (call.call == HALCall::SetData && call.objectID == kAudioObjectSystemObject)
                writes.emplace_back(call.address.mSelector, call.status);
        });
        for (AudioObjectPropertySelector selector : row.failing)
            test.hal->injectStatus(kAudioObjectSystemObject, selector, HALCall::SetData, kRefused);

        EXPECT_EQ(row.write(*test.manager, device), row.result);
        // The observer holds a reference to writes, which is destroyed before the world declared
        // above it. Removing it here keeps later calls from reaching a vector that is gone.
        test.hal->setCallObserver(nullptr);
        EXPECT_EQ(writes, row.writes);
        auto lines = test.debugLines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), "setting default device " + device->description()), lines.end());
        if (row.result != 0) {
            EXPECT_NE(std::find(lines.begin(), lines.end(), device->description() + " FAILED error: " + std::to_string(kRefused)),
                lines.end());
        }
    }
}

// The kept output list shows whether the caches were emptied. It is built while Headphones is
// named in the file but not connected, and Headphones is then plugged in, so a rebuilt list
// differs from the kept one.
TEST(SystemDevices, ADeviceWithoutAnAudioObjectIsRefusedAndTheCachesStay)
{
    SystemDevicesTestWorld test;
    test.startTracking();
    test.writeSettings({{"output", {"Headphones"}}});
    auto before = preferredOutputDevices(*test.manager);
    test.plugInOutput("Headphones");
    // The later check compares with this count and not with zero, so writes made during the setup
    // do not matter.
    size_t writes = test.hal->callCount(kAudioObjectSystemObject, kFourCC("dOut"), HALCall::SetData);

    EXPECT_EQ(setDefaultOutputDevice(*test.manager, dummySystemOutput()), 560947818);
    EXPECT_EQ(test.hal->callCount(kAudioObjectSystemObject, kFourCC("dOut"), HALCall::SetData), writes);
    auto lines = test.debugLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), dummySystemOutput()->description() + " FAILED kAudioObjectUnknown"), lines.end());
    EXPECT_EQ(preferredOutputDevices(*test.manager), before) << "the kept list, without the device connected since";

    EXPECT_EQ(setDefaultOutputDevice(*test.manager, test.device("Speakers", false)), 0);
    // Speakers is the current output already, so the head of the list stays the same. The
    // difference is Headphones, which the rebuilt list now finds connected.
    EXPECT_NE(preferredOutputDevices(*test.manager), before) << "a write empties the caches";
}

// The setters of the current devices only ask for a switch: the HAL write happens later, and the
// property changes when the tracking sees the new default. The alert setting is the exception,
// since it changes before the setter returns.
TEST(SystemDevices, SettingTheCurrentDevicesSwitchesTheSystemLaterOnTheDeviceChangeQueue)
{
    SystemDevicesTestWorld test;
    setAlertsTrackingSystem(*test.manager, false);
    test.startTracking();
    const Device speakers = test.device("Speakers", false);
    const Device usbOutput = test.device(devices_test::kUSBUID, false);
    const Device usbInput = test.device(devices_test::kUSBUID, true);

    setCurrentSystemOutput(*test.manager, usbOutput);
    setCurrentSystemInput(*test.manager, usbInput);
    EXPECT_EQ(currentSystemOutput(*test.manager), speakers) << "the property follows the system, later";
    test.world.runUntilIdle();
    // Both ends are checked: the HAL's default shows that the write was made, and the properties
    // show that the tracking followed it.
    EXPECT_EQ(test.hal->defaultDevice(DefaultDevice::Output), test.id(devices_test::kUSBUID));
    EXPECT_EQ(currentSystemOutput(*test.manager), usbOutput);
    EXPECT_EQ(currentSystemInput(*test.manager), usbInput);

    // The alert device: tracking the output turns the setting on and follows the output.
    setCurrentSystemEffects(*test.manager, trackSystemEffectsDevice());
    EXPECT_TRUE(alertsTrackingSystem(*test.manager)) << "at once, on the caller's thread";
    test.world.runUntilIdle();
    EXPECT_EQ(test.hal->defaultDevice(DefaultDevice::SoundEffects), test.id(devices_test::kUSBUID));
    // While alerts follow the output, the property reads as the placeholder and not as the
    // interface. Code that needs the device behind it has to go through resolved().
    EXPECT_EQ(currentSystemEffects(*test.manager), trackSystemEffectsDevice());
    EXPECT_EQ(resolved(trackSystemEffectsDevice()), usbOutput);

    // Choosing a plain device must also end the tracking, or the alert device would go on
    // following the output. The setting is off at once, and the HAL's alert device changes when
    // the queues run.
    setCurrentSystemEffects(*test.manager, speakers);
    EXPECT_FALSE(alertsTrackingSystem(*test.manager));
    test.world.runUntilIdle();
    EXPECT_EQ(test.hal->defaultDevice(DefaultDevice::SoundEffects), test.id("Speakers"));
    EXPECT_EQ(currentSystemEffects(*test.manager), speakers);
}

// The first half writes the preference directly and reads it through the manager, the second half
// does the reverse. Both ways of access must therefore agree on the key, the domain, the user and
// the host.
TEST(SystemDevices, TheAlertsSettingIsTheSoundPreferenceOfThisUserAndHostAndAnnouncesTheEffectsDevice)
{
    using platform::defaults::Preferences;
    using platform::defaults::PreferencesHost;
    using platform::defaults::PreferencesUser;
    using platform::foundation::Value;
    SystemDevicesTestWorld test;
    // Reads the preference store without going through the manager, so a write is judged by what
    // was really stored.
    auto stored = [] {
        return Preferences::copyValue("AlertsUseMainDevice", "com.apple.soundpref", PreferencesUser::Current, PreferencesHost::Current);
    };
    struct Row {
        const char* name;
        std::optional<Value> value;
        bool reads;
    };
    // Only true and the number 1 switch the setting on. The number 2 and the text "1" read as off,
    // so the value is not treated as a general truth value and text is not converted.
    const Row rows[] = {
        {"missing", std::nullopt, false},
        {"true", Value(true), true},
        {"the number 1", Value(1), true},
        {"the number 0", Value(0), false},
        {"the number 2", Value(2), false},
        {"a text", Value("1"), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(Preferences::setValue("AlertsUseMainDevice", row.value, "com.apple.soundpref", PreferencesUser::Current,
            PreferencesHost::Current).ok());
        EXPECT_EQ(alertsTrackingSystem(*test.manager), row.reads);
    }

    AnnouncementRecord record;
    record.observe(*test.manager, "currentSystemEffects", "manager");
    // The last row left a text behind, which reads as off, so this call is a real change. Of the
    // three calls, on, on again and off, the middle one changes nothing, which leaves two will and
    // did pairs, or four events.
    setAlertsTrackingSystem(*test.manager, true);
    EXPECT_EQ(stored(), std::optional(Value(1)));
    EXPECT_TRUE(stored()->isNumber()) << "stored as an integer number";
    setAlertsTrackingSystem(*test.manager, true);
    setAlertsTrackingSystem(*test.manager, false);
    EXPECT_EQ(stored(), std::optional(Value(0)));
    EXPECT_EQ(record.events, (std::vector<std::string>{"will currentSystemEffects manager", "did currentSystemEffects manager",
                                 "will currentSystemEffects manager", "did currentSystemEffects manager"}))
        << "only the writes that change the setting are announced";
}

// The default is changed once during sleep and once while the session is away. Each time the
// tracked output must stay as it was until the matching notification, and then catch up with the
// system's current default.
TEST(SystemDevices, NoRefreshWhileTheSystemSleepsOrTheSessionIsAwayAndOneAtWakeOrReturn)
{
    SystemDevicesTestWorld test;
    test.startTracking();
    const Device speakers = test.device("Speakers", false);
    const Device usb = test.device(devices_test::kUSBUID, false);
    AnnouncementRecord record;
    record.observe(*test.manager, "currentSystemOutput", "manager");

    Workspace::shared().postWillSleep();
    test.hal->setDefaultDevice(DefaultDevice::Output, test.id(devices_test::kUSBUID));
    // Running the queues gives the tracking every chance to react, so the unchanged output shows
    // that the refresh was held back and not merely late.
    test.world.runUntilIdle();
    EXPECT_EQ(currentSystemOutput(*test.manager), speakers);
    EXPECT_TRUE(record.events.empty());
    Workspace::shared().postDidWake();
    EXPECT_EQ(currentSystemOutput(*test.manager), usb) << "the wake refreshes at once";

    test.engine->activeSession = false;
    test.hal->setDefaultDevice(DefaultDevice::Output, test.id("Speakers"));
    test.world.runUntilIdle();
    EXPECT_EQ(currentSystemOutput(*test.manager), usb);
    // The flag is raised before the notification is posted, so the refresh that follows finds an
    // active session.
    test.engine->activeSession = true;
    Workspace::shared().postSessionDidBecomeActive();
    EXPECT_EQ(currentSystemOutput(*test.manager), usb) << "the return refreshes on the main queue";
    test.world.runUntilIdle();
    EXPECT_EQ(currentSystemOutput(*test.manager), speakers);
    // There are two changes, speakers to interface at the wake and interface to speakers at the
    // return, with a will and a did each. The refreshes held back in between add no events.
    EXPECT_EQ(record.events.size(), 4u) << "one will and did per change seen";
}

// Each world has no device for the direction asked for, so there is no default to find. Callers
// then get a placeholder object and not null, and alerts share the output's placeholder because
// they are an output too.
TEST(SystemDevices, AMissingDefaultReadsAsThePlaceholderOfItsDirection)
{
    struct Row {
        const char* name;
        const char* world;
        TNAudioSystemDeviceType kind;
        Device (*placeholder)();
    };
    const Row rows[] = {
        {"no output", R"({"devices": [{"uid": "Mic", "name": "Mic", "input": {"streams": [{"channels": 1}]}}]})",
            TNAudioSystemDeviceType::output, dummySystemOutput},
        {"no alert device", R"({"devices": [{"uid": "Mic", "name": "Mic", "input": {"streams": [{"channels": 1}]}}]})",
            TNAudioSystemDeviceType::effects, dummySystemOutput},
        {"no input", R"({"devices": [{"uid": "Speakers", "name": "Speakers", "output": {"streams": [{"channels": 2}]}}]})",
            TNAudioSystemDeviceType::input, dummySystemInput},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SystemDevicesTestWorld test(row.world);
        // With tracking on, the alert property would read as the tracking placeholder, and the row
        // for the missing alert device would not test the fallback.
        setAlertsTrackingSystem(*test.manager, false);
        test.startTracking();
        Device current = row.kind == TNAudioSystemDeviceType::output ? currentSystemOutput(*test.manager)
            : row.kind == TNAudioSystemDeviceType::input             ? currentSystemInput(*test.manager)
                                                                     : currentSystemEffects(*test.manager);
        EXPECT_EQ(current, row.placeholder());
        // Both of these placeholders stand for the current output, so when that is missing they
        // must resolve to the same dummy. The other two kinds have no bearing on them.
        if (row.kind == TNAudioSystemDeviceType::output) {
            EXPECT_EQ(resolved(virtualDefaultOutput()), dummySystemOutput());
            EXPECT_EQ(resolved(noRedirectDevice()), dummySystemOutput());
        }
    }
}

// The expected number is the count of plain devices found in exactly one of the two routes, with
// groups replaced by their members. From ABC to AB, {A, B, C} is compared with {A, B}, which
// leaves C and gives one request.
TEST(SystemDevices, ASwitchEnforcesOnDemandTapsOncePerPlainDeviceInOnlyOneOfTheTwoRoutes)
{
    // "ABC" groups A, B and C; "AB" groups A and B.
    const char* groups = R"({
      "devices": [
        {"uid": "A", "name": "A", "output": {"streams": [{"channels": 2}]}},
        {"uid": "B", "name": "B", "output": {"streams": [{"channels": 2}]}},
        {"uid": "C", "name": "C", "output": {"streams": [{"channels": 2}]}},
        {"uid": "ABC", "name": "ABC", "transport": "grup", "output": {"streams": [{"channels": 6}]},
         "aggregate": {"subDevices": ["A", "B", "C"], "main": "A", "composition": {"subdevices": [
            {"uid": "A", "channels-in": 0, "channels-out": 2}, {"uid": "B", "channels-in": 0, "channels-out": 2},
            {"uid": "C", "channels-in": 0, "channels-out": 2}]}}},
        {"uid": "AB", "name": "AB", "transport": "grup", "output": {"streams": [{"channels": 4}]},
         "aggregate": {"subDevices": ["A", "B"], "main": "A", "composition": {"subdevices": [
            {"uid": "A", "channels-in": 0, "channels-out": 2}, {"uid": "B", "channels-in": 0, "channels-out": 2}]}}}
      ],
      "defaults": {"output": "ABC", "soundEffects": "A"}
    })";
    SystemDevicesTestWorld test(groups);
    FreshProcessManager processes;
    test.startTracking();
    // The world is first brought to the starting output and run until idle, and only then is the
    // counter set to zero. Requests caused by reaching the start therefore do not count towards
    // the switch being measured.
    auto switchOutput = [&test](const char* from, const char* to) {
        test.hal->setDefaultDevice(DefaultDevice::Output, test.id(from));
        test.world.runUntilIdle();
        test.engine->onDemandTapRequests = 0;
        test.hal->setDefaultDevice(DefaultDevice::Output, test.id(to));
        test.world.runUntilIdle();
        EXPECT_EQ(currentSystemOutput(*test.manager), test.device(to, false));
        return test.engine->onDemandTapRequests.load();
    };
    // The same switch asks for two taps in the table below. The only difference is the playing
    // process, so this call shows that playback is a condition for any request.
    EXPECT_EQ(switchOutput("ABC", "A"), 0) << "nothing plays, so no change affects playback";

    platform::coreaudio::ProcessDescription playing;
    playing.pid = 300;
    playing.bundleID = "com.example.player";
    // The process plays to A, while the rows expect requests for B and C as well. The count
    // follows the devices that change between the routes, not the one being played to.
    playing.outputDeviceUIDs = {"A"};
    playing.runningOutput = true;
    AudioObjectID player = test.hal->addProcess(playing);
    // The process manager learns of the new process only after some time. The wait ends when an
    // active process is listed or after five seconds; without it the rows could run as if nothing
    // were playing and count zero.
    test.world.advanceUntil([] {
        for (const auto& process : HDXProcessManager::sharedProcessManager()->runningProcesses()) {
            if (process->isActive())
                return true;
        }
        return false;
    }, std::chrono::seconds(5));

    // Groups never count themselves; a sub-device on both sides is untouched.
    struct Row {
        const char* from;
        const char* to;
        int requests;
    };
    const Row rows[] = {
        {"ABC", "A", 2},  // B and C leave
        {"A", "ABC", 2},  // B and C join
        {"ABC", "AB", 1}, // C leaves
        {"A", "C", 2},    // two plain devices
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.from) + " -> " + row.to);
        EXPECT_EQ(switchOutput(row.from, row.to), row.requests);
    }
    // The process is removed and the queues are run while the world still exists, so its end is
    // handled before the world and the process manager are torn down.
    test.hal->removeProcess(player);
    test.world.runUntilIdle();
}
