// X11ScrollValuatorsTests: recorded XInput2 scroll valuator values turned into precise deltas: the first value after
// entering only a baseline, increments as lines of points, each axis's direction, and devices without scroll axes.
#include "platform/AppKit/X11ScrollValuators.h"

#include <gtest/gtest.h>

namespace platform::appkit {
namespace {

using Values = std::vector<std::pair<uint16_t, double>>;

// A touchpad as a server lists it: valuators 0 and 1 are the pointer's, 2 scrolls down by 15, 3 right by 15.
constexpr uint16_t kTouchpad = 11;
const std::vector<X11ScrollValuators::Axis> kTouchpadAxes {{2, false, 15}, {3, true, 15}};

TEST(X11ScrollValuators, RecordedMotionsGiveDeltasInPointsFromTheBaselineOn)
{
    struct Step {
        const char* what;
        Values values;
        std::optional<X11ScrollValuators::Delta> expected;
    };
    const Step steps[] = {
        {"the first value after entering is the baseline", {{2, 1200}, {3, 300}}, std::nullopt},
        {"a notch down is a line down", {{2, 1215}}, X11ScrollValuators::Delta {0, -10}},
        {"a fifth of a notch up", {{2, 1212}}, X11ScrollValuators::Delta {0, 2}},
        {"right by half a notch", {{3, 307.5}}, X11ScrollValuators::Delta {-5, 0}},
        {"both axes in one motion", {{0, 40}, {1, 50}, {2, 1227}, {3, 292.5}}, X11ScrollValuators::Delta {10, -10}},
        {"only the pointer's valuators", {{0, 41}, {1, 52}}, std::nullopt},
        {"the same value again", {{2, 1227}}, X11ScrollValuators::Delta {0, 0}},
    };
    X11ScrollValuators valuators;
    valuators.setAxes(kTouchpad, kTouchpadAxes);
    valuators.resetBaselines();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const auto delta = valuators.motion(kTouchpad, step.values);
        ASSERT_EQ(delta.has_value(), step.expected.has_value());
        if (delta) {
            EXPECT_DOUBLE_EQ(delta->x, step.expected->x);
            EXPECT_DOUBLE_EQ(delta->y, step.expected->y);
        }
    }
}

TEST(X11ScrollValuators, EnteringAgainOrNewAxesStartTheBaselineAgain)
{
    X11ScrollValuators valuators;
    valuators.setAxes(kTouchpad, kTouchpadAxes);
    const Values first {{2, 100}};
    const Values later {{2, 4000}};
    EXPECT_FALSE(valuators.motion(kTouchpad, first));
    // Scrolled elsewhere meanwhile: the value ran on while the pointer was away.
    valuators.resetBaselines();
    EXPECT_FALSE(valuators.motion(kTouchpad, later)) << "no jump for what scrolled another window";
    const Values next {{2, 4015}};
    EXPECT_DOUBLE_EQ(valuators.motion(kTouchpad, next)->y, -10);
    valuators.setAxes(kTouchpad, kTouchpadAxes);
    const Values afterChange {{2, 30}};
    EXPECT_FALSE(valuators.motion(kTouchpad, afterChange)) << "the device's axes changed";
}

TEST(X11ScrollValuators, AnInvertedAxisAndDevicesWithoutScrollAxes)
{
    X11ScrollValuators valuators;
    // Natural scrolling: the server lists the increment negative.
    valuators.setAxes(kTouchpad, {{2, false, -120}});
    const Values base {{2, 0}};
    const Values moved {{2, 120}};
    EXPECT_FALSE(valuators.motion(kTouchpad, base));
    EXPECT_DOUBLE_EQ(valuators.motion(kTouchpad, moved)->y, 10);

    constexpr uint16_t kXTest = 4;
    valuators.setAxes(kXTest, {});
    EXPECT_FALSE(valuators.hasScrollAxes(kXTest)) << "its wheel stays line scrolls";
    const Values values {{2, 10}};
    EXPECT_FALSE(valuators.motion(kXTest, values));
    valuators.setAxes(kXTest, {{2, false, 0}});
    EXPECT_FALSE(valuators.hasScrollAxes(kXTest)) << "an axis with no increment is none";
    EXPECT_TRUE(valuators.isScrollAxis(kTouchpad, 2));
    EXPECT_FALSE(valuators.isScrollAxis(kTouchpad, 0));
    valuators.forgetDevices();
    EXPECT_FALSE(valuators.hasScrollAxes(kTouchpad));
}

} // namespace
} // namespace platform::appkit
