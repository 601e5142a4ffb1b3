#include <gtest/gtest.h>

#include "outside/Wireloom/testing/WLTestSignals.h"
#include "WL10BandEqualizerNode.h"
#include "WLFilterNodes.h"
#include "WLParametricEqualizerNode.h"
#include "WLSimpleCompressorNode.h"
#include "WLVolumeNode.h"

using namespace wireloom_testing;

TEST(NodeProcessing, CutoffFiltersAreThreeDecibelsDownAtTheirCutoff)
{
    struct Case {
        const char* name;
        bool lowPass;
        float cutoff;
        double frequency;
        double expectedDB;
        double tolerance;
    };
    const Case cases[] = {
        {"low pass at its cutoff", true, 1000, 1000, -3.01, 0.05},
        {"low pass a decade below", true, 1000, 100, 0, 0.05},
        {"low pass two octaves above", true, 1000, 4000, -24.1, 0.6},
        {"low pass at a low cutoff", true, 120, 120, -3.01, 0.05},
        {"high pass at its cutoff", false, 1000, 1000, -3.01, 0.05},
        {"high pass a decade above", false, 1000, 10000, 0, 0.05},
        {"high pass two octaves below", false, 1000, 250, -24.1, 0.6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<WLCutoffFilterNode> node;
        if (c.lowPass)
            node = std::make_shared<WLLowPassFilterNode>();
        else
            node = std::make_shared<WLHiPassFilterNode>();
        node->setCutoffFrequency(c.cutoff);
        EXPECT_NEAR(measuredGainDB(*node, c.frequency), c.expectedDB, c.tolerance);
    }
}

TEST(NodeProcessing, ParametricBandsSoundAsTheirCoefficientsSay)
{
    struct Case {
        const char* name;
        int type;
        float frequency;
        float gain;
        float q;
        double probe;
    };
    const Case cases[] = {
        {"peak at its frequency", 0, 1000, 6, 1, 1000},
        {"cut at its frequency", 0, 2500, -9, 4, 2500},
        {"peak an octave away", 0, 1000, 6, 1, 2000},
        {"low shelf below", 6, 200, 5, 0.7f, 50},
        {"high shelf above", 7, 4000, -6, 0.7f, 12000},
        {"high pass", 1, 300, 0, 0.7071f, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto band = std::make_shared<WLParametricBand>();
        band->setType(c.type), band->setFrequency(c.frequency), band->setGain(c.gain), band->setQ(c.q);
        auto node = std::make_shared<WLParametricEqualizerNode>();
        node->setBands({band});
        const double predicted = responseDB(band->coefficientsForRate(kRate), c.probe, kRate);
        EXPECT_NEAR(measuredGainDB(*node, c.probe), predicted, 0.05);
        if (c.type == 0 && c.probe == c.frequency) {
            EXPECT_NEAR(predicted, c.gain, 0.01);
        }
    }
}

TEST(NodeProcessing, ABandEditedAfterItWasHandedOverReachesTheSound)
{
    auto band = std::make_shared<WLParametricBand>();
    auto node = std::make_shared<WLParametricEqualizerNode>();
    node->setBands({band});
    EXPECT_NEAR(measuredGainDB(*node, 1000), 0, 0.01);
    band->setGain(8);
    EXPECT_NEAR(measuredGainDB(*node, 1000), 8, 0.05);
}

TEST(NodeProcessing, CompressorRatioMatchesItsPush)
{
    struct Case {
        float push;
        double ratio;
    };
    for (const Case c : {Case{1, 10}, Case{0.5f, 5.5}, Case{0.7f, 7.3}, Case{0, 1}}) {
        SCOPED_TRACE(c.push);
        auto node = std::make_shared<WLSimpleCompressorNode>();
        node->setPush(c.push);
        // Two tones above the threshold, 6 dB apart.
        const double quiet = measuredGainDB(*node, 1000, std::pow(10.0, -12.0 / 20)) - 12;
        const double loud = measuredGainDB(*node, 1000, std::pow(10.0, -6.0 / 20)) - 6;
        EXPECT_NEAR(6 / (loud - quiet), c.ratio, c.ratio * 0.03);
    }
}

TEST(NodeProcessing, CompressorLeavesQuietSignalsAndAppliesMakeup)
{
    auto node = std::make_shared<WLSimpleCompressorNode>();
    node->setPush(1);
    EXPECT_NEAR(measuredGainDB(*node, 440, std::pow(10.0, -40.0 / 20)), 0, 0.05);
    node->setMakeup(0.5f);
    EXPECT_NEAR(measuredGainDB(*node, 440, std::pow(10.0, -40.0 / 20)), 20 * std::log10(0.5), 0.05);
}

TEST(NodeProcessing, TenBandEqualizerBoostsOnlyNearItsBand)
{
    auto node = std::make_shared<WL10BandEqualizerNode>();
    ASSERT_TRUE(node->setGain(6, 5));
    EXPECT_NEAR(measuredGainDB(*node, 1000), 6, 0.05);
    EXPECT_NEAR(measuredGainDB(*node, 62.5), 0, 0.1);
    node->setPreampGain(-6);
    EXPECT_NEAR(measuredGainDB(*node, 62.5), -6, 0.1);
}

TEST(NodeProcessing, TenBandEqualizerRefusesBandsOutsideItsTen)
{
    auto node = std::make_shared<WL10BandEqualizerNode>();
    for (int band : {-1, 10, 11, -2147483647 - 1, 2147483647}) {
        SCOPED_TRACE(band);
        EXPECT_FALSE(node->setGain(3, band));
        EXPECT_FALSE(node->gainForBand(band).has_value());
    }
    EXPECT_TRUE(node->setGain(3, 9));
    EXPECT_EQ(node->gainForBand(9), 3.0f);
    EXPECT_FALSE(node->setGain(NAN, 2));
    EXPECT_EQ(node->gainForBand(2), 0.0f);
}

TEST(NodeProcessing, VolumeScalesMutesAndBypassLeavesTheSignal)
{
    auto node = std::make_shared<WLVolumeNode>();
    node->setGain(0.5f);
    node->setOverdrive(2);
    EXPECT_NEAR(measuredGainDB(*node, 440), 0, 0.01);
    node->setOverdrive(1);
    EXPECT_NEAR(measuredGainDB(*node, 440), 20 * std::log10(0.5), 0.01);
    node->setBypass(true);
    EXPECT_NEAR(measuredGainDB(*node, 440), 0, 0.0001);
    node->setBypass(false);
    node->setMuted(true);
    std::vector<float> samples(64, 0.5f);
    float* channels[1] = {samples.data()};
    node->process(channels, 1, 64);
    EXPECT_EQ(samples[10], 0.0f);
}
