// TNAudioMeterLevelsTests: levels the daemon stand-in measures in shared memory while a simulated application plays a tone.
#include "TNAudioMeter.h"

#include "MeterTestWorld.h"

#include "HDXMeteredLevel.h"

#include <gtest/gtest.h>

#include <cmath>

using meter_test::bundleReference;
using meter_test::MeterTestWorld;
using Strategy = TNMeterActivationStrategy;

// A sine at -6 dB full scale peaks at -6 dB and has an RMS level 3 dB lower.
TEST(TNAudioMeterLevels, AnApplicationsToneIsReadAtTheLevelItPlays)
{
    MeterTestWorld test;
    auto meter = TNAudioMeterManager::shared()->createMeter(TNAudioMeterConfig(std::string(HDXMeterVarietyApplication),
        {test.device("Speakers")}, {bundleReference("com.example.player")}, false, Strategy::alwaysActive));
    test.settle();
    EXPECT_EQ(meter->peakStereoMax(), 0);

    test.play(501, true);
    test.settle();
    ASSERT_TRUE(meter->active());
    ASSERT_TRUE(meter->daemonMeter()->isConnected());
    const auto peaks = meter->daemonMeter()->peakDecibels();
    const auto rms = meter->daemonMeter()->rmsDecibels();
    ASSERT_EQ(peaks.size(), 2u);
    for (size_t channel = 0; channel < peaks.size(); ++channel) {
        SCOPED_TRACE(channel);
        EXPECT_NEAR(peaks[channel], -6.0, 0.1);
        EXPECT_NEAR(rms[channel], -6.0 - 10 * std::log10(2.0), 0.1);
    }
    EXPECT_NEAR(meter->peakStereoMax(), HDXMeteredLevel(-6.0f), 0.01);
    EXPECT_NEAR(meter->rmsStereoMax(), HDXMeteredLevel(-9.03f), 0.01);
    EXPECT_EQ(meter->clipStereoMax(), 0);

    // The radio is not among the meter's processes: what it plays is not heard.
    test.play(502, true);
    test.settle();
    EXPECT_NEAR(meter->daemonMeter()->peakDecibels()[0], -6.0, 0.1);
}
