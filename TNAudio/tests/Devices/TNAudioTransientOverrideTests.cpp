// TNAudioTransientOverrideTests: values expire on the main queue, each from its own set, and a gone table's removals do nothing.
#include "TNAudioTransientOverride.h"

#include <gtest/gtest.h>

#include "frmks/HDX/tests/Devices/DeviceTestWorld.h"

using namespace std::chrono_literals;
using devices_test::DeviceTestWorld;

namespace {

// Checks a table that keeps a value per device for a set number of seconds, on a virtual clock so
// that expiry is tested to the millisecond. Each test sets values, advances the clock to just
// before and then onto the expected moment, and reads the table back. The world member comes first
// because the two devices are looked up from it while the fixture is constructed.
class TransientOverride : public ::testing::Test {
protected:
    DeviceTestWorld world;
    std::shared_ptr<HDXDevice> speakers = world.device("Speakers", false);
    std::shared_ptr<HDXDevice> microphone = world.device("Mic", true);
};

} // namespace

TEST_F(TransientOverride, AValueLastsItsExpiryAndEachDeviceCountsFromItsOwnSet)
{
    ASSERT_TRUE(speakers && microphone);
    TNAudioTransientOverride<double> table(2.0);
    EXPECT_FALSE(table.get(speakers));
    table.set(0.5, speakers);
    EXPECT_EQ(table.get(speakers), 0.5);
    world.world.advance(1s);
    table.set(0.25, microphone);
    // This makes 1.999 s since the speakers' set, one millisecond short of the expiry. The
    // microphone was set at 1 s, so it lasts until 3 s.
    world.world.advance(999ms);
    EXPECT_EQ(table.get(speakers), 0.5);
    world.world.advance(1ms);
    EXPECT_FALSE(table.get(speakers));
    EXPECT_EQ(table.get(microphone), 0.25);
    world.world.advance(1s);
    EXPECT_FALSE(table.get(microphone));
}

TEST_F(TransientOverride, ALaterSetLastsItsOwnExpiryNotTheEarliers)
{
    ASSERT_TRUE(speakers);
    TNAudioTransientOverride<int> table(2.0);
    table.set(1, speakers);
    world.world.advance(1s);
    table.set(2, speakers);
    world.world.advance(1s);
    EXPECT_EQ(table.get(speakers), 2) << "the first set's removal leaves the second value alone";
    world.world.advance(999ms);
    EXPECT_EQ(table.get(speakers), 2);
    world.world.advance(1ms);
    EXPECT_FALSE(table.get(speakers));
}

TEST_F(TransientOverride, AZeroExpiryEndsOnTheMainQueuesNextTurn)
{
    ASSERT_TRUE(speakers);
    TNAudioTransientOverride<int> table(0.0);
    table.set(7, speakers);
    EXPECT_EQ(table.get(speakers), 7) << "the main thread sees it until its queue turns";
    world.world.advance(0ms); // what is due now, and no later
    EXPECT_FALSE(table.get(speakers));
}

TEST_F(TransientOverride, RemovalsOfAGoneTableDoNothing)
{
    ASSERT_TRUE(speakers);
    auto table = std::make_unique<TNAudioTransientOverride<std::string>>(2.0);
    table->set("gone", speakers);
    table.reset();
    // A removal that reached into the table now would read freed memory (AddressSanitizer's builds catch it).
    world.world.advance(3s);
    // The old table's removal came due at 2 s and the clock now stands at 3 s. The fresh value is
    // read at 4 s, inside its own two seconds.
    TNAudioTransientOverride<std::string> fresh(2.0);
    fresh.set("kept", speakers);
    world.world.advance(1s);
    EXPECT_EQ(fresh.get(speakers), "kept");
}
