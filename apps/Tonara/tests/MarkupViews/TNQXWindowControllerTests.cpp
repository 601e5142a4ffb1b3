// TNQXWindowControllerTests: registration of window markups, the window's look, fit and first placement, a saved
// frame, the key-state and state reports, the last report at teardown and the animation gate.
#include "TNQXWindowController.h"

#include <string>
#include <vector>

#include "platform/AppKit/Application.h"
#include "platform/AppKit/Screen.h"
#include "platform/AppKit/TextField.h"
#include "platform/AppKit/Workspace.h"
#include "platform/Defaults/UserDefaults.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Observation/NotificationCenter.h"
#include "platform/System/WindowServerScene.h"

#include "MWScreenGeometry.h"
#include "QXElement.h"
#include "QXInfo.h"
#include "QXMarkupEnvironmentValues.h"
#include "QXModelBase.h"
#include "QXMarkupLabel.h"
#include "QXView.h"
#include "QXWindow.h"
#include "TNApplicationWindowControllers.h"
#include "TNApplicationWindowServices.h"
#include "TNQXWindow.h"
#include "WindowMarkupFixtures.h"

#include <gtest/gtest.h>

using platform::appkit::Window;
using platform::foundation::Value;

namespace {

// A resizable window whose content is two labels; its autosave name is the test's to choose.
class TestWindowController : public TNQXWindowController {
public:
    // Holds the two flags of one state notice. Each call adds one entry, so the tests can count
    // notices as well as read them.
    struct Report {
        bool isVisible, isAppActive;
    };

    bool usesWindowMarkup() const override { return true; }
    std::optional<std::string> windowMarkupKey() const override { return std::string("TestMarkupWindow"); }
    // The content is given as a function, so the labels are built when a window loads them and not
    // when the markup is asked for.
    std::optional<QXWindowMarkup> windowMarkup() const override
    {
        return QXWindowMarkup {"Test", true, true, [] {
                                   return QXMarkupNode::vstack({QXMarkupLabel::label("Speakers"), QXMarkupLabel::label("Built-in")});
                               }};
    }
    std::optional<std::string> windowAutosaveName() const override { return autosaveName; }
    std::shared_ptr<QXModelBase> rootModel() const override { return model; }
    void windowStateDidChange(Window&, bool isVisible, bool isAppActive, const std::optional<std::string>&) override
    {
        reports.push_back({isVisible, isAppActive});
    }
    // The addresses are kept only to be compared with the controller's window; they own nothing.
    void windowKeyStateDidChange(Window& window) override { keyStateWindows.push_back(&window); }

    std::optional<std::string> autosaveName;
    std::shared_ptr<QXModelBase> model;
    std::vector<Report> reports;
    std::vector<Window*> keyStateWindows;
};

// Gives each test a simulated world and two screens, and undoes the changes to shared application
// state afterwards.
class ControllerWorld : public ::testing::Test {
protected:
    void SetUp() override
    {
        windowmarkup::registerMarkupViewClasses();
        // The second screen starts at x 1440, right of the first. Their visible frames are 24 and
        // 30 points shorter than the full ones, so a placement that used the full frame would come
        // out differently.
        auto scene = platform::system::WindowServerScene::read(R"({"screens": [
            {"frame": [0, 0, 1440, 900], "visibleFrame": [0, 0, 1440, 876], "displayID": 1},
            {"frame": [1440, 0, 1920, 1080], "visibleFrame": [1440, 0, 1920, 1050], "displayID": 2}]})");
        ASSERT_TRUE(scene.ok()) << scene.error().message;
        platform::appkit::Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
    }
    void TearDown() override
    {
        // Controllers go first, while services, workspace and screens are still set up. A test may
        // have torn its controller down already, so teardown has to bear a second call.
        for (const auto& controller : controllers)
            controller->teardown();
        // Drops what a test put into the shared services, such as a popover function, so the next
        // test starts without it.
        TNApplicationWindowServices::shared() = {};
        platform::appkit::Workspace::shared().reset();
        // Work still queued runs before the screens are taken away.
        world.runUntilIdle();
        platform::appkit::Screen::setScene(nullptr);
    }

    // Name and model are set before loading because the controller asks for them through its
    // overrides. The info passed is null, so the window is described by the class's own markup.
    // The fixture keeps the controller until TearDown.
    std::shared_ptr<TestWindowController> load(
        std::optional<std::string> autosaveName = std::nullopt, std::shared_ptr<QXModelBase> model = nullptr)
    {
        auto controller = std::make_shared<TestWindowController>();
        controller->autosaveName = std::move(autosaveName);
        controller->model = std::move(model);
        auto loaded = controller->loadWindowFromInfo(std::shared_ptr<QXInfo>());
        EXPECT_TRUE(loaded.ok()) << loaded.error().message;
        controllers.push_back(controller);
        return controller;
    }

    // Declared before the controllers and so destroyed after them.
    platform::testing::World world;
    windowmarkup::FixedText text;
    std::vector<std::shared_ptr<TestWindowController>> controllers;
};

} // namespace

TEST_F(ControllerWorld, RegistrationFollowsClassOrderOncePerKeyWithTheWindowInfosKeys)
{
    // The registered keys are shared by the whole process. They are cleared here, so earlier
    // registrations don't count, and again at the end, so these don't linger.
    TNQXWindowController::resetRegisteredKeysForTesting();
    int builds = 0;
    auto markup = [&builds](const char* title) {
        return QXWindowMarkup {title, false, true, [&builds] {
                                   ++builds;
                                   return QXMarkupLabel::label("content");
                               }};
    };
    // For a repeated key the first entry wins, hence the title "First" below. An entry without a
    // key or without a markup registers nothing, and neither disturbs the others.
    TNQXWindowController::registerWindowMarkups({
        {"First", std::string("RegistrationTestWindow"), markup("First")},
        {"Second, same key", std::string("RegistrationTestWindow"), markup("Second")},
        {"No key", std::nullopt, markup("Keyless")},
        {"No markup", std::string("RegistrationTestBare"), std::nullopt},
    });
    EXPECT_TRUE(TNQXWindowController::isMarkupKeyRegistered("RegistrationTestWindow"));
    EXPECT_FALSE(TNQXWindowController::isMarkupKeyRegistered("RegistrationTestBare"));
    auto info = QXInfo::infoForKey("RegistrationTestWindow");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->stringForKey("qxWindowTitle"), "First");
    for (const char* key : {"nsClass", "qxWindowTitle", "qxWindowStyleMask", "qxFullSizeContentView", "qxInitialWindowSize",
             "qxWindowMinSize", "qxWindowMaxSize", "tnDeferredContentView"})
        EXPECT_TRUE(info->hasKey(key)) << key;
    EXPECT_EQ(builds, 0) << "the content waits for a window to load it";

    // Without an argument the application's own window markups are registered, not a list from the
    // test.
    TNQXWindowController::registerWindowMarkups();
    for (const char* key : {"TNDevicesWindow", "TNOutputGroupsWindow"})
        EXPECT_TRUE(TNQXWindowController::isMarkupKeyRegistered(key)) << key;
    EXPECT_EQ(QXInfo::infoForKey("TNOutputGroupsWindow")->stringForKey("qxWindowTitle"), "Output Groups");
    TNQXWindowController::resetRegisteredKeysForTesting();
}

TEST_F(ControllerWorld, SetupGivesTheWindowItsLookAndItsContentHost)
{
    auto controller = load();
    auto window = controller->qxWindow();
    ASSERT_TRUE(std::dynamic_pointer_cast<TNQXWindow>(window));
    EXPECT_EQ(controller->contentHost(), window->contentView());
    EXPECT_FALSE(window->isMovableByWindowBackground());
    EXPECT_TRUE(window->titlebarAppearsTransparent());
    EXPECT_EQ(window->titleVisibility(), platform::appkit::WindowTitleVisibility::Hidden);
    // A clear background goes together with a window that is not opaque; the two checks belong to
    // one look.
    EXPECT_EQ(window->backgroundColor()->alpha, 0);
    EXPECT_FALSE(window->isOpaque());
    EXPECT_TRUE(window->hidesOnDeactivate());
    EXPECT_FALSE(window->isReleasedWhenClosed());
    EXPECT_TRUE(window->isRestorable());
    EXPECT_FALSE(window->collectionBehavior() & platform::appkit::kWindowCollectionBehaviorFullScreenAuxiliary);
    EXPECT_EQ(window->title(), "Test");
    // Sized to what the content asks.
    auto* host = dynamic_cast<QXView*>(controller->contentHost().get());
    ASSERT_TRUE(host);
    // Compares content with content: the frame is first turned into its content rectangle, so
    // decoration around it could not upset the result.
    const CGSize desired = host->vlDesiredSize();
    const CGSize content = window->contentRectForFrameRect(window->frame()).size;
    EXPECT_NEAR(content.width, desired.width, 0.5);
    EXPECT_NEAR(content.height, desired.height, 0.5);
}

TEST_F(ControllerWorld, AWindowWithoutASavedFrameIsPlacedOnItsFirstShowOnly)
{
    auto controller = load();
    auto window = controller->qxWindow();
    EXPECT_TRUE(controller->needsFirstShowPlacement());
    // Taken before the show, because the expected place is worked out from the frame the window
    // had until then.
    const CGRect centred = window->frame();
    controller->showWindow(nullptr);
    world.runUntilIdle();
    const CGRect placed = MWAlignRectInRect(centred, CGRectMake(0, 0, 1440, 876), 0.5, 0.6);
    EXPECT_EQ(window->frame().origin, placed.origin);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(controller->needsFirstShowPlacement());

    // Stands for the user moving the window. The placement was used up by the first show, so the
    // second must leave this origin alone.
    window->setFrameOrigin(CGPointMake(30, 40));
    controller->showWindow(nullptr);
    world.runUntilIdle();
    EXPECT_EQ(window->frame().origin, CGPointMake(30, 40)) << "a second show keeps where the user put it";
}

TEST_F(ControllerWorld, TheFirstShowFollowsTheMainPopoversScreen)
{
    // Spans x 1600 to 1800 and y 700 to 1000, wholly on the second screen, which starts at x 1440.
    auto popover = Window::create(CGRectMake(1600, 700, 200, 300), platform::appkit::kWindowStyleMaskBorderless);
    popover->orderFront();
    // Set before the show, which is when the screen is chosen. The function also keeps the popover
    // alive until TearDown clears the services.
    TNApplicationWindowServices::shared().mainPopoverWindow = [popover] { return popover; };
    auto controller = load();
    auto window = controller->qxWindow();
    const CGRect centred = window->frame();
    controller->showWindow(nullptr);
    // Checked without running the world first: the placement is done by the time showWindow
    // returns.
    EXPECT_EQ(window->frame().origin, MWAlignRectInRect(centred, CGRectMake(1440, 0, 1920, 1050), 0.5, 0.6).origin);
}

TEST_F(ControllerWorld, ASavedFrameKeepsTheUsersHeightWhileTheWidthFollowsTheContent)
{
    const CGRect saved = CGRectMake(200, 150, 900, 500);
    auto defaults = platform::appkit::Application::shared().userDefaults();
    // Stored before loading, since the controller already knows right after it that no first
    // placement is needed. The key is "NSWindow Frame " followed by the autosave name given to
    // load.
    ASSERT_TRUE(defaults->setObject("NSWindow Frame ControllerSavedFrame", Value(Window::autosaveText(saved, CGRectMake(0, 0, 1440, 900)))).ok());
    auto controller = load("ControllerSavedFrame");
    auto window = controller->qxWindow();
    EXPECT_FALSE(controller->needsFirstShowPlacement());
    const CGRect content = window->contentRectForFrameRect(window->frame());
    auto* host = dynamic_cast<QXView*>(controller->contentHost().get());
    // The saved frame's 500 can be compared with the content directly because the content fills
    // the window's full height. The saved width of 900 gives way to what the labels ask for.
    EXPECT_NEAR(content.size.height, 500, 0.5) << "the user's height";
    EXPECT_NEAR(content.size.width, host->vlDesiredSize().width, 0.5) << "the content's width";
    // The saved top edge is at 150 + 500 = 650, and it stays there although the width changes.
    EXPECT_NEAR(CGRectGetMaxY(content), CGRectGetMaxY(saved), 0.5) << "the top edge where it was saved";
}

TEST_F(ControllerWorld, AContentSizeWithinHalfAPointLeavesTheFrameAndALargerOneKeepsTheTopEdge)
{
    auto controller = load();
    auto window = controller->qxWindow();
    // Without this a minimum size could stop the window from shrinking to 250 below.
    window->setMinSize(CGSizeMake(0, 0));
    window->setFrame(CGRectMake(100, 100, 400, 300));
    // Off by exactly half a point both ways, 400.5 against 400 and 299.5 against 300, which shows
    // that the limit itself still counts as unchanged.
    controller->setWindowContentSize(CGSizeMake(400.5, 299.5));
    EXPECT_EQ(window->frame(), CGRectMake(100, 100, 400, 300));
    // The origin is the bottom left corner, so keeping the top at 100 + 300 = 400 with a height of
    // 250 moves y to 150.
    controller->setWindowContentSize(CGSizeMake(400, 250));
    EXPECT_EQ(window->frame(), CGRectMake(100, 150, 400, 250));
    // Too small a height is refused as a whole, and the frame keeps its last values.
    controller->setWindowContentSize(CGSizeMake(400, 0.5));
    EXPECT_EQ(window->frame(), CGRectMake(100, 150, 400, 250)) << "no height to show";
}

// The controller's window is never shown here, so it takes no part in the changes it is told
// about.
TEST_F(ControllerWorld, KeyChangesOfUnrelatedWindowsAreToldWithTheControllersWindow)
{
    auto controller = load();
    auto other = Window::create(CGRectMake(0, 0, 100, 100));
    auto third = Window::create(CGRectMake(0, 0, 100, 100));
    other->makeKeyAndOrderFront();
    third->makeKeyAndOrderFront();
    // No window was key at first, so the first change only brings a becoming. The next two bring a
    // resignation and a becoming each: 1 + 2 + 2 = 5.
    other->makeKeyAndOrderFront();
    world.runUntilIdle();
    // Each change of key window is a resignation and a becoming: five notices.
    ASSERT_EQ(controller->keyStateWindows.size(), 5u);
    for (Window* told : controller->keyStateWindows)
        EXPECT_EQ(told, controller->window().get());
}

TEST_F(ControllerWorld, StateIsReportedOnlyWhenItChanges)
{
    auto& application = platform::appkit::Application::shared();
    // The application is shared between tests, so a known inactive state is set first; otherwise
    // the first activation might be no change at all.
    application.deactivate();
    auto controller = load();
    world.runUntilIdle();
    // Drops the reports made while loading, so only the three switches below are counted.
    controller->reports.clear();
    application.activateIgnoringOtherApps(true);
    // Running the world after each switch lets its report be made before the state turns back.
    world.runUntilIdle();
    application.deactivate();
    world.runUntilIdle();
    application.activateIgnoringOtherApps(true);
    world.runUntilIdle();
    ASSERT_EQ(controller->reports.size(), 3u);
    EXPECT_TRUE(controller->reports[0].isAppActive);
    EXPECT_FALSE(controller->reports[1].isAppActive);
    EXPECT_TRUE(controller->reports[2].isAppActive);
    // Asks for a report directly while the state is still visible or hidden as before and active,
    // so the count stays at 3.
    controller->reportWindowState(*controller->window());
    EXPECT_EQ(controller->reports.size(), 3u) << "the same state again reports nothing";
    application.deactivate();
}

TEST_F(ControllerWorld, TeardownMakesTheLastReportOnlyForAVisibleWindow)
{
    for (bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "shown" : "never shown");
        auto controller = load();
        if (shown) {
            controller->showWindow(nullptr);
            world.runUntilIdle();
        }
        // Counted after the show, so the reports it caused are not taken for the one made by
        // teardown.
        const size_t before = controller->reports.size();
        controller->teardown();
        ASSERT_EQ(controller->reports.size(), before + (shown ? 1 : 0));
        if (shown) {
            EXPECT_FALSE(controller->reports.back().isVisible);
        }
        // Hiding the window would otherwise be a change worth reporting. The window can still be
        // reached through the controller after teardown.
        controller->window()->orderOut();
        world.runUntilIdle();
        EXPECT_EQ(controller->reports.size(), before + (shown ? 1 : 0)) << "nothing after teardown";
    }
}

TEST_F(ControllerWorld, TheAnimationGateKeepsTheWindowsAnimationsOff)
{
    for (bool reduceMotion : {false, true}) {
        SCOPED_TRACE(reduceMotion ? "Reduce Motion" : "animations on");
        // Set before loading, so the window is made under the setting being tested. TearDown
        // resets the workspace for the next test.
        platform::appkit::Workspace::shared().postAccessibilityDisplayOptions(false, reduceMotion);
        auto controller = load();
        EXPECT_EQ(TNQXWindowController::animationsOff(), reduceMotion);
        EXPECT_EQ(controller->qxWindow()->viewAnimationsDisabled(), reduceMotion);
        // The host may have no helper, and then there is no flag on it to check.
        if (auto* helper = vlHelperMaybe(*controller->contentHost())) {
            EXPECT_EQ(helper->animDisabled(), reduceMotion);
        }
    }
}

TEST_F(ControllerWorld, TheRootModelIsFoundFromAnyViewOfTheContent)
{
    auto model = std::make_shared<QXModelBase>();
    auto controller = load(std::nullopt, model);
    const auto& host = controller->contentHost();
    ASSERT_TRUE(host);
    ASSERT_FALSE(host->subviews().empty());
    // Starts from a subview and not from the host, so the lookup has to inherit the values from
    // further up.
    const QXMarkupEnvironment environment = QXInheritedEnvironmentValues(*host->subviews().front());
    // Values are filed under an identifier taken from the model object. Comparing the pointers
    // then shows that the very model given to load was found, not a copy.
    auto filed = environment.find(QXEnvironmentTypeIdentifier(*model));
    ASSERT_NE(filed, environment.end());
    EXPECT_EQ(filed->second, model);
}
