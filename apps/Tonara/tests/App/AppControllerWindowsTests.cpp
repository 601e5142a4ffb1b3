// The application controller once launched: the activation policy under the interface lock, the factory reset and
// the folders it may empty, the windows the menus open, the Vedid Uvazods by uuid, and reopening.
#include "TNAppController.h"
#include "TNEffectModel.h"
#include "TNQXDevicesWindowModel.h"
#include "TNQXMainPopoverState.h"
#include "TNQXPopoverActions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "AppActivity.h"
#include "MWAppThemeCenter.h"
#include "MWErrorWindow.h"
#include "ModelsList.h"
#include "RLYManager.h"
#include "TNPreset.h"
#include "MWDebugCenter.h"
#include "MWVoiceOver.h"
#include "NSRunningApplication+HDX.h"
#include "TNPresetGroupList.h"
#include "platform/AppKit/AppleEvent.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Window.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/testing/ScratchFolder.h"
#include "platform/System/RunningApplications.h"

using platform::appkit::ActivationPolicy;
using platform::appkit::Application;

namespace {

namespace fs = std::filesystem;

// The controller's debug lines look the "Tonara" debugger up once per process, at the first line due, and keep the
// answer: it is made active before any test writes one, so that the reopen lines below can be read.
class TonaraDebuggerActive : public ::testing::Environment {
public:
    void SetUp() override { MWDebugCenter::sharedCenter()->setDebuggerState("Tonara", MWDebuggerState::Active); }
};
// GoogleTest takes ownership of the environment and deletes it. The registration runs during
// static initialisation, ahead of RUN_ALL_TESTS, and the pointer's name is needed for nothing
// else, hence maybe_unused.
[[maybe_unused]] ::testing::Environment* const kTonaraDebuggerActive = ::testing::AddGlobalTestEnvironment(new TonaraDebuggerActive);

// Each test gets a fresh controller installed as the application's delegate. The constructor calls
// neither applicationWillFinishLaunching nor applicationDidFinishLaunching, so a test that needs a
// launch service, such as the reopen handler, has to run it itself.
class LaunchedController : public ::testing::Test {
protected:
    LaunchedController()
    {
        // The main popover's persisted state, read from this test's own settings.
        TNQXMainPopoverState::shared().reload();
        // The application object is shared by the whole process, so what an earlier test left in
        // it is dropped before this test's controller is made.
        Application::shared().reset();
        TNAppController::resetOncePerProcessSteps();
        TNAppController::Launch launch;
        // Fixed answers stand in for what the machine would say: the third launch of a version
        // that ran before. The tour and the permission check call their continuation at once, so
        // nothing waits on the user.
        launch.launchCount = [] { return int64_t(3); };
        launch.versionLaunchedBefore = [] { return true; };
        launch.beginTour = [](std::function<void()> done) { done(); };
        launch.checkPermissions = [](std::function<void()> done) { done(); };
        // The launch is moved into the controller, so every answer has to be set before this line.
        controller = std::make_shared<TNAppController>(std::move(launch));
        Application::shared().setDelegate(controller);
        TNPresetGroupList::setSettingsFolder(scratch.path() / "settings");
    }
    // The order matters: windows close while their delegate is still set, the shared objects are
    // reset next, and the queue is drained last, while the world, the scratch folder and the
    // controller still exist. Members are destroyed after this body.
    ~LaunchedController() override
    {
        MWSetVoiceOverActive(false);
        for (const auto& window : platform::appkit::applicationWindows())
            window->close();
        Application::shared().setDelegate(nullptr);
        Application::shared().reset();
        platform::appkit::AppleEventManager::shared().reset();
        TNPresetGroupList::setSettingsFolder(std::nullopt);
        world.runUntilIdle();
    }

    // Declared first, so it is built before the other members and destroyed after them. The
    // settings directory below is likewise in place before the constructor's body reads any
    // setting.
    platform::testing::World world;
    platform::defaults::testing::ScratchDirectory settings;
    platform::foundation::testing::ScratchFolder scratch {"controller-test"};
    std::shared_ptr<TNAppController> controller;
};

// Makes the missing parent folders too, so a test can name a deep path directly. An existing file
// is replaced, and the temporary stream closes at the end of its statement, so the text is on disk
// when the function returns.
void write(const fs::path& path, const std::string& text = "x")
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// Lists one level and does not descend: a subfolder or a link counts by its own name. The set
// makes the comparison independent of the order the file system lists in. A folder that is missing
// throws, which fails the test.
std::set<std::string> namesIn(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Each case goes unlocked, locked, unlocked. With VoiceOver on but the application inactive, the
// policy goes Accessory, Regular, Accessory while isActive stays false throughout, so changing the
// policy must not bring the application forward.
TEST_F(LaunchedController, TheInterfaceLockMakesARegularApplicationOnlyUnderVoiceOverAndKeepsItActive)
{
    struct Case {
        const char* what;
        bool voiceOver;
        bool active;
    };
    const Case cases[] = {{"VoiceOver on", true, true}, {"VoiceOver on, inactive", true, false}, {"VoiceOver off", false, true}};
    for (const Case& c : cases) {
        MWSetVoiceOverActive(c.voiceOver);
        // VoiceOver alone must not change the policy: even with it on, the unlocked application is
        // expected to be an accessory.
        controller->updateActiviationPolicy();
        EXPECT_EQ(Application::shared().activationPolicy(), ActivationPolicy::Accessory) << c.what << ": unlocked";
        if (c.active)
            Application::shared().activateIgnoringOtherApps(true);
        else
            Application::shared().deactivate();
        controller->lockUserInterface();
        EXPECT_EQ(Application::shared().activationPolicy(), c.voiceOver ? ActivationPolicy::Regular : ActivationPolicy::Accessory) << c.what;
        EXPECT_EQ(Application::shared().isActive(), c.active) << c.what << ": the activity is kept";
        controller->unlockUserInterface();
        EXPECT_EQ(Application::shared().activationPolicy(), ActivationPolicy::Accessory) << c.what;
        EXPECT_EQ(Application::shared().isActive(), c.active) << c.what;
    }
}

// Under a umask that opens everything, each folder made for the settings is
// the user's alone, and so is the marker; a marker planted as a link is not followed.
TEST_F(LaunchedController, TheSupportFolderAndEachFolderMadeForItAreTheUsersAloneWhateverTheUmask)
{
    // None of these three levels exists yet, so the call has to make every one of them, and the
    // mode of each parent is tested as well as that of the last folder.
    const fs::path deep = scratch.path() / "made" / "for" / "settings";
    TNPresetGroupList::setSettingsFolder(deep);
    // The umask belongs to the whole process. It is put back before the assertion, because a
    // failed ASSERT returns from the test at once and would leave later tests running with a umask
    // of 0.
    const mode_t previous = ::umask(0);
    const bool made = TNAppController::applicationSupportFolderURL().ok();
    ::umask(previous);
    ASSERT_TRUE(made);
    for (const fs::path& path : {scratch.path() / "made", scratch.path() / "made" / "for", deep, deep / TNSupportFolderMarkerName}) {
        SCOPED_TRACE(path.string());
        struct stat status {};
        // lstat describes the entry itself rather than what a link points to, so a link in the
        // marker's place would not pass on the strength of its target's mode.
        ASSERT_EQ(::lstat(path.c_str(), &status), 0);
        // The mask drops the file type and keeps the permission bits with setuid, setgid and
        // sticky. A folder's 040700 becomes 0700 and a regular file's 0100600 becomes 0600, so any
        // extra bit fails the comparison.
        EXPECT_EQ(status.st_mode & 07777, S_ISDIR(status.st_mode) ? 0700u : 0600u);
    }
    TNPresetGroupList::setSettingsFolder(scratch.path() / "settings");
}

TEST_F(LaunchedController, AFactoryResetEmptiesTheFolderItMadeAndResetsTheRoutesAndTheTheme)
{
    const fs::path folder = scratch.path() / "settings";
    // Asking for the folder creates it together with its marker. The marker is what lets the reset
    // empty everything in it; the next test shows how little is removed without one.
    ASSERT_TRUE(TNAppController::applicationSupportFolderURL().ok());
    write(folder / "Models.v2.plist");
    write(folder / "Effects" / "preset.aupreset");
    const fs::path outside = scratch.path() / "elsewhere.txt";
    write(outside, "the user's");
    // The link sits inside the folder to be emptied and points outside it: the reset must remove
    // the link and leave its target.
    fs::create_symlink(outside, folder / "link");
    // The default is read rather than written out here, and the half second added makes sure that
    // the value to be reset really differs from it.
    const double defaultLatency = RLYManager::shared()->renderLatency();
    RLYManager::shared()->setRenderLatency(defaultLatency + 0.5);
    ASSERT_TRUE(MWAppThemeCenter::sharedCenter().setCurrentTheme(2));

    ASSERT_TRUE(controller->performFactoryReset().ok());
    EXPECT_EQ(namesIn(folder), std::set<std::string> {TNSupportFolderMarkerName}) << "emptied, and still the application's";
    EXPECT_TRUE(fs::exists(outside)) << "a link is not followed";
    EXPECT_DOUBLE_EQ(RLYManager::shared()->renderLatency(), defaultLatency);
    EXPECT_EQ(MWAppThemeCenter::sharedCenter().currentTheme(), 0);
    // The colour is applied as the last recorded step, so the theme's return to 0 also reaches the
    // interface.
    EXPECT_EQ(controller->launchRecord().back(), "applySelectedAppColor");
}

// Without a marker, files are chosen by name. Each case builds the folder afresh, empties it and
// compares the names left at its top level.
TEST_F(LaunchedController, AFolderTheApplicationDidNotMakeKeepsAllButTheApplicationsOwnFiles)
{
    const fs::path folder = scratch.path() / "named";
    const fs::path outside = scratch.path() / "target.plist";
    write(outside, "not the application's to delete");
    struct Case {
        const char* what;
        std::function<void()> prepare;
        std::set<std::string> kept;
    };
    const Case cases[] = {
        {"a folder of the user's",
            [&] {
                // Five of these seven go: the three plain lists, the damaged copy with its time
                // stamp and the hidden temporary file with its suffix. The notes and the .bak file
                // stay, so a name that merely begins like one of the application's is not enough.
                for (const char* name : {"Models.v2.plist", "Presets.v2.plist", "Models.plist", "Models.v2.damaged-20260101-000000.plist",
                         ".Presets.v2.plist.a1b2c3", "notes.txt", "Models.v2.plist.bak"})
                    write(folder / name);
                // The same file name one level down, in a folder of the user's: the subfolder must
                // survive, so the clearing may not take folders along with the files.
                write(folder / "mine" / "Models.v2.plist");
                // A link bearing one of the application's names is removed itself, while the file
                // it points to has to remain.
                fs::create_symlink(outside, folder / "Presets.plist");
            },
            {"notes.txt", "Models.v2.plist.bak", "mine"}},
        {"a folder named by a link",
            [&] {
                // Here the path itself is a link to a folder. Nothing behind it may be deleted,
                // not even a file with one of the application's names; namesIn looks through the
                // link to check that.
                const fs::path real = scratch.path() / "real";
                write(real / "Models.v2.plist");
                fs::create_symlink(real, folder);
            },
            {"Models.v2.plist"}},
    };
    for (const Case& c : cases) {
        // The path must be free before each case, since the second one creates a link there. Used
        // on a link, remove_all deletes the link and not the folder behind it, and a path that
        // does not exist is no error.
        fs::remove_all(folder);
        c.prepare();
        const std::vector<std::string> left = TNAppController::emptyApplicationSupportFolder(folder);
        EXPECT_EQ(namesIn(folder), c.kept) << c.what;
        EXPECT_TRUE(fs::exists(outside)) << c.what;
        fs::remove_all(folder);
    }
    // Writing the marker is a short way to make the folder again; the file is then swapped for a
    // link of the same name. Had the link counted as a marker, notes.txt would have been deleted
    // too.
    write(folder / TNSupportFolderMarkerName);
    fs::remove(folder / TNSupportFolderMarkerName);
    fs::create_symlink(outside, folder / TNSupportFolderMarkerName);
    write(folder / "notes.txt");
    (void)TNAppController::emptyApplicationSupportFolder(folder);
    EXPECT_EQ(namesIn(folder), std::set<std::string> {"notes.txt"}) << "a link is no marker";
}

TEST_F(LaunchedController, ActivateAndShowLevelsAndOrdersOnlyTheWindowOpenedAfterIt)
{
    using platform::appkit::Window;
    auto existing = Window::create(CGRectMake(0, 0, 200, 100));
    existing->setOrderedFrontMarked(true);
    existing->orderFront();
    // A level of its own, so that a change by activateAndShow to a window that was already open
    // would show.
    existing->setLevel(1);
    Application::shared().deactivate();
    // Called before the new window exists. Activation is expected at once, but the levelling and
    // ordering have to wait for queued work, which runs at runUntilIdle below and finds the window
    // opened in between.
    TNAppController::activateAndShow();
    EXPECT_TRUE(Application::shared().isActive());
    EXPECT_TRUE(AppActivity::shared()->appActive.get());
    auto opened = Window::create(CGRectMake(0, 0, 200, 100));
    opened->setTitle("Settings");
    opened->setOrderedFrontMarked(true);
    // The older window is deliberately put in front again, and the test never orders the new one
    // forward. If the new one ends in front, the queued work did it.
    existing->orderFront();
    world.runUntilIdle();
    EXPECT_EQ(opened->level(), platform::appkit::kFloatingWindowLevel) << "levelled as the rules say";
    EXPECT_EQ(existing->level(), 1);
    EXPECT_EQ(platform::appkit::orderedWindows().front(), opened) << "the new window in front";
}

TEST_F(LaunchedController, TheWindowActionsBringTheApplicationForwardBeforeTheirWindow)
{
    using Action = MWAppController::WindowAction;
    struct Case {
        std::function<void()> act;
        Action action;
    };
    // The second part of an action is its context, empty in all but the whats-new case. The
    // focusing variant is recorded under the same name as the plain alerts action.
    const Case cases[] = {
        {[&] { controller->showAbout(nullptr); }, {"showAbout:", ""}},
        {[&] { controller->showSecretAbout(nullptr); }, {"showSecretAbout:", ""}},
        {[&] { controller->showHelp(nullptr); }, {"showHelp:", ""}},
        {[&] { controller->showReleaseNotes(nullptr); }, {"showReleaseNotes:", ""}},
        {[&] { controller->showReleaseNotesForContext("whats-new"); }, {"showReleaseNotesForContext:", "whats-new"}},
        {[&] { controller->showAlertsWindow(nullptr); }, {"showAlertsWindow:", ""}},
        {[&] { controller->showAlertsWindowFocusing(nullptr); }, {"showAlertsWindow:", ""}},
    };
    for (const Case& c : cases) {
        // Undoes the activation of the case before, which would otherwise make the check below
        // pass by itself.
        Application::shared().deactivate();
        c.act();
        // Checked before the queue runs, so the application must come forward within the call and
        // not in work left for later.
        EXPECT_TRUE(Application::shared().isActive()) << c.action.action;
        EXPECT_EQ(controller->windowActions().back(), c.action);
        world.runUntilIdle();
    }
    // These go to a separate record. It is compared whole, so the actions in the loop above must
    // have added nothing to it. A missing group leaves an empty name after the colon and space.
    controller->showPrefs(nullptr);
    controller->showGroupsWindowWithFocusing(std::nullopt);
    controller->showGroupsWindowWithFocusing(std::string("group-1"));
    EXPECT_EQ(controller->windowOpenerCalls(),
        (std::vector<std::string> {"showPrefs:", "showGroupsWindowWithFocusing: ", "showGroupsWindowWithFocusing: group-1"}));
}

// Two ways to miss: a uuid that the group does hold, but for a preset of another kind, and one
// that it does not hold. Both must end quietly, with no models list made and no error shown.
TEST_F(LaunchedController, AUuidOfAGroupMemberThatIsNoVedidUvazodLoadsNothing)
{
    auto plain = TNPreset::make("Plain", {});
    TNAppController::quickConfigsGroup()->addPresetAndSave(plain);
    // Proves that the uuid can be found, so the refusal below comes from the preset's kind and not
    // from a failed lookup.
    ASSERT_NE(TNAppController::quickConfigsGroup()->presetWithUUID(plain->uid(), false), nullptr);
    // Other tests of this program may have made a list before; this one makes none.
    const bool madeBefore = ModelsList::initialized();
    controller->loadQuickConfigWithUuid(plain->uid());
    controller->loadQuickConfigWithUuid("no-such-uuid");
    EXPECT_EQ(ModelsList::initialized(), madeBefore) << "nothing was loaded";
    EXPECT_TRUE(MWErrorWindow::shared()->tokens().empty());
}

// The running applications a reopen event's sender is looked up in.
class Senders : public platform::system::RunningApplications {
public:
    std::vector<platform::system::RunningApplication> applications() const override
    {
        // Process 5555 is left out on purpose, so that one case has a sender without a bundle
        // identifier. The third identifier merely begins with the second, which tests that the
        // developer tool is matched by prefix.
        return {{4242, "com.example.Finder"}, {4343, "com.apple.dt.Xcode"}, {4444, "com.apple.dt.XcodeHelper"}};
    }
};

TEST_F(LaunchedController, AReopenShowsThePopoverUnlessItsSenderIsNoApplicationOrTheDeveloperToolOrTheInterfaceIsLocked)
{
    using namespace platform::appkit;
    MWDebugCenter::sharedCenter()->setDebuggerState("Tonara", MWDebuggerState::Active);
    // The source of running applications is shared by the process, so the earlier one is kept and
    // put back at the end.
    const auto previous = platform::system::RunningApplications::shared();
    platform::system::RunningApplications::setShared(std::make_shared<Senders>());
    // The sender is looked up in a snapshot, which has to be refreshed after the source is
    // replaced or it would not hold the applications above. The end of the test refreshes it again
    // for the same reason.
    HDXInstallApplicationSnapshot();
    HDXRefreshApplicationSnapshot();
    // The fixture runs no launch, so the handler's installer is taken by name from the
    // application's own launch and called here. A name that is not in the table makes at() throw.
    TNAppController::Launch::application().services.at("installReopenHandler")();
    ASSERT_TRUE(AppleEventManager::shared().hasEventHandler(kCoreEventClass, kAEReopenApplication));
    struct Case {
        const char* what;
        std::optional<int32_t> sender;
        bool locked;
        bool shown;
        std::vector<std::string> lines;
    };
    // A missing sender still shows the popover, while a sender that cannot be named is ignored.
    // The lock is consulted after the sender: the locked case logs the accepted sender first and
    // then the refusal.
    const Case cases[] = {
        {"an application", 4242, false, true, {"Reopen event from pid 4242 (com.example.Finder)", "Reopen: showing main popover"}},
        {"no sender", std::nullopt, false, true, {"Reopen event with no sender pid", "Reopen: showing main popover"}},
        {"no bundle identifier", 5555, false, false, {"Reopen event from pid 5555 (no bundle ID): ignored"}},
        {"the developer tool", 4343, false, false, {"Reopen event from pid 4343 (com.apple.dt.Xcode): ignored"}},
        {"a tool of the developer tool", 4444, false, false, {"Reopen event from pid 4444 (com.apple.dt.XcodeHelper): ignored"}},
        {"an application, locked", 4242, true, false,
            {"Reopen event from pid 4242 (com.example.Finder)", "Reopen: interface locked, main popover not shown"}},
    };
    auto debugger = MWDebugCenter::sharedCenter()->debuggerNamed("Tonara");
    // Made first: the popover's lists, made with it, say their own lines.
    (void)controller->mainPopover();
    for (const Case& c : cases) {
        if (c.locked)
            controller->lockUserInterface();
        debugger->clearLines();
        // The count runs on through all the cases, so each one is judged by the difference: 1 when
        // shown, 0 when not.
        const int before = controller->mainPopoverShows();
        AppleEventDescriptor event(kCoreEventClass, kAEReopenApplication);
        // Without a sender the attribute is left off altogether, which is different from a process
        // number that matches nothing.
        if (c.sender)
            event.setAttribute(keySenderPIDAttr, platform::foundation::Value(int64_t(*c.sender)));
        AppleEventManager::shared().postEvent(event);
        EXPECT_EQ(controller->mainPopoverShows() - before, c.shown ? 1 : 0) << c.what << ": shown once or not at all";
        EXPECT_EQ(debugger->lines(), c.lines) << c.what;
        if (c.locked) {
            EXPECT_FALSE(Application::shared().askDelegateToHandleReopen()) << "the delegate question is answered no";
            // Unlocked again before the question after the loop, which expects yes.
            controller->unlockUserInterface();
        }
    }
    EXPECT_TRUE(Application::shared().askDelegateToHandleReopen()) << "a reopen without its event shows the popover";
    platform::system::RunningApplications::setShared(previous);
    HDXRefreshApplicationSnapshot();
}

} // namespace

TEST_F(LaunchedController, ThePopoversActionsAndAFailedEffectsEditorReachTheControllersWindows)
{
    // Making the main popover hands the controller's commands to the interface.
    ASSERT_TRUE(controller->mainPopover());
    // The records may already hold calls from making the popover, so what follows is read from
    // this position on.
    const size_t before = controller->windowOpenerCalls().size();
    // An identifier that the output action has to replace; the check at the end looks for that
    // change.
    TNQXDevicesWindowModel::shared()->setSelectedDeviceID("none");
    auto anywhere = std::make_shared<platform::appkit::View>(CGRectMake(0, 0, 20, 20));
    TNQXPopoverActions::checkForUpdate()(anywhere);
    TNQXPopoverActions::showCurrentOutputDevice()(anywhere);
    auto equalizer = TNEffectModel::makeEffect(TNEffectDescriptor(kEqualizer10NodeUID));
    // The failure comes before the editor is asked for. Opening the editor of a failed effect must
    // then lead to the alerts window, focused on this message.
    equalizer->nodeErroredWithError(platform::Error {"test", 1, "the node failed"});
    equalizer->rowFace().setRowEditorToggle(true);
    world.runUntilIdle();
    const std::vector<std::string> calls(controller->windowOpenerCalls().begin() + long(before), controller->windowOpenerCalls().end());
    // Three actions but two opener calls: showing the output device leaves no entry here and is
    // proved by the changed selection. The size is asserted first because the next lines index
    // into the list.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], "checkForUpdate:");
    EXPECT_EQ(calls[1], "showWithTokenFocused: the node failed");
    EXPECT_NE(TNQXDevicesWindowModel::shared()->selectedDeviceID(), "none") << "the Audio Devices window opens on the current output";
    EXPECT_EQ(controller->windowActions().back().action, "showAlertsWindow:");
}
