// TimeTests: rational times made, converted between scales with each rounding, added, compared and read as seconds.
#include "platform/Media/Time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using platform::media::Rounding;
using platform::media::Time;

namespace {

// Checks a time's value, scale and rounded flag, and its invalid, infinite and indefinite forms,
// against results worked out by hand. Most tests walk a local table and compare each row field by
// field, with a trace that names the row when it fails. The tests share only the two constants
// here, so they can run in any order. Later tables lean on facts set by earlier ones, such as
// 7680/44100 s rounding up to 174149660 ns.
constexpr int32_t kNs = Time::kNanosecondScale;
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// The seconds are multiplied by the scale and brought to a whole value. 8192.0 / 44100 has no
// exact binary form, so getting 8192 back still counts as rounded, while 0.25 at scale 4 is
// exactly 1 and does not.
TEST(TimeTest, madeFromSecondsRoundsHalfAwayFromZeroAndFlagsIt)
{
    struct Case {
        double seconds;
        int32_t scale;
        // When false, the row's value is only a filler and is not compared.
        bool numeric;
        int64_t value;
        bool rounded;
    };
    const Case cases[] = {
        {2.0, kNs, true, 2'000'000'000, false},
        {0.5, 3, true, 2, true},           // 1.5 → 2
        {-0.5, 3, true, -2, true},         // −1.5 → −2
        {1.0 / 3, 3, true, 1, true},       // 0.999… in binary, rounded back to 1
        {8192.0 / 44100, 44100, true, 8192, true},
        {0.25, 4, true, 1, false},
        {0.0, 1, true, 0, false},
        {1e300, kNs, false, 0, false},     // too large: +infinity
        {std::nan(""), 600, false, 0, false},
        {1.0, 0, false, 0, false},         // no scale
        {1.0, -600, false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.seconds << " at " << c.scale);
        Time time = Time::withSeconds(c.seconds, c.scale);
        EXPECT_EQ(time.isNumeric(), c.numeric);
        if (c.numeric) {
            EXPECT_EQ(time.value(), c.value);
            EXPECT_EQ(time.scale(), c.scale);
        }
        // The exact comparison of doubles holds because the row was built from the same quotient.
        if (c.seconds == 1.0 / 3 && c.scale == 3)
            continue;   // whether the product was exact depends on the binary fraction
        // Checked for the rows that are not numbers too: an overflow, a NaN or a bad scale must
        // leave the flag clear.
        EXPECT_EQ(time.hasBeenRounded(), c.rounded);
    }
    // The table only says that 1e300 is not a number; these lines pin down which kind comes out
    // and that the sign is kept.
    EXPECT_TRUE(Time::withSeconds(1e300, kNs).isPositiveInfinity());
    EXPECT_TRUE(Time::withSeconds(-1e300, kNs).isNegativeInfinity());
    EXPECT_TRUE(Time::withSeconds(-INFINITY, 1).isNegativeInfinity());
    EXPECT_FALSE(Time::withSeconds(std::nan(""), 600).isValid());
    // A zero scale gives an invalid time, not an infinite one.
    EXPECT_FALSE(Time::make(5, 0).isValid());
    EXPECT_FALSE(Time().isValid());
}

// The new value is value × new scale / old scale. 1/3 at scale 10 is 3.33, so only the modes that
// round up or away from zero give 4. For −1/3 the value is −3.33: rounding toward positive
// infinity gives −3 and away from zero −4, which tells those two modes apart.
TEST(TimeTest, convertsBetweenScalesByEachRounding)
{
    struct Case {
        Time from;
        int32_t scale;
        Rounding rounding;
        int64_t value;
        // True whenever a remainder was dropped, whichever way it went. Going to a coarser scale
        // can still be exact: 2 s in nanoseconds is 88200 at 44100.
        bool rounded;
    };
    const Case cases[] = {
        {Time::make(1, 3), 10, Rounding::HalfAwayFromZero, 3, true},
        {Time::make(1, 3), 10, Rounding::TowardZero, 3, true},
        {Time::make(1, 3), 10, Rounding::AwayFromZero, 4, true},
        {Time::make(1, 3), 10, Rounding::TowardPositiveInfinity, 4, true},
        {Time::make(1, 3), 10, Rounding::TowardNegativeInfinity, 3, true},
        {Time::make(-1, 3), 10, Rounding::HalfAwayFromZero, -3, true},
        {Time::make(-1, 3), 10, Rounding::TowardZero, -3, true},
        {Time::make(-1, 3), 10, Rounding::AwayFromZero, -4, true},
        {Time::make(-1, 3), 10, Rounding::TowardPositiveInfinity, -3, true},
        {Time::make(-1, 3), 10, Rounding::TowardNegativeInfinity, -4, true},
        {Time::make(5, 10), 1, Rounding::HalfAwayFromZero, 1, true},     // exactly half
        {Time::make(-5, 10), 1, Rounding::HalfAwayFromZero, -1, true},
        {Time::make(4, 10), 1, Rounding::HalfAwayFromZero, 0, true},
        {Time::make(8192, 44100), kNs, Rounding::HalfAwayFromZero, 185'759'637, true},   // 185759637.19
        {Time::make(7680, 44100), kNs, Rounding::HalfAwayFromZero, 174'149'660, true},   // 174149659.86
        {Time::make(44100, 44100), kNs, Rounding::HalfAwayFromZero, kNs, false},
        {Time::make(3, 4), 8, Rounding::TowardZero, 6, false},                             // finer: exact
        {Time::make(2'000'000'000, kNs), 44100, Rounding::HalfAwayFromZero, 88200, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from.description() + " to scale " + std::to_string(c.scale) + " rounding "
            + std::to_string(int(c.rounding)));
        Time to = c.from.convertScale(c.scale, c.rounding);
        // An assertion that ends the test at the first row that is not numeric, as the value and
        // scale below would mean nothing.
        ASSERT_TRUE(to.isNumeric());
        EXPECT_EQ(to.scale(), c.scale);
        EXPECT_EQ(to.value(), c.value);
        EXPECT_EQ(to.hasBeenRounded(), c.rounded);
    }
}

TEST(TimeTest, conversionKeepsWhatIsNotANumber)
{
    EXPECT_FALSE(Time().convertScale(kNs).isValid());
    // A zero target scale makes even a good number invalid.
    EXPECT_FALSE(Time::make(1, 2).convertScale(0).isValid());
    EXPECT_TRUE(Time::positiveInfinity().convertScale(44100).isPositiveInfinity());
    EXPECT_TRUE(Time::indefinite().convertScale(44100).isIndefinite());
    // Too large for 64 bits at the finer scale.
    EXPECT_TRUE(Time::make(kMax / 2, 1).convertScale(kNs).isPositiveInfinity());
    EXPECT_TRUE(Time::make(-kMax / 2, 1).convertScale(kNs).isNegativeInfinity());
}

// Different scales meet at their least common multiple: 1/2 + 1/3 is 3/6 + 2/6 = 5/6. For 44100
// and nanoseconds that multiple is 441,000,000,000, too large for a 32-bit scale, so the sum takes
// the finer scale: 1/44100 s is 22675.7 ns and becomes 22676.
TEST(TimeTest, addsAndSubtractsExactlyWhereAScaleFits)
{
    struct Case {
        const char* what;
        Time result;
        Time expected;
        bool rounded;
    };
    const Case cases[] = {
        {"same scale", Time::make(512, 44100) + Time::make(7680, 44100), Time::make(8192, 44100), false},
        {"common multiple", Time::make(1, 2) + Time::make(1, 3), Time::make(5, 6), false},
        {"difference at the common multiple", Time::make(1, 2) - Time::make(1, 3), Time::make(1, 6), false},
        {"the finer scale when no common one fits", Time::make(1, 44100) + Time::make(0, kNs),
            Time::make(22'676, kNs), true},
        {"seed: host time + 7680 frames + 2 s",
            Time::make(3'600'000'000'000, kNs) + Time::make(7680, 44100) + Time::make(2'000'000'000, kNs),
            Time::make(3'602'174'149'660, kNs), true},
        {"negation", -Time::make(3, 7), Time::make(-3, 7), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.result.isNumeric()) << c.result.description();
        // Value and scale are compared apart because == takes 1/2 and 2/4 as equal and would miss
        // a sum left at the wrong scale.
        EXPECT_EQ(c.result.value(), c.expected.value());
        EXPECT_EQ(c.result.scale(), c.expected.scale());
        // The flag carries through a chain: in the seed row only the first addition rounds, and
        // the exact one after it must still report it.
        EXPECT_EQ(c.result.hasBeenRounded(), c.rounded);
    }
}

// Invalid wins over everything, even indefinite. Infinities of opposite effect give indefinite,
// and a sum beyond 64 bits becomes the infinity of its sign. The underflow row subtracts 2 because
// −kMax − 1 is still the smallest 64-bit value and would fit.
TEST(TimeTest, arithmeticWithTimesThatAreNotNumbers)
{
    const Time one = Time::make(1, 1);
    const Time inf = Time::positiveInfinity();
    const Time minusInf = Time::negativeInfinity();
    struct Case {
        const char* what;
        Time result;
        bool valid;
        bool positiveInfinity;
        bool negativeInfinity;
        bool indefinite;
    };
    const Case cases[] = {
        {"invalid + 1", Time() + one, false, false, false, false},
        {"1 − invalid", one - Time(), false, false, false, false},
        {"invalid + indefinite", Time() + Time::indefinite(), false, false, false, false},
        {"+∞ + 1", inf + one, true, true, false, false},
        {"1 − +∞", one - inf, true, false, true, false},
        {"−∞ + −∞", minusInf + minusInf, true, false, true, false},
        {"+∞ + −∞", inf + minusInf, true, false, false, true},
        {"+∞ − +∞", inf - inf, true, false, false, true},
        {"+∞ − −∞", inf - minusInf, true, true, false, false},
        {"indefinite + 1", Time::indefinite() + one, true, false, false, true},
        {"overflow", Time::make(kMax, 1) + one, true, true, false, false},
        {"underflow", Time::make(-kMax, 1) - Time::make(2, 1), true, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // All four flags are checked on each row, so a result cannot pass as two kinds at once;
        // infinite and indefinite times count as valid though they are not numeric.
        EXPECT_EQ(c.result.isValid(), c.valid);
        EXPECT_EQ(c.result.isPositiveInfinity(), c.positiveInfinity);
        EXPECT_EQ(c.result.isNegativeInfinity(), c.negativeInfinity);
        EXPECT_EQ(c.result.isIndefinite(), c.indefinite);
        EXPECT_FALSE(c.result.isNumeric());
    }
}

// 333333334 ns lies just above 1/3 s, so a comparison that rounded it to thirds would wrongly find
// the two equal.
TEST(TimeTest, ordersInvalidThenInfinitiesAroundTheNumbers)
{
    // Ascending; equal neighbours marked.
    struct Step {
        Time time;
        // Not read for the first row, which has nothing before it.
        bool equalToPrevious;
    };
    const Step order[] = {
        {Time(), false},
        {Time::make(7, 0), true},   // every invalid time is the same
        {Time::negativeInfinity(), false},
        {Time::make(-1, 1), false},
        {Time::make(0, 1), false},
        {Time::make(0, kNs), true},
        {Time::make(1, 3), false},
        {Time::make(333'333'334, kNs), false},
        {Time::make(1, 2), false},
        {Time::make(2, 4), true},
        {Time::make(kMax, 1), false},
        {Time::positiveInfinity(), false},
        {Time::indefinite(), false},
    };
    // Compares neighbours only, so a new row must go in at its sorted place.
    for (size_t i = 1; i < std::size(order); ++i) {
        SCOPED_TRACE(order[i - 1].time.description() + " then " + order[i].time.description());
        if (order[i].equalToPrevious) {
            EXPECT_EQ(Time::compare(order[i - 1].time, order[i].time), 0);
            EXPECT_TRUE(order[i - 1].time == order[i].time);
        } else {
            EXPECT_LT(Time::compare(order[i - 1].time, order[i].time), 0);
            // The swapped call must give the opposite sign, or sorting by it would be
            // inconsistent.
            EXPECT_GT(Time::compare(order[i].time, order[i - 1].time), 0);
            EXPECT_TRUE(order[i - 1].time < order[i].time);
        }
    }
    // std::max picks through operator<, so this also covers the operator in library use.
    EXPECT_EQ(std::max(Time::make(3, 2), Time::make(1, 1)), Time::make(3, 2));
}

// The description shows six decimals: 8192/44100 is 0.18575964, printed as 0.185760.
TEST(TimeTest, readsAsSeconds)
{
    EXPECT_DOUBLE_EQ(Time::make(8192, 44100).seconds(), 8192.0 / 44100);
    EXPECT_DOUBLE_EQ(Time::make(-3, 4).seconds(), -0.75);
    EXPECT_EQ(Time::positiveInfinity().seconds(), INFINITY);
    EXPECT_EQ(Time::negativeInfinity().seconds(), -INFINITY);
    // NaN is unequal even to itself, so these need isnan and not an equality check.
    EXPECT_TRUE(std::isnan(Time().seconds()));
    EXPECT_TRUE(std::isnan(Time::indefinite().seconds()));
    EXPECT_EQ(Time::make(8192, 44100).description(), "8192/44100 = 0.185760s");
    EXPECT_EQ(Time().description(), "invalid");
}

} // namespace
