// VLAURemoteViewFocusTests: where the host's focus is in each keyboard mode, key-view hand-offs, the keyboard
// deferral, clicks in the guest, unused events and scrolls replayed here, hover, and the guest's menu actions.
#include "RemoteViewHostTestSupport.h"

#include "VLAURemoteViewActionTarget.h"
#include "VLAURemoteViewKeyboardDeferral.h"

#include "platform/AppKit/Application.h"
#include "platform/AppKit/HostedInput.h"
#include "platform/System/EventTap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

using platform::appkit::Event;
using platform::appkit::EventType;
using Mode = VLAURemoteViewKeyboardMode;

namespace {

// A view that takes the focus and records the keys it is sent.
class KeyView : public platform::appkit::View {
public:
    using View::View;
    // Taking the focus is what lets the hand-off land here and lets a replayed key reach keyDown;
    // a window does not make a view that refuses it first responder.
    bool acceptsFirstResponder() const override { return true; }
    void keyDown(const Event& event) override { keys.push_back(event.charactersIgnoringModifiers); }
    std::vector<std::string> keys;
};

// The string passed serves as both the characters and the characters ignoring modifiers, while the
// key code is that of C whatever the string. So keyDown("a") and keyDown("b") differ in their text
// alone, and a test has to tell keys apart by text, not by code.
Event keyDown(const std::string& key, platform::appkit::EventModifierFlags flags = 0)
{
    return Event::keyEvent(EventType::KeyDown, {}, flags, 0, 0, key, key, false, platform::appkit::kVK_ANSI_C);
}

} // namespace

TEST(RemoteViewFocus, TheHostsFocusStaysWithTheViewInFocusModeOnlyWhileNothingElseTookIt)
{
    const int32_t own = 100;
    // Distinct numbers, so that the process in front can be ours, the guest's, or a third one such
    // as the 300 below.
    const int32_t guest = 200;
    struct Case {
        const char* name;
        VLAURemoteViewFocusState state;
        bool here;
    };
    // Read a state as: mode, our window is key, another window of ours is key, process in front,
    // our process, guest process, the focus was here before. With the guest in front, {Focus,
    // false, false, 200, 100, 200, true} keeps the focus; changing the mode to Defer or the last
    // flag to false loses it. A front process of 0 means unknown and counts in favour of keeping
    // it.
    const std::vector<Case> cases {
        {"its window is key, focus mode", {Mode::Focus, true, false, own, own, guest, false}, true},
        {"its window is key, defer mode", {Mode::Defer, true, false, own, own, guest, false}, true},
        {"the guest is front and the focus was here", {Mode::Focus, false, false, guest, own, guest, true}, true},
        {"the guest is front in defer mode", {Mode::Defer, false, false, guest, own, guest, true}, false},
        {"the focus was not here before", {Mode::Focus, false, false, guest, own, guest, false}, false},
        {"another window of ours is key", {Mode::Focus, false, true, own, own, guest, true}, false},
        {"another application is front", {Mode::Focus, false, false, 300, own, guest, true}, false},
        {"no application known to be front", {Mode::Focus, false, false, 0, own, guest, true}, true},
        {"we are front, no window key", {Mode::Focus, false, false, own, own, guest, true}, true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(VLAURemoteViewHostFocusIsHere(row.state), row.here);
    }
}

TEST_F(HostedView, AHandOffSelectsTheKeyViewOnTheSideItLeftAndComesBackToTheGuestWhenTheLoopIsOnlyTheView)
{
    const char* became = "hostViewBecameFirstResponderInDirection:";
    auto before = std::make_shared<KeyView>(CGRectMake(0, 0, 10, 10));
    auto after = std::make_shared<KeyView>(CGRectMake(20, 0, 10, 10));
    window->contentView()->addSubview(before);
    window->contentView()->addSubview(after);
    struct Case {
        const char* name;
        bool loopOfOne;
        uint64_t direction;
        platform::appkit::View* expected;
        // Set where the focus has nowhere else to go: the guest must then be told that it has the
        // focus again, with the direction it asked for.
        std::optional<uint64_t> backToGuest;
    };
    // Direction 2 walks to the previous key view and 1 to the next. 0 names no side and lands on
    // the next one too.
    const std::vector<Case> cases {
        {"back along the loop", false, 2, before.get(), std::nullopt},
        {"along the loop", false, 1, after.get(), std::nullopt},
        {"directly", false, 0, after.get(), std::nullopt},
        {"the view alone, along", true, 1, view.get(), 1},
        {"the view alone, back", true, 2, view.get(), 2},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        if (row.loopOfOne) {
            // A view that is its own next key view makes a loop of one, so both directions lead
            // back to it.
            view->setNextKeyView(view);
        } else {
            // The loop is before, view, after and round again. Closing it matters for direction 2,
            // since the previous key view of the view is whichever one points at it.
            before->setNextKeyView(view);
            view->setNextKeyView(after);
            after->setNextKeyView(before);
        }
        window->makeFirstResponder(view);
        world.runUntilIdle();
        // Counted after the world is idle, so that a message caused by the makeFirstResponder
        // above is not mistaken for the answer to the hand-off.
        const size_t heardBefore = heard(became);
        service.sendToHost("serviceRequestsKeyViewHandoffInDirection:", {Value(row.direction)});
        barrier();
        EXPECT_EQ(window->firstResponder().get(), static_cast<platform::appkit::Responder*>(row.expected));
        if (row.backToGuest) {
            service.waitFor(world, became, heardBefore + 1);
            EXPECT_EQ(platform::xpc::valueAt(service.heard(became).back(), 0), Value(*row.backToGuest));
        }
        // Each row ends with no focused view, so the next makeFirstResponder(view) is a real
        // change and not a repeat on a view that already has the focus.
        window->makeFirstResponder(nullptr);
        world.runUntilIdle();
    }
}

TEST_F(HostedView, TheKeyboardIsDeferredToTheGuestWindowOnlyInDeferModeWhileTheViewHasTheKeys)
{
    struct Case {
        const char* name;
        Mode mode;
        bool firstResponder;
        bool deferred;
    };
    for (const Case& row : {Case {"defer mode, first responder", Mode::Defer, true, true},
             Case {"defer mode, another first responder", Mode::Defer, false, false},
             Case {"focus mode, first responder", Mode::Focus, true, false}}) {
        SCOPED_TRACE(row.name);
        view->setKeyboardMode(row.mode);
        window->makeFirstResponder(row.firstResponder ? std::shared_ptr<platform::appkit::Responder>(view) : nullptr);
        world.runUntilIdle();
        // Mode and focus are both settled before the routing is brought up to date, so the
        // deferral checked next reflects this row's pair and not the previous one.
        view->updateKeyboardRouting();
        ASSERT_EQ(view->keyboardDeferral() != nullptr, row.deferred);
        if (row.deferred) {
            EXPECT_EQ(view->keyboardDeferral()->serviceWindowID(), 12u) << "the guest window the association named";
            EXPECT_EQ(view->keyboardDeferral()->serviceProcessIdentifier(), 4242);
        }
    }
    // The last row left the view in focus mode with no deferral. One has to exist again before
    // invalidate() can be shown to drop it.
    view->setKeyboardMode(Mode::Defer);
    window->makeFirstResponder(view);
    view->updateKeyboardRouting();
    ASSERT_TRUE(view->keyboardDeferral());
    view->invalidate();
    EXPECT_FALSE(view->keyboardDeferral()) << "the end drops it";
}

TEST_F(HostedView, EventsTheGuestDidNotUseAreReplayedInTheHostWindowUnlessItIsBlocked)
{
    auto keys = std::make_shared<KeyView>(CGRectMake(0, 0, 10, 10));
    window->contentView()->addSubview(keys);
    window->makeFirstResponder(keys);
    std::vector<std::string> menu;
    // Returning true claims the key equivalent for the menu. The handler holds a reference to the
    // local vector, and the application object is shared by the whole process.
    platform::appkit::Application::shared().setMainMenuKeyEquivalents([&](const Event& event) {
        menu.push_back(event.charactersIgnoringModifiers);
        return true;
    });
    struct Case {
        const char* name;
        Event event;
        bool sheet;
        std::vector<std::string> keysHeard;
        std::vector<std::string> menuHeard;
    };
    // The command key must show up in the menu's list and be absent from the view's, although the
    // view has the focus and would record it if it arrived as a plain key down. The sheet row
    // expects both lists empty.
    const std::vector<Case> cases {
        {"a plain key goes to the window", keyDown("a"), false, {"a"}, {}},
        {"a command key no view takes goes to the main menu", keyDown("c", platform::appkit::kEventModifierFlagCommand),
            false, {}, {"c"}},
        {"nothing while a sheet blocks the window", keyDown("b"), true, {}, {}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        keys->keys.clear();
        menu.clear();
        auto sheet = platform::appkit::Window::create(CGRectMake(0, 0, 100, 50));
        if (row.sheet)
            window->beginSheet(sheet);
        auto remote = VLAURemoteEvent::eventFromEvent(row.event, 0);
        ASSERT_TRUE(remote);
        // The event makes the same trip as one from a real guest: wrapped as a remote event,
        // encoded, sent over the connection and decoded by the host.
        service.sendToHost("serviceDidNotHandleEvent:", {remote->encode()});
        // Needed before the checks most of all for the sheet row: without it, two empty lists
        // might mean that the message had not arrived yet.
        barrier();
        EXPECT_EQ(keys->keys, row.keysHeard);
        EXPECT_EQ(menu, row.menuHeard);
        if (row.sheet)
            window->endSheet(sheet);
        world.runUntilIdle();
    }
    // Takes the handler out before the vector it refers to goes out of scope; a later test's
    // command key would otherwise write to a dead object.
    platform::appkit::Application::shared().setMainMenuKeyEquivalents(nullptr);
}

TEST_F(HostedView, AScrollTheGuestHandsBackIsPostedToTheHostWindowWhereTheWheelTurned)
{
    // Posted events are delivered on the main queue's next turn, through the local monitors.
    std::vector<Event> delivered;
    auto monitor = Event::addLocalMonitorForEventsMatchingMask(platform::appkit::kEventMaskAny,
        [&](const Event& event) -> std::optional<Event> {
            delivered.push_back(event);
            // Returning no event swallows it, so a posted scroll is recorded here and goes no
            // further into the window.
            return std::nullopt;
        });
    const CGPoint screenPoint {180, 160};
    auto scroll = platform::appkit::HostedInput::platformEvent(
        Event::scrollEvent({}, 0, 0, -3, false, platform::appkit::kEventPhaseNone), screenPoint);
    ASSERT_TRUE(scroll);
    const auto bytes = scroll->createData();
    // Well-formed event bytes of the wrong type. They show that the host looks at the event's type
    // and not just at whether the bytes can be read.
    auto key = platform::appkit::HostedInput::platformEvent(keyDown("a"), screenPoint);
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        bool posted;
    };
    const std::vector<Case> cases {
        {"a flattened scroll", bytes, true},
        {"bytes that are no event", {1, 2, 3, 4}, false},
        {"an event that is no scroll", key->createData(), false},
        {"no bytes", {}, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        service.sendToHost("serviceWindowReceivedScrollWheel:eventOwner:",
            {Value(platform::foundation::Data(row.data)), Value(uint64_t(77))});
        delivered.clear();
        barrier();
        ASSERT_EQ(delivered.size(), row.posted ? 1u : 0u);
        if (delivered.empty())
            continue;
        const Event* posted = &delivered.front();
        EXPECT_EQ(posted->type, EventType::ScrollWheel);
        EXPECT_EQ(posted->windowNumber, window->windowNumber());
        // The event carries a screen point and the window wants its own coordinates, so the origin
        // is taken off: with a window at (100, 100), the point (180, 160) would become (80, 60).
        EXPECT_EQ(posted->locationInWindow.x, screenPoint.x - window->frame().origin.x);
        EXPECT_EQ(posted->locationInWindow.y, screenPoint.y - window->frame().origin.y);
        EXPECT_EQ(posted->scrollingDeltaY, -3);
    }
    // The monitor writes to a local vector and would outlive it if it stayed installed.
    Event::removeMonitor(monitor);
}

TEST_F(HostedView, AClickInTheGuestFocusesTheViewUnlessASheetBlocksItsWindow)
{
    auto other = std::make_shared<KeyView>(CGRectMake(0, 0, 10, 10));
    window->contentView()->addSubview(other);
    struct Case {
        const char* name;
        bool sheet;
        bool viewFocused;
    };
    for (const Case& row : {Case {"an open window", false, true}, Case {"a window with a sheet", true, false}}) {
        SCOPED_TRACE(row.name);
        // Puts the focus elsewhere first, so that finding it on the view can only be the work of
        // the click message.
        window->makeFirstResponder(other);
        auto sheet = platform::appkit::Window::create(CGRectMake(0, 0, 100, 50));
        if (row.sheet)
            window->beginSheet(sheet);
        service.sendToHost("serviceViewReceivedLeftMouseDown", {});
        barrier();
        EXPECT_EQ(window->firstResponder() == std::static_pointer_cast<platform::appkit::Responder>(view),
            row.viewFocused);
        // Holds in both rows: a sheet keeps the focus from moving but does not cost the window its
        // key status.
        EXPECT_TRUE(window->isKeyWindow());
        if (row.sheet)
            window->endSheet(sheet);
        world.runUntilIdle();
    }
}

TEST_F(HostedView, TheGuestsWishForMouseMovesAddsATrackingAreaUnlessTheRelayIsOff)
{
    struct Case {
        const char* name;
        uint32_t mask;
        const char* relay;
        bool tracking;
    };
    // Bit 5 is AppKit's mask for mouse-moved events and bit 1 the one for left mouse down. An
    // unset variable gives the same result as "on"; "off" wins over the guest's wish.
    for (const Case& row : {Case {"moves wanted", 1u << 5, nullptr, true}, Case {"moves not wanted", 1u << 1, nullptr, false},
             Case {"moves wanted, relay off", 1u << 5, "off", false},
             Case {"moves wanted, relay on", 1u << 5, "on", true}}) {
        SCOPED_TRACE(row.name);
        // Set before the mask message, because the rows flip the variable within one process and
        // on one view. The view must therefore look at it anew and not keep the value from an
        // earlier row.
        if (row.relay)
            ::setenv("RV_HOVER_RELAY", row.relay, 1);
        else
            ::unsetenv("RV_HOVER_RELAY");
        service.sendToHost("serviceWindowEventMaskDidChange:", {Value(uint64_t(row.mask))});
        barrier();
        EXPECT_EQ(view->hasMouseMovedTrackingArea(), row.tracking);
        const bool areaThere = !view->trackingAreas().empty();
        EXPECT_EQ(areaThere, row.tracking) << "one area at most, and none once removed";
        // An empty mask withdraws the wish, so that the next row starts without a tracking area.
        service.sendToHost("serviceWindowEventMaskDidChange:", {Value(uint64_t(0))});
        barrier();
    }
    ::unsetenv("RV_HOVER_RELAY");
}

TEST_F(HostedView, OnlyActionsOfOneArgumentAreOfferedToTheGuestAndATakenOneIsSentThere)
{
    const char* validate = "validateGuestAction:title:tag:reply:";
    // The first value says that the guest takes the action, the second that it is enabled. Taken
    // but disabled still yields a target, whose validation then fails.
    service.answerWith(validate, {Value(true), Value(false)});
    platform::appkit::MenuItem item {"Copy", "copy:", "c", 0};
    // Without the colon the selector takes no argument, and it is turned down before the guest is
    // asked, which the count of zero below confirms.
    EXPECT_FALSE(view->supplementalTargetForAction("copy", {&item, std::nullopt}));
    world.runUntilIdle();
    EXPECT_EQ(heard(validate), 0u);

    auto target = std::dynamic_pointer_cast<VLAURemoteViewActionTarget>(
        view->supplementalTargetForAction("copy:", {&item, std::nullopt}));
    ASSERT_TRUE(target);
    EXPECT_EQ(target->action(), "copy:");
    EXPECT_FALSE(target->validateMenuItem(item)) << "the guest found it disabled";
    // Validation is advice to the menu: performing goes to the guest even though validateMenuItem
    // just said no.
    target->performAction("copy:", item);
    service.waitFor(world, "performGuestAction:title:tag:");
    const Arguments performed = service.heard("performGuestAction:title:tag:").at(0);
    EXPECT_EQ(platform::xpc::valueAt(performed, 0), Value("copy:"));
    EXPECT_EQ(platform::xpc::valueAt(performed, 1), Value("Copy"));
}
