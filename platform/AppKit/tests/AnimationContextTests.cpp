// AnimationContextTests: animated groups of view changes on the virtual clock: the timing function's path, nesting,
// completion after the last change, take-over, and changes outside a group jumping.
#include "platform/AppKit/AnimationContext.h"

#include "platform/AppKit/ClipView.h"
#include "platform/AppKit/Screen.h"
#include "platform/AppKit/View.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Check.h"
#include "platform/System/WindowServerScene.h"

#include <gtest/gtest.h>

using namespace platform::appkit;
using namespace std::chrono_literals;

namespace {

// Gives the tests a scene with one 120 Hz screen and a virtual clock, so animations advance only
// when a test moves the time on. Each test changes a view through AnimationContext::animator,
// usually inside runAnimationGroup, then advances the clock and reads the model value back. The
// halfway checks work because a group's length divides exactly into the steps taken.
class OnAScreen : public ::testing::Test {
protected:
    OnAScreen()
    {
        auto scene = platform::system::WindowServerScene::read(
            R"({"screens": [{"frame": [0, 0, 800, 600], "displayID": 1, "maximumFramesPerSecond": 120}]})");
        // Stops on a scene that can't be read, before value() is used.
        platform::check(scene.ok(), "scene");
        Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
    }
    ~OnAScreen() override
    {
        // Lets changes still running come to their end while the screen exists; no group here
        // lasts longer than a second. The world is a member, so it is still alive in this body.
        world.advance(1s);
        Screen::setScene(nullptr);
    }
    platform::testing::World world;
};

} // namespace

TEST_F(OnAScreen, AlphaFollowsTheGroupsTimingFunctionAndCompletesAtTheEnd)
{
    auto view = View::create(CGRectMake(0, 0, 10, 10));
    bool completed = false;
    AnimationContext::runAnimationGroup([&](AnimationContext& context) {
        // A group that isn't nested starts with a quarter of a second until told otherwise.
        EXPECT_DOUBLE_EQ(context.duration(), 0.25);
        context.setDuration(0.5);
        context.setTimingFunction({0.42, 0, 1, 1});
        // Inside the block the current context is the group's own, so settings made through the
        // parameter are seen here too.
        EXPECT_DOUBLE_EQ(AnimationContext::currentContext().timingFunction().x1, 0.42);
        AnimationContext::animator(*view).setAlphaValue(0);
    }, [&] { completed = true; });
    EXPECT_DOUBLE_EQ(view->alphaValue(), 1);   // Nothing moves before a frame.
    world.advance(250ms);
    // Half of the 0.5 seconds has passed, so the curve is read at 0.5. Alpha runs from 1 to 0,
    // hence 1 minus the curve's value. The curve starts slowly, so alpha must still be above 0.5.
    const double easedIn = 1 - platform::quartz::TimingFunction{0.42, 0, 1, 1}.value(0.5);
    EXPECT_NEAR(view->alphaValue(), easedIn, 1e-9);
    EXPECT_GT(view->alphaValue(), 0.5);
    EXPECT_FALSE(completed);
    world.advance(250ms);
    EXPECT_DOUBLE_EQ(view->alphaValue(), 0);
    EXPECT_TRUE(completed);
}

TEST_F(OnAScreen, OutsideAGroupOrWithNoDurationChangesJump)
{
    auto view = View::create(CGRectMake(0, 0, 10, 10));
    // With no group open, even the animator sets the value at once.
    AnimationContext::animator(*view).setAlphaValue(0.3);
    EXPECT_DOUBLE_EQ(view->alphaValue(), 0.3);
    bool completed = false;
    AnimationContext::runAnimationGroup([&](AnimationContext& context) {
        context.setDuration(0);
        AnimationContext::animator(*view).setAlphaValue(0.7);
    }, [&] { completed = true; });
    EXPECT_DOUBLE_EQ(view->alphaValue(), 0.7);
    EXPECT_FALSE(completed);   // On the main queue, not from within.
    world.runUntilIdle();
    EXPECT_TRUE(completed);
}

TEST_F(OnAScreen, AClipViewsOriginTakesOverFromWhereItIs)
{
    auto clip = ClipView::create(CGRectMake(0, 0, 100, 100));
    // The document is 1000 high in a clip of 100, which leaves room to scroll to 400.
    clip->setDocumentView(View::create(CGRectMake(0, 0, 100, 1000)));
    int completions = 0;
    auto scrollTo = [&](CGFloat y) {
        AnimationContext::runAnimationGroup([&](AnimationContext& context) {
            context.setDuration(1);
            AnimationContext::animator(*clip).setBoundsOrigin(CGPointMake(0, y));
        }, [&] { ++completions; });
    };
    scrollTo(400);
    world.advance(500ms);
    // Half the time covers half the way from 0 to 400 with the group's default timing.
    EXPECT_NEAR(clip->bounds().origin.y, 200, 1e-6);
    // The second group starts from 200; the first one's change is over, so it completes.
    scrollTo(0);
    world.runUntilIdle();
    EXPECT_EQ(completions, 1);
    world.advance(500ms);
    // Halfway from 200 to 0. Had the second group started from the first one's target of 400, this
    // would be 200.
    EXPECT_NEAR(clip->bounds().origin.y, 100, 1e-6);
    world.advance(500ms);
    EXPECT_DOUBLE_EQ(clip->bounds().origin.y, 0);
    EXPECT_EQ(completions, 2);
}

TEST_F(OnAScreen, NestedGroupsStartWithTheOuterSettingsAndEachCompletesForItsOwn)
{
    auto fast = View::create(CGRectMake(0, 0, 10, 10));
    auto slow = View::create(CGRectMake(0, 0, 10, 10));
    bool inner = false, outer = false;
    AnimationContext::runAnimationGroup([&](AnimationContext& context) {
        context.setDuration(1);
        AnimationContext::animator(*slow).setAlphaValue(0);
        AnimationContext::runAnimationGroup([&](AnimationContext& nested) {
            // The nested group starts with the outer duration; the change to 0.25 on the next line
            // is its own, and the slow view still takes the full second.
            EXPECT_DOUBLE_EQ(nested.duration(), 1);
            nested.setDuration(0.25);
            AnimationContext::animator(*fast).setAlphaValue(0);
        }, [&] { inner = true; });
    }, [&] { outer = true; });
    world.advance(250ms);
    // At 250 ms the nested change is over, so its completion has run, while the outer one waits
    // for its own change to end at 1 s.
    EXPECT_TRUE(inner);
    EXPECT_FALSE(outer);
    world.advance(750ms);
    EXPECT_TRUE(outer);
}

TEST_F(OnAScreen, AFrameOriginGlidesAlongTheGroupKeepingTheSize)
{
    auto view = View::create(CGRectMake(0, 16, 40, 20));
    // The completion may be left out.
    AnimationContext::runAnimationGroup([&](AnimationContext& context) {
        context.setDuration(1);
        AnimationContext::animator(*view).setFrameOrigin(CGPointMake(16, 0));
    });
    world.advance(500ms);
    // x goes from 0 up to 16 while y goes from 16 down to 0, so both pass 8 at half time.
    EXPECT_NEAR(view->frame().origin.x, 8, 1e-6);
    EXPECT_NEAR(view->frame().origin.y, 8, 1e-6);
    world.advance(500ms);
    EXPECT_TRUE(CGRectEqualToRect(view->frame(), CGRectMake(16, 0, 40, 20)));
}
