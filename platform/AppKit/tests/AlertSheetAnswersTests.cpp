// AlertSheetAnswersTests: sheets answered on the next turn by default, or held until answered, oldest first.
#include "platform/AppKit/AlertSheetAnswers.h"

#include <vector>

#include <gtest/gtest.h>

#include "platform/AppKit/Application.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/testing/World.h"

using namespace platform::appkit;

namespace {

// Begins alert sheets and checks when their handlers are called and with which response.
// HeldSheets turns holding on for one test and undoes it at scope exit, so a failed assertion
// can't leave it on for the next. While sheets are held, the event loop answers none of them and
// answerHeldAlertSheet has to.
struct HeldSheets {
    HeldSheets() { holdAlertSheets(true); }
    ~HeldSheets()
    {
        dropHeldAlertSheets();
        holdAlertSheets(false);
    }
};

// Buttons count from kFirstButtonReturn in the order added, so "Cancel" answers 1000 and "Replace"
// 1001.
Alert twoButtons()
{
    Alert alert;
    alert.addButton("Cancel");
    alert.addButton("Replace");
    return alert;
}

} // namespace

TEST(AlertSheetAnswers, AHeldSheetWaitsForItsAnswerAndSheetsAreAnsweredInOrder)
{
    platform::testing::World world;
    HeldSheets held;
    auto window = Window::create(CGRectMake(0, 0, 100, 100));
    std::vector<std::pair<int, int>> answered;
    Alert first = twoButtons();
    Alert second = twoButtons();
    first.beginSheetModalForWindow(window, [&](int response) { answered.emplace_back(1, response); });
    second.beginSheetModalForWindow(window, [&](int response) { answered.emplace_back(2, response); });
    // Gives the loop its chance to answer, so the empty list below shows that holding works.
    world.runUntilIdle();
    EXPECT_TRUE(answered.empty());
    EXPECT_EQ(heldAlertSheetCount(), 2u);
    EXPECT_EQ(Application::shared().alerts().back().sheetWindowNumber, window->windowNumber());

    EXPECT_TRUE(answerHeldAlertSheet(Alert::kFirstButtonReturn + 1));
    EXPECT_TRUE(answerHeldAlertSheet(Alert::kFirstButtonReturn));
    // Each answer used up one sheet, so the third call finds none and says so.
    EXPECT_FALSE(answerHeldAlertSheet(Alert::kFirstButtonReturn));
    EXPECT_EQ(answered, (std::vector<std::pair<int, int>>{{1, 1001}, {2, 1000}}));
}

TEST(AlertSheetAnswers, WithoutHoldingASheetIsAnsweredOnTheNextTurn)
{
    platform::testing::World world;
    // The preset response is an index from 0: 1 stands for the second button and arrives as 1001.
    Application::shared().setAlertResponse(1);
    std::vector<int> answered;
    Alert alert = twoButtons();
    alert.beginSheetModalForWindow(nullptr, [&](int response) { answered.push_back(response); });
    EXPECT_TRUE(answered.empty());
    world.runUntilIdle();
    EXPECT_EQ(answered, std::vector<int>{1001});
    EXPECT_EQ(heldAlertSheetCount(), 0u);
    // The application is shared, so the preset is put back for later tests.
    Application::shared().setAlertResponse(0);
}
