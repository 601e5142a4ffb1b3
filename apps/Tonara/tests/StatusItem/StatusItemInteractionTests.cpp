// StatusItemInteractionTests: presses turned into sessions with and without the system's sessions, the highlight,
// the menu-bar lock and its notices, and sessions ended by clicks elsewhere.
#include "StatusItemInteraction.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuItemObject.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Notify/DistributedNotificationCenter.h"

#include "StatusItemTesting.h"
#include "TNStatusBarButton.h"

using namespace platform::appkit;
using namespace status_item_testing;
using namespace std::chrono_literals;

namespace {

// Decides which callbacks Owner::attach installs. The alternate callbacks are installed for all
// three kinds, so a right press can be tried on a simple action item too.
enum class Callbacks {
    Popover,     // begin shows something (the highlight), end hides it, an alternate menu
    BeginOnly,   // a simple action item
    Menu,        // begin and a primary menu
};

// Labels the failing table row in the trace. The switch has no default, so a compiler can warn
// when a new kind is left out; the "?" after it serves a value outside the enumerators.
const char* name(Callbacks callbacks)
{
    switch (callbacks) {
    case Callbacks::Popover: return "popover";
    case Callbacks::BeginOnly: return "begin only";
    case Callbacks::Menu: return "menu";
    }
    return "?";
}

// The owner of one item: what it was told, and what it saw while a menu was open.
struct Owner {
    int begins = 0;
    // Holds the animated flag of each end in order, so one comparison checks both how often the
    // session ended and how.
    std::vector<bool> ends;
    int alternateBegins = 0;
    std::vector<bool> alternateEnds;
    int menusShown = 0;
    // Stays at -1 until a menu's timer has read the hold count, so a menu that never opened can't
    // be mistaken for one that opened with no lock held.
    int lockWhileMenuOpen = -1;
    // Starts true, the opposite of what the delegate test expects, so that test passes only if the
    // timer really ran and found no delegate.
    bool delegateWhileMenuOpen = true;
    // Left unset, the repeat callback answers false and a second click ends the session as usual.
    std::optional<bool> repeatAnswer;
    int repeats = 0;
    // The callbacks keep a plain pointer back to this owner. That avoids an ownership cycle, but
    // the owner must stay at the same address and outlive any callback or queued block.
    std::shared_ptr<StatusItemInteraction> interaction;

    // Builds a menu that dismisses itself, because tracking doesn't return until something cancels
    // it. The block runs while the menu is open, which is the one moment when the lock and the
    // delegate can be seen in their tracking state.
    std::shared_ptr<Menu> menuClosingSoon()
    {
        auto menu = Menu::create("Menu");
        menu->addItem(MenuItemObject::create("Item"));
        ++menusShown;
        // Queued before the menu is handed back, since tracking begins after this returns and
        // would otherwise have nothing to stop it. The captured pointer keeps the menu alive until
        // then.
        platform::dispatch::Queue::main()->after(50ms, [this, menu] {
            // Both readings come before cancelTracking, because the end of tracking gives the lock
            // back.
            lockWhileMenuOpen = StatusButtonMenuTracking::holdCount();
            delegateWhileMenuOpen = interaction->statusItem()->expandedInterfaceDelegate() != nullptr;
            menu->cancelTracking();
        });
        return menu;
    }

    // Stores the interaction before installing callbacks that use it. Popover gets begin, end and
    // repeat callbacks; BeginOnly gets a begin alone; Menu gets a begin and a primary menu.
    void attach(std::shared_ptr<StatusItemInteraction> to, Callbacks callbacks)
    {
        interaction = std::move(to);
        StatusItemInteraction& i = *interaction;
        i.setOnExpandedSessionBegin([this, callbacks] {
            ++begins;
            // Highlighting belongs to the popover kind alone, so the other two kinds leave the
            // button plain and hold no lock after a press.
            if (callbacks == Callbacks::Popover)
                interaction->setIsHighlighted(true);
        });
        if (callbacks == Callbacks::Popover) {
            i.setOnExpandedSessionEnded([this](bool animated) {
                ends.push_back(animated);
                interaction->setIsHighlighted(false);
            });
            // The answer decides the session's fate: true keeps it open, false lets the second
            // click end it.
            i.setOnRepeatPrimaryClick([this] {
                ++repeats;
                return repeatAnswer.value_or(false);
            });
        }
        if (callbacks == Callbacks::Menu)
            i.setMenu([this] { return menuClosingSoon(); });
        i.setOnAlternateExpandedSessionBegin([this] { ++alternateBegins; });
        i.setOnAlternateExpandedSessionEnded([this](bool animated) { alternateEnds.push_back(animated); });
        i.setAlternateMenu([this] { return menuClosingSoon(); });
    }
};

// Makes a fresh item whose button is adopted before the interaction is created on it. The tests
// have a StatusItemWorld in place before they call this, since the item comes from the shared
// status bar.
std::shared_ptr<StatusItemInteraction> makeInteraction()
{
    auto item = StatusBar::systemStatusBar().statusItemWithLength(30);
    TNStatusBarButton::adopt(*item->button());
    return StatusItemInteraction::create(item);
}

// Runs each row in a world of its own: open a primary session first if the row asks for it, make
// the press, let the queue drain, then compare the callbacks heard with the state left behind. The
// counts include the opening press. In the second row the first press gives begins 1, and the
// second press closes with animation, so begins stays 1 and ends is {true}.
TEST(StatusItemInteraction, PressesBecomeSessionsByModeCallbacksAndState)
{
    struct Row {
        bool apiPresent;
        Callbacks callbacks;
        // When true, a left press opens the primary session before the press under test, and that
        // press already accounts for one begin.
        bool primaryOpenBefore;
        Press press;
        int begins;
        // One animated flag per end. A second left press closes with true, while a right press
        // that replaces the primary session with the alternate closes it with false.
        std::vector<bool> ends;
        int alternateBegins;
        bool primaryOpenAfter;
        // True when the interaction keeps the session itself. This also happens with the system's
        // sessions present, when the action arrives with no event.
        bool syntheticAfter;
        // With the system's sessions, a right press leaves both this and primaryOpenAfter true
        // although begins stays 0. Without them the alternate menu has opened and closed again
        // before the check, so this is false.
        bool alternateOpenAfter;
        bool highlighted;
        // Follows the highlight in these rows: 1 where the button is highlighted by the
        // interaction, 0 elsewhere.
        int lockCount;
        // The system mask goes together with an installed delegate. A simple action item has
        // neither, even when the system's sessions are present, and so its right press still
        // reaches the alternate callbacks.
        EventMask mask;
        bool delegateInstalled;
    };
    const auto kPress = StatusItemInteraction::kPressMask;
    const auto kSystem = StatusItemInteraction::kSystemSessionMask;
    // The values are positional, so a new field in Row must be added to each line at the same
    // place. A Command press changes nothing in either starting state: idle stays idle, and an
    // open session stays open with its highlight and lock.
    const Row rows[] = {
        // Sessions kept by the interaction.
        {false, Callbacks::Popover, false, Press::Left, 1, {}, 0, true, true, false, true, 1, kPress, false},
        {false, Callbacks::Popover, true, Press::Left, 1, {true}, 0, false, false, false, false, 0, kPress, false},
        {false, Callbacks::Popover, false, Press::Right, 0, {}, 1, false, false, false, false, 0, kPress, false},
        {false, Callbacks::Popover, false, Press::ControlLeft, 0, {}, 1, false, false, false, false, 0, kPress, false},
        {false, Callbacks::Popover, true, Press::Right, 1, {false}, 1, false, false, false, false, 0, kPress, false},
        {false, Callbacks::Popover, false, Press::CommandLeft, 0, {}, 0, false, false, false, false, 0, kPress, false},
        {false, Callbacks::Popover, true, Press::CommandLeft, 1, {}, 0, true, true, false, true, 1, kPress, false},
        {false, Callbacks::Popover, false, Press::Other, 1, {}, 0, true, true, false, true, 1, kPress, false},
        {false, Callbacks::Popover, false, Press::Drag, 0, {}, 0, false, false, false, false, 0, kPress, false},
        {false, Callbacks::Popover, false, Press::NoEvent, 1, {}, 0, true, true, false, true, 1, kPress, false},
        {false, Callbacks::BeginOnly, false, Press::Left, 1, {}, 0, false, false, false, false, 0, kPress, false},
        {false, Callbacks::Menu, false, Press::Left, 1, {}, 0, false, false, false, false, 0, kPress, false},
        // The system's sessions: it draws the highlight of its own, so no lock is held for it.
        {true, Callbacks::Popover, false, Press::Left, 1, {}, 0, true, false, false, false, 0, kSystem, true},
        {true, Callbacks::Popover, true, Press::Left, 1, {true}, 0, false, false, false, false, 0, kSystem, true},
        {true, Callbacks::Popover, false, Press::Right, 0, {}, 1, true, false, true, false, 0, kSystem, true},
        {true, Callbacks::Popover, false, Press::ControlLeft, 0, {}, 1, true, false, true, false, 0, kSystem, true},
        {true, Callbacks::Popover, false, Press::Other, 0, {}, 0, false, false, false, false, 0, kSystem, true},
        {true, Callbacks::Popover, false, Press::Drag, 0, {}, 0, false, false, false, false, 0, kSystem, true},
        {true, Callbacks::Popover, false, Press::NoEvent, 1, {}, 0, true, true, false, true, 1, kSystem, true},
        {true, Callbacks::BeginOnly, false, Press::Left, 1, {}, 0, false, false, false, false, 0, kPress, false},
        {true, Callbacks::BeginOnly, false, Press::Right, 0, {}, 1, false, false, false, false, 0, kPress, false},
        {true, Callbacks::Menu, false, Press::Left, 1, {}, 0, false, false, false, false, 0, kSystem, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.apiPresent ? "system sessions, " : "own sessions, ") + name(row.callbacks) + ", "
            + (row.primaryOpenBefore ? "primary open, " : "idle, ") + name(row.press));
        // A new world for each row sets whether the system's sessions exist before the item is
        // made, as the interaction's mask and delegate depend on it.
        StatusItemWorld world(row.apiPresent);
        Owner owner;
        owner.attach(makeInteraction(), row.callbacks);
        StatusItemInteraction& interaction = *owner.interaction;
        if (row.primaryOpenBefore) {
            press(interaction, Press::Left);
            ASSERT_TRUE(interaction.hasActiveExpandedSession());
        }
        press(interaction, row.press);
        // Some state settles on a later turn of the main queue, such as the delegate coming back
        // after an alternate menu, so the checks wait for the queue to drain.
        world.world.runUntilIdle();

        EXPECT_EQ(owner.begins, row.begins);
        EXPECT_EQ(owner.ends, row.ends);
        EXPECT_EQ(owner.alternateBegins, row.alternateBegins);
        EXPECT_EQ(interaction.hasActiveExpandedSession(), row.primaryOpenAfter);
        EXPECT_EQ(interaction.syntheticExpandedSessionActive(), row.syntheticAfter);
        EXPECT_EQ(interaction.hasActiveAlternateSession(), row.alternateOpenAfter);
        EXPECT_EQ(interaction.statusItem()->button()->isHighlighted(), row.highlighted);
        EXPECT_EQ(StatusButtonMenuTracking::holdCount(), row.lockCount);
        EXPECT_EQ(interaction.statusItem()->button()->sendActionMask(), row.mask);
        EXPECT_EQ(interaction.appKitDelegateInstalled(), row.delegateInstalled);
        // Asks the item itself as well, so the interaction's own record of the delegate can't
        // drift from what is really installed.
        EXPECT_EQ(interaction.statusItem()->expandedInterfaceDelegate() != nullptr, row.delegateInstalled);
        StatusBar::systemStatusBar().removeStatusItem(interaction.statusItem());
    }
}

// Covers both answers of the repeat callback in both modes. Handled leaves the session open with
// no end heard; not handled ends it once, with animation.
TEST(StatusItemInteraction, RepeatClicksTheOwnerHandlesKeepTheSession)
{
    for (bool apiPresent : {false, true}) {
        for (bool handled : {true, false}) {
            SCOPED_TRACE(std::string(apiPresent ? "system sessions, " : "own sessions, ") + (handled ? "handled" : "not handled"));
            StatusItemWorld world(apiPresent);
            Owner owner;
            owner.repeatAnswer = handled;
            owner.attach(makeInteraction(), Callbacks::Popover);
            press(*owner.interaction, Press::Left);
            ASSERT_TRUE(owner.interaction->hasActiveExpandedSession());
            // With the system's sessions the second click reaches us as a click outside our windows.
            if (apiPresent) {
                auto frame = *owner.interaction->statusItem()->buttonFrameOnScreen();
                // The event takes its location from the pointer, so the pointer has to be over the
                // button first. The event carries window number 0, which leaves the position as
                // the sign that the click was on the item.
                Pointer::moveTo(CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame)));
                Event::deliverToOtherApplications(Event::mouseEvent(EventType::LeftMouseDown, Event::mouseLocation(), 0, 0, 0, 1, 1));
            } else {
                press(*owner.interaction, Press::Left);
            }
            world.world.runUntilIdle();
            // Exactly one call shows that the opening press is not taken for a repeat.
            EXPECT_EQ(owner.repeats, 1);
            EXPECT_EQ(owner.interaction->hasActiveExpandedSession(), handled);
            EXPECT_EQ(owner.ends, handled ? std::vector<bool> {} : std::vector<bool> {true});
            StatusBar::systemStatusBar().removeStatusItem(owner.interaction->statusItem());
        }
    }
}

// activateAlternate returns after the menu has closed, so the values read during tracking are
// ready at once. The delegate is still absent at that point and returns after the queue has had a
// turn.
TEST(StatusItemInteraction, AlternateMenuTakesTheDelegateAwayUntilTheNextTurn)
{
    StatusItemWorld world(true);
    Owner owner;
    owner.attach(makeInteraction(), Callbacks::Popover);
    ASSERT_NE(owner.interaction->statusItem()->expandedInterfaceDelegate(), nullptr);
    owner.interaction->activateAlternate();
    EXPECT_FALSE(owner.delegateWhileMenuOpen);
    EXPECT_EQ(owner.lockWhileMenuOpen, 1);
    // The alternate session has already ended, without animation, by the time activateAlternate
    // returns.
    EXPECT_EQ(owner.alternateEnds, std::vector<bool> {false});
    EXPECT_EQ(owner.interaction->statusItem()->expandedInterfaceDelegate(), nullptr);
    world.world.runUntilIdle();
    EXPECT_NE(owner.interaction->statusItem()->expandedInterfaceDelegate(), nullptr);
    EXPECT_EQ(StatusButtonMenuTracking::holdCount(), 0);
}

TEST(StatusItemInteraction, TheAlternateMenuIsWhatTheDesktopsTrayShowsForTheItem)
{
    StatusItemWorld world(false);
    Owner owner;
    owner.attach(makeInteraction(), Callbacks::Popover);
    int built = 0;
    // Replaces the self-closing menu from attach, as the tray reads a menu's items and does not
    // track it here.
    owner.interaction->setAlternateMenu([&] {
        ++built;
        auto menu = Menu::create("Alternate");
        menu->addItem(MenuItemObject::create("Output"));
        return menu;
    });
    const auto& item = owner.interaction->statusItem();
    ASSERT_TRUE(item->hasTrayMenu());
    EXPECT_EQ(item->trayMenu()->itemAtIndex(0)->title(), "Output");
    item->trayMenu();
    // The two trayMenu calls account for both builds, so asking hasTrayMenu builds nothing.
    EXPECT_EQ(built, 2) << "made afresh each time the tray reads it";
    StatusBar::systemStatusBar().removeStatusItem(item);
}

// With no end callback and no menu there is nothing to close, so a second click must act again
// instead of ending a session. Three clicks give begins of 1, 2 and 3.
TEST(StatusItemInteraction, ASimpleActionItemActsOnEveryClickAndKeepsNoSession)
{
    for (bool apiPresent : {false, true}) {
        SCOPED_TRACE(apiPresent ? "system sessions" : "own sessions");
        StatusItemWorld world(apiPresent);
        Owner owner;
        owner.attach(makeInteraction(), Callbacks::BeginOnly);
        for (int click = 1; click <= 3; ++click) {
            press(*owner.interaction, Press::Left);
            EXPECT_EQ(owner.begins, click);
            EXPECT_FALSE(owner.interaction->hasActiveExpandedSession());
        }
        // The behaviour is the same in both modes, but the item is classed as a simple action item
        // only when the system's sessions are present.
        EXPECT_EQ(owner.interaction->isSimpleActionItem(), apiPresent);
        StatusBar::systemStatusBar().removeStatusItem(owner.interaction->statusItem());
    }
}

// The first item's menu is tracking when the second item's session begins 50ms later, and that
// beginning must cancel the menu and let activateAlternate return.
TEST(StatusItemInteraction, ASystemSessionBeginningCancelsTheMenuAnotherItemTracks)
{
    StatusItemWorld world(true);
    Owner first;
    first.attach(makeInteraction(), Callbacks::Popover);
    Owner second;
    second.attach(makeInteraction(), Callbacks::Popover);
    // While the first item's alternate menu is open, the second item begins its session.
    auto menu = Menu::create("Alternate");
    menu->addItem(MenuItemObject::create("Item"));
    first.interaction->setAlternateMenu([&] {
        platform::dispatch::Queue::main()->after(50ms, [&] { second.interaction->statusItem()->beginExpandedInterfaceSession(); });
        // A safety net: the test fails rather than hangs when nobody cancels.
        platform::dispatch::Queue::main()->after(10s, [menu] { menu->cancelTracking(); });
        return menu;
    });
    const auto start = world.world.now();
    first.interaction->activateAlternate();
    // The world's clock moves only as far as the work needs, so exactly 50ms means the session
    // stopped the menu. Had the safety net done it, the difference would be 10s.
    EXPECT_EQ(world.world.now() - start, 50ms);
    EXPECT_EQ(menu->cancelTrackingCount(), 1);
    EXPECT_EQ(second.begins, 1);
    EXPECT_FALSE(first.interaction->hasActiveAlternateSession());
}

// The hold count is shared by the items, and notices go out only as it leaves 0 and as it returns
// to 0. Here it runs 1, 2, 2, 1, 1, 0, 0, which gives one begin and one end.
TEST(StatusItemInteraction, TheMenuBarLockPostsOneBeginAndOneEndAcrossItems)
{
    StatusItemWorld world(false);
    std::vector<std::string> notices;
    // Observes every name and filters in the callback, so an unexpected menu-tracking notice would
    // be caught as well. The token is kept for the length of the test.
    auto token = platform::notify::DistributedNotificationCenter::defaultCenter().addObserver(std::nullopt, std::nullopt,
        platform::dispatch::Queue::main(), [&](const platform::notify::DistributedNotification& note) {
            if (note.name.starts_with("com.apple.HIToolbox.") || note.name == "lock.test.done")
                notices.push_back(note.name);
        });
    ASSERT_NE(token, nullptr);
    Owner first;
    first.attach(makeInteraction(), Callbacks::Popover);
    Owner second;
    second.attach(makeInteraction(), Callbacks::Popover);
    first.interaction->setIsHighlighted(true);
    second.interaction->setIsHighlighted(true);
    first.interaction->setIsHighlighted(true);   // the same value again changes nothing
    EXPECT_EQ(StatusButtonMenuTracking::holdCount(), 2);
    first.interaction->setIsHighlighted(false);
    first.interaction->setIsHighlighted(false);
    EXPECT_EQ(StatusButtonMenuTracking::holdCount(), 1);
    // The owner held the test's only reference, so this destroys an interaction that is still
    // highlighted. Without the release the count would stay at 1 and the end notice would never go
    // out.
    second.interaction.reset();   // an item that goes releases its count
    EXPECT_EQ(StatusButtonMenuTracking::holdCount(), 0);
    // Clearing a highlight that is already clear must not take the count below 0.
    first.interaction->setIsHighlighted(false);
    EXPECT_EQ(StatusButtonMenuTracking::holdCount(), 0);
    (void)platform::notify::DistributedNotificationCenter::defaultCenter().post("lock.test.done", std::nullopt, std::nullopt);
    // Delivery goes through the main queue, so the test's own notice is posted last as a marker.
    // Once it arrives, the earlier ones have arrived too.
    world.world.runUntil([&] { return !notices.empty() && notices.back() == "lock.test.done"; });
    EXPECT_EQ(notices, (std::vector<std::string> {StatusButtonBeginMenuTrackingNotification,
                           StatusButtonEndMenuTrackingNotification, "lock.test.done"}));
}

// A window of another application at 501, the Audio Unit host's at 502, one listed as this process's at 503.
std::string otherWindows()
{
    // Window 503 carries the real process id of the test, so it is recognised as ours by its
    // owner. Number 999 is deliberately absent and stands for an unknown window.
    return "[{\"kCGWindowNumber\": 501, \"kCGWindowOwnerPID\": 4343, \"kCGWindowOwnerName\": \"Finder\"},"
           " {\"kCGWindowNumber\": 502, \"kCGWindowOwnerPID\": 4242, \"kCGWindowOwnerName\": \"FarunitHost\"},"
           " {\"kCGWindowNumber\": 503, \"kCGWindowOwnerPID\": "
        + std::to_string(::getpid()) + ", \"kCGWindowOwnerName\": \"Tonara\"}]";
}

// Delivers a left press as other applications would receive it, so the interaction learns of it
// from outside. The pointer is moved first to keep its position and the event's location in
// agreement.
void clickElsewhere(CGPoint at, uint32_t windowNumber, EventModifierFlags flags = 0)
{
    Pointer::moveTo(at);
    Event::deliverToOtherApplications(Event::mouseEvent(EventType::LeftMouseDown, at, flags, 0, windowNumber, 1, 1));
}

// Only a plain click in a window known to belong to another application ends the session, and it
// ends without animation. An unknown window counts as no reason to close.
TEST(StatusItemInteraction, ClicksElsewhereEndThePrimarySessionOnlyInOtherApplications)
{
    // Made once, outside the loop, because its number is needed by the last row. It covers 100 to
    // 300 both ways, so the click at 700, 400 lies outside it and the window number alone marks
    // the click as ours.
    auto ownWindow = Window::create(CGRectMake(100, 100, 200, 200));
    struct Row {
        const char* name;
        uint32_t window;   // 0: this application's own window above
        EventModifierFlags flags;
        bool ends;
    };
    const Row rows[] = {
        {"another application's window", 501, 0, true},
        {"Command held", 501, kEventModifierFlagCommand, false},
        {"the Audio Unit host's window", 502, 0, false},
        {"a window the server lists as ours", 503, 0, false},
        {"a window the server does not know", 999, 0, false},
        {"one of our own windows", 0, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        StatusItemWorld world(false, 1, otherWindows());
        Owner owner;
        owner.attach(makeInteraction(), Callbacks::Popover);
        press(*owner.interaction, Press::Left);
        // The own window's number is known only at run time, so 0 in the table stands in for it
        // here.
        clickElsewhere(CGPointMake(700, 400), row.window ? row.window : ownWindow->windowNumber(), row.flags);
        world.world.runUntilIdle();
        EXPECT_EQ(owner.ends, row.ends ? std::vector<bool> {false} : std::vector<bool> {});
        EXPECT_EQ(owner.interaction->hasActiveExpandedSession(), !row.ends);
        StatusBar::systemStatusBar().removeStatusItem(owner.interaction->statusItem());
    }
}

// The click could mean that the item is about to follow to the other screen, so the decision is
// put off for 350ms. If the item has moved there by then the session goes on; otherwise it ends
// without animation.
TEST(StatusItemInteraction, AClickInAnotherScreensMenuBarWaitsForTheItemToMoveThere)
{
    for (bool moves : {false, true}) {
        SCOPED_TRACE(moves ? "the item moves to that screen" : "the item stays");
        StatusItemWorld world(false, 2, otherWindows());
        Owner owner;
        owner.attach(makeInteraction(), Callbacks::Popover);
        press(*owner.interaction, Press::Left);
        // On the second screen's menu-bar strip, where the item's copy is.
        clickElsewhere(CGPointMake(2000, 890), 501);
        // Lets the click be handled before the item moves, so the move falls inside the waiting
        // time. The pending delay is not run by this.
        world.world.runUntilIdle();
        if (moves) {
            auto window = owner.interaction->statusItem()->button()->window();
            window->setFrameOrigin(CGPointMake(2590, 876));
        }
        // Steps to 1ms before the limit, where neither case may have ended, and then over it.
        // Together the two steps pin the delay at exactly 350ms.
        world.world.advance(349ms);
        EXPECT_TRUE(owner.ends.empty());
        world.world.advance(1ms);
        EXPECT_EQ(owner.ends, moves ? std::vector<bool> {} : std::vector<bool> {false});
        StatusBar::systemStatusBar().removeStatusItem(owner.interaction->statusItem());
    }
}

// Dragging with Command held is how an item is rearranged in the menu bar, so an open session must
// go. The same drag without Command comes first and must leave the session alone.
TEST(StatusItemInteraction, CommandDragOfTheItemEndsTheSessionWithoutAnimation)
{
    StatusItemWorld world(false);
    Owner owner;
    owner.attach(makeInteraction(), Callbacks::Popover);
    press(*owner.interaction, Press::Left);
    const CGRect frame = *owner.interaction->statusItem()->buttonFrameOnScreen();
    Pointer::moveTo(CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame)));
    const auto window = owner.interaction->statusItem()->button()->window()->windowNumber();
    auto drag = [&](EventModifierFlags flags) {
        // Local monitors may swallow an event by returning nothing. The interaction only watches,
        // and an empty result here would mean that the drag no longer reaches the button.
        auto passed = Event::passLocalMonitors(Event::mouseEvent(EventType::LeftMouseDragged, CGPointMake(5, 5), flags, 0, window, 1, 1));
        EXPECT_TRUE(passed.has_value());   // the event always passes on
    };
    drag(0);
    EXPECT_TRUE(owner.ends.empty());
    drag(kEventModifierFlagCommand);
    EXPECT_EQ(owner.ends, std::vector<bool> {false});
}

// Opens one session of each sort in the same world, the second without an event so that the
// interaction keeps it itself, and ends both with one static call. Quietly means that the owners'
// end callbacks are not called.
TEST(StatusItemInteraction, WindowDragsEndSessionsQuietly)
{
    StatusItemWorld world(true);
    Owner system;
    system.attach(makeInteraction(), Callbacks::Popover);
    Owner synthetic;
    synthetic.attach(makeInteraction(), Callbacks::Popover);
    press(*system.interaction, Press::Left);
    synthetic.interaction->activatePrimary();
    ASSERT_TRUE(system.interaction->hasActiveExpandedSession());
    ASSERT_TRUE(synthetic.interaction->syntheticExpandedSessionActive());
    StatusItemInteraction::endExpandedSessionsForWindowDrag();
    for (Owner* owner : {&system, &synthetic}) {
        EXPECT_FALSE(owner->interaction->hasActiveExpandedSession());
        EXPECT_TRUE(owner->ends.empty());
        // The owner's end callback, which normally clears the highlight, did not run, so the
        // interaction has to clear it and release the lock by itself.
        EXPECT_FALSE(owner->interaction->isHighlighted());
    }
    EXPECT_EQ(StatusButtonMenuTracking::holdCount(), 0);
}

} // namespace
