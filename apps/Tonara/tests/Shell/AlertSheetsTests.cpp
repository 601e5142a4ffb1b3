// AlertSheetsTests: an alert hangs on the deepest sheet, marks its deleting and resetting buttons, and answers its response.
#include "AlertSheets.h"

#include <gtest/gtest.h>

#include "platform/AppKit/Application.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/testing/World.h"

using platform::appkit::Alert;
using platform::appkit::Application;
using platform::appkit::Window;

namespace {

class AlertSheetTest : public ::testing::Test {
protected:
    // The application object is shared, so alerts, responses and active state from an earlier test
    // are cleared before each one.
    AlertSheetTest() { Application::shared().reset(); }
    // Windows are closed before the reset, and the queue is emptied last. The world is a member,
    // so it is still alive while this body runs.
    ~AlertSheetTest() override
    {
        for (const auto& window : platform::appkit::applicationWindows())
            window->close();
        Application::shared().reset();
        world.runUntilIdle();
    }

    platform::testing::World world;
};

TEST_F(AlertSheetTest, AnAlertMarksItsDeletingAndResettingButtonsDestructive)
{
    struct Row {
        const char* name;
        std::vector<std::string> buttons;
        std::vector<size_t> destructive;
    };
    // The numbers are button positions from 0. Titles are matched on the words delete and reset,
    // whatever their case and whatever follows: "RESET settings" at position 1 is marked, while
    // "Remove" is not.
    const Row rows[] = {
        {"delete and reset", {"Delete All", "Reset"}, {0, 1}},
        {"a plain removal", {"Cancel", "Remove"}, {}},
        {"in any case", {"Cancel", "RESET settings"}, {1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Alert alert;
        for (const auto& title : row.buttons)
            alert.addButton(title);
        // Without a window there is no sheet to return. The alert is then run modally so that it
        // is recorded and its marked buttons can be read back.
        EXPECT_EQ(presentAlertSheet(nullptr, alert), nullptr);
        (void)alert.runModal();
        EXPECT_EQ(Application::shared().alerts().back().destructiveButtons, row.destructive);
    }
    EXPECT_TRUE(Application::shared().isActive()) << "the application is brought forward";
}

TEST_F(AlertSheetTest, AnAlertSheetHangsOnTheDeepestSheetAndAnswersTheResponse)
{
    auto window = Window::create(CGRectMake(0, 0, 300, 200));
    auto sheet = Window::create(CGRectMake(0, 0, 200, 100));
    window->makeKeyAndOrderFront();
    // The sheet is attached and the queue run before the alert is shown, so the window already has
    // a sheet when the alert looks for its place.
    window->beginSheet(sheet);
    world.runUntilIdle();
    // The response is a button position from 0, so 1 answers with "Delete", which comes back as
    // the first button's code plus 1.
    Application::shared().setAlertResponse(1);
    Alert alert;
    alert.addButton("Cancel");
    alert.addButton("Delete");
    const AlertSheetAnswer answer = runAlertSheetModal(alert, window);
    EXPECT_EQ(answer.response, Alert::kFirstButtonReturn + 1);
    EXPECT_FALSE(answer.suppressed);
    const auto shown = Application::shared().alerts().back();
    EXPECT_TRUE(shown.asSheet);
    // The alert was given the outer window, yet it is recorded on the sheet, the last in the
    // chain.
    EXPECT_EQ(shown.sheetWindowNumber, sheet->windowNumber());
    EXPECT_TRUE(sheet->isKeyWindow());

    long handled = 0;
    bool followed = false;
    // The completion must call both closures. `handled` starts at 0, so a handler that was not
    // called would show as a difference from the response.
    alertCompletion(alert, answer.response, [&](long response, bool) { handled = response; }, [&] { followed = true; });
    EXPECT_EQ(handled, answer.response);
    EXPECT_TRUE(followed);
}

} // namespace
