// SavePanelTests: the save panel hangs on its window until it is answered, then reports the answer on the main queue.
#include "platform/AppKit/SavePanel.h"

#include "platform/AppKit/Application.h"
#include "platform/Dispatch/testing/World.h"

#include <gtest/gtest.h>

#include <optional>

using namespace platform::appkit;

// Presents a panel on a window, supplies the user's answer by hand and runs the main queue after
// each step, so that waiting and reporting can be told apart.
TEST(SavePanel, HangsAsTheWindowsSheetUntilAnsweredThenReportsTheAnswer)
{
    platform::testing::World world;
    struct Case {
        const char* what;
        // Empty means cancelled; the same value goes into answer() and is later expected from
        // URL().
        std::optional<platform::foundation::URL> answer;
        int response;
    };
    const Case cases[] = {
        {"a file chosen", platform::foundation::URL::fileURL("/home/someone/Report.txt"), SavePanel::kOK},
        {"cancelled", std::nullopt, SavePanel::kCancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto window = Window::create(CGRectMake(0, 0, 400, 300));
        window->orderFront();
        auto panel = Window::create<SavePanel>();
        panel->setNameFieldStringValue("Report.txt");
        std::optional<int> response;
        panel->beginSheetModalForWindow(window, [&](int answered) { response = answered; });
        EXPECT_EQ(window->attachedSheet(), panel);
        // Running the queue dry first shows that the panel does not answer by itself.
        world.runUntilIdle();
        EXPECT_FALSE(response.has_value()) << "waits for the user";
        panel->answer(c.answer);
        // The report travels through the main queue, so response is checked after the queue has
        // run.
        world.runUntilIdle();
        EXPECT_EQ(response, c.response);
        EXPECT_EQ(window->attachedSheet(), nullptr);
        EXPECT_EQ(panel->URL(), c.answer);
        panel->answer(c.answer);
        world.runUntilIdle();
        EXPECT_EQ(response, c.response) << "a panel no longer shown is answered once";
        panel->close();
        window->close();
    }
}
