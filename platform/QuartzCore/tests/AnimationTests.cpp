// AnimationTests: curve shapes, spring settling, delays, and animated values with their timed completions on the virtual clock.
#include "platform/QuartzCore/Animation.h"
#include "platform/QuartzCore/AnimatedValue.h"

#include "platform/Dispatch/testing/World.h"

#include <gtest/gtest.h>

using namespace platform::quartz;
using namespace std::chrono_literals;

// Samples each curve every 5 ms against the rules they share: exactly 0 at the start, exactly 1 at
// the end and long after it, and no step backwards in between.
TEST(Animation, CurvesRunFromZeroToOneOverTheirDuration)
{
    struct Row { const char* name; Animation animation; double atMiddle; };
    const Row rows[] = {
        {"linear", Animation::linear(100ms), 0.5},
        {"ease in and out is symmetric", Animation::easeInOut(100ms), 0.5},
        // Control points (0.3, 0) and (0.3, 1) rush through the middle.
        {"banner fade-in curve", Animation::timingCurve(0.3, 0, 0.3, 1, 100ms), 0.7},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.animation.progress(0ms), 0.0);
        // The tolerance matters for the timing curve: x reaches 0.5 at a curve parameter of about
        // 0.67, where y = 3s² - 2s³ is about 0.745, only just within 0.05 of the 0.7 in its row.
        EXPECT_NEAR(row.animation.progress(50ms), row.atMiddle, 0.05);
        EXPECT_EQ(row.animation.progress(100ms), 1.0);
        EXPECT_EQ(row.animation.progress(1s), 1.0);
        EXPECT_EQ(row.animation.logicallyCompleteAfter(), 100ms);
        double previous = 0;
        for (int ms = 0; ms <= 100; ms += 5) {
            const double progress = row.animation.progress(std::chrono::milliseconds(ms));
            // The slack of 1e-9 lets rounding pass without hiding a real step back.
            EXPECT_GE(progress, previous - 1e-9) << ms;
            previous = progress;
        }
    }
}

TEST(Animation, SpringsCountAsCompleteOnceWithinOnePercentAndDelaysShiftEverything)
{
    // A critically damped spring of response 0.5 s is within 1 % after u = ωt ≈ 6.64, ω = 2π / 0.5.
    const Animation spring = Animation::spring(0.5, 1.0, 0.0);
    // 6.64 / (2π / 0.5) = 6.64 / 12.57, which is about 0.528 s.
    EXPECT_NEAR(std::chrono::duration<double>(spring.logicallyCompleteAfter()).count(), 0.528, 0.002);
    EXPECT_GT(spring.progress(100ms), 0.3);
    EXPECT_LT(spring.progress(100ms), 0.7);
    // 520 ms is shortly before the settling time, where progress is about 0.989, so the bound is
    // 0.98 and not 0.99.
    EXPECT_GE(spring.progress(520ms), 0.98);

    const Animation delayed = spring.delay(30ms);
    EXPECT_EQ(delayed.logicallyCompleteAfter(), spring.logicallyCompleteAfter() + 30ms);
    EXPECT_EQ(delayed.progress(30ms), 0.0);
    EXPECT_DOUBLE_EQ(delayed.progress(130ms), spring.progress(100ms));

    // A stiffer spring settles sooner; an under-damped one overshoots on its way.
    EXPECT_LT(Animation::spring(0.3, 1.0, 0).logicallyCompleteAfter(), spring.logicallyCompleteAfter());
    // With damping 0.5 the first peak is about 1.16, near 289 ms, well inside the 500 ms scanned
    // below.
    const Animation bouncy = Animation::spring(0.5, 0.5, 0);
    double highest = 0;
    for (int ms = 0; ms < 500; ms += 5)
        highest = std::max(highest, bouncy.progress(std::chrono::milliseconds(ms)));
    EXPECT_GT(highest, 1.0);
    EXPECT_EQ(Animation::spring(0, 1, 0).progress(0ms), 1.0) << "an infinitely stiff spring arrives at once";
}

TEST(AnimatedValue, PresentsAlongTheAnimationAndCompletesOnTime)
{
    platform::testing::World world;
    AnimatedValue opacity(0);
    int completions = 0;
    opacity.animate(1, Animation::linear(100ms), [&] { ++completions; });
    EXPECT_EQ(opacity.value(), 1.0) << "the model value is the target at once";
    EXPECT_EQ(opacity.presentationValue(), 0.0);
    world.advance(40ms);
    EXPECT_NEAR(opacity.presentationValue(), 0.4, 1e-9);
    EXPECT_TRUE(opacity.isAnimating());

    // Turning back mid-flight starts from what is presented.
    int backCompletions = 0;
    // This starts at 40 ms on the virtual clock, so the return runs from 0.4 to 0 and ends at 140
    // ms, while the first completion stays due at 100 ms.
    opacity.animate(0, Animation::linear(100ms), [&] { ++backCompletions; });
    EXPECT_NEAR(opacity.presentationValue(), 0.4, 1e-9);
    // 40 + 59 = 99 ms, one short of the first completion; the single millisecond after it pins the
    // exact moment.
    world.advance(59ms);
    EXPECT_EQ(completions, 0);
    world.advance(1ms);
    EXPECT_EQ(completions, 1) << "the first completion keeps its own time";
    // 60 of the return's 100 ms have passed, so 0.4 of its starting value 0.4 is left: 0.16.
    EXPECT_NEAR(opacity.presentationValue(), 0.4 * 0.4, 1e-9);
    world.advance(39ms);
    EXPECT_EQ(backCompletions, 0);
    world.advance(1ms);
    EXPECT_EQ(backCompletions, 1);
    EXPECT_EQ(opacity.presentationValue(), 0.0);
    EXPECT_FALSE(opacity.isAnimating());

    // Setting without an animation moves the presented value at once, with no clock advance.
    opacity.set(0.7);
    EXPECT_EQ(opacity.presentationValue(), 0.7);
}
