// ApplicationTests: alerts recorded as shown, the scripted answer, and termination through the hook.
#include "platform/AppKit/Application.h"

#include "platform/Dispatch/testing/World.h"

#include <gtest/gtest.h>

using namespace platform::appkit;

TEST(Application, AlertsAreRecordedWithTheirTextsAndAnswerTheScriptedButton)
{
    platform::testing::World world;
    auto& application = Application::shared();
    application.reset();
    application.setAlertResponse(1);

    Alert modal;
    modal.setAlertStyle("critical");
    modal.setMessageText("Gone.");
    modal.setInformativeText("Tonara must now quit.");
    modal.addButton("Quit");
    modal.addButton("Wait");
    EXPECT_EQ(modal.runModal(), Alert::kFirstButtonReturn + 1);

    int sheetResponse = 0;
    Alert sheet;
    sheet.setMessageText("Sheet");
    sheet.addButton("OK");
    sheet.addButton("Cancel");
    sheet.beginSheetModal([&](int response) { sheetResponse = response; });
    EXPECT_EQ(sheetResponse, 0) << "the sheet ends later";
    world.runUntilIdle();
    EXPECT_EQ(sheetResponse, Alert::kFirstButtonReturn + 1);

    const std::vector<AlertRecord> expected = {
        {"critical", "Gone.", "Tonara must now quit.", {"Quit", "Wait"}, false},
        {"warning", "Sheet", "", {"OK", "Cancel"}, true},
    };
    EXPECT_EQ(application.alerts(), expected);
}

TEST(Application, TerminateRunsTheHookOrExits)
{
    auto& application = Application::shared();
    application.reset();
    int hooked = 0;
    application.setTerminateHook([&] { ++hooked; });
    application.terminate();
    EXPECT_EQ(hooked, 1);
    EXPECT_EQ(application.terminateCount(), 1);
    application.setTerminateHook(nullptr);
    EXPECT_EXIT(application.terminate(), testing::ExitedWithCode(0), "");
    EXPECT_FALSE(Application::processName().empty());
}

TEST(Application, IsActiveAnswersThroughItsSlotWhichAnInstallerReplacesOnce)
{
    auto& application = Application::shared();
    application.reset();
    auto& slot = Application::isActiveHook();
    EXPECT_FALSE(application.isActive());
    bool remoteHostActive = true;
    EXPECT_TRUE(slot.install("remote host", [&](const auto& previous, const Application& app) {
        return previous(app) || remoteHostActive;
    }));
    EXPECT_FALSE(slot.install("remote host", [](const auto&, const Application&) { return false; }));
    EXPECT_TRUE(application.isActive()) << "a host window active for us counts";
    remoteHostActive = false;
    EXPECT_FALSE(application.isActive());
    application.activateIgnoringOtherApps(true);
    EXPECT_TRUE(application.isActive()) << "the platform's own answer is still reached";
    EXPECT_TRUE(slot.restore("remote host"));
    application.reset();
}
