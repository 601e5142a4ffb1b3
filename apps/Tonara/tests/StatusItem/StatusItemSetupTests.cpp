// StatusItemSetupTests: the main item connected once: its spoken texts and tool tip following the model, the custom
// action that opens the alternate menu, the bring-forward hot key bound, one set of subscriptions however often it is
// installed, and the first-launch highlight offered by launch count and version history.
#include "TNQXStatusItemSetup.h"

#include <gtest/gtest.h>

#include "StatusItemPresentationTesting.h"
#include "platform/AppKit/Menu.h"
#include "platform/Dispatch/Queue.h"

using namespace status_item_presentation_testing;

// The volume is set before installing, so the first texts show that installing reads the model at
// once. The later change shows that the subscriptions keep them current.
TEST(StatusItemSetup, TheButtonSpeaksAndShowsTheVolumeAndOffersTheAlternateMenu)
{
    PresentationWorld world;
    world.volume->setVolume(0.5);
    world.install();
    const auto button = world.item->statusItem()->button();
    EXPECT_EQ(button->toolTip(), std::optional<std::string>("Volume 50%, Tonara"));
    EXPECT_EQ(button->accessibilityLabel(), std::optional<std::string>("Tonara"));
    EXPECT_EQ(button->accessibilityValue(), std::optional<platform::foundation::Value>(platform::foundation::Value("Volume 50%")));

    world.volume->setVolume(0.3);
    // The change reaches the button through the main queue, so the texts are read after it has
    // run.
    world.items.world.runUntilIdle();
    EXPECT_EQ(button->toolTip(), std::optional<std::string>("Volume 30%, Tonara")) << "follows the model";
    EXPECT_EQ(button->accessibilityValue(), std::optional<platform::foundation::Value>(platform::foundation::Value("Volume 30%")));

    const auto actions = button->accessibilityCustomActions();
    ASSERT_TRUE(actions);
    ASSERT_EQ(actions->size(), 1u);
    EXPECT_EQ(actions->front()->name(), "Show menu");
    // Switched on by hand, so that the custom action can be seen to clear it.
    world.model->setFirstLaunchHighlightPresented(true);
    // A menu the person closes 50 ms after it opens.
    int menusShown = 0;
    // The closing is queued before the menu is handed over, since no person is here to dismiss it.
    // The queued work holds the menu, which keeps it alive until then.
    world.interaction()->setAlternateMenu([&menusShown] {
        auto menu = platform::appkit::Menu::create("Menu");
        menu->addItem(platform::appkit::MenuItemObject::create("Item"));
        ++menusShown;
        platform::dispatch::Queue::main()->after(50ms, [menu] { menu->cancelTracking(); });
        return menu;
    });
    EXPECT_TRUE(actions->front()->perform());
    EXPECT_EQ(menusShown, 1);
    world.items.world.runUntilIdle();
    EXPECT_FALSE(world.model->firstLaunchHighlightPresented()) << "the alternate menu ends the highlight";
    // Reading the look also empties it, so a later read in the same test shows only what happened
    // since. The order counts here: the popover closes before the device lists are shown for the
    // menu.
    EXPECT_EQ(world.look(), "closed animated | device lists shown | notices dismissed | device lists gone");

    const auto hotkey = bringTonaraForwardHotkey();
    EXPECT_TRUE(hotkey->active);
    EXPECT_EQ(hotkey->registrationPreventionReason, kBringForwardRegistrationPreventionReason);
}

// Installing again has to replace the earlier handlers, not add to them. The subscription count
// stays the same while the presentation is a new object.
TEST(StatusItemSetup, InstallingAgainLeavesOneSetOfHandlers)
{
    PresentationWorld world;
    world.install();
    const size_t once = installedStatusItemSubscriptionCount();
    const auto first = installedStatusItemPresentation();
    world.install();
    EXPECT_EQ(installedStatusItemSubscriptionCount(), once);
    EXPECT_NE(installedStatusItemPresentation(), first);
    world.pressItem();
    world.items.world.advance(1s);
    // Handlers left from the first installation would repeat the steps of this press in the
    // record. The notices are dismissed twice within one ordinary press, so that repetition is
    // expected.
    EXPECT_EQ(world.look(), "open pressed on A | notices dismissed | level | popover forward | notices dismissed") << "each handler once";
    world.changeSpace();
    world.items.world.advance(10ms);
    EXPECT_EQ(world.look(), "closed at once");
}

// The title depends on history alone: it shows unless version six ran before. The highlight needs
// that or a first launch, and also that neither popover is open. So launch 2 after 6.0.3 gets
// neither, launch 1 after 6.0.3 gets the highlight without the title, and launch 7 after 5.9 gets
// both.
TEST(StatusItemSetup, TheFirstLaunchHighlightOpensOnEarlyLaunchesOrWithoutAnEarlierVersionSix)
{
    struct Row {
        const char* name;
        int64_t launches;
        const char* before;
        bool popoverOpen;
        bool noticesOpen;
        bool highlight;
        bool title;
    };
    const Row rows[] = {
        {"the first launch", 1, "", false, false, true, true},
        {"a later launch of a new user", 5, "", false, false, true, true},
        {"the second launch after version six", 2, "6.0.3", false, false, false, false},
        {"the first launch after version six", 1, "6.0.3", false, false, true, false},
        {"a later launch after version five", 7, "5.9", false, false, true, true},
        {"the main popover already open", 1, "", true, false, false, true},
        {"the notices already open", 1, "", false, true, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PresentationWorld world;
        world.launches = row.launches;
        world.versionBefore = row.before;
        // Keeps the offer waiting in whenReady until the test runs it, which leaves time to open
        // the notices after installation.
        world.itemReady = false;
        if (row.popoverOpen)
            world.popover->show(true);
        installStatusItemInteraction(world.interaction(), world.item->statusItem(), world.application());
        EXPECT_EQ(world.model->firstLaunchTitleVisible(), row.title);
        world.items.world.advance(1s);
        EXPECT_FALSE(world.model->firstLaunchHighlightPresented()) << "not before the item is on screen";
        if (row.noticesOpen) {
            world.notifications->post(TNUserNotification::create(TNNotificationID::preferredOutputDevice, "Notice", "", "", 15));
            world.items.world.runUntilIdle();
            ASSERT_TRUE(world.model->notificationsPresented());
        }
        // Work is queued even where a popover is open. Launch count and version are judged on
        // installing, but open popovers only when the highlight is due, since they may open or
        // close while the item is awaited.
        ASSERT_EQ(world.whenReady.size(), row.highlight || row.popoverOpen || row.noticesOpen ? 1u : 0u);
        // The list is emptied before its work runs, so work that queues more cannot disturb the
        // loop.
        for (auto& work : std::exchange(world.whenReady, {}))
            work();
        // The delay runs from the moment the item is ready: nothing at 199 ms, and the decision at
        // 200 ms.
        world.items.world.advance(199ms);
        EXPECT_FALSE(world.model->firstLaunchHighlightPresented()) << "0.2 s after the item is on screen";
        world.items.world.advance(1ms);
        EXPECT_EQ(world.model->firstLaunchHighlightPresented(), row.highlight);
    }
}
