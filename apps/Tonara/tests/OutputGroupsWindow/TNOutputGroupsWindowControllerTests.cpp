// TNOutputGroupsWindowControllerTests: the Output Groups window as its controller opens it: its key, title and frame
// name; its visibility and activity reaching the model on deactivation, close and teardown, so discovery stops; and
// key equivalents the model does not take passed on.
#include "TNOutputGroupsWindowController.h"

#include <gtest/gtest.h>

#include "OutputGroupsWindowTesting.h"
#include "QXInfo.h"
#include "RLYDeviceList.h"
#include "TNApplicationMarkup.h"
#include "TNQXOutputGroupsModel.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Screen.h"
#include "platform/AppKit/Window.h"
#include "platform/System/WindowServerScene.h"

namespace {

// The controller is driven as in a running application: markup installed, one screen, application
// active. The base class supplies the list the model is made from and the world whose pending work
// the tests run. The markup names the window and the controller loads it from there, so each test
// calls loadWindowFromInfo before it asks for window().
class OutputGroupsWindowController : public groups_window_test::OutputGroupsWindowTest {
protected:
    // Member initialisers run before this body, so the model and the controller already exist when
    // the markup is installed. That order works because neither is asked for its window until a
    // test loads it.
    OutputGroupsWindowController()
    {
        TNInstallApplicationMarkup();
        auto scene = platform::system::WindowServerScene::read(R"({"screens": [
            {"frame": [0, 0, 1440, 900], "visibleFrame": [0, 0, 1440, 876], "displayID": 1}]})");
        EXPECT_TRUE(scene.ok());
        platform::appkit::Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
        TNQXWindowController::registerWindowMarkups({TNOutputGroupsWindowController::markupClass()});
        platform::appkit::Application::shared().activateIgnoringOtherApps(true);
    }
    ~OutputGroupsWindowController() override
    {
        // Teardown comes first, while the model and the list are still alive, and the idle run
        // then lets the tasks it queued finish before the application state and the screen are
        // taken away. One test has torn the controller down by now, so a second teardown must be
        // harmless.
        controller->teardown();
        world.runUntilIdle();
        platform::appkit::Application::shared().deactivate();
        platform::appkit::Screen::setScene(nullptr);
    }

    // The model is declared before the controller because the controller is created from it.
    const std::shared_ptr<TNQXOutputGroupsModel> model = TNQXOutputGroupsModel::create(list);
    const std::shared_ptr<TNOutputGroupsWindowController> controller = TNOutputGroupsWindowController::create(model);
};

TEST_F(OutputGroupsWindowController, TheWindowsKeyTitleAndFrameName)
{
    EXPECT_EQ(controller->windowMarkupKey(), "TNOutputGroupsWindow");
    ASSERT_TRUE(controller->loadWindowFromInfo(QXInfo::infoForKey("TNOutputGroupsWindow")));
    const std::shared_ptr<platform::appkit::Window> window = controller->window();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->title(), "Output Groups");
    EXPECT_EQ(window->frameAutosaveName(), "OutputGroups");
    EXPECT_EQ(controller->rootModel(), model);
    EXPECT_EQ(model->outputGroupsWindow(), window) << "the delete alert's window";
}

TEST_F(OutputGroupsWindowController, DeactivationCloseAndTeardownReachTheModelAndStopDiscovery)
{
    ASSERT_TRUE(controller->loadWindowFromInfo(QXInfo::infoForKey("TNOutputGroupsWindow")));
    // The device list is shared, so its request count is compared with this starting value and not
    // with zero.
    const int64_t browsing = RLYDeviceList::shared()->browseRequests();
    controller->showWindow(nullptr);
    world.runUntilIdle();
    EXPECT_TRUE(model->windowVisible());
    EXPECT_TRUE(model->discoveryActive());
    EXPECT_EQ(RLYDeviceList::shared()->browseRequests(), browsing + 1);

    // Visibility and activity are separate: losing the application's activity leaves the window on
    // screen, yet is enough to end discovery.
    platform::appkit::Application::shared().deactivate();
    world.runUntilIdle();
    EXPECT_TRUE(model->windowVisible()) << "still shown";
    EXPECT_FALSE(model->windowActive());
    EXPECT_FALSE(model->discoveryActive());

    platform::appkit::Application::shared().activateIgnoringOtherApps(true);
    world.runUntilIdle();
    EXPECT_TRUE(model->discoveryActive());
    // The window is ordered out directly and not through the controller, so the controller has to
    // notice the change by itself.
    controller->window()->orderOut();
    world.runUntilIdle();
    EXPECT_FALSE(model->windowVisible());
    EXPECT_FALSE(model->discoveryActive());

    // Shown once more so that teardown starts from running discovery; after the close above, the
    // checks below would hold already.
    controller->showWindow(nullptr);
    world.runUntilIdle();
    ASSERT_TRUE(model->discoveryActive());
    controller->teardown();
    world.runUntilIdle();
    EXPECT_FALSE(model->windowVisible()) << "a controller torn down while shown reports the window gone";
    EXPECT_FALSE(model->discoveryActive());
    // Discovery started three times here. Any start without its matching stop would leave the
    // count above the initial value.
    EXPECT_EQ(RLYDeviceList::shared()->browseRequests(), browsing);
}

TEST_F(OutputGroupsWindowController, KeyEquivalentsTheModelDoesNotTakeArePassedOn)
{
    ASSERT_TRUE(controller->loadWindowFromInfo(QXInfo::infoForKey("TNOutputGroupsWindow")));
    platform::appkit::Event event;
    event.type = platform::appkit::EventType::KeyDown;
    event.keyCode = 0;
    event.modifierFlags = platform::appkit::kEventModifierFlagCommand;
    event.charactersIgnoringModifiers = "a";
    EXPECT_FALSE(controller->handleKeyEquivalent(event, *controller->window()));
    // Only the key code and the flags change and the characters still read "a", so the shortcut
    // for a new group is recognised by key code 45 with Shift and Command.
    event.keyCode = 45;
    event.modifierFlags |= platform::appkit::kEventModifierFlagShift;
    EXPECT_TRUE(controller->handleKeyEquivalent(event, *controller->window()));
    EXPECT_TRUE(list->groupNamed("New Group"));
}

} // namespace
