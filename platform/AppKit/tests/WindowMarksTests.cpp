// WindowMarksTests: windows told apart by their controllers' type names, the marks a process keeps on them, the
// finished-ordering notice, and the status item's removal by the user.
#include "platform/AppKit/Application.h"
#include "platform/AppKit/StatusItem.h"
#include "platform/AppKit/Window.h"

#include "platform/Dispatch/testing/World.h"
#include "platform/Observation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform::appkit;
using platform::observation::Notification;
using platform::observation::NotificationCenter;

namespace {

// How the application's own code names a window's kind from its controller.
std::string kindOf(const Window& window)
{
    const std::string& type = window.windowControllerTypeName();
    // The first three names are compared whole, so a longer name that merely starts the same way,
    // such as "MWMessageBox", falls through to "other".
    if (type == "MWMessage")
        return "alert message";
    if (type == "MWSupportWindow")
        return "support window";
    if (type == "ORBManagerWindow")
        return "driver manager";
    // This one is a substring search: a module prefix or a suffix may surround the name, so
    // "Consentry.CYPermissionsWindowController" matches as well as the bare name.
    if (type.find("CYPermissionsWindow") != std::string::npos)
        return "permission window";
    return "other";
}

} // namespace

TEST(WindowMarks, WindowsAreToldApartByTheirControllersTypeNames)
{
    platform::testing::World world;
    struct Row {
        const char* controller;
        const char* kind;
    };
    const Row rows[] = {
        {"MWMessage", "alert message"},
        {"MWSupportWindow", "support window"},
        {"ORBManagerWindow", "driver manager"},
        {"Consentry.CYPermissionsWindowController", "permission window"},
        {"CYPermissionsWindow", "permission window"},
        {"MWMessageBox", "other"},
        {"", "other"},
    };
    // All the windows stay alive together, and the checks run in a second pass after the last name
    // is set. A name kept in one place for all windows would then show as the last row's name in
    // every row.
    std::vector<std::shared_ptr<Window>> windows;
    for (const Row& row : rows) {
        auto window = Window::create(CGRectMake(0, 0, 100, 100));
        window->setWindowControllerTypeName(row.controller);
        windows.push_back(window);
    }
    for (size_t index = 0; index < windows.size(); ++index) {
        SCOPED_TRACE(rows[index].controller);
        EXPECT_EQ(kindOf(*windows[index]), rows[index].kind);
        EXPECT_EQ(windows[index]->className(), "NSWindow") << "the class says nothing of the kind";
    }
}

TEST(WindowMarks, MarksAndFlagsBelongToOneWindowAndStartOff)
{
    platform::testing::World world;
    auto marked = Window::create(CGRectMake(0, 0, 100, 100));
    auto plain = Window::create(CGRectMake(0, 0, 100, 100));
    marked->setOrderedFrontMarked(true);
    marked->setAssociatedFlag(true);
    marked->setExcludedFromWindowsMenu(true);
    EXPECT_TRUE(marked->isOrderedFrontMarked());
    EXPECT_TRUE(marked->associatedFlag());
    EXPECT_TRUE(marked->isExcludedFromWindowsMenu());
    // The second window was made before any mark was set, so a mark kept for all windows at once
    // would show up here.
    EXPECT_FALSE(plain->isOrderedFrontMarked());
    EXPECT_FALSE(plain->associatedFlag());
    EXPECT_FALSE(plain->isExcludedFromWindowsMenu());
    EXPECT_FALSE(marked->isLayerAnimationWindow());
    marked->orderOut();
    EXPECT_TRUE(marked->isOrderedFrontMarked()) << "the window keeps the mark; the process clears it";
}

TEST(WindowMarks, TheFinishedOrderingNoticeComesOncePerOrderingOn)
{
    platform::testing::World world;
    auto window = Window::create(CGRectMake(0, 0, 100, 100));
    // The counter is captured by reference and declared before the token, so it outlives the
    // registration that writes to it.
    int notices = 0;
    auto token = NotificationCenter::defaultCenter().addObserver(kWindowDidOrderOnScreenNotification, window.get(), nullptr,
        [&](const Notification&) { ++notices; });
    struct Row {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; the window comes
        // in as the argument.
        void (*step)(Window&);
        // A running total, not the count for one step, so the rows depend on their order. Ordering
        // out leaves it at 1, the next ordering in makes it 2, and the out-and-back row makes it
        // 3.
        int expected;
    };
    const Row rows[] = {
        {"ordered front", [](Window& w) { w.orderFront(); }, 1},
        {"ordered front again", [](Window& w) { w.orderFront(); }, 1},
        {"made key while on screen", [](Window& w) { w.makeKeyAndOrderFront(); }, 1},
        {"ordered out", [](Window& w) { w.orderOut(); }, 1},
        {"ordered front regardless", [](Window& w) { w.orderFrontRegardless(); }, 2},
        {"out and back", [](Window& w) { w.orderOut(); w.orderBack(); }, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.step(*window);
        EXPECT_EQ(notices, row.expected);
    }
}

TEST(StatusItemMembers, OnlyAnItemThatAllowsItIsRemovedByTheUser)
{
    platform::testing::World world;
    auto& application = Application::shared();
    // The application object is shared by the whole process, so it is reset before the test and
    // again at its end. The hook below refers to a local counter and must not be called once the
    // test has returned.
    application.reset();
    int terminated = 0;
    application.setTerminateHook([&] { ++terminated; });
    struct Row {
        const char* name;
        StatusItemBehavior behavior;
        bool removed;
        int terminations;
    };
    const Row rows[] = {
        {"no behaviour", 0, false, 0},
        {"removal allowed", kStatusItemBehaviorRemovalAllowed, true, 0},
        {"removal ends the application", kStatusItemBehaviorRemovalAllowed | kStatusItemBehaviorTerminationOnRemoval, true, 1},
        {"ending without removal", kStatusItemBehaviorTerminationOnRemoval, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The hook serves all rows, so the count starts again for each. Without this the last row
        // would still see the 1 left by the row before it.
        terminated = 0;
        auto item = StatusBar::systemStatusBar().statusItemWithLength(24);
        item->setBehavior(row.behavior);
        item->setAutosaveName("TNMainAppMenuIcon");
        EXPECT_EQ(item->removeByUser(), row.removed);
        EXPECT_EQ(item->isVisible(), !row.removed);
        // A second attempt fails in every row, for one of two reasons: the item is already gone,
        // or it never allowed removal. The termination count is read after both attempts, so it
        // also shows that the second one ends nothing.
        EXPECT_FALSE(item->removeByUser()) << "nothing more to remove";
        EXPECT_EQ(terminated, row.terminations);
        EXPECT_EQ(item->autosaveName(), "TNMainAppMenuIcon");
        // The item is taken off the shared status bar whether or not the user's removal succeeded,
        // so that no row leaves one behind for the next.
        StatusBar::systemStatusBar().removeStatusItem(item);
    }
    application.reset();
}
