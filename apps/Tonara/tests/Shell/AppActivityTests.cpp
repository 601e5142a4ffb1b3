// AppActivityTests: when the application counts as active, the second look, the activation hold, the test runner's
// and the preview host's starts, and the marked windows.
#include "AppActivity.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "RLYPickerWindow.h"
#include "TNKeyStyledWindow.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/Window.h"
#include "platform/AppKit/Workspace.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Observation/NotificationCenter.h"
#include "platform/System/testing/UnusedPid.h"

using namespace std::chrono_literals;
using platform::appkit::Application;
using platform::appkit::Window;
using platform::appkit::Workspace;
using platform::system::RunningApplication;
using platform::system::testing::unusedPid;

namespace {

// Two applications other than this process. Both can be put in front, but only the host makes the
// application count as active.
const RunningApplication kOtherApplication{unusedPid(4242), "com.example.Editor"};
const RunningApplication kHost{unusedPid(4343), "com.velmora.FarunitHost.x86"};

RunningApplication thisApplication()
{
    return {::getpid(), "com.velmora.Tonara"};
}

// A window that counts how often its key style is refreshed, so the tests can tell one refresh
// from two and not just see the final look.
class KeyStyledWindow : public Window, public TNKeyStyledWindow {
public:
    using Window::Window;
    void refreshKeyStyle() override { ++refreshes; }
    const std::vector<std::string>& contentStyles() const override { return styles; }
    void setContentStyles(std::vector<std::string> set) override { styles = std::move(set); }
    int refreshes = 0;
    std::vector<std::string> styles;
};

// The application inactive, no key window and another application frontmost, as a test starts.
class AppActivityTest : public ::testing::Test {
protected:
    AppActivityTest()
    {
        Application::shared().reset();
        Workspace::shared().postFrontmostApplication(kOtherApplication);
        world.runUntilIdle();
    }
    ~AppActivityTest() override
    {
        // The hook's closure reads a member of this fixture, so it is removed before anything else
        // here can ask whether the application is active.
        Application::isActiveHook().restore("AppActivityTest");
        for (const auto& window : platform::appkit::applicationWindows())
            window->close();
        Workspace::shared().postFrontmostApplication(std::nullopt);
        Application::shared().reset();
        world.runUntilIdle();
    }

    // From here on the application answers `activeOverride` without announcing anything.
    void overrideActiveSilently()
    {
        // The closure reads `activeOverride` at each question, so a test can change the answer
        // later by setting the member. No notice goes out, which leaves the activity with its old
        // value until something makes it look again.
        Application::isActiveHook().install("AppActivityTest", [this](const auto&, const Application&) { return activeOverride; });
    }

    // Work queued while the activity is created runs here, so that it cannot be mistaken for the
    // effect of what the test does next.
    std::shared_ptr<AppActivity> make(AppActivity::Environment environment = {})
    {
        auto activity = AppActivity::make(environment);
        world.runUntilIdle();
        return activity;
    }

    platform::testing::World world;
    bool activeOverride = false;
};

TEST_F(AppActivityTest, TheRulesDecideInTheirOrder)
{
    struct Row {
        const char* name;
        std::function<void()> arrange;
        bool active;
    };
    std::shared_ptr<Window> window;
    // Each row arranges one cause by itself, on top of the inactive start. The first arranges
    // nothing and is the base against which the others count.
    const Row rows[] = {
        {"another application in front", [] { }, false},
        {"a key window", [&] {
             window = Window::create(CGRectMake(0, 0, 100, 100));
             window->makeKeyAndOrderFront();
         }, true},
        {"the application active without a key window", [] { Application::shared().activateIgnoringOtherApps(true); }, true},
        {"the Audio Unit host in front", [] { Workspace::shared().postFrontmostApplication(kHost); }, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto activity = make();
        row.arrange();
        world.runUntilIdle();
        // The rule is asked directly first, then `refresh` stores its answer in the flag. Checking
        // both tells a wrong rule from a flag that was not updated.
        EXPECT_EQ(activity->computeAppActive(), row.active);
        activity->refresh();
        EXPECT_EQ(activity->appActive.get(), row.active);
        // Everything a row may have arranged is undone here: the window, the active state and the
        // frontmost application. Otherwise a key window from row two would make the later rows
        // pass for the wrong reason.
        if (window)
            window->close();
        window = nullptr;
        Application::shared().deactivate();
        Workspace::shared().postFrontmostApplication(kOtherApplication);
        world.runUntilIdle();
    }
}

TEST_F(AppActivityTest, TheFlagFollowsNoticesMouseDownsAndTheFrontmostApplication)
{
    auto activity = make();
    ASSERT_FALSE(activity->appActive.get());
    std::vector<bool> announced;
    // The publisher sends its current value on subscribing. Dropping that one leaves only the
    // changes in the list.
    auto token = activity->appActive.publisher().dropFirst().sink([&](const bool& active) { announced.push_back(active); });

    Application::shared().activateIgnoringOtherApps(true);
    world.runUntilIdle();
    EXPECT_TRUE(activity->appActive.get()) << "the activation notice";
    Application::shared().deactivate();
    world.runUntilIdle();
    EXPECT_FALSE(activity->appActive.get()) << "the resignation notice";

    Workspace::shared().postFrontmostApplication(kHost);
    world.runUntilIdle();
    EXPECT_TRUE(activity->appActive.get()) << "the frontmost application's change";
    Workspace::shared().postFrontmostApplication(kOtherApplication);
    world.runUntilIdle();
    EXPECT_FALSE(activity->appActive.get());

    // From here the real answer and the flag can differ: the application says active, but no
    // notice has been sent.
    overrideActiveSilently();
    activeOverride = true;
    world.runUntilIdle();
    EXPECT_FALSE(activity->appActive.get()) << "nothing told it yet";
    // The point lies far from any window of the test. The press is the one event that can make the
    // activity look again.
    platform::appkit::Pointer::moveTo(CGPointMake(5000, 5000));
    platform::appkit::Pointer::press(0);
    platform::appkit::Pointer::release(0);
    world.runUntilIdle();
    EXPECT_TRUE(activity->appActive.get()) << "a mouse-down elsewhere";
    // The five changes are activation, resignation, the host in front, the other application in
    // front, and the mouse-down. The silent override adds no entry.
    EXPECT_EQ(announced, (std::vector<bool>{true, false, true, false, true})) << "each change once";
}

TEST_F(AppActivityTest, FrontmostWithoutAKeyWindowItLooksAgainLater)
{
    auto activity = make();
    overrideActiveSilently();
    // This process is in front, but it has no key window and the hook still answers false. The
    // flag stays false and a second look is left pending.
    Workspace::shared().postFrontmostApplication(thisApplication());
    world.runUntilIdle();
    EXPECT_FALSE(activity->appActive.get()) << "not decided at once";
    activeOverride = true;
    // The second look comes 350 ms after the change: at 349 ms the flag is still false, and one
    // more millisecond brings it. The activation was silent, so nothing but this look could have
    // found it.
    world.advance(349ms);
    EXPECT_FALSE(activity->appActive.get());
    world.advance(1ms);
    EXPECT_TRUE(activity->appActive.get()) << "the second look sees the activation";
}

TEST_F(AppActivityTest, AHeldWindowCountsAsKeyForHalfASecond)
{
    auto activity = make();
    auto popover = Window::create<KeyStyledWindow>(CGRectMake(0, 0, 100, 100));
    // The popover is visible but not key, so what the checks below see comes from the hold and not
    // from a key window.
    popover->orderFront();
    int holdNotices = 0;
    auto observer = platform::observation::NotificationCenter::defaultCenter().addObserver(TNKeyAppearanceHoldDidChangeNotification,
        nullptr, nullptr, [&](const auto&) { ++holdNotices; });

    activity->holdActivation(popover);
    EXPECT_TRUE(activity->isKeyOrAwaitingWindow(popover));
    EXPECT_TRUE(activity->appActive.get()) << "a visible held window makes the application count as active";
    EXPECT_EQ(popover->refreshes, 1);
    EXPECT_EQ(holdNotices, 1);
    // The second hold comes at 300 ms and moves the end from 500 to 800 ms. At 799 ms the window
    // still counts, which it would not if the first end had stayed in place.
    world.advance(300ms);
    activity->holdActivation(popover);
    world.advance(499ms);
    EXPECT_TRUE(activity->isKeyOrAwaitingWindow(popover)) << "the second hold starts the half second again";
    world.advance(1ms);
    EXPECT_FALSE(activity->isKeyOrAwaitingWindow(popover));
    EXPECT_FALSE(activity->appActive.get());
    // The three refreshes are the first hold, the second hold and the single end. An end left over
    // from the first hold would have made four. The notices follow the same count.
    EXPECT_EQ(popover->refreshes, 3) << "one pending end, not two";
    EXPECT_EQ(holdNotices, 3);
    EXPECT_FALSE(activity->isKeyOrAwaitingWindow(nullptr));
}

TEST_F(AppActivityTest, AHoldWhileActiveChangesNothing)
{
    auto activity = make();
    auto window = Window::create<KeyStyledWindow>(CGRectMake(0, 0, 100, 100));
    Application::shared().activateIgnoringOtherApps(true);
    world.runUntilIdle();
    // The activation may have refreshed the window already, so the count is taken just before the
    // hold and compared with itself.
    const int refreshesBefore = window->refreshes;
    activity->holdActivation(window);
    EXPECT_FALSE(activity->isKeyOrAwaitingWindow(window)) << "not the key window";
    EXPECT_EQ(window->refreshes, refreshesBefore);
    // Now the window counts because it really is key; the earlier hold left nothing behind that
    // could give the same answer.
    window->makeKeyAndOrderFront();
    EXPECT_TRUE(activity->isKeyOrAwaitingWindow(window));
}

TEST_F(AppActivityTest, UnderATestRunnerNothingIsFollowedAndForPreviewsItStartsActive)
{
    // Both environments have the second flag on, which stops the following of notices. The first
    // flag sets them apart and gives the value the activity starts with and keeps.
    auto underTests = make({false, true});
    auto forPreviews = make({true, true});
    EXPECT_FALSE(underTests->appActive.get());
    EXPECT_TRUE(forPreviews->appActive.get());
    Application::shared().activateIgnoringOtherApps(true);
    Workspace::shared().postFrontmostApplication(kHost);
    // One second is longer than both the 350 ms second look and the half second of a hold, so a
    // delayed change would have shown by now.
    world.advance(1s);
    EXPECT_FALSE(underTests->appActive.get()) << "no notice is heard";
    EXPECT_TRUE(forPreviews->appActive.get());
}

TEST_F(AppActivityTest, MarkedWindowsLeaveOutRoutePickers)
{
    auto first = Window::create(CGRectMake(0, 0, 100, 100));
    auto unmarked = Window::create(CGRectMake(0, 0, 100, 100));
    auto picker = Window::create<RLYPickerWindow>(CGRectMake(0, 0, 100, 100), platform::appkit::kWindowStyleMaskTitled);
    auto second = Window::create(CGRectMake(0, 0, 100, 100));
    // The list type is spelled out because the picker's pointer has a different type from the
    // others. The picker is marked too, so its absence from the result comes from its class, while
    // `unmarked` is absent for want of the mark.
    for (const std::shared_ptr<Window>& window : std::vector<std::shared_ptr<Window>>{first, picker, second})
        window->setOrderedFrontMarked(true);
    EXPECT_EQ(markedWindows(), (std::vector<std::shared_ptr<Window>>{first, second}));
}

} // namespace
