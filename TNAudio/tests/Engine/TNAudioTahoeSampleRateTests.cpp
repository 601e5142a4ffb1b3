// TNAudioTahoeSampleRateTests: which system versions need the workaround, and what it does to a set of devices.
#include "TNAudioTahoeSampleRate.h"

#include "EngineTestWorld.h"
#include "TNAudioStandardDefaults.h"

#include "platform/System/OperatingSystemVersion.h"

#include <gtest/gtest.h>

using engine_test::EngineTestWorld;
using platform::system::OperatingSystemVersion;

namespace {

// Puts four simulated devices through TNAudioPrepareDevicesForTahoe under a chosen system version,
// then checks the returned set, the adjusted flag and the devices' own rates. The version and the
// compatibility switch must both be set before the call, since both decide whether anything
// changes. The version override is shared by the whole process, so the fixture's destructor clears
// it and a later test does not inherit it.
class TNAudioTahoeSampleRateTest : public testing::Test {
protected:
    ~TNAudioTahoeSampleRateTest() override { OperatingSystemVersion::setCurrent(std::nullopt); }

    HDXDeviceSet allDevices() const
    {
        return {test.device("Speakers"), test.device("Headphones"), test.device("Monitor"), test.device("Mic", true)};
    }

    EngineTestWorld test;
};

} // namespace

TEST_F(TNAudioTahoeSampleRateTest, OnlyTheFirstReleaseOf26NeedsIt)
{
    struct Row {
        OperatingSystemVersion version;
        bool needed;
    };
    const Row rows[] = {
        {{15, 7, 0}, false},
        {{26, 0, 0}, true},
        {{26, 0, 3}, true},
        {{26, 1, 0}, false},
        {{27, 0, 0}, false},
    };
    // The switch stays on for all rows, so the version alone decides the outcome.
    TNAudioDefaultsSet(TNAudioTahoeSampleRateCompatibilityModeKey, platform::foundation::Value(true));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.version.description());
        OperatingSystemVersion::setCurrent(row.version);
        EXPECT_EQ(TNAudioNeedsTahoeSampleRateWorkaround(), row.needed);
        bool adjusted = false;
        auto prepared = TNAudioPrepareDevicesForTahoe(allDevices(), adjusted);
        // Where the workaround applies, Monitor is dropped and three of the four devices remain.
        EXPECT_EQ(prepared.size(), row.needed ? 3u : 4u);
        EXPECT_EQ(adjusted, row.needed);
        // Back to where the next row starts.
        test.device("Headphones")->setSampleRate(44100);
        // A row that needs the workaround moves Headphones to 48000. Without the way back to
        // 44100, the row for 26.0.3 would find them already at the system rate and report no
        // adjustment.
        test.world.runUntilIdle();
    }
}

TEST_F(TNAudioTahoeSampleRateTest, WithTheSwitchOffNothingChanges)
{
    OperatingSystemVersion::setCurrent(OperatingSystemVersion{26, 0, 1});
    bool adjusted = false;
    // 26.0.1 needs the workaround by its version, so only the switch, left unset here, can hold it
    // back.
    EXPECT_EQ(TNAudioPrepareDevicesForTahoe(allDevices(), adjusted), allDevices());
    EXPECT_FALSE(adjusted);
    EXPECT_EQ(test.device("Headphones")->sampleRate(), 44100);
}

TEST_F(TNAudioTahoeSampleRateTest, OutputsFollowTheSystemOutputOrAreLeftOut)
{
    OperatingSystemVersion::setCurrent(OperatingSystemVersion{26, 0, 0});
    TNAudioDefaultsSet(TNAudioTahoeSampleRateCompatibilityModeKey, platform::foundation::Value(true));
    bool adjusted = false;
    auto prepared = TNAudioPrepareDevicesForTahoe(allDevices(), adjusted);
    test.world.runUntilIdle();

    EXPECT_TRUE(adjusted);
    EXPECT_EQ(prepared, (HDXDeviceSet{test.device("Speakers"), test.device("Headphones"), test.device("Mic", true)}));
    EXPECT_EQ(test.device("Headphones")->sampleRate(), 48000) << "switched to the system output's rate";
    EXPECT_EQ(test.device("Monitor")->sampleRate(), 44100) << "left out, untouched";

    // A device already at the system rate stays and adjusts nothing.
    bool again = false;
    EXPECT_EQ(TNAudioPrepareDevicesForTahoe({test.device("Headphones")}, again), HDXDeviceSet{test.device("Headphones")});
    EXPECT_FALSE(again);
}
