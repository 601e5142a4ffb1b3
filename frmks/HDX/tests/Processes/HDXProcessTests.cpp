// HDXProcessTests: device reports from state changes, termination and its grace period, and the reference and ancestor rules.
#include "HDXProcess.h"

#include "HDXProcessState.h"
#include "ProcessTestWorld.h"
#include "platform/Foundation/Format.h"
#include "platform/System/OperatingSystemVersion.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Builds the state that a process test hands to HDXProcess. The active flag follows from the
// device set, so an empty set gives a process that is not active. It is read before the set is
// moved away; swapping those two lines would test a moved-from set. Devices held exclusively do
// not count towards the flag.
std::shared_ptr<HDXProcessState> playing(int32_t pid, std::string name, std::string bundleID, HDXDeviceSet active, HDXDeviceSet hogging = {})
{
    auto state = ProcessTestWorld::state(pid, std::move(name), std::move(bundleID));
    state->setActive(!active.empty());
    state->setActiveDevices(std::move(active));
    state->setHoggingDevices(std::move(hogging));
    return state;
}

// Builds a reference from just the attributes a test names. An absent optional leaves its key out
// of the dictionary altogether, which is different from storing false or 0: the matching tests use
// a missing pid and pid 0 as separate cases.
HDXProcessReference reference(std::optional<std::string> bundleID, std::optional<bool> hierarchal, std::optional<std::string> name,
    std::optional<int32_t> pid)
{
    platform::foundation::Dictionary attributes;
    if (bundleID)
        attributes.set("bid", *bundleID);
    if (hierarchal)
        attributes.set("h", *hierarchal);
    if (name)
        attributes.set("n", *name);
    if (pid)
        attributes.set("pid", *pid);
    return HDXProcessReference::initWithAttributes(attributes);
}

} // namespace

// Each row applies a first state, then a second one, and checks both sides of the relation: the
// sets the process holds, and what each device says about the process. The device side is where a
// forgotten removal would show.
TEST(HDXProcess, TellsItsDevicesWhatItPlaysOnAndHolds)
{
    // The table is written before any device exists, because each row builds its own world. The
    // enum stands in for the devices until the set lambda turns it into real ones.
    enum Device { Speakers, Microphone };
    using Devices = std::vector<Device>;
    struct Row {
        const char* name;
        Devices firstActive, firstHogging;
        Devices nextActive, nextHogging;
        bool timeMoves;
    };
    // The time is expected to move when a device joins the active set, not when one leaves. Going
    // from {Speakers} to {Speakers, Microphone} moves it, while going from {Speakers, Microphone}
    // to {Microphone} leaves it alone, as does a change in exclusive use.
    const Row rows[] = {
        {"moves from the speakers to the microphone", {Speakers}, {}, {Microphone}, {}, true},
        {"adds a device", {Speakers}, {}, {Speakers, Microphone}, {}, true},
        {"stops on one device", {Speakers, Microphone}, {}, {Microphone}, {}, false},
        {"takes the speakers exclusively", {Speakers}, {}, {Speakers}, {Speakers}, false},
        {"lets go of the speakers but keeps playing", {Speakers}, {Speakers}, {Speakers}, {}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ProcessTestWorld world;
        auto speakers = world.speakers();
        auto microphone = world.microphone();
        auto set = [&](const Devices& devices) {
            HDXDeviceSet result;
            for (Device device : devices)
                result.insert(device == Speakers ? speakers : microphone);
            return result;
        };
        auto process = HDXProcess::initWithState(playing(501, "Player", "", set(row.firstActive), set(row.firstHogging)));
        double firstTime = process->activeDeviceTime();
        EXPECT_GT(firstTime, 0);
        // Moves the virtual clock so that a fresh time stamp must differ from the first one.
        // Without this step a restamp could produce an equal value and the timeMoves check would
        // prove nothing.
        world.world.advance(10s);

        EXPECT_TRUE(process->updateWithState(playing(501, "Player", "", set(row.nextActive), set(row.nextHogging))));
        EXPECT_EQ(process->activeDevices(), set(row.nextActive));
        EXPECT_EQ(process->hoggingDevices(), set(row.nextHogging));
        EXPECT_EQ(process->activeDeviceTime() != firstTime, row.timeMoves);
        // Both devices are checked, including the one the process left, so a device that still
        // lists the process after a move fails here.
        for (const auto& device : {speakers, microphone}) {
            bool active = set(row.nextActive).contains(device);
            bool hogging = set(row.nextHogging).contains(device);
            EXPECT_EQ(device->activeProcesses().contains(process), active) << device->description();
            EXPECT_EQ(device->hoggingProcess() == process, hogging) << device->description();
        }
        // The same state again is no change.
        EXPECT_FALSE(process->updateWithState(playing(501, "Player", "", set(row.nextActive), set(row.nextHogging))));
    }
}

// Covers two separate effects of ending a process: it lets go of its devices at once, while the
// object itself stays alive for two more seconds of virtual time.
TEST(HDXProcess, TerminationReleasesItsDevicesAndKeepsTheObjectTwoSeconds)
{
    ProcessTestWorld world;
    auto speakers = world.speakers();
    // The speakers are both active and held exclusively, so that termination has two device
    // relations to undo.
    auto process = HDXProcess::initWithState(playing(501, "Safari", "com.apple.Safari", {speakers}, {speakers}));
    ASSERT_TRUE(speakers->activeProcesses().contains(process));
    EXPECT_EQ(process->displayName(), "Safari");

    process->terminate();
    EXPECT_FALSE(process->isRunning());
    EXPECT_FALSE(process->isActive());
    // The pid is given up as well, so a reference to 501 can no longer find this object by number.
    EXPECT_EQ(process->processID(), -1);
    EXPECT_TRUE(process->activeDevices().empty());
    // The name stays known after the end, but is shown behind a warning sign.
    EXPECT_EQ(process->displayName(), "\u26A0\uFE0F Safari");
    EXPECT_FALSE(speakers->activeProcesses().contains(process));
    EXPECT_EQ(speakers->hoggingProcess(), nullptr);

    // After the reset the test holds no strong reference, so whatever keeps the object alive from
    // here on is the grace period and not this function.
    std::weak_ptr<HDXProcess> weak = process;
    process.reset();
    // The two steps bracket the limit: at 1999 ms the object must still exist, and one millisecond
    // later, at 2000 ms, its release is due.
    world.world.advance(1999ms);
    EXPECT_FALSE(weak.expired());
    world.world.advance(1ms);
    // Runs the work that has fallen due, so the release has happened by the time the weak pointer
    // is checked.
    world.world.runUntilIdle();
    EXPECT_TRUE(weak.expired());
}

// Checks that a change made on another thread reaches observers through the main queue, once, and
// with both the old and the new value.
TEST(HDXProcess, PublishesItsChangesToObserversOnTheMainThread)
{
    ProcessTestWorld world;
    auto process = HDXProcess::initWithState(playing(501, "Player", "", {}));
    // Clears work left from creating the process before the observer is added, so that what it
    // records comes from the update below.
    world.world.runUntilIdle();
    std::vector<std::pair<std::string, bool>> seen;
    auto observation = process->observe("isActive", platform::observation::Observable::Old | platform::observation::Observable::New,
        [&](const platform::observation::Observable::Change& change) {
            seen.emplace_back(change.key, *change.newValue.get<bool>());
            EXPECT_FALSE(*change.oldValue.get<bool>());
        });
    auto speakers = world.speakers();
    // The join ends the update before the list is checked. As the main queue has not run yet, an
    // entry at that point could come only from an announcement made directly on the updater
    // thread. That is also why the list needs no lock when things work as expected.
    std::thread updater([&] { process->updateWithState(playing(501, "Player", "", {speakers})); });
    updater.join();
    EXPECT_TRUE(seen.empty()) << "announced off the main thread";
    world.world.runUntilIdle();
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, bool>>{{"isActive", true}}));
}

// The roles are derived from the name and the bundle identifier, and the table shows which of the
// two is enough in a given case.
TEST(HDXProcess, NamesAndRolesFollowFromBundleIdentifierAndName)
{
    struct Row {
        const char* name;
        const char* processName;
        const char* bundleID;
        bool exempt, corespeechd, avconferenced;
    };
    // Speech is recognised by either property alone: "corespeechd" with a foreign bundle counts,
    // and so does the name "speech" with the CoreSpeech bundle. The agent row has an empty bundle
    // identifier, so there the name decides exemption by itself.
    const Row rows[] = {
        {"the audio daemon", "orbaudiod", "com.velmora.orbaudiod", true, false, false},
        {"the previous driver's agent", "hlxagent", "", true, false, false},
        {"speech by name alone", "corespeechd", "com.example.other", false, true, false},
        {"speech by bundle", "speech", "com.apple.CoreSpeech", false, true, false},
        {"conferencing", "avconferenced", "com.apple.avconferenced", false, false, true},
        {"an application", "Safari", "com.apple.Safari", false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ProcessTestWorld world;
        auto process = HDXProcess::initWithState(playing(501, row.processName, row.bundleID, {}));
        EXPECT_EQ(process->isExempt(), row.exempt);
        EXPECT_EQ(process->isCorespeechd(), row.corespeechd);
        EXPECT_EQ(process->isAvconferenced(), row.avconferenced);
    }
}

// Unlisted output means the process reports running output while none of its active devices can
// play it. With output running, {microphone} gives true and {speakers} gives false; without
// running output the answer is false even for an empty set.
TEST(HDXProcess, HasUnlistedOutputOnlyWhenNoActiveDeviceIsAnOutput)
{
    // One world serves the whole table here, since the rows hold real devices and need them to
    // exist first.
    ProcessTestWorld world;
    struct Row {
        const char* name;
        bool runningOutput;
        HDXDeviceSet devices;
        bool unlisted;
    };
    const Row rows[] = {
        {"output with no devices", true, {}, true},
        {"output while only recording", true, {world.microphone()}, true},
        {"output on the speakers", true, {world.speakers()}, false},
        {"no output", false, {}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto state = playing(501, "Player", "", row.devices);
        // The flag has to be in the state before the process is created from it, as no later
        // update passes it on.
        state->setRunningOutput(row.runningOutput);
        EXPECT_EQ(HDXProcess::initWithState(state)->hasUnlistedOutput(), row.unlisted);
    }
}

// Shows the order in which the parts of a reference are tried, and which relatives of a process a
// hierarchical reference reaches.
TEST(HDXProcess, MatchesReferencesDirectlyAndThroughItsAncestors)
{
    struct Row {
        const char* name;
        HDXProcessReference reference;
        bool matches;
    };
    // Player 501 (bundle com.example.player), launched by 300 (the Browser
    // application, com.example.browser), launched by launchd; responsible
    // for it is 250 (com.example.owner).
    const Row rows[] = {
        {"its pid", reference(std::nullopt, true, std::nullopt, 501), true},
        {"another pid, though the bundle matches", reference("com.example.player", true, std::nullopt, 502), false},
        {"pid 0 falls back to the bundle", reference("com.example.player", std::nullopt, std::nullopt, 0), true},
        {"its bundle identifier", reference("com.example.player", std::nullopt, std::nullopt, std::nullopt), true},
        {"a name cut at 15 characters", reference(std::nullopt, std::nullopt, "com.example.playerABC", std::nullopt), true},
        {"the launching application, hierarchical", reference("com.example.browser", true, std::nullopt, std::nullopt), true},
        {"the launching application, not hierarchical", reference("com.example.browser", false, std::nullopt, std::nullopt), false},
        {"the launching pid, hierarchical", reference(std::nullopt, true, std::nullopt, 300), false},
        {"the responsible application", reference("com.example.owner", true, std::nullopt, std::nullopt), true},
        {"an unrelated application", reference("com.example.other", true, std::nullopt, std::nullopt), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ProcessTestWorld world;
        world.addTableProcess(1, "launchd", 0);
        world.addTableProcess(250, "Owner", 1);
        world.addTableProcess(300, "Browser", 1);
        // Process 250 is named as the responsible one but is not in the parent chain, which runs
        // 501, 300, 1. The owner row can therefore match only through responsibility. The table
        // name is already cut to 15 characters, unlike the name in the state below.
        world.addTableProcess(501, "com.example.pla", 300, 250);
        // Gives the ancestors their bundle identifiers; the process table is filled with pids,
        // names and parents, so the browser and owner rows depend on this list.
        world.setRunningApplications({{250, "com.example.owner"}, {300, "com.example.browser"}, {501, "com.example.player"}});
        auto process = HDXProcess::initWithState(playing(501, "com.example.playerXYZ", "com.example.player", {}));
        EXPECT_EQ(process->isReferenceEqual(&row.reference), row.matches);
    }
}

// Fixes the unit in which names are shortened. The limit of 15 counts UTF-16 units, not bytes and
// not whole code points, and a pair of units for one emoji is kept or dropped together.
TEST(HDXProcess, NamesAreComparedByCharactersAndNeverCutInsideOne)
{
    struct Row {
        const char* name;
        std::string processName;
        std::string referenceName;
        bool matches;
    };
    const std::string fourteen = "abcdefghijklmn";
    // In the first row eight two-byte letters already fill 16 bytes, so a cut at 15 bytes would
    // lose BC and DE and report a false match. With fourteen letters and an emoji, the emoji takes
    // units 15 and 16; the cut falls inside it, so it is dropped and both names become the
    // fourteen letters. Counting code points would keep the emoji as the fifteenth and see a
    // difference. An emoji at the start fits within the limit and still tells the names apart.
    const Row rows[] = {
        {"ten two-byte letters are compared whole", "ÄÄÄÄÄÄÄÄBC", "ÄÄÄÄÄÄÄÄDE", false},
        {"the same ten letters match", "ÄÄÄÄÄÄÄÄBC", "ÄÄÄÄÄÄÄÄBC", true},
        {"twenty letters are known by their first fifteen", "ÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÖÖÖÖÖ", "ÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄ", true},
        {"the sixteenth letter counts when neither is cut", "ÄÄÄÄÄÄÄÄÄÄÄÄÄÄÖ", "ÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄ", false},
        {"a cut that would split an emoji ends before it", fourteen + "\U0001F600x", fourteen + "\U0001F603y", true},
        {"an emoji before the cut is kept whole", "\U0001F600" + fourteen + "x", "\U0001F603" + fourteen + "x", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ProcessTestWorld world;
        world.addTableProcess(1, "launchd", 0);
        world.addTableProcess(501, "player", 1);
        // The bundle identifier is empty and the reference below is not hierarchical, so the name
        // is the one thing that can produce a match.
        auto process = HDXProcess::initWithState(playing(501, row.processName, "", {}));
        HDXProcessReference named = reference(std::nullopt, false, row.referenceName, std::nullopt);
        EXPECT_EQ(process->isReferenceEqual(&named), row.matches);
    }
}

// A notifier can watch a value reached through another object. It is expected to fire when the pid
// of the device's hogging process changes, and to stay quiet when the device is reported as
// updated with the same pid.
TEST(HDXProcess, ADeviceNotifierWatchesAKeyPathThroughTheHoggingProcess)
{
    ProcessTestWorld world;
    auto speakers = world.speakers();
    auto manager = HDXDeviceManager::sharedDeviceManager();
    std::mutex lock;
    std::vector<HDXDeviceSet> updates;
    // The block is kept in a variable because the same pointer is needed again to remove the
    // notifier.
    auto block = std::make_shared<const HDXDeviceNotifierBlock>(
        [&](const HDXDeviceSet&, const HDXDeviceSet&, const HDXDeviceSet& updated) {
            std::lock_guard guard(lock);
            updates.push_back(updated);
        });
    manager->addDeviceNotifier(nullptr, {"hoggingProcess.processID"}, block);
    // Reports the device as updated, lets the pass finish and returns the running total of calls,
    // not the calls of this pass. The mutex is taken after the queues have run: the block locks it
    // too, and holding it earlier could block the test for good.
    auto passFor = [&](const std::shared_ptr<HDXDevice>& device) {
        manager->deviceWasUpdated(device);
        world.world.runUntilIdle();
        std::lock_guard guard(lock);
        return updates.size();
    };
    EXPECT_EQ(passFor(speakers), 0u) << "nothing watched has changed";

    auto process = HDXProcess::initWithState(playing(501, "Player", "", {speakers}, {speakers}));
    ASSERT_EQ(speakers->hoggingProcess(), process);
    // An assertion that stops the test, because the next line reads the first element.
    ASSERT_EQ(passFor(speakers), 1u) << "the hogging process's pid is new";
    EXPECT_EQ(updates[0], HDXDeviceSet {speakers});
    // The total is still 1, so this second pass added no call.
    EXPECT_EQ(passFor(speakers), 1u) << "the same pid again is no change";
    // The block refers to the mutex and the vector on this stack frame. Both are destroyed before
    // the world, whose destructor runs the queues again, so the notifier has to go first.
    manager->removeDeviceNotifier(block);
}

// Some helper processes act for an application that is not their parent. Each row pairs such a
// helper with a reference to that application and states what else must hold: that the application
// runs, or that the system is recent enough.
TEST(HDXProcess, AncestorRulesForKnownHelpers)
{
    struct Row {
        const char* name;
        const char* processName;
        const char* bundleID;
        HDXProcessReference reference;
        std::vector<std::pair<int32_t, std::string>> running;
        platform::system::OperatingSystemVersion version;
        bool matches;
    };
    // The two versions sit on either side of the AirPlay rule: the same helper and reference match
    // on 15.2.0 and fail on 15.1.0.
    const platform::system::OperatingSystemVersion v15_2 {15, 2, 0};
    const platform::system::OperatingSystemVersion v15_1 {15, 1, 0};
    // The references are hierarchical, since the rules under test concern ancestors and not the
    // process itself.
    auto byBundle = [](const char* bundleID) { return reference(bundleID, true, std::nullopt, std::nullopt); };
    auto byName = [](const char* name) { return reference(std::nullopt, true, name, std::nullopt); };
    // In the calls rows the application has pid 80 or 81, which is not in the process table, so it
    // can be found only in the running list; with an empty list the bundle row fails. The web
    // application rows share one reference and differ in who runs as parent 300: the browser whose
    // identifier begins the reference matches, another browser does not.
    const Row rows[] = {
        {"calls for a running FaceTime", "avconferenced", "com.apple.avconferenced", byBundle("com.apple.FaceTime"), {{80, "com.apple.FaceTime"}}, v15_2, true},
        {"calls without FaceTime", "avconferenced", "com.apple.avconferenced", byBundle("com.apple.FaceTime"), {}, v15_2, false},
        {"calls for Phone by name", "avconferenced", "com.apple.avconferenced", byName("Phone"), {{81, "com.apple.mobilephone"}}, v15_2, true},
        {"call services for FaceTime", "callservicesd", "", byName("FaceTime"), {}, v15_2, true},
        {"a virtual machine", "vmware-vmx", "", byBundle("com.vmware.fusion"), {}, v15_2, true},
        {"a Parallels console", "prl_disp_service", "", byBundle("com.parallels.desktop.console.x"), {}, v15_2, true},
        {"AirPlay for Music", "AirPlayXPCHelper", "com.apple.AirPlayXPCHelper", byName("Music"), {}, v15_2, true},
        {"AirPlay for Music, too early a system", "AirPlayXPCHelper", "com.apple.AirPlayXPCHelper", byName("Music"), {}, v15_1, false},
        {"Twitch's player", "Twitch Helper", "com.electron.twitch-electron", byBundle("com.curse.radium"), {}, v15_2, true},
        {"Webex Teams", "Webex Helper", "com.webex.meetingmanager", byName("Webex Teams"), {}, v15_2, true},
        {"Playgrounds", "Playgrounds Helper", "com.apple.PlaygroundsHelper", byBundle("com.apple.Playgrounds"), {}, v15_2, true},
        {"a Chrome web application", "app_mode_loader", "", byBundle("com.google.Chrome.app.abc"), {{300, "com.google.Chrome"}}, v15_2, true},
        {"a Chrome web application of another browser", "app_mode_loader", "", byBundle("com.google.Chrome.app.abc"), {{300, "com.example.browser"}}, v15_2, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ProcessTestWorld world;
        // The override applies to the whole test program, so it is set for each row and taken back
        // at the end of the row. The check in between uses EXPECT, which carries on after a
        // failure and so still reaches the reset.
        platform::system::OperatingSystemVersion::setCurrent(row.version);
        world.addTableProcess(300, "Launcher", 1);
        world.addTableProcess(501, row.processName, 300);
        world.setRunningApplications(row.running);
        auto process = HDXProcess::initWithState(playing(501, row.processName, row.bundleID, {}));
        EXPECT_EQ(process->isReferenceEqual(&row.reference), row.matches);
        platform::system::OperatingSystemVersion::setCurrent(std::nullopt);
    }
}

// Answers to reference checks are remembered for an ordinary process, while the conferencing
// daemon is asked afresh, because its answer depends on which applications run at the moment.
TEST(HDXProcess, CachesAnswersExceptForTheConferencingDaemon)
{
    ProcessTestWorld world;
    world.addTableProcess(300, "Browser", 1);
    world.addTableProcess(501, "Helper", 1);
    world.addTableProcess(502, "avconferenced", 1);
    world.setRunningApplications({{300, "com.example.browser"}});
    auto helper = HDXProcess::initWithState(playing(501, "Helper", "com.example.helper", {}));
    auto conferencing = HDXProcess::initWithState(playing(502, "avconferenced", "com.apple.avconferenced", {}));
    auto browser = reference("com.example.browser", true, std::nullopt, std::nullopt);
    auto faceTime = reference("com.apple.FaceTime", true, std::nullopt, std::nullopt);

    // A negative answer stays, even once the helper's parent chain would match.
    EXPECT_FALSE(helper->isReferenceEqual(&browser));
    // Changes the parent of 501 from 1 to 300, which puts the browser in its chain.
    world.addTableProcess(501, "Helper", 300);
    // The uncached ancestor check sees the new parent. This shows that the world really changed
    // and that the false on the next line comes from the remembered answer.
    EXPECT_TRUE(helper->isReferenceAncestor(browser));
    EXPECT_FALSE(helper->isReferenceEqual(&browser));

    EXPECT_FALSE(conferencing->isReferenceEqual(&faceTime));
    // Replaces the whole list, so the same question that was just answered with false must now
    // give true.
    world.setRunningApplications({{80, "com.apple.FaceTime"}});
    EXPECT_TRUE(conferencing->isReferenceEqual(&faceTime));

    // A process that ended matches nothing.
    helper->terminate();
    // This reference is new to the helper, so no remembered answer can be responsible for the
    // false below.
    auto byPID = reference(std::nullopt, true, std::nullopt, 501);
    EXPECT_FALSE(helper->isReferenceEqual(&byPID));
}

// A process known only by reference keeps the identity it was given, including pid 77, whereas a
// terminated one reports -1. Both count as not running and share the warning sign in the display
// name.
TEST(HDXProcess, AProcessMadeFromAReferenceIsNotRunning)
{
    ProcessTestWorld world;
    auto process = HDXProcess::initWithReference(reference("com.example.player", true, "Player", 77));
    EXPECT_FALSE(process->isRunning());
    EXPECT_EQ(process->processID(), 77);
    EXPECT_EQ(process->bundleID(), "com.example.player");
    EXPECT_EQ(process->name(), "Player");
    EXPECT_TRUE(process->activeDevices().empty());
    EXPECT_EQ(process->displayName(), "\u26A0\uFE0F Player");
}

// The description leaves out what does not apply, together with its comma: an empty name and an
// empty bundle identifier vanish for 503, and after termination both the exempt and the running
// parts are gone.
TEST(HDXProcess, DescriptionNamesStateAndIdentity)
{
    ProcessTestWorld world;
    auto daemon = HDXProcess::initWithState(playing(502, "orbaudiod", "com.velmora.orbaudiod", {}));
    auto unnamed = HDXProcess::initWithState(playing(503, "", "", {}));
    // Formats the pointer with %p to build the expected text, as the address differs from run to
    // run.
    auto address = [](const std::shared_ptr<HDXProcess>& process) { return platform::foundation::format("%p", static_cast<const void*>(process.get())); };
    EXPECT_EQ(daemon->description(), "<HDXProcess: " + address(daemon) + ", exempt, running (502), orbaudiod, com.velmora.orbaudiod>");
    EXPECT_EQ(unnamed->description(), "<HDXProcess: " + address(unnamed) + ", running (503)>");
    daemon->terminate();
    EXPECT_EQ(daemon->description(), "<HDXProcess: " + address(daemon) + ", orbaudiod, com.velmora.orbaudiod>");
}
