// PreferredOrderSheetTests: the preferred-order sheet's showing recorded by the controller from the preferences.
#include "TNPreferredOrderStart.h"

#include <gtest/gtest.h>

#include <vector>

#include "TNAppController.h"
#include "TNPreferences.h"
#include "platform/AppKit/Application.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/testing/World.h"

using Pane = PriorityDeviceSheetPane;

TEST(PreferredOrderSheet, RecordedWhenPresentedOrMovedToAnotherPane)
{
    platform::defaults::testing::ScratchDirectory scratch;
    platform::testing::World world;
    TNPreferences preferences;
    std::vector<Pane> shown;
    // The recorder runs until the token is cancelled, and its callback holds `shown` by reference,
    // so the vector is declared before the token and outlives it.
    platform::combine::AnyCancellable token = TNRecordPreferredOrderSheet(preferences, [&](Pane pane) { shown.push_back(pane); });

    // As a notice's action does it: presented first, then the pane.
    preferences.setPriorityDeviceSheetPresented(true);
    // Both changes are made before the world runs, so the recorder must join them into one entry
    // holding the final pane, not one entry per change.
    preferences.setPriorityDeviceSheetPane(Pane::input);
    world.runUntilIdle();
    EXPECT_EQ(shown, (std::vector<Pane> {Pane::input})) << "once, on the pane it ends on";

    // The same pane set twice in a row adds one entry, so the list grows from one to two, not
    // three.
    preferences.setPriorityDeviceSheetPane(Pane::soundEffects);
    preferences.setPriorityDeviceSheetPane(Pane::soundEffects);
    world.runUntilIdle();
    EXPECT_EQ(shown, (std::vector<Pane> {Pane::input, Pane::soundEffects}));

    // Only a new showing may add an entry here. It repeats soundEffects, so an equal pane is
    // dropped within a showing but not across two.
    preferences.setPriorityDeviceSheetPresented(false);
    world.runUntilIdle();
    preferences.setPriorityDeviceSheetPresented(true);
    world.runUntilIdle();
    EXPECT_EQ(shown, (std::vector<Pane> {Pane::input, Pane::soundEffects, Pane::soundEffects})) << "shown again";

    // The sheet is still presented, so without the cancel this change of pane would be a fourth
    // entry.
    token.cancel();
    preferences.setPriorityDeviceSheetPane(Pane::output);
    world.runUntilIdle();
    EXPECT_EQ(shown.size(), 3u);
}

TEST(PreferredOrderSheet, TheControllerRecordsThePane)
{
    platform::testing::World world;
    platform::appkit::Application::shared().reset();
    auto controller = std::make_shared<TNAppController>(TNAppController::Launch());
    controller->showPreferredDeviceOrderSheet(Pane::output);
    controller->showPreferredDeviceOrderSheet(Pane::soundEffects);
    // The calls are read without running the world, so the controller must note them at once and
    // in order.
    EXPECT_EQ(controller->windowOpenerCalls(),
        (std::vector<std::string> {"showPreferredDeviceOrder: output", "showPreferredDeviceOrder: soundEffects"}));
}
