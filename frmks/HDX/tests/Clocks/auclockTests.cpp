// auclockTests: the rational approximation and the exact host/sample mapping of the C clock.
#include "auclock.h"

#include "autimebase.h"

#include "platform/Dispatch/testing/World.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using platform::testing::World;

namespace {

// Lets unique_ptr release the C object. unique_ptr doesn't call its deleter for null, so a refused
// creation needs no special case.
struct Destroy {
    void operator()(auclock* clock) const { auclock_destroy(clock); }
};
using Clock = std::unique_ptr<auclock, Destroy>;

} // namespace

// Values with a small binary fraction must come back exactly and in lowest terms: 44100.5 is
// 88201/2. The sign is in the numerator, as the denominator is unsigned. Other values must stay
// within 2^48 in the denominator and within a relative error of 1e-13.
TEST(auclock, RationalApproximationIsExactWherePossibleAndBoundedElsewhere)
{
    struct Row { const char* name; double value; int64_t numerator; uint64_t denominator; };
    const Row rows[] = {
        {"integer", 48000, 48000, 1},
        {"half", 44100.5, 88201, 2},
        {"negative quarter", -0.25, -1, 4},
        {"host frequency of 125/3", 24e6, 24000000, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auclock_fraction f = auclock_rational(row.value);
        EXPECT_EQ(f.numerator, row.numerator);
        EXPECT_EQ(f.denominator, row.denominator);
    }
    // 0.1 and 1/3 have power-of-two expansions with denominators far beyond 2^48.
    for (double value : {0.1, 1.0 / 3.0, 44100.0 / 1.0001, 48000.0 / 7.0}) {
        SCOPED_TRACE(value);
        const auclock_fraction f = auclock_rational(value);
        // The bound itself is allowed. The table above expects much smaller denominators, so it
        // doesn't test this limit.
        EXPECT_LE(f.denominator, uint64_t(1) << 48);
        EXPECT_GT(f.denominator, 0u);
        EXPECT_NEAR(double(f.numerator) / double(f.denominator), value, std::fabs(value) * 1e-13);
    }
    EXPECT_EQ(auclock_rational(1.0 / 3.0).denominator % 3, 0u) << "1/3 is found as a multiple of thirds";
}

// Checks the mapping around an epoch, the pair (host time, sample 1000), which must hold exactly,
// and then forwards, backwards and through a round trip. The half-frame rate shows that fractional
// rates don't drift: ten seconds at 44100.5 are exactly 441005 frames.
TEST(auclock, MapsHostAndSampleTimeExactly)
{
    struct Row { const char* name; uint32_t numerator; uint32_t denominator; double rate; };
    const Row rows[] = {
        {"1/1 timebase, 48k", 1, 1, 48000},
        {"125/3 timebase, 44.1k", 125, 3, 44100},
        {"125/3 timebase, 44100.5", 125, 3, 44100.5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        World::Options options;
        options.timebase = {row.numerator, row.denominator};
        World world(options);
        // Ticks per second: 1e9 for the 1/1 timebase, 24e6 for 125/3.
        const double frequency = autimebase_frequency(autimebase_get_shared());
        // Far above ten seconds of ticks, so the subtraction before the epoch further down can't
        // wrap below zero.
        const uint64_t epoch = 100'000'000'000'000;
        Clock clock(auclock_create(epoch, 1000, row.rate));
        ASSERT_TRUE(clock);
        EXPECT_EQ(auclock_epoch_abstime(clock.get()), epoch);
        EXPECT_EQ(auclock_epoch_sampletime(clock.get()), 1000);
        EXPECT_EQ(auclock_rate(clock.get()), row.rate);
        EXPECT_EQ(auclock_abstime_to_sampletime(clock.get(), epoch), 1000) << "the epoch maps to itself";
        // Ten seconds of host ticks are ten seconds of frames, to the frame.
        const auto tenSeconds = static_cast<uint64_t>(std::llround(frequency * 10));
        EXPECT_EQ(auclock_abstime_to_sampletime(clock.get(), epoch + tenSeconds), 1000 + std::llround(row.rate * 10));
        // The epoch, the frame after it and one far away. A frame spans hundreds of ticks (24e6 /
        // 44100 is about 544), so rounding its host time to a whole tick can't move it to a
        // neighbouring frame.
        for (int64_t s : {int64_t(1000), int64_t(1001), int64_t(48000 * 3600)}) {
            SCOPED_TRACE(s);
            const uint64_t host = auclock_sampletime_to_abstime(clock.get(), s);
            EXPECT_EQ(auclock_abstime_to_sampletime(clock.get(), host), s) << "a frame's host time maps back to it";
        }
        // Before the epoch the same mapping continues backwards.
        EXPECT_EQ(auclock_abstime_to_sampletime(clock.get(), epoch - tenSeconds), 1000 - std::llround(row.rate * 10));
        // Strictly earlier: one frame is many ticks, so frame 999 may not round onto the epoch.
        EXPECT_LT(auclock_sampletime_to_abstime(clock.get(), 999), epoch);

        // The copy has its own handle and is destroyed separately. At 777 ticks after the epoch it
        // must agree with its source.
        Clock copy(auclock_create_copy(clock.get()));
        EXPECT_EQ(auclock_abstime_to_sampletime(copy.get(), epoch + 777), auclock_abstime_to_sampletime(clock.get(), epoch + 777));
    }
}

// A refused rate gives null instead of a clock. Infinity is positive and NaN is neither, but both
// are refused as well.
TEST(auclock, RefusesRatesThatAreNotPositive)
{
    for (double rate : {0.0, -48000.0, double(NAN), double(INFINITY)}) {
        SCOPED_TRACE(rate);
        EXPECT_EQ(auclock_create(0, 0, rate), nullptr);
    }
}
