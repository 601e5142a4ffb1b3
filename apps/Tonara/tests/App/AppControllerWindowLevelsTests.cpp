// The application's window levels: the rules as one table, the levelling pass and its triggers, settings mode, and
// the focus given back under VoiceOver.
#include "TNAppController.h"
#include "TNQXMainModel.h"
#include "TNQXMainPopoverState.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AppActivity.h"
#include "CYPermissionsManager.h"
#include "MWVoiceOver.h"
#include "QXWindow.h"
#include "TNWindowKinds.h"
#include "TNWindowLevelPolicy.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/RunningApplication.h"
#include "platform/AppKit/Window.h"
#include "platform/AppKit/Workspace.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Observation/NotificationCenter.h"
#include "platform/System/testing/UnusedPid.h"

using namespace std::chrono_literals;
using platform::appkit::Application;
using platform::appkit::RunningApplication;
using platform::appkit::Window;
using platform::appkit::WindowLevel;
using platform::appkit::Workspace;
using Policy = TNWindowLevelPolicy::Policy;
using platform::system::testing::unusedPid;

namespace {

// Two applications that can be posted as frontmost. They differ in pid, by which the recorded
// requests are checked, and in bundle identifier, by which the first counts as System Settings.
const platform::system::RunningApplication kSystemSettings {unusedPid(4101), TNSystemSettingsBundleIdentifier};
const platform::system::RunningApplication kOther {unusedPid(4102), "com.example.Editor"};

// Gives each test one controller and builds windows for it to level. Levels are checked in two
// ways: by asking the policy directly, or by running a pass and reading the windows afterwards.
// Delayed passes depend on the simulated clock, so a test advances the world to just short of the
// delay, checks that nothing happened, and then takes the last millisecond.
class WindowLevels : public ::testing::Test {
protected:
    WindowLevels()
    {
        // The main popover's persisted state, read from this test's own settings.
        TNQXMainPopoverState::shared().reload();
        // The popover shows the shared main model: one of the test's own, not one over the user's settings.
        TNQXMainModel::setSharedForTesting(TNQXMainModel::make(nullptr));
        Application::shared().reset();
        RunningApplication::reset();
        controller = make({});
    }
    ~WindowLevels() override
    {
        TNQXMainModel::resetSharedForTesting();
        // VoiceOver goes off and the frontmost application is cleared before the windows close,
        // since closing a key window under VoiceOver asks for another application to be activated.
        MWSetVoiceOverActive(false);
        Workspace::shared().postFrontmostApplication(std::nullopt);
        Workspace::shared().reset();
        for (const auto& window : platform::appkit::applicationWindows())
            window->close();
        Application::shared().setDelegate(nullptr);
        Application::shared().reset();
        RunningApplication::reset();
        world.runUntilIdle();
    }

    // Also makes the new controller the application's delegate, so a test that calls this again
    // moves the role away from the fixture's own controller, which stays alive as long as the
    // member holds it.
    std::shared_ptr<TNAppController> make(RunEnvironmentFlags flags)
    {
        TNAppController::Launch launch;
        launch.flags = flags;
        auto made = std::make_shared<TNAppController>(std::move(launch));
        Application::shared().setDelegate(made);
        return made;
    }

    // A marked window of the application on screen, listed in the Windows menu unless `listed` says otherwise.
    template<typename T = Window>
    std::shared_ptr<T> window(WindowLevel level, std::string controllerType = "", bool listed = true)
    {
        auto made = Window::create<T>(CGRectMake(0, 0, 200, 100));
        made->setWindowControllerTypeName(std::move(controllerType));
        made->setExcludedFromWindowsMenu(!listed);
        made->setOrderedFrontMarked(true);
        // Set before the window is ordered in. For a window class that overrides `setLevel`, the
        // override already runs here, while the window is not yet on screen.
        made->setLevel(level);
        made->orderFront();
        return made;
    }

    platform::testing::World world;
    platform::defaults::testing::ScratchDirectory settings;
    std::shared_ptr<TNAppController> controller;
};

// The expected policy holds the base level, whether System Settings takes precedence, and whether
// windows must stay when the application is deactivated. The base is 3 or the pinned popover's
// level if that is lower: pinned at 0 gives 0, pinned at 8 gives 3. System Settings in front
// brings it to 0 only with a permission window or settings mode. The third value is true when
// there is no popover or it is pinned.
TEST_F(WindowLevels, ThePolicyFloatsAtThreeUnlessAPinnedPopoverSitsLowerAndStepsDownForSystemSettings)
{
    struct Case {
        const char* what;
        std::optional<WindowLevel> popoverLevel;   // none: no popover yet
        bool pinned;
        bool permissionWindow;
        int settingsMode;
        bool systemSettingsFront;
        Policy expected;
    };
    const Case cases[] = {
        {"no popover yet", std::nullopt, false, false, 0, false, {3, false, true}},
        {"an unpinned popover", 8, false, false, 0, false, {3, false, false}},
        {"pinned at 0", 0, true, false, 0, false, {0, false, true}},
        {"pinned above floating", 8, true, false, 0, false, {3, false, true}},
        {"permission window, System Settings in front", 8, false, true, 0, true, {0, true, false}},
        {"settings mode, System Settings in front", std::nullopt, false, false, 1, true, {0, true, true}},
        {"permission window, another application in front", 8, false, true, 0, false, {3, false, false}},
        {"System Settings in front, no permission asked", 8, false, false, 0, true, {3, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new controller for each row: asking for `mainPopover()` creates the popover, so the
        // rows without one need a controller that was never asked.
        auto subject = make({});
        if (c.popoverLevel) {
            subject->mainPopover()->setLevel(*c.popoverLevel);
            subject->mainPopover()->setState(c.pinned ? QXPopover::kStatePinned : QXPopover::kStateAttached);
        }
        for (int i = 0; i < c.settingsMode; ++i)
            subject->beginSettingsMode();
        std::vector<std::shared_ptr<Window>> windows;
        // The policy is handed its windows as an argument, so the permission window has to be in
        // this list and not merely on screen.
        if (c.permissionWindow)
            windows.push_back(window<CYPermissionsWindow>(3));
        Workspace::shared().postFrontmostApplication(c.systemSettingsFront ? kSystemSettings : kOther);
        EXPECT_EQ(TNWindowLevelPolicy::shared().level(*subject, windows), c.expected);
        for (const auto& made : platform::appkit::applicationWindows())
            made->close();
    }
}

// Each row sets up one window at a current level and states the level the rules choose. Where
// several rules could apply the earlier one wins: an alert at 5 keeps 5 although System Settings
// in front would bring a plain window to 0.
TEST_F(WindowLevels, EachKindOfWindowGetsItsLevelByTheFirstRuleThatMatches)
{
    struct Case {
        const char* what;
        std::function<std::shared_ptr<Window>()> make;
        WindowLevel current;
        Policy policy;
        std::optional<WindowLevel> modalLevel;   // another window runs modally at this level
        WindowLevel expected;
    };
    const Policy floating {3, false, false};
    const Policy pinnedLow {0, false, true};
    const Policy settingsFront {0, true, false};
    // Built on the policy that would give a plain window 0, so the 3 expected in the locked row
    // can only come from the lock.
    Policy locked = pinnedLow;
    locked.userInterfaceLocked = true;
    auto plain = [&] { return window(0); };
    // Held outside the row's lambda, so the parent is still alive when the popover's level is
    // computed and can be detached afterwards.
    std::shared_ptr<Window> parent;
    auto popover = [] {
        auto made = QXPopover::make<TNQXMainPopoverWindow>();
        made->orderFront();
        return made;
    };
    auto unlisted = [&] { return window(0, "", false); };
    // Alerts go one above the base, 3 + 1 = 4, but are not lowered from 10. Unlisted windows keep
    // their 7, except error and markup windows, which are levelled all the same. A modal window at
    // 8 leaves a plain window at 3, while one at -1 brings it to 0 and not to -1.
    const Case cases[] = {
        {"an alert is raised above floating", [&] { return window(0, "MWMessage"); }, 1, floating, std::nullopt, 4},
        {"an alert is never lowered", [&] { return window(0, "MWMessage"); }, 10, floating, std::nullopt, 10},
        {"an alert keeps its level for System Settings", [&] { return window(0, "MWMessage"); }, 5, settingsFront, std::nullopt, 5},
        {"an unmanaged window is left", unlisted, 7, floating, std::nullopt, 7},
        {"an error window is managed", [&] { return window(0, "MWErrorWindow", false); }, 7, floating, std::nullopt, 3},
        {"a markup window is managed", [&] { return window<QXWindow>(0, "", false); }, 7, pinnedLow, std::nullopt, 0},
        {"System Settings in front", plain, 3, settingsFront, std::nullopt, 0},
        {"under a modal window above it", plain, 3, floating, 8, 3},
        {"under a modal window below the base", plain, 3, floating, -1, 0},
        {"a permission window", [&] { return window<CYPermissionsWindow>(0); }, 8, floating, std::nullopt, 3},
        {"the driver manager", [&] { return window(0, "ORBManagerWindow"); }, 0, pinnedLow, std::nullopt, 3},
        {"any window while the interface is locked", plain, 0, locked, std::nullopt, 3},
        {"the support window", [&] { return window(0, "MWSupportWindow"); }, 0, pinnedLow, std::nullopt, 3},
        {"the popover without a parent", [&] { return std::static_pointer_cast<Window>(popover()); }, 0, pinnedLow, std::nullopt, 3},
        {"the popover over its parent",
            [&] {
                // At 5 the parent is above both the policy's 0 and the 3 a popover gets alone, so
                // the expected 5 can only come from the parent.
                parent = window(5);
                auto child = popover();
                parent->addChildWindow(child, platform::appkit::WindowOrderingMode::Above);
                return std::static_pointer_cast<Window>(child);
            },
            0, pinnedLow, std::nullopt, 5},
        {"any other window floats", plain, 0, floating, std::nullopt, 3},
        {"any other window under a low pinned popover", plain, 3, pinnedLow, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::shared_ptr<Window> subject = c.make();
        // Replaces the level the window was made with, so the rule meets the row's current level.
        subject->setLevel(c.current);
        std::shared_ptr<platform::appkit::ModalSession> session;
        if (c.modalLevel) {
            auto modal = window(*c.modalLevel);
            session = Application::shared().beginModalSessionForWindow(modal);
            EXPECT_EQ(TNWindowLevelPolicy::shared().targetLevel(*modal, c.policy), *c.modalLevel) << "the modal window keeps its level";
        }
        EXPECT_EQ(TNWindowLevelPolicy::shared().targetLevel(*subject, c.policy), c.expected);
        if (session)
            Application::shared().endModalSession(session);
        // Detached before the windows are closed, and then dropped, so the next rows don't take
        // this parent for theirs.
        if (parent)
            parent->removeChildWindow(subject);
        parent.reset();
        for (const auto& made : platform::appkit::applicationWindows())
            made->close();
    }
}

// `apply` answers whether it changed the level. With System Settings in front the target is 0: the
// window at 3 comes down, the one at -2 stays and the answer is false. With the floating policy
// the same window goes from -2 to 3.
TEST_F(WindowLevels, WhileSystemSettingsIsInFrontLevelsAreOnlyLowered)
{
    auto high = window(3);
    auto low = window(-2);
    const Policy front {0, true, false};
    EXPECT_TRUE(TNWindowLevelPolicy::shared().apply(*high, front));
    EXPECT_FALSE(TNWindowLevelPolicy::shared().apply(*low, front));
    EXPECT_EQ(high->level(), 0);
    EXPECT_EQ(low->level(), -2) << "never raised";
    EXPECT_TRUE(TNWindowLevelPolicy::shared().apply(*low, {3, false, false}));
    EXPECT_EQ(low->level(), 3);
}

// The windows all start at 0 and the base is 3, so one still at 0 after the pass was skipped. The
// parent must reach 3 even though it carries a child and a sheet, which are both left alone.
TEST_F(WindowLevels, ThePassSkipsSheetsChildrenHiddenIgnoredAndLayerAnimationWindows)
{
    auto levelled = window(0);
    auto parent = window(0);
    auto child = window(0);
    parent->addChildWindow(child, platform::appkit::WindowOrderingMode::Above);
    auto sheet = window(0);
    parent->beginSheet(sheet);
    auto hidden = window(0);
    hidden->orderOut();
    auto ignored = window(0);
    auto animation = window<QXWindow>(0);
    animation->setLayerAnimationWindow(true);
    controller->updateWindowLevelsWithIgnoring(ignored.get());
    EXPECT_EQ(levelled->level(), 3);
    EXPECT_EQ(parent->level(), 3);
    for (const auto& skipped : {child, sheet, hidden, ignored, std::static_pointer_cast<Window>(animation)})
        EXPECT_EQ(skipped->level(), 0);
}

TEST_F(WindowLevels, APreviewLevelsNothingAndInstallsNoTrigger)
{
    auto preview = make({true, false, false});
    auto subject = window(0);
    preview->startWindowLevelObservers();
    preview->updateWindowLevelsWithIgnoring(nullptr);
    // Beginning and ending a modal session runs a pass once the triggers are installed, so it
    // shows here that a preview installed none.
    auto session = Application::shared().beginModalSessionForWindow(window(0));
    Application::shared().endModalSession(session);
    // Well past the 100 ms that the slowest trigger tested in these files waits, so a delayed pass
    // would have shown up.
    world.advance(1s);
    EXPECT_EQ(preview->windowLevelPasses(), 0);
    EXPECT_EQ(subject->level(), 0);
}

// A window that asks for a pass while its level is being set, as a window reacting to its own change would.
class Relevelling : public Window {
public:
    using Window::Window;
    // The level is stored before the pass is asked for, so a nested pass that did run would find
    // the new level. There may be no shared controller, hence the check.
    void setLevel(WindowLevel level) override
    {
        Window::setLevel(level);
        if (auto* controller = TNAppController::shared())
            controller->updateWindowLevelsWithIgnoring(nullptr);
    }
};

TEST_F(WindowLevels, APassAskedForDuringAPassDoesNothing)
{
    auto subject = window<Relevelling>(0);
    // Read after the window is made, because making it sets its level and so already asks for a
    // pass of its own.
    const int before = controller->windowLevelPasses();
    controller->updateWindowLevelsWithIgnoring(nullptr);
    EXPECT_EQ(subject->level(), 3);
    // The pass raises the window from 0 to 3, which asks for another pass from inside; had that
    // one run, the difference would be 2.
    EXPECT_EQ(controller->windowLevelPasses() - before, 1);
}

// A pass sets whether a window hides on deactivation, but only for a window that an earlier pass
// has seen. The first half checks which windows are exempt, the second the states of the popover
// in which none may hide.
TEST_F(WindowLevels, AWindowHidesOnDeactivationOnlyFromItsSecondPassAndNeverWhenItMustStay)
{
    // Together with the popover created on the next line this makes hiding possible at all:
    // without a popover the policy keeps windows on screen, as the last row shows.
    controller->setHasFinishedLaunching(true);
    (void)controller->mainPopover();
    auto plain = window(0);
    auto key = window(0);
    key->makeKeyWindow();
    auto recording = window(0);
    recording->setAssociatedFlag(true);
    auto support = window(0, "MWSupportWindow");
    auto markup = window<QXWindow>(0);
    // Both flags start as true, so the false found on the plain window after the first pass was
    // set by the pass, and the true left on the markup window shows that it was not touched.
    markup->setHidesOnDeactivate(true);
    plain->setHidesOnDeactivate(true);

    controller->updateWindowLevelsWithIgnoring(nullptr);
    EXPECT_FALSE(plain->hidesOnDeactivate()) << "never in the first pass that sees it";
    controller->updateWindowLevelsWithIgnoring(nullptr);
    EXPECT_TRUE(plain->hidesOnDeactivate());
    EXPECT_FALSE(key->hidesOnDeactivate()) << "the key window";
    EXPECT_FALSE(recording->hidesOnDeactivate()) << "a window recording a shortcut";
    EXPECT_FALSE(support->hidesOnDeactivate()) << "a window that may not hide";
    EXPECT_TRUE(markup->hidesOnDeactivate()) << "markup windows are left as they are";
    // The same check from the other side: a pass must not turn the flag on for a markup window
    // either.
    markup->setHidesOnDeactivate(false);
    controller->updateWindowLevelsWithIgnoring(nullptr);
    EXPECT_FALSE(markup->hidesOnDeactivate());

    struct Case {
        const char* what;
        std::function<void()> arrange;
        WindowLevel level;
    };
    // In both rows the policy tells windows to stay, but at different levels: the popover pinned
    // at 0 pulls the base down to 0, and a controller without a popover goes back to 3. The second
    // row replaces the fixture's controller, so it has to come last.
    const Case cases[] = {
        {"the popover pinned at 0", [&] {
             controller->mainPopover()->setLevel(0);
             controller->mainPopover()->setState(QXPopover::kStatePinned);
         }, 0},
        {"no popover yet", [&] { controller = make({}); controller->setHasFinishedLaunching(true); }, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        controller->updateWindowLevelsWithIgnoring(nullptr);
        // A second pass is needed because the first one that sees a window leaves it not hiding
        // anyway; for the new controller a single pass would prove nothing.
        controller->updateWindowLevelsWithIgnoring(nullptr);
        EXPECT_FALSE(plain->hidesOnDeactivate());
        EXPECT_EQ(plain->level(), c.level);
    }
}

TEST_F(WindowLevels, SettingsModeNeverGoesBelowZeroAndEachEndRunsAPass)
{
    controller->setHasFinishedLaunching(true);
    (void)controller->mainPopover();
    auto devices = window(3);
    // The title is what marks this as the devices window, which must stay on screen during
    // settings mode.
    devices->setTitle(TNAudioDevicesWindowTitle);
    Workspace::shared().postFrontmostApplication(kSystemSettings);

    // Kept in step with the controller by `++passes` in the checks, so each begin or end has to
    // run exactly one pass.
    int passes = controller->windowLevelPasses();
    // Ending without a begin must leave the count at 0. A negative count would swallow the next
    // begin, and the window would not come down to 0 below.
    controller->endSettingsMode();
    EXPECT_EQ(controller->settingsModeFlag(), 0);
    EXPECT_EQ(controller->windowLevelPasses(), ++passes);
    EXPECT_EQ(devices->level(), 3);

    controller->beginSettingsMode();
    EXPECT_TRUE(controller->settingsModeActive());
    EXPECT_EQ(controller->windowLevelPasses(), ++passes);
    EXPECT_EQ(devices->level(), 0) << "System Settings in front while settings mode is on";
    // Earlier passes have already seen the window, so only settings mode can be what keeps it from
    // hiding here.
    controller->updateWindowLevelsWithIgnoring(nullptr);
    EXPECT_FALSE(devices->hidesOnDeactivate()) << "the devices window stays while settings mode is on";

    controller->endSettingsMode();
    EXPECT_FALSE(controller->settingsModeActive());
    EXPECT_EQ(devices->level(), 3) << "no permission is being granted any more";
    EXPECT_TRUE(devices->hidesOnDeactivate());
}

// Two paths ask for applications to be unhidden. A levelling pass does so for System Settings
// alone and needs the permission window itself to be covered; the observer of the frontmost
// application also unhides this application and is satisfied by another covered window.
TEST_F(WindowLevels, ACoveredPermissionWindowWithSystemSettingsInFrontUnhidesTheApplicationAndSystemSettings)
{
    using Request = RunningApplication::Request;
    auto permission = window<CYPermissionsWindow>(3);
    auto other = window(3);
    Workspace::shared().postFrontmostApplication(kOther);
    controller->startWindowLevelObservers();
    RunningApplication::reset();

    // The pass: only when the permission window itself is covered.
    other->setOcclusionState(0);
    Workspace::shared().postFrontmostApplication(kSystemSettings);
    // The post just above reaches the observer while a window is covered, so its requests are
    // dropped here and the next check sees only those of the pass.
    RunningApplication::reset();
    controller->updateWindowLevelsWithIgnoring(nullptr);
    EXPECT_TRUE(RunningApplication::requests().empty());
    // An occlusion state of 0 makes the window count as covered; `std::nullopt` below takes that
    // back.
    permission->setOcclusionState(0);
    controller->updateWindowLevelsWithIgnoring(nullptr);
    EXPECT_EQ(RunningApplication::requests(), (std::vector<Request> {{Request::Kind::Unhide, kSystemSettings.pid, 0}}));
    EXPECT_EQ(permission->level(), 0);
    EXPECT_EQ(other->level(), 0);

    // The trigger: System Settings coming in front while any window of ours is covered.
    permission->setOcclusionState(std::nullopt);
    // Another application comes in front first, so that posting System Settings again is a change.
    // The second window is still covered from before, and that alone has to be enough.
    Workspace::shared().postFrontmostApplication(kOther);
    RunningApplication::reset();
    Workspace::shared().postFrontmostApplication(kSystemSettings);
    // The vectors are compared in order: this process has to be unhidden before System Settings.
    const std::vector<Request> unhides {{Request::Kind::Unhide, ::getpid(), 0}, {Request::Kind::Unhide, kSystemSettings.pid, 0}};
    EXPECT_EQ(RunningApplication::requests(), unhides);
}

TEST_F(WindowLevels, TheTriggersRunAPassAndTheOrderedWindowIsLeftAsItCame)
{
    auto modal = window(0);
    auto covered = window(3);
    controller->startWindowLevelObservers();
    // Lets passes still pending from making the windows and starting the observers run out before
    // counting begins.
    world.advance(1s);
    struct Case {
        const char* what;
        std::function<void()> act;
        // The time for which no pass may run after the act; zero means that one may run at once.
        platform::dispatch::Duration settles;
    };
    // Shared by the first two rows: the session begun in one is ended in the next, so their order
    // matters.
    std::shared_ptr<platform::appkit::ModalSession> session;
    const Case cases[] = {
        {"the modal window", [&] { session = Application::shared().beginModalSessionForWindow(modal); }, 0ms},
        {"the modal window ends", [&] { Application::shared().endModalSession(session); }, 0ms},
        {"VoiceOver, on the main queue", [] { Workspace::shared().postVoiceOverEnabled(true); }, 0ms},
        {"the application's activity, a moment later", [] { AppActivity::shared()->appActive.set(!AppActivity::shared()->appActive.get()); }, 1ms},
        {"occlusion, once the burst settles", [&] {
             covered->setOcclusionState(0);
             covered->setOcclusionState(std::nullopt);
         }, 100ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world.advance(1s);
        const int before = controller->windowLevelPasses();
        c.act();
        // For 100 ms the world advances 99 ms without a pass and then 1 ms more, where the pass is
        // due. For 1 ms the first step is zero, so the check is made straight after the act.
        if (c.settles > 0ms) {
            world.advance(c.settles - 1ms);
            EXPECT_EQ(controller->windowLevelPasses(), before) << "not yet";
        }
        world.advance(1ms);
        // At least one, since a single act may reach the controller through more than one trigger.
        EXPECT_GE(controller->windowLevelPasses(), before + 1);
    }
    // A burst of occlusion changes settles into one pass.
    world.advance(1s);
    const int before = controller->windowLevelPasses();
    // Gives covered, uncovered, covered: three real changes, none repeating the state before it,
    // which must still settle into a single pass.
    for (int i = 0; i < 3; ++i)
        covered->setOcclusionState(i % 2 ? std::nullopt : std::optional<platform::appkit::WindowOcclusionState>(0));
    world.advance(1s);
    EXPECT_EQ(controller->windowLevelPasses(), before + 1);

    auto opened = window(0);
    auto alert = window(0, "MWMessage");
    auto& center = platform::observation::NotificationCenter::defaultCenter();
    // Ordering the two windows in above may have queued passes of its own; they must be over
    // before the levels are put back to 0.
    world.advance(1s);
    // The pass that follows the notification ignores the window that was ordered in, so the plain
    // one stays at 0. The alert is raised all the same, to 3 + 1 = 4.
    for (const auto& [posted, level] : {std::pair {opened, 0}, std::pair {alert, 4}}) {
        posted->setLevel(0);
        center.post(platform::appkit::kWindowDidOrderOnScreenNotification, posted);
        world.advance(99ms);
        EXPECT_EQ(posted->level(), 0);
        world.advance(1ms);
        EXPECT_EQ(posted->level(), level) << posted->windowControllerTypeName();
    }
}

TEST_F(WindowLevels, UnderVoiceOverTheFocusGoesBackToTheApplicationInFrontBefore)
{
    using Request = RunningApplication::Request;
    MWSetVoiceOverActive(true);
    // Asked for twice on purpose: the checks that follow have to hold when tracking is started
    // again.
    controller->trackLastActiveApp();
    controller->trackLastActiveApp();
    Workspace::shared().postFrontmostApplication(kOther);
    EXPECT_EQ(controller->lastActiveApplication(), RunningApplication(kOther));
    // This application coming in front must not replace the remembered one, or closing its window
    // would hand the focus back to itself.
    Workspace::shared().postFrontmostApplication(RunningApplication::current().info());
    EXPECT_EQ(controller->lastActiveApplication(), RunningApplication(kOther)) << "this application keeps it";

    auto shown = window(3);
    // The window is made key so that closing it takes the keyboard focus away from the
    // application's windows.
    shown->makeKeyWindow();
    world.advance(1s);
    // Drops the requests recorded so far, so the list compared below holds only what closing the
    // window caused.
    RunningApplication::reset();
    shown->close();
    // The focus goes back 100 ms after the close, and not a millisecond earlier.
    world.advance(99ms);
    EXPECT_TRUE(RunningApplication::requests().empty());
    world.advance(1ms);
    EXPECT_EQ(RunningApplication::requests(), (std::vector<Request> {{Request::Kind::Activate, kOther.pid, 0}}));

    // With no application in front the remembered one is cleared, so a stale one can't be
    // activated later.
    Workspace::shared().postFrontmostApplication(std::nullopt);
    EXPECT_FALSE(controller->lastActiveApplication().has_value());
    MWSetVoiceOverActive(false);
    Workspace::shared().postFrontmostApplication(kOther);
    EXPECT_FALSE(controller->lastActiveApplication().has_value()) << "not tracked without VoiceOver";
}

// Level changes of the popover wait until they settle, 100 ms here, so two in a row cost one pass.
// Pinning doesn't wait, since it changes the policy for the other windows.
TEST_F(WindowLevels, TheMainPopoversSettledLevelLevelsTheOthers)
{
    auto other = window(0);
    const auto& popover = controller->mainPopover();
    // Creating the popover may queue work of its own; running it out first keeps it from being
    // counted as a reaction to the level changes.
    world.runUntilIdle();
    const int before = controller->windowLevelPasses();
    popover->setLevel(1);
    popover->setLevel(2);
    world.advance(99ms);
    EXPECT_EQ(controller->windowLevelPasses(), before);
    world.advance(1ms);
    EXPECT_EQ(controller->windowLevelPasses(), before + 1);
    // The popover is not pinned yet, so its level 2 doesn't lower the base and the other window
    // floats at 3.
    EXPECT_EQ(other->level(), 3);
    popover->setState(QXPopover::kStatePinned);
    EXPECT_EQ(controller->windowLevelPasses(), before + 2) << "pinning asks for a pass at once";
    EXPECT_FALSE(popover->hidesOnDeactivate());
}

} // namespace
