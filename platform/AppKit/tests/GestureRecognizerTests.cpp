// GestureRecognizerTests: synthetic touches reach the recognisers of the view under them and its superviews; a pan
// begins, changes and ends by the fingers down; delegates refuse touches and beginnings; one recogniser waits for
// another to fail; disabling cancels; a recogniser of its own sees touches by phase and identity, mouse presses and
// its reset.
#include "platform/AppKit/GestureRecognizer.h"
#include "platform/AppKit/PanGestureRecognizer.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/View.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform::appkit;

namespace {

using S = GestureRecognizerState;

// Hand-made touches are delivered to the inner of two nested views, and the tests check what the
// recognisers on either view make of them. Heard records what an action is told, Answers plays the
// delegate, and Recorder is a subclass that logs its callbacks and can be put into a state on
// request. A delivery lists the fingers still down, the resting ones as stationary, and a finger
// is followed from its began phase on, so the order of deliveries matters. A finished recogniser
// is back at Possible by the time a test can look, so the outcome is read from the records.
Touch touch(uint32_t identity, CGFloat x, CGFloat y, uint32_t phase)
{
    return {identity, CGPointMake(x, y), true, phase};
}

// The states the action saw, in order.
struct Heard {
    std::vector<S> states;
    std::vector<CGPoint> locations;
    GestureRecognizer::Action action()
    {
        // The closure keeps a bare pointer to this object, so a Heard has to outlive the last
        // delivery or state change of its recogniser.
        return [this](GestureRecognizer& r) {
            states.push_back(r.state());
            locations.push_back(r.locationInWindow());
        };
    }
};

// Both views start at the same origin, so a point inside the inner view has the same coordinates
// in the outer one. A recogniser on the outer view is reached by touches delivered to the inner
// one.
struct Tree {
    std::shared_ptr<View> outer = View::create(CGRectMake(0, 0, 200, 200));
    std::shared_ptr<View> inner = View::create(CGRectMake(0, 0, 100, 100));
    Tree() { outer->addSubview(inner); }
};

// The defaults let everything through and make nobody wait. A test sets the fields before it
// delivers touches, because the answers are read while a delivery runs.
class Answers : public GestureRecognizerDelegate {
public:
    bool receives = true;
    bool begins = true;
    // The two pointers express the same dependency from either end: waitsFor is the recogniser
    // this delegate's owner must wait for, makesWait is the one that must wait for the owner. They
    // are compared by address, so null matches nobody.
    GestureRecognizer* waitsFor = nullptr;
    GestureRecognizer* makesWait = nullptr;
    bool gestureRecognizerShouldReceiveTouch(GestureRecognizer&, const Touch&) override { return receives; }
    bool gestureRecognizerShouldBegin(GestureRecognizer&) override { return begins; }
    bool gestureRecognizerShouldRequireFailureOfGestureRecognizer(GestureRecognizer&, GestureRecognizer& other) override
    {
        return &other == waitsFor;
    }
    bool gestureRecognizerShouldBeRequiredToFailByGestureRecognizer(GestureRecognizer&, GestureRecognizer& other) override
    {
        return &other == makesWait;
    }
};

// A recogniser of its own: what it was handed, and the state a test asks for.
class Recorder : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    std::vector<std::string> calls;
    // A state to enter from inside the next touch callback, used once.
    std::optional<S> next;
    void note(const char* what, const TouchEvent& event)
    {
        std::string line = what;
        // Asking for any phase logs the whole event in each callback, not just the touches that
        // caused it, so a line such as "moved 7:2 8:1" also shows a finger that has just landed.
        for (const auto& t : event.touchesMatchingPhase(kTouchPhaseAny))
            line += " " + std::to_string(t.identity) + ":" + std::to_string(t.phase);
        calls.push_back(line);
        // The request is cleared before the state is set, so a later callback cannot apply it
        // again.
        if (next)
            setState(*std::exchange(next, std::nullopt));
    }
    void touchesBegan(const TouchEvent& e) override { note("began", e); }
    void touchesMoved(const TouchEvent& e) override { note("moved", e); }
    void touchesEnded(const TouchEvent& e) override { note("ended", e); }
    void touchesCancelled(const TouchEvent& e) override { note("cancelled", e); }
    void mouseDown(const Event&) override
    {
        calls.push_back("mouseDown");
        // Failing at once ends the attempt, which is what brings on the reset the last test looks
        // for. The right button's override leaves the state alone.
        setState(S::Failed);
    }
    void rightMouseDown(const Event&) override { calls.push_back("rightMouseDown"); }
    void reset() override { calls.push_back("reset"); }
    // Lets a test change the state from outside, between deliveries.
    void move(S state) { setState(state); }
};

} // namespace

TEST(PanGestureRecognizer, BeginsWhenEnoughFingersMoveAndEndsWhenTooFewStay)
{
    Tree tree;
    Heard heard;
    auto pan = std::make_shared<PanGestureRecognizer>(heard.action());
    ASSERT_TRUE(pan->setValueForKey(2, PanGestureRecognizer::kMinimumNumberOfTouchesKey));
    EXPECT_EQ(pan->valueForKey("minimumNumberOfTouches"), 2);
    // A key the pan does not know is refused by the return value.
    EXPECT_FALSE(pan->setValueForKey(2, "numberOfTouchesRequired"));
    tree.outer->addGestureRecognizer(pan);

    GestureRecognizer::deliverTouches(*tree.inner, {{touch(1, 10, 10, kTouchPhaseBegan)}});
    GestureRecognizer::deliverTouches(*tree.inner, {{touch(1, 20, 10, kTouchPhaseMoved)}});
    EXPECT_TRUE(heard.states.empty()) << "one finger is not enough";
    // The second finger makes up the minimum of two. The centre is now at y 20, halfway between 10
    // and 30, and the movement is measured from there.
    GestureRecognizer::deliverTouches(*tree.inner,
        {{touch(1, 20, 10, kTouchPhaseStationary), touch(2, 20, 30, kTouchPhaseBegan)}});
    // Both fingers move 4 down, so the centre reaches 24 and the pan begins.
    GestureRecognizer::deliverTouches(*tree.inner,
        {{touch(1, 20, 14, kTouchPhaseMoved), touch(2, 20, 34, kTouchPhaseMoved)}});
    GestureRecognizer::deliverTouches(*tree.inner,
        {{touch(1, 20, 20, kTouchPhaseMoved), touch(2, 20, 40, kTouchPhaseMoved)}});
    // The centre is now at 30, and 30 - 20 = 10: the translation includes the 4 points travelled
    // before the pan began.
    EXPECT_EQ(pan->translationInView(nullptr).y, 10);
    // Lifting one finger leaves one down, below the minimum, so the gesture ends although a finger
    // stays.
    GestureRecognizer::deliverTouches(*tree.inner,
        {{touch(1, 20, 20, kTouchPhaseEnded), touch(2, 20, 40, kTouchPhaseStationary)}});
    EXPECT_EQ(heard.states, (std::vector<S> {S::Began, S::Changed, S::Ended}));
    EXPECT_EQ(heard.locations[0].y, 24) << "the centre of the two fingers";
    EXPECT_EQ(pan->state(), S::Possible) << "reset after the delivery that ended it";

    // Finger 2 never left the glass, but after the reset only a touch that begins anew is taken
    // up.
    GestureRecognizer::deliverTouches(*tree.inner, {{touch(2, 20, 44, kTouchPhaseMoved)}});
    EXPECT_EQ(heard.states.size(), 3u) << "a touch of the ended gesture is no longer followed";
}

TEST(PanGestureRecognizer, FailsOnTooManyFingersOrALiftBeforeItBegan)
{
    struct Case {
        const char* name;
        std::vector<TouchEvent> events;
    };
    // In the first case the second finger lands before any movement, and the 10 points both then
    // move would be enough for a single finger to begin a pan.
    const std::vector<Case> cases {
        {"a second finger over the maximum of one",
            {{{touch(1, 10, 10, kTouchPhaseBegan)}},
                {{touch(1, 10, 10, kTouchPhaseStationary), touch(2, 30, 10, kTouchPhaseBegan)}},
                {{touch(1, 10, 20, kTouchPhaseMoved), touch(2, 30, 20, kTouchPhaseMoved)}}}},
        {"lifted without moving", {{{touch(1, 10, 10, kTouchPhaseBegan)}}, {{touch(1, 10, 10, kTouchPhaseEnded)}}}},
    };
    for (const auto& c : cases) {
        Tree tree;
        Heard heard;
        auto pan = std::make_shared<PanGestureRecognizer>(heard.action());
        ASSERT_TRUE(pan->setValueForKey(1, PanGestureRecognizer::kMaximumNumberOfTouchesKey));
        tree.inner->addGestureRecognizer(pan);
        for (const auto& event : c.events)
            GestureRecognizer::deliverTouches(*tree.inner, event);
        // Failing is silent: the action is not called for it.
        EXPECT_TRUE(heard.states.empty()) << c.name;
        EXPECT_EQ(pan->state(), S::Possible) << c.name;
    }
}

TEST(GestureRecognizer, TouchesOfAnotherTypeOrRefusedByTheDelegateAreNotTaken)
{
    struct Case {
        const char* name;
        uint32_t allowed;
        bool direct;
        bool receives;
        bool begins;
        bool recognised;
    };
    // Each refused row differs from the first in one field, so the refusal can have only that
    // cause.
    const Case cases[] = {
        {"a direct touch", kTouchTypeMaskDirect, true, true, true, true},
        {"an indirect touch where only direct ones count", kTouchTypeMaskDirect, false, true, true, false},
        {"a touch the delegate refuses", kTouchTypeMaskDirect, true, false, true, false},
        {"a beginning the delegate refuses", kTouchTypeMaskDirect, true, true, false, false},
    };
    for (const auto& c : cases) {
        Tree tree;
        Heard heard;
        Answers answers;
        answers.receives = c.receives;
        answers.begins = c.begins;
        auto pan = std::make_shared<PanGestureRecognizer>(heard.action());
        pan->setAllowedTouchTypes(c.allowed);
        pan->setDelegate(&answers);
        tree.inner->addGestureRecognizer(pan);
        GestureRecognizer::deliverTouches(*tree.inner, {{{1, CGPointMake(5, 5), c.direct, kTouchPhaseBegan}}});
        // The finger travels 20 points, twice what begins a pan in the disabling test, so silence
        // here means a refusal and not too short a move.
        GestureRecognizer::deliverTouches(*tree.inner, {{{1, CGPointMake(5, 25), c.direct, kTouchPhaseMoved}}});
        EXPECT_EQ(!heard.states.empty(), c.recognised) << c.name;
    }
}

TEST(GestureRecognizer, WaitsForAnotherToFailAndFailsWhenItRecognises)
{
    // Four runs: the other recogniser fails or recognises, and the wait is asked for by the pan's
    // delegate or by the other's.
    for (const bool otherFails : {true, false}) {
        for (const bool askedByOther : {false, true}) {
            Tree tree;
            Heard heard;
            Answers waiting;
            Answers other;
            auto inner = std::make_shared<Recorder>();
            auto pan = std::make_shared<PanGestureRecognizer>(heard.action());
            pan->setDelegate(&waiting);
            inner->setDelegate(&other);
            (askedByOther ? other.makesWait : waiting.waitsFor) = askedByOther ? static_cast<GestureRecognizer*>(pan.get()) : inner.get();
            // The two sit on different views, so the wait has to hold across the view tree.
            tree.inner->addGestureRecognizer(inner);
            tree.outer->addGestureRecognizer(pan);

            GestureRecognizer::deliverTouches(*tree.inner, {{touch(1, 10, 10, kTouchPhaseBegan)}});
            GestureRecognizer::deliverTouches(*tree.inner, {{touch(1, 10, 30, kTouchPhaseMoved)}});
            EXPECT_TRUE(heard.states.empty()) << "the pan waits while the other may still recognise";
            // This happens outside any delivery. The pan has already moved far enough and is only
            // held back, so the other's change of state alone settles it, with no further touch.
            inner->move(otherFails ? S::Failed : S::Began);
            if (otherFails) {
                EXPECT_EQ(heard.states, (std::vector<S> {S::Began})) << "it begins the moment the other failed";
                GestureRecognizer::deliverTouches(*tree.inner, {{touch(1, 10, 40, kTouchPhaseMoved)}});
                EXPECT_EQ(heard.states.back(), S::Changed);
            } else {
                EXPECT_TRUE(heard.states.empty()) << "the other recognised: the pan failed";
                EXPECT_EQ(pan->state(), S::Possible);
            }
        }
    }
}

TEST(GestureRecognizer, DisablingCancelsAGestureUnderWayAndEnablingArmsItAgain)
{
    Tree tree;
    Heard heard;
    auto pan = std::make_shared<PanGestureRecognizer>(heard.action());
    tree.inner->addGestureRecognizer(pan);
    GestureRecognizer::deliverTouches(*tree.inner, {{touch(1, 10, 10, kTouchPhaseBegan)}});
    GestureRecognizer::deliverTouches(*tree.inner, {{touch(1, 10, 20, kTouchPhaseMoved)}});
    // Cancelled reaches the action before the reset, so whoever acted on Began gets to hear of the
    // end.
    pan->setEnabled(false);
    EXPECT_EQ(heard.states, (std::vector<S> {S::Began, S::Cancelled}));
    EXPECT_EQ(pan->state(), S::Possible);
    GestureRecognizer::deliverTouches(*tree.inner, {{touch(1, 10, 30, kTouchPhaseMoved)}});
    EXPECT_EQ(heard.states.size(), 2u) << "a disabled recogniser takes nothing";

    pan->setEnabled(true);
    // A new identity is used, as the gesture starts over with a finger that lands after enabling.
    GestureRecognizer::deliverTouches(*tree.inner, {{touch(2, 10, 10, kTouchPhaseBegan)}});
    GestureRecognizer::deliverTouches(*tree.inner, {{touch(2, 10, 20, kTouchPhaseMoved)}});
    EXPECT_EQ(heard.states.back(), S::Began);
}

TEST(GestureRecognizer, ARecogniserOfItsOwnSeesItsTouchesByPhaseAndIsResetAfterItFinished)
{
    Tree tree;
    auto recorder = std::make_shared<Recorder>();
    tree.outer->addGestureRecognizer(recorder);
    GestureRecognizer::deliverTouches(*tree.inner, {{touch(7, 1, 1, kTouchPhaseBegan)}});
    // One delivery with two phases makes two callbacks, began before moved, and both see the same
    // event.
    GestureRecognizer::deliverTouches(*tree.inner,
        {{touch(7, 1, 2, kTouchPhaseMoved), touch(8, 5, 5, kTouchPhaseBegan)}});
    // The stationary finger 8 brings a moved callback ahead of the ended one for finger 7. The
    // request is used up in moved, the recogniser is then finished, and ended is skipped.
    recorder->next = S::Ended;
    GestureRecognizer::deliverTouches(*tree.inner,
        {{touch(7, 1, 2, kTouchPhaseEnded), touch(8, 5, 5, kTouchPhaseStationary)}});
    EXPECT_EQ(recorder->calls, (std::vector<std::string> {"began 7:1", "began 7:2 8:1", "moved 7:2 8:1", "moved 7:8 8:4",
                                   "reset"}))
        << "ended is not called once the recogniser finished in the same delivery";

    recorder->calls.clear();
    GestureRecognizer::deliverTouches(*tree.inner, {{touch(9, 1, 1, kTouchPhaseBegan)}});
    // The left press fails the recogniser while finger 9 is still down, and the reset comes before
    // the right press is handed over.
    GestureRecognizer::deliverMouseDown(*tree.inner, Event::mouseEvent(EventType::LeftMouseDown, {}, 0, 0, 0, 1, 1));
    GestureRecognizer::deliverMouseDown(*tree.inner, Event::mouseEvent(EventType::RightMouseDown, {}, 0, 0, 0, 1, 1));
    EXPECT_EQ(recorder->calls, (std::vector<std::string> {"began 9:1", "mouseDown", "reset", "rightMouseDown"}));
}
