// LayerAnimationTests: animations added by key, presented at media times through nested time spaces, removed when
// they end, holding their transaction's completion; and springs settling by their one rule.
#include "platform/QuartzCore/AnimationGroup.h"
#include "platform/QuartzCore/BasicAnimation.h"
#include "platform/QuartzCore/KeyframeAnimation.h"
#include "platform/QuartzCore/Layer.h"
#include "platform/QuartzCore/MediaTime.h"
#include "platform/QuartzCore/SpringAnimation.h"

#include <cmath>
#include <limits>
#include <optional>

#include "platform/Dispatch/testing/World.h"

#include <gtest/gtest.h>

using namespace platform::quartz;
using namespace std::chrono_literals;

namespace {

// Builds the opacity animation that many of these tests share. Empty key times spread the values
// evenly over the duration, and a begin time of 0 leaves the start to the layer, which sets it
// when the animation is added.
std::shared_ptr<KeyframeAnimation> opacityKeyframes(std::vector<double> values, std::vector<double> keyTimes,
    CalculationMode mode, double begin, double duration)
{
    auto animation = KeyframeAnimation::animationWithKeyPath("opacity");
    // The range constructor turns each double into an AnimationValue, the type that setValues
    // takes.
    std::vector<AnimationValue> boxed(values.begin(), values.end());
    animation->setValues(std::move(boxed));
    animation->setKeyTimes(std::move(keyTimes));
    animation->setCalculationMode(mode);
    animation->setBeginTime(begin);
    animation->setDuration(duration);
    return animation;
}

} // namespace

// The clock stands still throughout: presentation is asked for a media time of the row's choosing,
// so moments before, during and after the run can be checked without waiting for them.
TEST(LayerAnimation, KeyframesArePresentedAtChosenMediaTimes)
{
    platform::testing::World world;
    const double now = CACurrentMediaTime();
    struct Row {
        const char* name;
        CalculationMode mode;
        std::vector<double> keyTimes;
        FillMode fill;
        double at;   // Seconds after now.
        double opacity;
    };
    // Values 0.2, 0.6, 1.0 from now + 1 for 2 s; the model opacity is 1.
    const Row rows[] = {
        {"linear, at the start", CalculationMode::Linear, {0, 0.5, 1}, FillMode::Removed, 1.0, 0.2},
        {"linear, a quarter in", CalculationMode::Linear, {0, 0.5, 1}, FillMode::Removed, 1.5, 0.4},
        {"linear, uneven key times", CalculationMode::Linear, {0, 0.25, 1}, FillMode::Removed, 1.5, 0.6},
        {"linear, before the begin time shows the model", CalculationMode::Linear, {0, 0.5, 1}, FillMode::Removed, 0.5, 1.0},
        {"fill backwards shows the first value early", CalculationMode::Linear, {0, 0.5, 1}, FillMode::Backwards, 0.5, 0.2},
        {"discrete, one key time more than values", CalculationMode::Discrete, {0, 0.5, 0.75, 1}, FillMode::Removed, 2.4, 0.6},
        {"discrete, last run", CalculationMode::Discrete, {0, 0.5, 0.75, 1}, FillMode::Removed, 2.6, 1.0},
        {"discrete, even without key times", CalculationMode::Discrete, {}, FillMode::Removed, 1.7, 0.6},
        {"after the end the model shows", CalculationMode::Linear, {0, 0.5, 1}, FillMode::Backwards, 3.5, 1.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto layer = Layer::create();
        auto animation = opacityKeyframes({0.2, 0.6, 1.0}, row.keyTimes, row.mode, now + 1, 2);
        animation->setFillMode(row.fill);
        layer->addAnimation(animation, "fade");
        EXPECT_NEAR(layer->presentation(now + row.at).opacity, row.opacity, 1e-9);
    }
}

// Three values make two segments, so a list of two timing functions matches them. Each function is
// applied to the progress within its segment, not to the progress of the whole animation.
TEST(LayerAnimation, EachKeyframeSegmentKeepsItsOwnTimingFunction)
{
    platform::testing::World world;
    const double now = CACurrentMediaTime();
    const TimingFunction easeOut {0, 0, 0.58, 1};
    const TimingFunction late {0.9, 0, 1, 0.1};
    struct Row {
        const char* name;
        std::vector<TimingFunction> functions;
        double at;   // Fraction of the 1 s duration.
        double opacity;
    };
    // Values 0.2, 0.6, 1.0 at key times 0, 0.4, 1.
    const Row rows[] = {
        {"first segment, eased out", {easeOut, late}, 0.2, 0.2 + 0.4 * easeOut.value(0.5)},
        {"second segment, its own curve", {easeOut, late}, 0.7, 0.6 + 0.4 * late.value(0.5)},
        {"a list of another length paces nothing", {easeOut}, 0.7, 0.8},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto layer = Layer::create();
        auto animation = opacityKeyframes({0.2, 0.6, 1.0}, {0, 0.4, 1}, CalculationMode::Linear, now, 1);
        animation->setTimingFunctions(row.functions);
        layer->addAnimation(animation, "fade");
        EXPECT_NEAR(layer->presentation(now + row.at).opacity, row.opacity, 1e-6);
    }
}

// Halfway through, the keyframes give -0.25, which is added to the model's 0.9 to make 0.65. The
// model itself is left as it was.
TEST(LayerAnimation, AdditiveOpacityIsAddedToTheModelValue)
{
    platform::testing::World world;
    const double now = CACurrentMediaTime();
    auto layer = Layer::create();
    layer->setOpacity(0.9);
    auto dim = opacityKeyframes({0, -0.5}, {0, 1}, CalculationMode::Linear, now, 1);
    dim->setAdditive(true);
    layer->addAnimation(dim, "dim");
    EXPECT_NEAR(layer->presentation(now + 0.5).opacity, 0.65, 1e-9);
    dim->setAdditive(false);   // The layer holds its own copy.
    // Were the change to the caller's object to reach the layer, the model's 0.9 would drop out of
    // the sum.
    EXPECT_NEAR(layer->presentation(now + 0.5).opacity, 0.65, 1e-9);
    EXPECT_DOUBLE_EQ(layer->opacity(), 0.9);
}

// A layer's local time is its superlayer's time less the begin time, multiplied by the speed, plus
// the offset. Converting from nullptr means converting from media time.
TEST(LayerAnimation, TimeSpacesOfSpeedOffsetAndBeginNest)
{
    platform::testing::World world;
    const double now = CACurrentMediaTime();
    auto outer = Layer::create();
    auto inner = Layer::create();
    outer->addSublayer(inner);
    outer->setSpeed(2);
    outer->setBeginTime(now);
    inner->setTimeOffset(10);
    // One second after now is (1 - 0) × 2 = 2 for the outer layer, and the inner one adds its
    // offset of 10 to make 12. The two lines after these go between the layers directly, in both
    // directions, with the same pair of numbers.
    EXPECT_DOUBLE_EQ(outer->convertTime(now + 1, nullptr), 2);
    EXPECT_DOUBLE_EQ(inner->convertTime(now + 1, nullptr), 12);
    EXPECT_DOUBLE_EQ(outer->convertTime(12, inner.get()), 2);
    EXPECT_DOUBLE_EQ(inner->convertTime(2, outer.get()), 12);

    // An animation added with no begin time starts at the layer's now, and runs at the layer's speed.
    auto fade = BasicAnimation::animationWithKeyPath("opacity");
    fade->setFromValue(0.0);
    fade->setToValue(1.0);
    fade->setDuration(1);
    inner->addAnimation(fade, "fade");
    // The begin time that addAnimation fills in is in the layer's local time, not in media time.
    // The clock has not moved since now was read, so the two sides agree.
    EXPECT_DOUBLE_EQ(inner->animationForKey("fade")->beginTime(), inner->localTime(now));
    // The outer layer's speed reaches the inner one's animations: 0.25 s of media time is 0.5 s of
    // the one-second fade.
    EXPECT_NEAR(inner->presentation(now + 0.25).opacity, 0.5, 1e-9);
    world.advance(250ms);
    EXPECT_NEAR(inner->presentationLayer()->opacity(), 0.5, 1e-9);
    // The two advances make 500 ms of media time, a full second for the inner layer, so the fade
    // has ended and been removed.
    world.advance(250ms);
    EXPECT_TRUE(inner->animationKeys().empty());
}

// Three animations are added under two keys, and the clock is then moved to the moment the last of
// them ends.
TEST(LayerAnimation, AddingReplacesByKeyAndEndedAnimationsLeaveUnlessKept)
{
    platform::testing::World world;
    const double now = CACurrentMediaTime();
    auto layer = Layer::create();
    layer->addAnimation(opacityKeyframes({0, 1}, {}, CalculationMode::Linear, now, 1), "a");
    auto kept = opacityKeyframes({0.3, 0.7}, {}, CalculationMode::Linear, now, 2);
    // Two settings work together here: the first keeps the animation on the layer after its end,
    // and the fill mode makes it go on presenting its last value.
    kept->setRemovedOnCompletion(false);
    kept->setFillMode(FillMode::Forwards);
    layer->addAnimation(kept, "b");
    layer->addAnimation(opacityKeyframes({0, 0.5}, {}, CalculationMode::Linear, now, 3), "a");
    // Adding under a key already in use takes out the old animation and puts the new one last, so
    // "b" now comes before "a".
    EXPECT_EQ(layer->animationKeys(), (std::vector<std::string>{"b", "a"}));
    EXPECT_DOUBLE_EQ(layer->animationForKey("a")->duration(), 3);

    // At 3 s "a" has just ended and is removed. "b" ended at 2 s but stays and holds its last
    // value, 0.7.
    world.advance(3s);
    EXPECT_EQ(layer->animationKeys(), std::vector<std::string>{"b"});
    EXPECT_NEAR(layer->presentation(CACurrentMediaTime()).opacity, 0.7, 1e-9);
    layer->removeAnimationForKey("b");
    EXPECT_TRUE(layer->animationKeys().empty());
    // With no animation left, the layer presents its model opacity of 1.
    EXPECT_DOUBLE_EQ(layer->presentation(CACurrentMediaTime()).opacity, 1);
}

// The member's times count from the start of the group, so it runs from 1 s to 2 s of the group's
// 4 s.
TEST(LayerAnimation, GroupsRunTheirMembersInTheGroupsTime)
{
    platform::testing::World world;
    const double now = CACurrentMediaTime();
    auto move = BasicAnimation::animationWithKeyPath("position");
    move->setFromValue(CGPoint{0, 0});
    move->setToValue(CGPoint{100, 0});
    move->setDuration(1);
    move->setBeginTime(1);   // One second into the group.
    auto group = AnimationGroup::animation();
    group->setAnimations({move});
    group->setDuration(4);
    group->setBeginTime(now);
    auto layer = Layer::create();
    // The position is the centre of the frame, 10 + 20 / 2 = 20. That is the model value shown
    // while the member is not running.
    layer->setFrame(CGRectMake(10, 10, 20, 20));
    layer->addAnimation(group, "group");
    EXPECT_DOUBLE_EQ(layer->presentation(now + 0.5).position.x, 20);   // Member not begun: the model.
    EXPECT_DOUBLE_EQ(layer->presentation(now + 1.5).position.x, 50);
    // The group still runs at 3 s, but its member ended at 2 s and fills nothing after its end.
    EXPECT_DOUBLE_EQ(layer->presentation(now + 3).position.x, 20);
}

// Both animations are added between begin and commit, which ties them to the transaction's
// completion block. The commit itself does not run the block.
TEST(LayerAnimation, TransactionCompletesWhenItsLastAnimationEnds)
{
    platform::testing::World world;
    const double now = CACurrentMediaTime();
    bool completed = false;
    auto layer = Layer::create();
    auto slow = Layer::create();
    slow->setSpeed(0.5);
    Transaction::begin();
    Transaction::setCompletionBlock([&] { completed = true; });
    // A begin time of 0 starts the animation at the layer's now, so this one is over 300 ms later,
    // long before the other.
    layer->addAnimation(opacityKeyframes({0, 1}, {}, CalculationMode::Linear, 0, 0.3), "short");
    // One second of its own time, two of media time at half speed.
    slow->addAnimation(opacityKeyframes({0, 1}, {}, CalculationMode::Linear, 0, 1), "long");
    Transaction::commit();
    // The slow layer's second takes 1 / 0.5 = 2 s of media time. One millisecond short of that the
    // block must still be waiting, although the short animation has long ended.
    world.advance(1999ms);
    EXPECT_FALSE(completed);
    world.advance(1ms);
    EXPECT_TRUE(completed);
    EXPECT_GT(CACurrentMediaTime(), now);
}

// Checks the settling duration against the spring's own distance function, sampled every
// millisecond. The distance is a share of the whole way, so 0.01 is 1 %.
TEST(SpringAnimation, SettlesByTheOneRule)
{
    struct Row {
        const char* name;
        double stiffness, damping, mass, velocity;
    };
    // A spring is critically damped when its damping is 2 × √(stiffness × mass). For stiffness 100
    // and mass 1 that is 20, so 10 is under-damped and 40 over-damped; for stiffness 300 it is
    // about 34.6, well above 12. The rows with a velocity check that the starting push is counted
    // too.
    const Row rows[] = {
        {"under-damped", 100, 10, 1, 0},
        {"under-damped, pushed", 300, 12, 1, 8},
        {"critically damped", 100, 20, 1, 0},
        {"critically damped, thrown past", 100, 20, 1, 40},
        {"over-damped", 100, 40, 1, 0},
        {"over-damped, thrown past", 100, 40, 1, 60},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const double settle = SpringAnimation::settlingDuration(row.stiffness, row.damping, row.mass, row.velocity);
        ASSERT_GT(settle, 0);
        // From the settling duration on, the spring stays within 1 % of its target; just before, it was not yet.
        for (double t = settle; t < settle + 5; t += 0.001)
            ASSERT_LT(std::abs(SpringAnimation::springDistance(t, row.stiffness, row.damping, row.mass, row.velocity)), 0.0101)
                << t;
        double worstBefore = 0;
        for (double t = 0; t < settle - 0.002; t += 0.001)
            worstBefore = std::max(worstBefore, std::abs(SpringAnimation::springDistance(t, row.stiffness, row.damping, row.mass, row.velocity)));
        EXPECT_GE(worstBefore, 0.0095);
    }
    // A spring without stiffness, or with a mass that is not a number, gets a settling duration of
    // 0 rather than an endless or undefined one.
    EXPECT_EQ(SpringAnimation::settlingDuration(0, 10, 1, 0), 0);
    EXPECT_EQ(SpringAnimation::settlingDuration(100, 10, NAN, 0), 0);
}

// No duration is set here: the spring's active duration is its settling duration, worked out from
// its stiffness, damping, mass and velocity.
TEST(SpringAnimation, PresentsTheSpringAtMediaTimesAndLastsItsSettlingDuration)
{
    platform::testing::World world;
    const double now = CACurrentMediaTime();
    auto spring = SpringAnimation::animationWithKeyPath("position");
    spring->setFromValue(CGPoint{0, 0});
    spring->setToValue(CGPoint{100, 0});
    spring->setStiffness(200);
    spring->setDamping(10);
    spring->setBeginTime(now);
    auto layer = Layer::create();
    // The centre is at 290 + 10 = 300, far from the spring's target of 100, so a position that
    // comes from the model can't be taken for one that comes from the spring.
    layer->setFrame(CGRectMake(290, 0, 20, 20));
    layer->addAnimation(spring, "spring");
    const double settle = spring->settlingDuration();
    EXPECT_DOUBLE_EQ(spring->activeDuration(), settle);
    EXPECT_DOUBLE_EQ(layer->presentation(now).position.x, 0);
    // It overshoots on its way, then rests within 1 % before it ends.
    double furthest = 0;
    // Steps of 5 ms through the whole run find the furthest point. Above 101 it has passed the
    // target by more than the 1 % that counts as settled.
    for (double t = 0; t < settle; t += 0.005)
        furthest = std::max(furthest, layer->presentation(now + t).position.x);
    EXPECT_GT(furthest, 101);
    EXPECT_NEAR(layer->presentation(now + settle - 1e-6).position.x, 100, 1.01);
    // The end is exclusive: a microsecond earlier the spring is still presented, and at the
    // settling duration itself the model takes over.
    EXPECT_DOUBLE_EQ(layer->presentation(now + settle).position.x, 300);   // Ended: the model.
}

TEST(LayerAnimation, AShadowFadesInFromNothingToTheModelOpacity)
{
    platform::testing::World world;
    const double now = CACurrentMediaTime();
    auto layer = Layer::create();
    // The fade below sets no end value, so the model's 0.4 serves as its target and the midpoint
    // is 0.2. The tolerance is wider than in the tests on doubles because 0.4F differs from 0.4 by
    // about 6e-9, more than 1e-9.
    layer->setShadowOpacity(0.4F);
    auto fade = BasicAnimation::animationWithKeyPath("shadowOpacity");
    fade->setFromValue(0.0);
    fade->setBeginTime(now);
    fade->setDuration(1);
    layer->addAnimation(fade, "fadeIn");
    EXPECT_NEAR(layer->presentation(now).shadowOpacity, 0, 1e-6);
    EXPECT_NEAR(layer->presentation(now + 0.5).shadowOpacity, 0.2, 1e-6) << "halfway to the model value";
    EXPECT_NEAR(layer->presentation(now + 2).shadowOpacity, 0.4, 1e-6) << "the model value once it ended";
}

// The progress within a run is the time since the start modulo the duration: 1.25 s into two runs
// of 1 s is 0.25 of the second run.
TEST(LayerAnimation, RepeatCountsPlayRunsBackToBackAndHoldTheirLastOne)
{
    platform::testing::World world;
    const double now = CACurrentMediaTime();
    struct Row {
        const char* label;
        double repeatCount;
        double at;                       // Seconds after the start, runs of 1 s from 0 to 1.
        std::optional<double> opacity;   // None: the model's.
    };
    // Counts below one, 0 among them, play one whole run, so 0.5 still presents 0.75 at 0.75 s.
    // The end is exclusive, so two runs are over at exactly 2.0. A count of 2.5 ends with half a
    // run.
    const Row rows[] = {
        {"once by default", 0, 0.5, 0.5},
        {"once, over", 0, 1.5, std::nullopt},
        {"below one plays once", 0.5, 0.75, 0.75},
        {"the second run", 2, 1.25, 0.25},
        {"two runs, over", 2, 2.0, std::nullopt},
        {"the half run at the end", 2.5, 2.25, 0.25},
        {"for ever, far on", std::numeric_limits<double>::infinity(), 1000.5, 0.5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        auto fade = BasicAnimation::animationWithKeyPath("opacity");
        fade->setFromValue(0.0);
        fade->setToValue(1.0);
        fade->setDuration(1);
        fade->setBeginTime(now);
        fade->setRepeatCount(row.repeatCount);
        auto layer = Layer::create();
        // The model's 0.9 is none of the opacities listed above, so a row without a value shows
        // plainly that the animation has stopped.
        layer->setOpacity(0.9);
        layer->addAnimation(fade, "fade");
        EXPECT_NEAR(layer->presentation(now + row.at).opacity, row.opacity.value_or(0.9), 1e-9);
    }

    // Kept past its end, a fractional count holds where its last run stopped.
    auto held = BasicAnimation::animationWithKeyPath("opacity");
    held->setFromValue(0.0);
    held->setToValue(1.0);
    held->setDuration(1);
    held->setRepeatCount(1.5);
    held->setFillMode(FillMode::Forwards);
    held->setRemovedOnCompletion(false);
    // One and a half runs of 1 s make 1.5 s. At 5 s the forwards fill holds the time at that end,
    // which is 0.5 into the second run, not the full 1 of a completed run.
    EXPECT_DOUBLE_EQ(held->totalDuration(), 1.5);
    EXPECT_NEAR(*held->activeTime(5), 0.5, 1e-9);
    held->setRepeatCount(std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isinf(held->endTime())) << "for ever never ends";
}
