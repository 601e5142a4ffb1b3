/*
 * Each test sets up one audio node, passes samples through it and checks either the level that
 * comes out or single output samples. Most level checks go through measuredGainDB, which gives a
 * tone's gain in decibels at one frequency; the others call prepare and process by hand on float
 * buffers that the node overwrites in place. Tests with a table run each row on a node of its own
 * and name the row through SCOPED_TRACE. The audio unit tests also need a component registry,
 * which their fixture makes current before each test and clears after it.
 */
#include <gtest/gtest.h>

#include "outside/Wireloom/testing/WLTestSignals.h"
#include "WL10BandEqualizerNode.h"
#include "WLFilterNodes.h"
#include "WLParametricEqualizerNode.h"
#include "WLSimpleCompressorNode.h"
#include "WLVolumeNode.h"
#include "WLAudioUnitNode.h"
#include "WLDerazUzodeNode.h"
#include "WLSpeechDenoiseNode.h"
#include "WLStereoNodes.h"
#include "WLSyncNode.h"
#include "platform/AudioToolbox/BuiltInUnits.h"
#include "platform/AudioToolbox/ComponentRegistry.h"
#include "platform/CoreAudio/ObjectReference.h"

using Value = platform::foundation::Value;

using namespace wireloom_testing;

// The expected levels are those of a second-order Butterworth filter, 10 * log10(1 + r^4) down,
// where r is how far the tone lies beyond the cutoff. At the cutoff r is 1, which gives 3.01 dB.
// Two octaves out r is 4, and 10 * log10(257) gives 24.1 dB. Those far rows have a wider tolerance
// than the rest.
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

// The expected level is worked out from the band's own coefficients at the probe frequency, so
// this checks that the node applies them, whatever the band type.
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
        // Comparing sound with coefficients would not notice coefficients that are wrong
        // themselves. A type 0 band probed at its own frequency must show exactly its set gain,
        // which gives a check independent of them.
        if (c.type == 0 && c.probe == c.frequency) {
            EXPECT_NEAR(predicted, c.gain, 0.01);
        }
    }
}

// The node has to keep following the shared band object: setBands is not called again after the
// edit. Only the gain is set, so the 8 dB expected at 1000 Hz also rests on a new band's default
// type and frequency.
TEST(NodeProcessing, ABandEditedAfterItWasHandedOverReachesTheSound)
{
    auto band = std::make_shared<WLParametricBand>();
    auto node = std::make_shared<WLParametricEqualizerNode>();
    node->setBands({band});
    EXPECT_NEAR(measuredGainDB(*node, 1000), 0, 0.01);
    band->setGain(8);
    EXPECT_NEAR(measuredGainDB(*node, 1000), 8, 0.05);
}

// The expected ratios follow 1 + 9 * push, so 0.5 gives 5.5 and 0 gives 1, which is no
// compression.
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
        // Adding the input level to the measured gain gives the output level. The inputs lie 6 dB
        // apart, so at a ratio of 10 the outputs should lie only 0.6 dB apart, and 6 / 0.6 gives
        // the ratio back. Makeup or a fixed gain would cancel out in the difference.
        const double loud = measuredGainDB(*node, 1000, std::pow(10.0, -6.0 / 20)) - 6;
        EXPECT_NEAR(6 / (loud - quiet), c.ratio, c.ratio * 0.03);
    }
}

// A tone at -40 dB has an amplitude of 0.01 and must pass unchanged even at full push. Makeup is a
// linear factor, not decibels, so 0.5 lowers the same tone by 6.02 dB.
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
    // The gain comes first and the band index second. Band 5 is the one heard at 1000 Hz; 62.5 Hz
    // lies four octaves below it, where almost nothing of the boost may remain.
    ASSERT_TRUE(node->setGain(6, 5));
    EXPECT_NEAR(measuredGainDB(*node, 1000), 6, 0.05);
    EXPECT_NEAR(measuredGainDB(*node, 62.5), 0, 0.1);
    // The preamp acts on the whole signal, so the tone that the boosted band left alone now drops
    // by 6 dB.
    node->setPreampGain(-6);
    EXPECT_NEAR(measuredGainDB(*node, 62.5), -6, 0.1);
}

TEST(NodeProcessing, TenBandEqualizerRefusesBandsOutsideItsTen)
{
    auto node = std::make_shared<WL10BandEqualizerNode>();
    // The values just outside 0 to 9 are joined by both ends of the int range, where index
    // arithmetic could overflow. The smallest int is written as a subtraction because 2147483648
    // does not fit an int literal.
    for (int band : {-1, 10, 11, -2147483647 - 1, 2147483647}) {
        SCOPED_TRACE(band);
        EXPECT_FALSE(node->setGain(3, band));
        EXPECT_FALSE(node->gainForBand(band).has_value());
    }
    EXPECT_TRUE(node->setGain(3, 9));
    EXPECT_EQ(node->gainForBand(9), 3.0f);
    // A gain that is not a number is refused even for a valid band, and the band keeps its earlier
    // gain of 0.
    EXPECT_FALSE(node->setGain(NAN, 2));
    EXPECT_EQ(node->gainForBand(2), 0.0f);
}

TEST(NodeProcessing, VolumeScalesMutesAndBypassLeavesTheSignal)
{
    auto node = std::make_shared<WLVolumeNode>();
    node->setGain(0.5f);
    // Gain and overdrive multiply: 0.5 * 2 is 1, hence 0 dB. With overdrive back at 1, the gain
    // alone gives -6.02 dB.
    node->setOverdrive(2);
    EXPECT_NEAR(measuredGainDB(*node, 440), 0, 0.01);
    node->setOverdrive(1);
    EXPECT_NEAR(measuredGainDB(*node, 440), 20 * std::log10(0.5), 0.01);
    node->setBypass(true);
    EXPECT_NEAR(measuredGainDB(*node, 440), 0, 0.0001);
    node->setBypass(false);
    // Silence has no finite level in decibels, so muting is checked on a sample instead of through
    // measuredGainDB.
    node->setMuted(true);
    std::vector<float> samples(64, 0.5f);
    float* channels[1] = {samples.data()};
    node->process(channels, 1, 64);
    EXPECT_EQ(samples[10], 0.0f);
}

namespace {

// Steady stereo input through one node: the two sides' levels after it.
std::pair<float, float> stereoThrough(WLNode& node, float left, float right)
{
    node.prepare(kRate);
    std::vector<float> l(64, left), r(64, right);
    float* channels[2] = {l.data(), r.data()};
    node.process(channels, 2, 64);
    // Both inputs are constant, so the last of the 64 frames stands for the level on each side.
    return {l[63], r[63]};
}

} // namespace

TEST(NodeProcessing, BalanceAndPanPlaceTheSides)
{
    struct Case {
        const char* name;
        bool pan;
        float amount;
        float left;
        float right;
    };
    // Balance only lowers the side it moves away from: at 0.5 the left becomes 0.5 * 0.5 = 0.25
    // and the right stays. Pan moves that share across instead, so the sum stays 0.75: at -0.5 the
    // right keeps 0.125 and the left gets 0.5 + 0.125 = 0.625.
    const Case cases[] = {
        {"balance centred", false, 0, 0.5f, 0.25f},
        {"balance half right lowers the left", false, 0.5f, 0.25f, 0.25f},
        {"balance full left silences the right", false, -1, 0.5f, 0},
        {"pan centred", true, 0, 0.5f, 0.25f},
        {"pan full right puts both on the right", true, 1, 0, 0.75f},
        {"pan half left", true, -0.5f, 0.625f, 0.125f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<WLNode> node;
        if (c.pan) {
            auto pan = std::make_shared<WLPanNode>();
            pan->setPan(c.amount);
            node = pan;
        } else {
            auto balance = std::make_shared<WLBalanceNode>();
            balance->setBalance(c.amount);
            node = balance;
        }
        const auto [left, right] = stereoThrough(*node, 0.5f, 0.25f);
        EXPECT_FLOAT_EQ(left, c.left);
        EXPECT_FLOAT_EQ(right, c.right);
    }
}

TEST(NodeProcessing, SyncDelaysByItsMillisecondsAndMovesWhileRunning)
{
    auto node = std::make_shared<WLSyncNode>();
    node->setDelay(10);
    node->prepare(kRate);
    // Sends a single 1 followed by zeros in blocks of up to 256 frames and returns the index where
    // it comes out. A delay longer than a block therefore has to carry over between process calls.
    // If the impulse never appears, the result equals the frame count.
    auto impulseAt = [&](size_t frames) {
        std::vector<float> samples(frames, 0.0f);
        samples[0] = 1;
        float* channels[1] = {samples.data()};
        for (size_t start = 0; start < frames; start += 256) {
            float* block[1] = {channels[0] + start};
            node->process(block, 1, static_cast<uint32_t>(std::min<size_t>(256, frames - start)));
        }
        return std::find(samples.begin(), samples.end(), 1.0f) - samples.begin();
    };
    // At 48000 frames a second 10 ms are 480 frames, which puts the impulse in the second block.
    EXPECT_EQ(impulseAt(2048), 480);
    node->setDelay(0);
    EXPECT_EQ(impulseAt(256), 0);
    // The line keeps what passed before: re-prepared, it holds no earlier impulse.
    node->setDelay(1000);
    node->prepare(kRate);
    EXPECT_EQ(impulseAt(50000), 48000);
}

// With the effect on, a quiet 0.1 is doubled, which is 6.02 dB. Doubling the loud samples would
// pass full scale, so they have to be bent back to at most 1, while 0.9 must still come out above
// the knee.
TEST(NodeProcessing, DerazUzodeBoostsQuietSoundsAndKeepsPeaksBelowFullScale)
{
    auto node = std::make_shared<WLDerazUzodeNode>();
    EXPECT_NEAR(measuredGainDB(*node, 440, 0.1), 0, 0.0001);
    node->setMagicOn(true);
    EXPECT_NEAR(measuredGainDB(*node, 440, 0.1), 6.02, 0.01);
    std::vector<float> loud{0.9f, -1.0f, 4.0f};
    float* channels[1] = {loud.data()};
    node->process(channels, 1, 3);
    for (float sample : loud)
        EXPECT_LE(std::fabs(sample), 1.0f);
    EXPECT_GT(loud[0], WLDerazUzodeNode::kKnee);
}

TEST(NodeProcessing, SpeechDenoiseLowersSteadyNoiseAndPassesWhatRisesAboveIt)
{
    auto node = std::make_shared<WLSpeechDenoiseNode>();
    node->prepare(kRate);
    uint32_t seed = 1;
    auto block = [&](float level) {
        std::vector<float> samples(512);
        for (auto& sample : samples) {
            // A generator with a fixed seed gives the same noise on every run, and the unsigned
            // product wraps around by design. The top 24 bits fit a float exactly and are scaled
            // to the range from -1 up to just below 1. The seed carries on from block to block, so
            // the blocks differ.
            seed = seed * 1664525u + 1013904223u;
            sample = level * (float(seed >> 8) / float(1 << 24) * 2 - 1);
        }
        // Processing overwrites the samples, so a copy of the input is kept to compare with.
        const std::vector<float> input = samples;
        float* channels[1] = {samples.data()};
        node->process(channels, 1, 512);
        double in = 0, out = 0;
        // Only the second half of the block counts, so a gain still moving in the first half does
        // not blur the result.
        for (size_t i = 256; i < 512; ++i)
            in += double(input[i]) * input[i], out += double(samples[i]) * samples[i];
        return 10 * std::log10(out / in);
    };
    double noiseDB = 0;
    // Forty blocks of 512 frames let the node settle on the steady noise as background; only the
    // last block's level is kept.
    for (int i = 0; i < 40; ++i)
        noiseDB = block(0.01f);
    EXPECT_NEAR(noiseDB, -20, 1);
    EXPECT_LT(node->vadProbability(), 0.1f);
    // The jump from 0.01 to 0.5 gets one block to take effect, and the next one is measured.
    block(0.5f);
    EXPECT_NEAR(block(0.5f), 0, 0.5);
    EXPECT_EQ(node->vadProbability(), 1.0f);
    EXPECT_EQ(node->valueForKey("vadProbability"), Value(1.0f));
}

// Gives every test a registry with only the built-in units, so plugins installed on the machine
// cannot change the outcome.
class AudioUnitNodeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_registry = platform::audiotoolbox::ComponentRegistry::create({.builtInUnits = true, .lv2Plugins = false, .lv2Path = {}});
        platform::audiotoolbox::ComponentRegistry::setCurrent(m_registry);
    }
    void TearDown() override { platform::audiotoolbox::ComponentRegistry::setCurrent(nullptr); }

    // The built-in gain unit's settings with its gain at `dB`, as the unit itself writes them.
    static Value gainSettings(float dB)
    {
        AudioComponentDescription search{kAudioUnitType_Effect, kFourCC("gain"), platform::audiotoolbox::kBuiltInManufacturer, 0, 0};
        AudioUnit unit = nullptr;
        // EXPECT is used throughout because the ASSERT macros return without a value, which a
        // function returning a Value does not allow.
        EXPECT_EQ(AudioComponentInstanceNew(AudioComponentFindNext(nullptr, &search), &unit), noErr);
        EXPECT_EQ(AudioUnitSetParameter(unit, 0, kAudioUnitScope_Global, 0, dB, 0), noErr);
        platform::coreaudio::ObjectReference state = nullptr;
        UInt32 size = sizeof state;
        EXPECT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state, &size), noErr);
        // The property call hands over a reference, which is adopted here so that it is released
        // in the end. If no state came back, an empty Value is returned.
        auto settings = platform::coreaudio::adoptObjectReference(&state);
        (void)AudioComponentInstanceDispose(unit);
        return settings.value_or(Value());
    }

    std::shared_ptr<platform::audiotoolbox::ComponentRegistry> m_registry;
};

// The gains are chosen for easy factors: 6.0206 dB doubles a sample and -6.0206 dB halves it, so
// 0.5 becomes 0.25.
TEST_F(AudioUnitNodeTest, TheUnitAndItsSettingsShapeTheSound)
{
    auto node = std::make_shared<WLAudioUnitNode>();
    node->setAUDescriptorUID("aufx.TnTs.gain");
    node->setAUSettings(gainSettings(6.0206f));
    EXPECT_NEAR(measuredGainDB(*node, 440), 6.02, 0.01);
    EXPECT_EQ(node->error(), "");
    // Settings handed over while the unit runs reach the sound.
    node->setAUSettings(gainSettings(-6.0206f));
    std::vector<float> samples(512, 0.5f);
    float* channels[2] = {samples.data(), samples.data()};
    node->process(channels, 1, 512);
    EXPECT_NEAR(samples[100], 0.25f, 1e-4f);
    node->setBypass(true);
    EXPECT_NEAR(measuredGainDB(*node, 440), 0, 0.0001);
}

// Each row fails for a different reason, yet the outcome is the same: the sound passes unchanged,
// error() has a text and there are no instance settings.
TEST_F(AudioUnitNodeTest, AUnitThatCannotRunLeavesTheSignalAndSaysWhy)
{
    struct Case {
        const char* name;
        const char* uid;
        uint32_t channels;
    };
    const Case cases[] = {
        {"not a component uid", "gain", 2},
        {"no such unit", "aufx.TnTs.none", 2},
        {"a mono unit asked for two channels", "aufx.TnTs.mono", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto node = std::make_shared<WLAudioUnitNode>();
        node->setAUDescriptorUID(c.uid);
        node->setChannelCount(c.channels);
        EXPECT_NEAR(measuredGainDB(*node, 440), 0, 0.0001);
        EXPECT_NE(node->error(), "");
        EXPECT_EQ(node->instanceSettings(), std::nullopt);
    }
}

TEST(NodeProcessing, VolumeGlidesToANewGainOverItsSmoothingDuration)
{
    auto node = std::make_shared<WLVolumeNode>();
    node->setSmoothingDuration(0.01);
    node->prepare(kRate);
    // The gain changes after prepare, so the glide starts from the gain of 1 the node had until
    // then.
    node->setGain(0);
    std::vector<float> samples(1024, 1.0f);
    float* channels[1] = {samples.data()};
    node->process(channels, 1, 1024);
    // 480 frames from 1 to 0 in even steps, then silence.
    EXPECT_NEAR(samples[0], 1 - 1 / 480.0f, 1e-4f);
    // Index 239 is the 240th of 480 steps, the middle of the glide.
    EXPECT_NEAR(samples[239], 0.5f, 1e-3f);
    EXPECT_EQ(samples[480], 0.0f);
    EXPECT_EQ(samples[1023], 0.0f);
    // With no smoothing time, the new gain already holds for the first sample.
    node->setSmoothingDuration(0);
    node->setGain(0.5f);
    std::fill(samples.begin(), samples.end(), 1.0f);
    node->process(channels, 1, 16);
    EXPECT_EQ(samples[0], 0.5f);
}
