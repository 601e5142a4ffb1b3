// X11ScrollValuatorsTests: recorded XInput2 scroll valuator values turned into precise deltas: the first value after
// entering only a baseline, increments as lines of points, each axis's direction, devices without scroll axes, and the
// valuators read out of an event's bytes within what its counts and length say.
#include "platform/AppKit/X11ScrollValuators.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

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

// An XI_Motion as xcb hands it over, with one word of button mask and one of valuator mask.
struct RecordedMotion {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(84 + 4 + 4, 0);

    template <typename T>
    void put(size_t at, T value)
    {
        if (bytes.size() < at + sizeof value)
            bytes.resize(at + sizeof value);
        std::memcpy(bytes.data() + at, &value, sizeof value);
    }
    // Values for the valuators `mask` sets, each (integral, fraction) as 32.32 fixed point.
    RecordedMotion(uint32_t mask, std::vector<std::pair<int32_t, uint32_t>> values)
    {
        put<uint16_t>(8, 6);
        put<uint16_t>(52, 1);
        put<uint16_t>(54, 1);
        put<uint32_t>(88, mask);
        for (size_t i = 0; i < values.size(); ++i) {
            put<int32_t>(92 + i * 8, values[i].first);
            put<uint32_t>(96 + i * 8, values[i].second);
        }
        put<uint32_t>(4, uint32_t((bytes.size() - 36) / 4));
    }
};

TEST(X11ScrollValuators, ValuatorsAreReadFromAnEventsBytesWithinItsCounts)
{
    // A touchpad's scroll: valuators 2 and 3 at 1215.5 and -2.25.
    RecordedMotion motion(0b1100, {{1215, 0x80000000u}, {-3, 0xC0000000u}});
    auto values = X11ScrollValuators::valuesOf(motion.bytes);
    ASSERT_TRUE(values);
    EXPECT_EQ(*values, (X11ScrollValuators::Values {{2, 1215.5}, {3, -2.25}}));

    X11ScrollValuators valuators;
    valuators.setAxes(kTouchpad, kTouchpadAxes);
    EXPECT_FALSE(valuators.motion(kTouchpad, *values));
    RecordedMotion next(0b0100, {{1230, 0x80000000u}});
    EXPECT_DOUBLE_EQ(valuators.motion(kTouchpad, *X11ScrollValuators::valuesOf(next.bytes))->y, -10);

    struct Case {
        const char* what;
        std::function<void(RecordedMotion&)> change;
    };
    const Case refused[] = {
        {"shorter than the fixed part", [](RecordedMotion& event) { event.bytes.resize(83); }},
        {"a value cut off", [](RecordedMotion& event) { event.bytes.resize(event.bytes.size() - 4); }},
        {"a length that leaves out the values", [](RecordedMotion& event) { event.put<uint32_t>(4, 14); }},
        {"more mask words than arrived", [](RecordedMotion& event) { event.put<uint16_t>(54, 0xffff); }},
        {"more button words than arrived", [](RecordedMotion& event) { event.put<uint16_t>(52, 200); }},
        {"a mask setting more valuators than values", [](RecordedMotion& event) { event.put<uint32_t>(88, 0xffffffffu); }},
    };
    for (const Case& row : refused) {
        SCOPED_TRACE(row.what);
        RecordedMotion event(0b1100, {{1, 0}, {2, 0}});
        row.change(event);
        EXPECT_FALSE(X11ScrollValuators::valuesOf(event.bytes));
    }
}

} // namespace
} // namespace platform::appkit
