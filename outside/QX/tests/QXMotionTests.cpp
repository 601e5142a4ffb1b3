// QXMotionTests: targets gliding on springs and settling on the virtual clock, the frame and opacity channels
// finished apart, seeding, fresh motions, cancelling, and the owner's field.
#include "QXMotion.h"

#include "QXElement.h"
#include "QXView.h"

#include <chrono>

#include "platform/AppKit/Screen.h"
#include "platform/AppKit/View.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Check.h"
#include "platform/System/WindowServerScene.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using platform::appkit::View;

namespace {

// Drives QXMotion on a virtual clock and reads the results back from the view it moves. The
// fixture installs a scene with a 60 Hz screen, and the tests set targets for chosen channels,
// advance the clock by frames and compare the view's frame or alpha with the target. A fresh
// motion jumps to its first target, so the fixture seeds its motion to make targets glide. The
// screen's scene, the animation driver, the slot and the missing-field switch are reached through
// static calls, so what a test changes there is put back before it ends. A frame of 1/60 s is
// 16666.67 µs, rounded up here so that one step covers a whole frame.
constexpr auto kFrame = std::chrono::microseconds(16667);

// A main screen at 60 frames per second on the test's virtual clock, and a view with its motion.
class Gliding : public ::testing::Test {
protected:
    // The view and the motion already exist when this body runs, as member initialisers come
    // first. The seed uses up the motion's fresh state; without it the first target of a test
    // would be placed at once instead of gliding.
    Gliding()
    {
        auto scene = platform::system::WindowServerScene::read(
            R"({"screens": [{"frame": [0, 0, 800, 600], "displayID": 1, "maximumFramesPerSecond": 60}]})");
        // GoogleTest's ASSERT macros return from the function and so cannot be used in a
        // constructor; a failed set-up is reported through check instead.
        platform::check(scene.ok(), "scene");
        platform::appkit::Screen::setScene(
            std::make_shared<platform::system::WindowServerScene>(scene.value()));
        motion->seedFrame(view->frame());
    }
    // The order matters: cancelling leaves the driver nothing to run, the extra frame lets it
    // notice, and only then is it asked whether it is idle. The scene goes last, so that frame
    // still has its screen.
    ~Gliding() override
    {
        motion->cancel();
        // The driver lets its display link go on the first frame it finds nothing to run.
        world.advance(kFrame);
        platform::check(!QXAnimationDriver::driver()->isRunning(), "a motion left running");
        platform::appkit::Screen::setScene(nullptr);
    }
    static std::chrono::milliseconds settling()
    {
        // Seconds become whole milliseconds with the fraction cut off, so 0.6789 s gives 678 ms.
        return std::chrono::milliseconds(int(QXSpringSettlingDuration(QXMotion::defaultSpring()) * 1000));
    }

    // Declared first, so the clock is made before the view and the motion and destroyed after
    // them.
    platform::testing::World world;
    std::shared_ptr<View> view = View::create(CGRectMake(0, 0, 10, 10));
    std::shared_ptr<QXMotion> motion = QXMotion::create(view);
};

} // namespace

TEST_F(Gliding, ATargetGlidesThereAndSettles)
{
    motion->setTargetFrame(CGRectMake(100, 0, 30, 10), QXMotion::kFrameChannels);
    EXPECT_TRUE(motion->moving());
    EXPECT_EQ(view->frame().origin.x, 0); // Nothing moves before the next frame.
    world.advance(kFrame);
    EXPECT_GT(view->frame().origin.x, 0);
    // One frame covers less than half the way, which tells a glide from a jump.
    EXPECT_LT(view->frame().origin.x, 50);
    EXPECT_GT(view->frame().size.width, 10);
    world.advance(settling() / 2);
    EXPECT_TRUE(motion->moving());
    world.advance(1s);
    EXPECT_FALSE(motion->moving());
    // Compared exactly: a settled motion ends on its target, not merely near it.
    EXPECT_TRUE(CGRectEqualToRect(view->frame(), CGRectMake(100, 0, 30, 10)));
    EXPECT_FALSE(QXAnimationDriver::driver()->isAnimatingObject(motion.get()));
}

TEST_F(Gliding, OnlyTheChannelsAskedGlideAndASlowerSpringLags)
{
    motion->setSpring(QXSpringMake(1, 1), QXMotion::kY);
    // x jumps; y and height glide, y on the slower spring.
    motion->setTargetFrame(CGRectMake(50, 50, 10, 60), QXMotion::kY | QXMotion::kHeight);
    // x is left out of the channel mask, so it takes its new value within the call, before the
    // clock moves.
    EXPECT_EQ(view->frame().origin.x, 50);
    // This is where y is heading; the view itself has not set off yet.
    EXPECT_EQ(motion->targetValueForChannel(QXMotion::kY), 50);
    world.advance(100ms);
    const CGRect frame = view->frame();
    EXPECT_GT(frame.origin.y, 0);
    // Height began at 10 and y at 0, so 10 is taken off to compare the distances covered.
    EXPECT_GT(frame.size.height - 10, frame.origin.y); // Both set off to cover 50 points.
    motion->setTarget(0.25, QXMotion::kOpacity, false);
    // With false as the last argument the value reaches the view without a frame passing.
    EXPECT_EQ(view->alphaValue(), 0.25);
    motion->setTarget(7, QXMotion::kOpacity, false); // Opacity is at most 1.
    EXPECT_EQ(motion->targetValueForChannel(QXMotion::kOpacity), 1);
}

TEST_F(Gliding, TheFrameAndTheOpacityAreFinishedApart)
{
    motion->setTargetFrame(CGRectMake(80, 80, 10, 10), QXMotion::kFrameChannels);
    motion->setTarget(0, QXMotion::kOpacity, true);
    world.advance(kFrame);
    // Finishing puts the named channels on their targets at once. Opacity is not among them and
    // keeps gliding, so the motion still counts as moving.
    motion->finishChannels(QXMotion::kFrameChannels);
    EXPECT_TRUE(CGRectEqualToRect(view->frame(), CGRectMake(80, 80, 10, 10)));
    EXPECT_TRUE(motion->moving());
    EXPECT_GT(view->alphaValue(), 0);
    motion->finishChannels(QXMotion::kOpacity);
    EXPECT_EQ(view->alphaValue(), 0);
    EXPECT_FALSE(motion->moving());
}

TEST_F(Gliding, AFreshMotionJumpsToItsFirstFrameAndGlidesFromASeed)
{
    auto other = View::create(CGRectMake(5, 5, 5, 5));
    auto fresh = QXMotion::create(other);
    EXPECT_TRUE(fresh->fresh());
    fresh->setTargetFrame(CGRectMake(40, 40, 20, 20), QXMotion::kFrameChannels);
    // The first target uses up the fresh state, and with no glide begun the motion is not moving.
    EXPECT_FALSE(fresh->fresh());
    EXPECT_FALSE(fresh->moving());
    EXPECT_TRUE(CGRectEqualToRect(other->frame(), CGRectMake(40, 40, 20, 20)));

    // Marked fresh again (a view shown anew), it places itself again.
    fresh->markFresh();
    EXPECT_TRUE(fresh->fresh());
    fresh->setTargetFrame(CGRectMake(0, 0, 20, 20), QXMotion::kFrameChannels);
    EXPECT_EQ(other->frame().origin.x, 0);

    // A seed places it without moving the view; the next target glides from there.
    fresh->markFresh();
    fresh->seedFrame(CGRectMake(100, 0, 20, 20));
    EXPECT_FALSE(fresh->fresh());
    EXPECT_EQ(other->frame().origin.x, 0);
    fresh->setTargetFrame(CGRectMake(200, 0, 20, 20), QXMotion::kFrameChannels);
    world.advance(kFrame);
    // The glide starts from the seeded 100, not from the view's own 0; with this spring one frame
    // from 0 towards 200 would not reach 100.
    EXPECT_GT(other->frame().origin.x, 100);
    EXPECT_LT(other->frame().origin.x, 200);
    // The fixture cancels only its own motion, and its destructor requires an idle driver, so this
    // one must be stopped here.
    fresh->cancel();
}

TEST_F(Gliding, MarkFreshGoesThroughItsSlot)
{
    int heard = 0;
    // The handler stands in front of the slot's behaviour and has to call previous, or the motion
    // would not be marked. The name given here is the one restore needs.
    ASSERT_TRUE(QXMotion::markFreshSlot().install("test", [&](const auto& previous, QXMotion& each) {
        ++heard;
        previous(each);
    }));
    motion->markFresh();
    // The handler holds a reference to a local counter, so it must be gone before the test
    // returns.
    QXMotion::markFreshSlot().restore("test");
    EXPECT_EQ(heard, 1);
    EXPECT_TRUE(motion->fresh());
}

TEST_F(Gliding, CancelStopsEveryChannelWhereItIs)
{
    motion->setTargetFrame(CGRectMake(100, 0, 10, 10), QXMotion::kFrameChannels);
    world.advance(kFrame * 3);
    motion->cancel();
    const double stopped = view->frame().origin.x;
    EXPECT_GT(stopped, 0);
    EXPECT_FALSE(motion->moving());
    // Cancelling also moves the target to where the channel stopped, so nothing is left to glide
    // towards when the clock goes on.
    EXPECT_EQ(motion->targetValueForChannel(QXMotion::kX), stopped);
    world.advance(500ms);
    EXPECT_EQ(view->frame().origin.x, stopped);
}

TEST_F(Gliding, LittleAnimationFinishesAtTheNextFrame)
{
    QXAnimationDriver::driver()->setUseLowAnimation(true);
    motion->setTargetFrame(CGRectMake(100, 0, 10, 10), QXMotion::kFrameChannels);
    world.advance(kFrame);
    // The driver is shared, so the setting is put back before anything else runs on it.
    QXAnimationDriver::driver()->setUseLowAnimation(false);
    EXPECT_FALSE(motion->moving());
    EXPECT_EQ(view->frame().origin.x, 100);
}

TEST_F(Gliding, TheOwnerIsReadByNameUnlessSwitchedOff)
{
    EXPECT_EQ(motion->fieldNamed("_owner"), view);
    EXPECT_EQ(motion->fieldNamed("_view"), nullptr);
    // The switch is for the class, not for this one motion, so it has to be turned back below.
    QXMotion::setFieldMissing("_owner", true);
    EXPECT_EQ(motion->fieldNamed("_owner"), nullptr);
    QXMotion::setFieldMissing("_owner", false);
    EXPECT_EQ(motion->owner(), view);
}

TEST_F(Gliding, AnElementMakesItsViewsMotionOnFirstUse)
{
    auto markup = std::make_shared<QXView>(CGRectMake(0, 0, 10, 10));
    auto& element = markup->vlHelper();
    // Asking whether there is a motion does not make one; only motion() does, and later calls find
    // the same object.
    EXPECT_EQ(element.motionIfExists(), nullptr);
    auto& made = element.motion();
    EXPECT_EQ(element.motionIfExists(), &made);
    EXPECT_EQ(made.owner(), markup);
    made.setTargetFrame(CGRectMake(3, 4, 5, 6), QXMotion::kFrameChannels);
    // A motion just made is fresh, so this target is placed without advancing the clock.
    EXPECT_TRUE(CGRectEqualToRect(markup->frame(), CGRectMake(3, 4, 5, 6)));
}
