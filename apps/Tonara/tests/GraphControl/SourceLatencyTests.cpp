// SourceLatencyTests: the effects' latency of a source and the pass-through delay that waits for a shared
// graph.
#include <cmath>
#include <limits>

#include "GraphSourceTesting.h"
#include "TNModelSourceLatency.h"
#include "TNModelSourceSharedGraphs.h"

namespace {

using graphsourcetesting::GraphSourceTest;
using SourceLatency = GraphSourceTest;

// The tests here put a source and its effects into a known state and compare the computed delay,
// in seconds, with a figure worked out by hand. processingEffectsLatency sums the latency of the
// effects that count, graphHopDuration turns a buffer size and a rate into time, and
// passthroughSyncOffsetFor adds the two when the shared graph plays on another device. The last
// test changes one source step by step, so its later checks build on the state left by the earlier
// ones.
TEST_F(SourceLatency, OnlyEffectsThatProcessAddTheirLatency)
{
    struct Row {
        const char* label;
        bool enabled[2];
        bool processing[2];
        bool errored[2];
        bool sourceBypass;
        double expected;
    };
    const Row rows[] = {
        {"both process", {true, true}, {true, true}, {false, false}, false, 0.0125},
        {"the second is disabled", {true, false}, {true, true}, {false, false}, false, 0.010},
        {"the first does not process", {true, true}, {false, true}, {false, false}, false, 0.0025},
        {"the second reported an error", {true, true}, {true, true}, {false, true}, false, 0.010},
        {"the source bypasses its effects", {true, true}, {true, true}, {false, false}, true, 0.0},
        {"none is enabled", {false, false}, {true, true}, {false, false}, false, 0.0},
    };
    const double latencies[2] = {0.010, 0.0025};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        auto source = application("com.example.latency");
        TNEffectList chain;
        for (int i = 0; i < 2; ++i) {
            auto effect = row.processing[i]
                ? processingEffect(kEqualizer10NodeUID)
                : TNEffectModel::makeEffect(TNEffectDescriptor(kEqualizer10NodeUID));
            effect->latency = latencies[i];
            effect->setEnabled(row.enabled[i]);
            chain.push_back(effect);
        }
        source->setEffects(chain);
        for (int i = 0; i < 2; ++i) {
            // Reported once the chain is on the source and its effects are enabled, so the error
            // alone takes the second effect out: 0.0125 falls to 0.010.
            if (row.errored[i])
                chain[i]->nodeErroredWithError(platform::Error {"graph", 1, "Overloaded"});
        }
        source->setDisableEffects(row.sourceBypass);
        // 0.010 and 0.0025 have no exact binary form, so their sum is compared within a tolerance
        // and not bit by bit.
        EXPECT_NEAR(processingEffectsLatency(*source), row.expected, 1e-12);
        source->setDisableEffects(false);
    }
    EXPECT_EQ(processingEffectsLatency(*application("com.example.bare")), 0.0) << "no effects at all";
}

TEST(GraphHop, IsNearlyTwoBuffersOfTheEngine)
{
    struct Row {
        const char* label;
        uint32_t frames;
        double rate;
        double expected;
    };
    // Dividing by the last three rates as they are would give infinity, a negative time or NaN;
    // the result must be 0 instead.
    const Row rows[] = {
        {"512 frames at 48 kHz", 512, 48000.0, 512.0 / 48000.0 * 1.925},
        {"128 frames at 44.1 kHz", 128, 44100.0, 128.0 / 44100.0 * 1.925},
        {"no frames", 0, 48000.0, 0.0},
        {"no rate", 512, 0.0, 0.0},
        {"a negative rate", 512, -48000.0, 0.0},
        {"a rate that is no number", 512, std::numeric_limits<double>::quiet_NaN(), 0.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_DOUBLE_EQ(graphHopDuration(row.frames, row.rate), row.expected);
    }
    // The rows repeat the formula, so this check pins a plain figure: 512 / 48000 is about 10.67
    // ms, and 1.925 times that is about 20.53 ms.
    EXPECT_NEAR(graphHopDuration(512, 48000.0), 0.02053, 0.00001);
}

TEST_F(SourceLatency, ThePassThroughWaitsForTheSharedGraphOnlyAwayFromItsHost)
{
    // An editor open while the application plays on two outputs, redirected to one specific device: the
    // shared graph plays the output on the Duo, so the speakers' pass-through waits for the hop.
    auto source = application("com.example.shared");
    auto effect = processingEffect(kEqualizer10NodeUID);
    effect->latency = 0.004;
    source->setEffects({effect});
    // The open popover is what makes the graph shared here; closing it further down takes the hop
    // away again.
    effect->rowFace().setPopoverPresented(true);
    playOn(*source, {"BuiltInSpeakerDevice", "Duo"});
    select(*source, "Duo");
    ASSERT_TRUE(sharedGraphPlaysOutput(*source));

    const uint32_t frames = 512;
    const double hop = graphHopDuration(frames, TNAudio::shared()->sampleRate());
    // With a hop of 0 both rows would expect 0.004 and could not tell the two devices apart.
    ASSERT_GT(hop, 0.0);
    struct Row {
        const char* label;
        const char* device;
        double expected;
    };
    const Row rows[] = {
        {"away from the host", "BuiltInSpeakerDevice", 0.004 + hop},
        {"on the host itself", "Duo", 0.004},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_NEAR(passthroughSyncOffsetFor(*source, device(row.device), frames), row.expected, 1e-12);
    }

    effect->rowFace().setPopoverPresented(false);
    EXPECT_NEAR(passthroughSyncOffsetFor(*source, device("BuiltInSpeakerDevice"), frames), 0.004, 1e-12)
        << "without a shared graph only the effects count";
    effect->latency = -0.5;
    EXPECT_EQ(passthroughSyncOffsetFor(*source, device("BuiltInSpeakerDevice"), frames), 0.0)
        << "never negative";
    // NaN equals nothing, not even itself, so this check would fail if the value came through.
    effect->latency = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(passthroughSyncOffsetFor(*source, device("BuiltInSpeakerDevice"), frames), 0.0)
        << "nor unreadable";
}

} // namespace
