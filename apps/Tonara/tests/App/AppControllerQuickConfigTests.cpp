// A Vedid Uvazod's loading (one batch, the editors, the announcement and the notice), the application sources
// following the processes, and the network and Bluetooth discovery following the permissions.
#include "AppControllerTesting.h"

#include "CYPermissionsManager.h"
#include "MWDebugCenter.h"
#include "MWVoiceOver.h"
#include "QXModelBatch.h"
#include "RLYDeviceList.h"
#include "RLYManager.h"
#include "TNAudioProcess.h"
#include "TNHeadlessCommand.h"
#include "TNHeadlessSession.h"
#include "TNPreferences.h"
#include "TNQuickConfig.h"
#include "TNUserNotification.h"
#include "TNUserNotificationCenter.h"
#include "TNUserNotificationContainer.h"
#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/System/AccessibilityTrust.h"
#include "TNQXMarkupPopoverWindow.h"
#include "TNHotkey.h"
#include "ConfigActions.h"
#include "platform/Concurrency/Task.h"

using namespace std::chrono_literals;
using platform::appkit::AccessibilityNotifications;

namespace {

// The notice centre, the posted accessibility notifications and the VoiceOver flag are shared by
// the whole process, so they are reset around each test: what notices() and announcements() return
// then belongs to the test's own loads.
class QuickConfigLoading : public app_testing::ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        MWDebugCenter::sharedCenter()->setDebuggerState("Tonara", MWDebuggerState::Active);
        AccessibilityNotifications::reset();
        TNUserNotificationCenter::shared()->dismissAll();
    }
    void TearDown() override
    {
        // Done here and not at the end of a test body, because a failed ASSERT leaves the body
        // early and would otherwise carry VoiceOver into the next test.
        MWSetVoiceOverActive(false);
        TNUserNotificationCenter::shared()->dismissAll();
        AccessibilityNotifications::reset();
        ControllerTest::TearDown();
    }
    // Returns a snapshot in container order. A notice dismissed later stays in the returned
    // vector, so a test calls this again after each change.
    std::vector<std::shared_ptr<TNUserNotification>> notices() const
    {
        std::vector<std::shared_ptr<TNUserNotification>> shown;
        for (const auto& container : TNUserNotificationCenter::shared()->notificationContainers.get())
            shown.push_back(container->notification());
        return shown;
    }
    // Gathers the spoken texts in posting order. A posted notification without the announcement
    // key is skipped, so the expected lists hold announcements alone.
    std::vector<std::string> announcements() const
    {
        std::vector<std::string> texts;
        for (const auto& notice : AccessibilityNotifications::posted()) {
            if (auto found = notice.userInfo.find(platform::appkit::kAccessibilityAnnouncementKey); found != notice.userInfo.end())
                texts.push_back(std::get<std::string>(found->second));
        }
        return texts;
    }
};

// The test holds the outer batch itself and queues one deferred action as a probe: if the load
// drained the queue or ended the batch, the probe would have run before perform returns.
TEST_F(QuickConfigLoading, InsideAHeldBatchTheLoadAppliesAndRefreshesThereAndDrainsNothing)
{
    auto source = app("com.example.batched");
    auto stopped = TNAudioProcess::create(reference("com.example.batched"), std::nullopt, false);
    // With both flags false, a refresh has no reason to keep this process. An empty process list
    // inside the batch therefore shows that the load has already refreshed it there.
    stopped->setIsRunning(false);
    stopped->setRecentlyActive(false);
    source->setProcesses({stopped});
    std::shared_ptr<TNQuickConfig> config = models->makeQuickConfig("Evening", false);
    // Flipped after the config is made, so the source no longer stands as it did at that moment
    // when the load runs.
    source->setFaved(!source->faved());
    bool deferredRan = false;
    QXModelBatch::perform([&] {
        // The action must be accepted for later, or the checks on deferredRan would prove nothing.
        // A failed ASSERT here leaves only the lambda, not the test, so the checks after the batch
        // still run.
        ASSERT_TRUE(deferModelChangeAction([&] { deferredRan = true; }));
        controller->loadQuickConfig(config, false, {});
        EXPECT_TRUE(QXModelBatch::isHeld()) << "the batch still holds";
        EXPECT_FALSE(deferredRan) << "nothing drained inside it";
        EXPECT_TRUE(source->processes().empty()) << "the processes refreshed inside the batch";
    });
    EXPECT_TRUE(deferredRan) << "the outer batch drains";
    EXPECT_FALSE(QXModelBatch::isHeld());
    EXPECT_EQ(models->lastSelectedConfigID(), config->uid());
}

TEST_F(QuickConfigLoading, OwnBatchEndsDrainedAndTheEditorsNotPinnedCloseWithoutAnimation)
{
    auto source = app("com.example.editors");
    auto open = shownEditor(*source, false);
    auto pinned = shownEditor(*source, true);
    // Declared before the observer, whose callback writes to it by reference, so that it outlives
    // the observer value.
    std::vector<bool> hidesAnimated;
    auto observer = platform::observation::NotificationCenter::defaultCenter().addObserver(
        TNQXMarkupPopoverShownDidChangeNotification, nullptr, nullptr, [&](const platform::observation::Notification& notice) {
            auto* popover = static_cast<TNQXMarkupPopoverWindow*>(notice.object.get());
            // The notification tells of a change in either direction, so the popover's current
            // state is read and only closings are recorded.
            if (popover && !popover->isShown())
                hidesAnimated.push_back(popover->animatesHide());
        });
    std::shared_ptr<TNQuickConfig> config = models->makeQuickConfig("Work", false);

    controller->loadQuickConfig(config, false, {});
    EXPECT_FALSE(QXModelBatch::isHeld());
    EXPECT_FALSE(open->rowFace().popoverPresented());
    // One entry holding false means exactly one popover closed, and without animation. Had the
    // pinned editor closed too, the list would have two entries.
    EXPECT_EQ(hidesAnimated, std::vector<bool> {false});
    EXPECT_TRUE(pinned->rowFace().popoverPresented());
    EXPECT_TRUE(pinned->loadedPopoverController()->isShown());
}

TEST_F(QuickConfigLoading, EveryLoadIsAnnouncedAndOnlyTheShortcutsPostsTheNotice)
{
    std::shared_ptr<TNQuickConfig> config = models->makeQuickConfig("Focus", false);
    struct Case {
        const char* what;
        bool voiceOver;
        bool notify;
        // Expected timeout of the notice, compared only in rows with notify set; the 0 in the menu
        // rows is never read.
        double timeout;
    };
    // The rows cover all four pairs of the two flags. VoiceOver alone decides whether there is an
    // announcement and notify alone whether there is a notice; they meet only in the timeout,
    // which is 5 without VoiceOver and 15 with it.
    const Case cases[] = {
        {"from a menu", false, false, 0},
        {"from its shortcut", false, true, 5},
        {"from its shortcut under VoiceOver", true, true, 15},
        {"from a menu under VoiceOver", true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MWSetVoiceOverActive(c.voiceOver);
        AccessibilityNotifications::reset();
        TNUserNotificationCenter::shared()->dismissAll();
        // Work still queued from the previous row runs before this load, so it does not fall into
        // the time measured below.
        world.runUntilIdle();
        controller->loadQuickConfig(config, c.notify, {});
        // The two steps pin the delay from both sides: nothing may be posted at 699 ms, and at 700
        // ms the text must be there. A shorter or longer delay fails one of the two checks.
        world.advance(699ms);
        EXPECT_TRUE(announcements().empty()) << "0.7 s later";
        world.advance(1ms);
        // Rows without VoiceOver expect an empty list even after the delay has passed, so a menu
        // load there leaves no spoken text at all.
        EXPECT_EQ(announcements(), c.voiceOver ? std::vector<std::string> {"Loaded Vedid Uvazod \u201cFocus\u201d"} : std::vector<std::string> {});
        if (c.voiceOver) {
            const auto posted = AccessibilityNotifications::posted();
            // Guards the call to back() below, which is undefined on an empty vector.
            ASSERT_FALSE(posted.empty());
            EXPECT_EQ(std::get<int64_t>(posted.back().userInfo.at(platform::appkit::kAccessibilityPriorityKey)),
                platform::appkit::kAccessibilityPriorityHigh);
        }
        const auto shown = notices();
        // An ASSERT because the lines below index shown[0]. The menu rows check for zero notices
        // here and then go on to the next row.
        ASSERT_EQ(shown.size(), c.notify ? 1u : 0u);
        if (!c.notify)
            continue;
        EXPECT_EQ(shown[0]->id(), TNNotificationID::loadConfig);
        EXPECT_EQ(shown[0]->title(), "Loading Vedid Uvazod \u201cFocus\u201d");
        EXPECT_EQ(shown[0]->subtitle(), "");
        EXPECT_EQ(shown[0]->message(), "The config \u201cFocus\u201d has been loaded.");
        EXPECT_EQ(shown[0]->timeout(), c.timeout);
        // The controller lives through all the rows, so the count may already be above zero; only
        // the increase by one is compared.
        const int showsBefore = controller->mainPopoverShows();
        // The application is made inactive first. Otherwise the isActive check after the action
        // could not tell whether the action had activated it.
        platform::appkit::Application::shared().deactivate();
        shown[0]->primaryAction()();
        EXPECT_EQ(controller->mainPopoverShows(), showsBefore + 1);
        EXPECT_FALSE(platform::appkit::Application::shared().isActive()) << "shown without activating";
        // Closes the popover again so that the next row with a notice also starts from a closed
        // one.
        controller->mainPopover()->hideIfAllowed(false);
    }
}

TEST_F(QuickConfigLoading, AVedidUvazodsShortcutLoadsThroughTheControllerWithTheNotice)
{
    std::shared_ptr<TNQuickConfig> config = models->makeQuickConfig("Night", false);
    // Installed before the shortcut's action is called. The action is then invoked directly, so no
    // key press has to be simulated.
    TNAppController::installQuickConfigLoading();
    ASSERT_TRUE(config->shortcut());
    config->shortcut()->action();
    const auto shown = notices();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->title(), "Loading Vedid Uvazod \u201cNight\u201d");
}

TEST_F(QuickConfigLoading, AShortcutsActionLoadsThroughTheControllerAnnouncedWithoutTheNotice)
{
    std::shared_ptr<TNQuickConfig> config = models->makeQuickConfig("Night", false);
    TNAppController::installQuickConfigLoading();
    MWSetVoiceOverActive(true);
    AccessibilityNotifications::reset();
    SetConfig intent;
    intent.config.value = PresetAppEntity(*config);
    // The intent travels as an argument by value and the lambda captures nothing, so the task
    // works on its own copy and not on the local variable.
    auto task = platform::concurrency::runTask([](SetConfig asked) { return asked.perform(); }, intent);
    // One second covers the 0.7 s announcement delay, so both the finished task and the spoken
    // text can be checked straight afterwards.
    world.advance(std::chrono::seconds(1));
    ASSERT_TRUE(task.isFinished());
    EXPECT_EQ(announcements(), std::vector<std::string> {"Loaded Vedid Uvazod \u201cNight\u201d"});
    EXPECT_TRUE(notices().empty()) << "no in-app notice for an action";
    MWSetVoiceOverActive(false);
}

// The tests here pass process lists to updateApplicationSources and then look at which source
// holds which process. Process flags are changed between updates to imitate an application
// stopping.
class ProcessList : public app_testing::ControllerTest {
protected:
    // The two flags give the states the tests need: running (the default), stopped but recently
    // active (false, true), and ended (false, false). An update that no longer lists a process
    // drops it only in the last state.
    TNAudioProcessPtr process(const MWApplicationReferencePtr& owner, bool running = true, bool recent = false)
    {
        TNAudioProcessPtr made = TNAudioProcess::create(owner, std::nullopt, false);
        made->setIsRunning(running);
        made->setRecentlyActive(recent);
        return made;
    }
    // Returns the first source with this identifier, or null, so the result also serves as a
    // presence check. A source without an identifier never matches, which is why some tests search
    // by path instead.
    std::shared_ptr<TNAppModelSource> listed(const std::string& bundleID) const
    {
        for (const auto& source : sources->applicationSources()) {
            if (source->appRef()->bundleID() == bundleID)
                return source;
        }
        return nullptr;
    }
};

// Five processes go in and two sources come out: the player with two processes and the editor with
// one. The other two processes leave no source behind.
TEST_F(ProcessList, EachApplicationGetsItsSourceWithItsProcessesButIgnoredOnesGetNone)
{
    auto player = process(reference("com.example.player"));
    // Same bundle identifier as the player but another display name. Grouping by name would split
    // them and leave the player's source with one process instead of two.
    auto helper = process(MWApplicationReference::initWithFileRef(MWFileRef::initWithPath("/Applications/com.example.player.app"),
        "com.example.player", "Helper"));
    auto editor = process(reference("com.example.editor"));
    auto dock = process(reference("com.apple.dock"));
    auto daemon = process(reference("com.velmora.orbaudiod"));
    controller->updateApplicationSources({player, helper, editor, dock, daemon});

    auto playerSource = listed("com.example.player");
    auto editorSource = listed("com.example.editor");
    ASSERT_TRUE(playerSource && editorSource);
    EXPECT_EQ(playerSource->processes().size(), 2u) << "its helper, by another name, is its own";
    EXPECT_EQ(editorSource->processes(), std::vector<TNAudioProcessPtr> {editor});
    EXPECT_FALSE(listed("com.apple.dock")) << "an ignored application gets no source";
    EXPECT_FALSE(listed("com.velmora.orbaudiod")) << "nor one never captured";
    std::vector<std::shared_ptr<TNModelSource>> apps = sources->appSources();
    // Positions must run 0.0, 1.0, 2.0 and so on without gaps or repeats, over the whole
    // application list and not just the two sources made here.
    for (size_t index = 0; index < apps.size(); ++index)
        EXPECT_EQ(apps[index]->position(), double(index)) << "numbered in list order";
}

// Players of one executable, each started under its own application identifier, and one seen before its identifier was
// known: each process stays with its application, whose reference stays its own, whatever order they come in.
TEST_F(ProcessList, ApplicationsOfOneExecutableKeepTheirOwnSourcesAndProcesses)
{
    // Every reference gets the same path, so the path cannot tell the applications apart. The name
    // follows the identifier, and falls back to "player" when there is none.
    auto ofPlayer = [](std::optional<std::string> bundleID) {
        return MWApplicationReference::initWithFileRef(MWFileRef::initWithPath("/opt/example/bin/player"), bundleID,
            bundleID ? bundleID : std::optional<std::string>("player"));
    };
    auto tapped = process(ofPlayer("org.example.tapped"));
    auto other = process(ofPlayer("org.example.other"));
    controller->updateApplicationSources({tapped, other});
    auto tappedSource = listed("org.example.tapped");
    auto otherSource = listed("org.example.other");
    ASSERT_TRUE(tappedSource && otherSource);
    ASSERT_NE(tappedSource, otherSource);

    auto unidentified = process(ofPlayer(std::nullopt));
    auto late = process(ofPlayer("org.example.late"));
    controller->updateApplicationSources({tapped, other, unidentified, late});
    // The same four processes in reverse order. Matching by list position, or by taking the first
    // source with the same path, would hand a process to the wrong source, and the pointer
    // comparisons below would show it.
    controller->updateApplicationSources({late, unidentified, other, tapped});
    EXPECT_EQ(listed("org.example.tapped"), tappedSource) << "no other application took its source";
    EXPECT_EQ(listed("org.example.other"), otherSource);
    EXPECT_EQ(tappedSource->processes(), std::vector<TNAudioProcessPtr> {tapped});
    EXPECT_EQ(otherSource->processes(), std::vector<TNAudioProcessPtr> {other});
    auto lateSource = listed("org.example.late");
    ASSERT_TRUE(lateSource);
    EXPECT_EQ(lateSource->processes(), std::vector<TNAudioProcessPtr> {late});
    // Found by having no identifier and the shared path, since listed() compares identifiers and
    // cannot return it.
    std::shared_ptr<TNAppModelSource> unidentifiedSource;
    for (const auto& source : sources->applicationSources()) {
        if (!source->appRef()->bundleID() && source->appRef()->path() == unidentified->appRef()->path())
            unidentifiedSource = source;
    }
    ASSERT_TRUE(unidentifiedSource) << "the process without an identifier gets a source of its own";
    EXPECT_EQ(unidentifiedSource->processes(), std::vector<TNAudioProcessPtr> {unidentified});
}

// A player seen before its application identifier was known plays under a source of its executable until the
// engine makes the identifier's source in its place and ends the first, not running and not recently active: the
// player is then its application's, with the settings stored for it, and nothing is left under its executable.
TEST_F(ProcessList, AProcessIdentifiedLateIsItsApplicationsWithItsSettingsAndLeavesNothingUnderItsExecutable)
{
    // Made before any process exists. The volume of 0.5 marks this source, so the end of the test
    // can tell it from a newly made one.
    auto stored = app("org.example.late");
    stored->volumeController()->setUserSetVolume(0.5);
    const auto executable = MWApplicationReference::initWithFileRef(MWFileRef::initWithPath("/opt/example/bin/player"), std::nullopt, "player");
    auto unidentified = process(executable);
    controller->updateApplicationSources({unidentified});
    std::shared_ptr<TNAppModelSource> ofExecutable;
    for (const auto& source : sources->applicationSources()) {
        if (!source->appRef()->bundleID() && source->appRef()->path() == executable->path())
            ofExecutable = source;
    }
    ASSERT_TRUE(ofExecutable);
    ASSERT_EQ(ofExecutable->processes(), std::vector<TNAudioProcessPtr> {unidentified});
    // While the process has no identifier, nothing links it to the stored application, so it must
    // not be placed there.
    EXPECT_TRUE(stored->processes().empty());

    // Same path as the earlier process, now with an identifier. The identifier has to win over the
    // path, or this process would join the executable's source.
    auto identified = process(MWApplicationReference::initWithFileRef(MWFileRef::initWithPath("/opt/example/bin/player"), "org.example.late",
        "org.example.late"));
    // Both flags must be cleared: the next update does not list this process, and one still
    // recently active would be kept by its source.
    unidentified->setIsRunning(false);
    unidentified->setRecentlyActive(false);
    controller->updateApplicationSources({identified});
    EXPECT_EQ(listed("org.example.late"), stored) << "the application's own source, not a new one";
    EXPECT_EQ(stored->processes(), std::vector<TNAudioProcessPtr> {identified});
    EXPECT_DOUBLE_EQ(stored->volumeController()->userSetVolume(), 0.5);
    EXPECT_TRUE(ofExecutable->processes().empty()) << "the executable's source holds no process";
    const auto shown = sources->shownAppSources();
    // Only the shown rows are checked. The source object itself is still held by this test, so its
    // process list can be read although it has no row.
    EXPECT_EQ(std::find(shown.begin(), shown.end(), ofExecutable), shown.end()) << "and shows no row";
}

// A run without a screen lists what the popover shows and what the engine keeps: the favourites, and the sources
// whose processes run or were active a moment ago; a source kept only for its settings, or whose processes ended
// longer ago, stays in the models unlisted.
TEST_F(ProcessList, TheSourcesCommandListsThePopoversRowsAndTheSourcesWhoseProcessesRunOrPlayedRecently)
{
    struct Row {
        const char* bundleID;
        bool faved;
        std::optional<bool> running;   // Nothing: no process.
        bool recent;
        // Expected result, which equals faved or running or recent. The favourite is listed with
        // no process at all, while "ended" has a process but none of the three and is left out.
        bool listed;
    };
    const Row rows[] = {
        {"org.example.favourite", true, std::nullopt, false, true},
        {"org.example.running", false, true, false, true},
        {"org.example.ended-recently", false, false, true, true},
        {"org.example.ended", false, false, false, false},
        {"org.example.stored", false, std::nullopt, false, false},
    };
    const std::shared_ptr<SourceList>& list = SourceList::main();
    // The main list is shared, so its sources are copied and put back once the answer is taken.
    // The expectations come after that, so a failing one cannot leave the rows in the list.
    const std::vector<std::shared_ptr<TNModelSource>> before = list->sources();
    std::vector<std::shared_ptr<TNModelSource>> all = before;
    for (const Row& row : rows) {
        auto source = TNAppModelSource::findOrMake(reference(row.bundleID), std::nullopt, row.faved, false);
        // Tests whether the optional holds a value, not whether that value is true. The two
        // "ended" rows hold false and still get a process; the rows without a value get none, and
        // their recent flag is not used.
        if (row.running)
            source->setProcesses({process(reference(row.bundleID), *row.running, row.recent)});
        all.push_back(source);
    }
    list->setSources(all);
    const std::string answer = TNHeadlessSession().perform([] {
        TNHeadlessCommand command;
        command.kind = TNHeadlessCommand::Kind::sources;
        return command;
    }());
    list->setSources(before);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.bundleID);
        // The " volume " after the identifier keeps one row from matching another: without it, a
        // search for "org.example.ended" would also find the line of "org.example.ended-recently".
        EXPECT_EQ(answer.find(std::string("source ") + row.bundleID + " volume ") != std::string::npos, row.listed) << answer;
    }
}

TEST_F(ProcessList, ASourceWhoseProcessesStoppedKeepsTheRecentOnesAndIsThenPruned)
{
    auto running = process(reference("com.example.stopping"));
    auto recent = process(reference("com.example.stopping"), false, true);
    auto gone = process(reference("com.example.stopping"), false, false);
    // All three are kept at first, even the one that is neither running nor recent, because the
    // update lists them. The flags count only for processes missing from the list.
    controller->updateApplicationSources({running, recent, gone});
    auto source = listed("com.example.stopping");
    ASSERT_TRUE(source);
    ASSERT_EQ(source->processes().size(), 3u);

    running->setIsRunning(false);
    // An empty list leaves each process to its flags: the first has just stopped and the third had
    // ended, so both go, and the recently active one remains.
    controller->updateApplicationSources({});
    EXPECT_EQ(source->processes(), std::vector<TNAudioProcessPtr> {recent}) << "the recently active one stays";
    recent->setRecentlyActive(false);
    // Made directly and not through an update, which would give it no source. It is also a
    // favourite, to show that this does not save it from pruning, while the source with no
    // processes left stays.
    auto daemon = app("com.velmora.orbaudiod");
    daemon->setFaved(true);
    controller->updateApplicationSources({});
    EXPECT_TRUE(source->processes().empty());
    EXPECT_TRUE(listed("com.example.stopping")) << "kept, quiet";
    EXPECT_FALSE(listed("com.velmora.orbaudiod")) << "the list is pruned: a never-captured application goes";
}

TEST_F(ProcessList, AWindowsCompatibilitySourceRedrawsItsIconOnceForAProcessNewToIt)
{
    auto owner = MWApplicationReference::initWithFileRef(MWFileRef::initWithPath("/Applications/com.example.wine.app"),
        "com.example.wine", "Setup.exe");
    auto first = process(owner);
    controller->updateApplicationSources({first});
    auto source = listed("com.example.wine");
    ASSERT_TRUE(source);
    // Read after the first update, so a redraw caused by making the source is not counted. From
    // here the same process adds 0 and a new one adds 1.
    const int64_t revision = source->sourceImageRevision;
    controller->updateApplicationSources({first});
    EXPECT_EQ(source->sourceImageRevision, revision) << "a process it had already";
    controller->updateApplicationSources({first, process(owner)});
    EXPECT_EQ(source->sourceImageRevision, revision + 1);

    auto nativeOwner = reference("com.example.native");
    controller->updateApplicationSources({process(nativeOwner)});
    auto native = listed("com.example.native");
    ASSERT_TRUE(native);
    const int64_t nativeRevision = native->sourceImageRevision;
    // Here too a process new to the source arrives, as in the step that raised the other revision,
    // so the unchanged number comes from the kind of source and not from the process.
    controller->updateApplicationSources({process(nativeOwner)});
    EXPECT_EQ(native->sourceImageRevision, nativeRevision) << "only a Windows-compatibility source";
}

// Permission state, preferences and the installed device list are shared by the process, so SetUp
// puts them in a known state and TearDown restores them. The tests set a state, call
// permissionsUpdated and read the scanning switch and the log.
class Permissions : public app_testing::ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        MWDebugCenter::sharedCenter()->setDebuggerState("Tonara", MWDebuggerState::Active);
        // The log is found by name and shared, so lines from earlier tests are cleared before any
        // are counted.
        debugger()->clearLines();
        devicesList = RLYDeviceList::create();
        RLYDeviceList::install(devicesList);
        // Needed for the network status to have any effect: with this flag off, as the first test
        // sets it, permissionsUpdated leaves the scanning switch alone.
        CYNetworkPermission::setHasUserRequestedPermissions(true);
        // Accessibility alone among the rights network receivers need: the table below switches it.
        controller->setPermissionsManager(
            CYPermissionsManager::withPermissions({permissionOfType(4, "Accessibility", false, 1)}, nullptr));
    }
    void TearDown() override
    {
        CYNetworkPermission::setHasUserRequestedPermissions(false);
        CYPermissionsManager::setSwitchStatus(7, CYPermissionStatusGranted);
        platform::system::AccessibilityTrust::shared().setTrusted(true);
        TNPreferences::shared()->experimentalLegacyAirPlay = false;
        RLYManager::shared()->setLegacyAirPlay(false);
        RLYDeviceList::install(nullptr);
        ControllerTest::TearDown();
    }
    static std::shared_ptr<MWLogDebugger> debugger() { return MWDebugCenter::sharedCenter()->debuggerNamed("Tonara"); }
    // Keeps only the lines about the scanning switch, so other logging during permissionsUpdated
    // does not disturb the exact comparisons.
    std::vector<std::string> scanningLines() const
    {
        std::vector<std::string> lines;
        for (const auto& line : debugger()->lines()) {
            if (line.find("RLYDeviceList scanning") != std::string::npos)
                lines.push_back(line);
        }
        return lines;
    }
    std::shared_ptr<RLYDeviceList> devicesList;
};

TEST_F(Permissions, NeverAskedForTheNetworkOnlyTheLegacySwitchIsCopiedAndBluetoothLooks)
{
    CYNetworkPermission::setHasUserRequestedPermissions(false);
    // Denied with scanning on is the case that turns discovery off in the table of the next test.
    // Here it must stay on, which shows that the status is not acted on before the user has been
    // asked.
    CYPermissionsManager::setSwitchStatus(7, CYPermissionStatusDenied);
    TNPreferences::shared()->experimentalLegacyAirPlay = true;
    devicesList->setScanningEnabled(true);
    controller->permissionsUpdated();
    EXPECT_TRUE(RLYManager::shared()->legacyAirPlay());
    EXPECT_TRUE(devicesList->scanningEnabled()) << "discovery keeps its switch";
    // One entry means a single Bluetooth discovery was started, even though the network permission
    // was never requested.
    EXPECT_EQ(bluetoothDiscoveries, std::vector<double> {10.0});
    EXPECT_TRUE(scanningLines().empty());
}

TEST_F(Permissions, TheNetworkStatusSwitchesDiscoveryAndSaysSoOnlyWhenItChanges)
{
    struct Case {
        const char* what;
        int status;
        bool accessibility;
        bool before;
        bool after;
        // The exact log line expected, or null when the switch should not move and nothing may be
        // logged.
        const char* line;
    };
    // A line is expected exactly where before and after differ. Status 1 turns scanning on only
    // with Accessibility, 2 turns it off, 3 counts like granted, and 0 leaves the switch as it
    // was.
    const Case cases[] = {
        {"granted", 1, true, false, true, "Enabling RLYDeviceList scanning, with network permission status: 1"},
        {"granted, already on", 1, true, true, true, nullptr},
        {"denied", 2, true, true, false, "Disabling RLYDeviceList scanning, with network permission status: 2"},
        {"granted, Accessibility still required", 1, false, true, false,
            "Disabling RLYDeviceList scanning, with network permission status: 1"},
        {"another code", 3, true, false, true, "Enabling RLYDeviceList scanning, with network permission status: 3"},
        {"not decided yet", 0, true, true, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each row, or the line from an earlier row would be counted again in this
        // one.
        debugger()->clearLines();
        CYPermissionsManager::setSwitchStatus(7, c.status);
        platform::system::AccessibilityTrust::shared().setTrusted(c.accessibility);
        // Set just before the call, so that the row's starting state does not depend on how the
        // previous row ended.
        devicesList->setScanningEnabled(c.before);
        controller->permissionsUpdated();
        world.runUntilIdle();
        EXPECT_EQ(devicesList->scanningEnabled(), c.after);
        EXPECT_EQ(scanningLines(), c.line ? std::vector<std::string> {c.line} : std::vector<std::string> {});
    }
}

TEST_F(Permissions, AStatusNotDecidedYetHasThePermissionsCheckedAgain)
{
    // A manager that asks for the local network alone: its check shows the window at that permission.
    controller->setPermissionsManager(CYPermissionsManager::withPermissions({permissionOfType(7, "Network", true, 1)}, nullptr));
    CYPermissionsManager::setSwitchStatus(7, CYPermissionStatusNotAsked);
    devicesList->setScanningEnabled(false);
    controller->permissionsUpdated();
    world.runUntilIdle();
    // An ASSERT because the next line reads through the window pointer.
    ASSERT_TRUE(controller->permissionsManager()->window()) << "checked again";
    EXPECT_EQ(controller->permissionsManager()->window()->focusedType(), 7);
    EXPECT_FALSE(devicesList->scanningEnabled()) << "left as it was";
    EXPECT_TRUE(scanningLines().empty());
    EXPECT_EQ(bluetoothDiscoveries, std::vector<double> {10.0});
}

} // namespace
