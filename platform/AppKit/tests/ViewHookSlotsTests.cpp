// ViewHookSlotsTests: the members the platform asks through slots (first responder, key view, element, hit tests,
// window moves, constraint passes) reach every class's override and what code installs over them; context hit tests
// and touches; gesture recognisers.
#include "platform/AppKit/GestureRecognizer.h"
#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/testing/World.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform::appkit;

namespace {

// A class that answers the asked members itself, as subclasses do.
class EagerView : public View {
public:
    using View::View;
    // Answers yes without asking the base class, so a no seen by a test can have come only from
    // what was installed over the override.
    bool acceptsFirstResponder() const override { return true; }
    bool isAccessibilityElement() const override { return true; }
    void viewDidMoveToWindow() override { heard.push_back("moved"); }
    void updateConstraints() override { heard.push_back("constraints"); }
    void mouseDown(const Event&) override { heard.push_back("down"); }
    // Calls in the order they arrived. Tests look at the last entry, so earlier setup calls don't
    // disturb them.
    mutable std::vector<std::string> heard;
};

// A left mouse down at a window point. Subtype 0 stands for a pointer click and kEventSubtypeTouch
// for a touch, the difference the window's dispatch turns on.
Event mouseDownAt(CGPoint point, int16_t subtype)
{
    auto event = Event::mouseEvent(EventType::LeftMouseDown, point, 0, 0, 0, 1, 1);
    event.subtype = subtype;
    return event;
}

// Takes its replacement out again when the test ends: the slots are the process's.
template<class Slot>
struct Installed {
    // Held by reference and restored when the guard leaves scope, also after a failed ASSERT.
    // Locals that a hook captures by reference must be declared before the guard: destruction runs
    // backwards, so the hook is gone before they are.
    Slot& slot;
    std::string key;
    ~Installed() { slot.restore(key); }
};

// Prepares the removal but installs nothing: the caller installs through the returned slot and
// must use the same key, "test", or the destructor would leave its hook behind.
template<class Slot>
Installed<Slot> restoring(Slot& slot)
{
    // The braces build the guard directly in the caller's variable, so no temporary copy runs the
    // destructor early.
    return {slot, "test"};
}

} // namespace

TEST(ViewHookSlots, WhatCodeInstallsReachesOverridesOfEveryClass)
{
    // Declared first, so it outlives the window and the views.
    platform::testing::World world;
    auto window = Window::create(CGRectMake(0, 0, 200, 100));
    auto view = std::make_shared<EagerView>(CGRectMake(0, 0, 50, 50));
    window->contentView()->addSubview(view);
    // The move into the window came before any hook was installed, so the override alone was
    // heard.
    EXPECT_EQ(view->heard, std::vector<std::string> {"moved"});

    auto refuse = restoring(Responder::acceptsFirstResponderHook());
    // Leaving out the call to the previous implementation replaces the override's answer instead
    // of adding to it.
    refuse.slot.install("test", [](const auto&, const Responder&) { return false; });
    auto hide = restoring(AccessibilityObject::isAccessibilityElementHook());
    hide.slot.install("test", [](const auto&, const AccessibilityObject&) { return false; });
    auto moved = restoring(View::viewDidMoveToWindowHook());
    // Calls through first and records second, which puts the hook's entry after the override's
    // "moved". The slot serves all views, hence the cast before touching the list.
    moved.slot.install("test", [](const auto& previous, View& of) {
        previous(of);
        if (auto* eager = dynamic_cast<EagerView*>(&of))
            eager->heard.push_back("moved, then the hook");
    });

    EXPECT_FALSE(window->makeFirstResponder(view));
    EXPECT_FALSE(View::canBecomeKeyViewHook()(*view)) << "the key view asks first responder through the slot";
    // The content view's one subview is refused as an element, which leaves no list of children at
    // all rather than an empty one.
    EXPECT_FALSE(window->contentView()->accessibilityChildren().has_value());
    // Leaving the window is a move as well, so it passes through the slot again.
    view->removeFromSuperview();
    EXPECT_EQ(view->heard.back(), "moved, then the hook");

    // Restored by hand ahead of the guard, to show that the override's own yes comes back.
    refuse.slot.restore("test");
    window->contentView()->addSubview(view);
    EXPECT_TRUE(window->makeFirstResponder(view));
}

TEST(ViewHookSlots, AConstraintPassOfAWindowAsksEveryViewThroughTheSlotParentsFirst)
{
    platform::testing::World world;
    auto window = Window::create(CGRectMake(0, 0, 200, 100));
    auto outer = std::make_shared<EagerView>(CGRectMake(0, 0, 50, 50));
    auto inner = std::make_shared<EagerView>(CGRectMake(0, 0, 10, 10));
    window->contentView()->addSubview(outer);
    outer->addSubview(inner);
    std::vector<View*> asked;
    auto pass = restoring(View::updateConstraintsHook());
    // Records before calling through, so the list shows the order of asking even if an override
    // were to ask further views.
    pass.slot.install("test", [&](const auto& previous, View& of) {
        asked.push_back(&of);
        previous(of);
    });
    window->updateConstraintsIfNeeded();
    EXPECT_EQ(asked, (std::vector<View*> {window->contentView().get(), outer.get(), inner.get()}));
    EXPECT_EQ(inner->heard.back(), "constraints");
}

TEST(ViewHookSlots, HitTestsPassOverAViewThatIgnoresThemButNotOverItsSubviews)
{
    auto outer = View::create(CGRectMake(0, 0, 100, 100));
    auto inner = View::create(CGRectMake(10, 10, 20, 20));
    outer->addSubview(inner);
    auto ignore = restoring(View::ignoreHitTestHook());
    // Compares addresses, so outer alone is ignored and inner stays open to hits.
    ignore.slot.install("test", [&](const auto&, const View& of) { return &of == outer.get(); });

    // (15, 15) lies in inner, which spans 10 to 30 both ways. (80, 80) lies in outer alone, and
    // since that is ignored nothing is hit.
    EXPECT_EQ(View::hitTestHook()(*outer, CGPointMake(15, 15)), inner);
    EXPECT_EQ(View::hitTestHook()(*outer, CGPointMake(80, 80)), nullptr);
    EXPECT_EQ(View::hitTestForContextHook()(*outer, HitTestContext {true, CGPointMake(15, 15)}), inner);
    EXPECT_EQ(View::hitTestForContextHook()(*outer, HitTestContext {true, CGPointMake(80, 80)}), nullptr);
    EXPECT_EQ(View::hitTestForContextHook()(*outer, HitTestContext {true, std::nullopt}), nullptr) << "a context without a point";
}

TEST(ViewHookSlots, ATouchDownGoesToTheContextHitAndMakesItFirstResponderAPointerClickDoesNot)
{
    platform::testing::World world;
    auto window = Window::create(CGRectMake(0, 0, 200, 100));
    auto view = std::make_shared<EagerView>(CGRectMake(0, 0, 50, 50));
    window->contentView()->addSubview(view);
    std::vector<std::string> contexts;
    auto context = restoring(Window::hitTestForContextHook());
    // An unset fuzzy flag counts as exact. The hook passes the real result on, so dispatch goes
    // ahead as usual while the list shows how it asked.
    context.slot.install("test", [&](const auto& previous, Window& of, const HitTestContext& asked) {
        contexts.push_back(asked.allowsFuzzyHitTesting.value_or(false) ? "fuzzy" : "exact");
        return previous(of, asked);
    });

    // A pointer click never asks the context hit test and leaves the first responder as it was.
    window->sendEvent(mouseDownAt(CGPointMake(10, 10), 0));
    EXPECT_TRUE(contexts.empty());
    EXPECT_NE(window->firstResponder(), view);
    EXPECT_FALSE(Event::lastInteractionWasDirectTouchHook()());

    // The touch asks once, with fuzzy matching allowed; the view hit becomes first responder and
    // still receives the mouse down.
    window->sendEvent(mouseDownAt(CGPointMake(10, 10), kEventSubtypeTouch));
    EXPECT_EQ(contexts, std::vector<std::string> {"fuzzy"});
    EXPECT_EQ(window->firstResponder(), view);
    EXPECT_EQ(view->heard.back(), "down");
    EXPECT_TRUE(Event::lastInteractionWasDirectTouchHook()());

    (void)window->makeFirstResponder(nullptr);
    // The first responder was cleared just before, so the check below can't pass or fail on what
    // the earlier touch left. The missing flag belongs to the process-wide slot and is set back
    // right after the event.
    View::needsToBecomeFirstResponderOnTouchDownHook().setMissing(true);
    window->sendEvent(mouseDownAt(CGPointMake(10, 10), kEventSubtypeTouch));
    View::needsToBecomeFirstResponderOnTouchDownHook().setMissing(false);
    EXPECT_NE(window->firstResponder(), view) << "without the private member a touch makes no first responder";
    window->sendEvent(mouseDownAt(CGPointMake(10, 10), 0));
}

TEST(ViewGestureRecognizers, ARecognizerIsOnOneViewAtATime)
{
    auto first = View::create();
    auto second = View::create();
    auto recognizer = std::make_shared<GestureRecognizer>();
    first->addGestureRecognizer(recognizer);
    // Adding the same recogniser twice keeps one entry.
    first->addGestureRecognizer(recognizer);
    EXPECT_EQ(first->gestureRecognizers().size(), 1u);
    EXPECT_EQ(recognizer->view(), first);
    // Adding to another view takes the recogniser off the first, so the list of one view and the
    // back pointer never disagree. Removal clears that pointer.
    second->addGestureRecognizer(recognizer);
    EXPECT_TRUE(first->gestureRecognizers().empty());
    EXPECT_EQ(recognizer->view(), second);
    second->removeGestureRecognizer(recognizer);
    EXPECT_TRUE(second->gestureRecognizers().empty());
    EXPECT_EQ(recognizer->view(), nullptr);
}
