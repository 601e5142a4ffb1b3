// HDXClockConverterTests: drift limits, broken input timelines and the elastic offset.
#include "HDXClockConverter.h"

#include "HDXStableClock.h"
#include "HDXTimeBase.h"
#include "ZLLogCapture.h"

#include "platform/Dispatch/testing/World.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using platform::testing::World;

namespace {

// A 48 kHz clock whose mapping the test moves: its sample s sits where the
// stable clock's sample s + shift sits, so the mapped output time wanders.
class ShiftedClock final : public HDXAudioClock {
public:
    // The base class gets the same 48 kHz rate that both conversions below use, so one input frame
    // equals one output frame and differences in the results come from `shift` or from the
    // converter.
    ShiftedClock() : HDXAudioClock(48000) { }
    int64_t absoluteToSampleTime(uint64_t absolute) const override
    {
        // The exact inverse of sampleToAbsoluteTime: that adds `shift` before going to
        // nanoseconds, this takes it off after coming back. Changing the sign in one without the
        // other would break the round trip.
        return std::lround(double(HDXTimeBase::absoluteToNanoseconds(absolute)) / 1e9 * 48000) - shift;
    }
    uint64_t sampleToAbsoluteTime(int64_t sample) const override
    {
        // With shift 2, sample 512 gets the host time of the stable clock's sample 514. Keep
        // sample + shift at zero or above: a negative sum would wrap to a huge unsigned nanosecond
        // count.
        return HDXTimeBase::nanosecondsToAbsolute(uint64_t(std::lround(double(sample + shift) / 48000 * 1e9)));
    }
    const char* className() const noexcept override { return "ShiftedClock"; }
    // Written by the tests just before a block is converted, so the mapping can change from one
    // block to the next.
    int64_t shift = 0;
};

// One call of convertInputSampleTime and its expected result. The tests with these blocks run both
// clocks at 48 kHz, so `frames` serves as the input and the output count alike.
struct Block {
    // Sample time on the input clock. A block continues the last one when this equals the previous
    // input plus the previous frames; other values stand for skipped input or for input going
    // back.
    int64_t input;
    uint32_t frames;
    // Mapped output time is input + shift, since the output clock is an unshifted 48 kHz clock.
    int64_t shift;
    bool silent;
    // Output sample time the converter must return for the start of the block.
    int64_t expected;
};

} // namespace

// The converter is expected to return its own prediction, the previous output plus the previous
// output count, while the mapped time stays within the limit. In the first row block 512 maps to
// 514 but stays at 512, a drift of two. In the second it maps to 515; the prediction 512 is three
// behind, hence the -3 in the warning, and the output continues from 515 to 1027. A break in input
// time takes the mapped time whatever the limit: 600 instead of the predicted 512.
TEST(HDXClockConverter, KeepsTheOutputTimelineWithinTheDriftLimit)
{
    // A null `warning` means that the log isn't looked at, not that the row must stay quiet.
    struct Row { const char* name; uint32_t limit; std::vector<Block> blocks; const char* warning = nullptr; };
    const Row rows[] = {
        {"wander of two frames is absorbed", 2,
            {{0, 512, 0, false, 0}, {512, 512, 2, false, 512}, {1024, 512, -2, false, 1024}, {1536, 512, 1, false, 1536}}},
        {"three frames takes the mapped time", 2, {{0, 512, 0, false, 0}, {512, 512, 3, false, 515}, {1024, 512, 3, false, 1027}},
            "Output frame drift (-3) exceeded limit (2) [<HDXClockConverter: 0x"},
        {"the largest limit never resets for drift", 4294967295u, {{0, 512, 0, false, 0}, {512, 512, 100000, false, 512}}},
        {"a jump in input time resets even within the limit", 4294967295u,
            {{0, 512, 0, false, 0}, {600, 512, 0, false, 600}, {1112, 512, 0, false, 1112}}},
        {"input time going back resets", 2, {{4096, 512, 0, false, 4096}, {0, 512, 0, false, 0}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Prediction and limit live in the converter, so a new one per row keeps a row's last
        // block from becoming the next row's history.
        World world;
        ZLLogCapture capture;
        auto input = std::make_shared<ShiftedClock>();
        auto converter = HDXClockConverter::create(input, HDXStableClock::create(48000));
        // Without the third argument of create, and with no slewing timelines set, the converter
        // isn't elastic and the drift limit governs the result.
        EXPECT_FALSE(converter->elastic());
        converter->setOutputFrameDriftLimit(row.limit);
        for (size_t i = 0; i < row.blocks.size(); ++i) {
            SCOPED_TRACE(i);
            const Block& block = row.blocks[i];
            // Must come before the conversion, whose result depends on where the clock maps the
            // block at that moment.
            input->shift = block.shift;
            EXPECT_EQ(converter->convertInputSampleTime(block.input, block.frames, block.frames, block.silent), block.expected);
        }
        if (row.warning) {
            // The expected text stops at "0x" because the object's address follows and differs
            // between runs.
            EXPECT_TRUE(capture.contains(row.warning)) << ::testing::PrintToString(capture.texts());
        }
    }
}

// 441 frames at 44.1 kHz and 480 at 48 kHz both last 10 ms, so consecutive blocks land 480 apart:
// 44541 / 44100 * 48000 = 48480.
TEST(HDXClockConverter, ScalesBlocksBetweenRates)
{
    World world;
    auto converter = HDXClockConverter::create(HDXStableClock::create(44100), HDXStableClock::create(48000));
    EXPECT_EQ(converter->convertInputSampleTime(44100, 441, 480), 48000);
    EXPECT_EQ(converter->convertInputSampleTime(44541, 441, 480), 48480);
    // This block reports 481 output frames, one more than its 10 ms. The next block maps to 49440,
    // but 48960 + 481 = 49441 is expected: one frame of drift fits the default limit.
    EXPECT_EQ(converter->convertInputSampleTime(44982, 441, 481), 48960);
    EXPECT_EQ(converter->convertInputSampleTime(45423, 441, 480), 49441) << "the prediction follows the output counts";
}

// Elasticity takes three things together: the caller asks to follow, the output has a slewing
// timeline, and the two clocks are different objects. The headroom counts output frames at 48 kHz:
// 10 ms make 480 when the timelines have the same name, 100 ms make 4800 when they differ or the
// input has none.
TEST(HDXClockConverter, ElasticOnlyWithSlewingClocks)
{
    // `input` and `output` are timeline names, null for a clock left without one; `same` passes
    // one clock object for both sides.
    struct Row { const char* name; const char* input; const char* output; bool follow; bool same; bool elastic; bool across; uint32_t headroom; };
    const Row rows[] = {
        {"no timelines", nullptr, nullptr, true, false, false, false, 0},
        {"not asked to follow", "a", "a", false, false, false, false, 0},
        {"one clock for both", "a", "a", true, true, false, false, 0},
        {"same timeline: 10 ms", "a", "a", true, false, true, false, 480},
        {"output only: 100 ms", nullptr, "a", true, false, true, true, 4800},
        {"different timelines: 100 ms", "a", "b", true, false, true, true, 4800},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        World world;
        auto input = HDXStableClock::create(44100);
        // Copies the pointer rather than making an equal clock, so that both sides are the same
        // object. Its rate is then 44.1 kHz on both sides.
        auto output = row.same ? std::shared_ptr<HDXStableClock>(input) : HDXStableClock::create(48000);
        if (row.input)
            input->setSlewingTimeline(row.input);
        if (row.output)
            output->setSlewingTimeline(row.output);
        // The timelines are set before this call, so that they are in place when the converter is
        // created and asked about its elasticity.
        auto converter = HDXClockConverter::create(input, output, row.follow);
        EXPECT_EQ(converter->elastic(), row.elastic);
        EXPECT_EQ(converter->elasticAcrossTimelines(), row.across);
        EXPECT_EQ(converter->elasticHeadroom(), row.headroom);
    }
}

// The excess is the output position minus the mapped time minus the headroom. Silence moves the
// position on until it has lasted as long as headroom plus reader lead, then drops it to the
// mapped time. With no lead, three silent blocks (384 frames) hold and the fourth (512, past 480)
// collapses to 512. With a lead of 200 the threshold is 680, so five blocks (640) hold and the
// sixth (768) collapses. The next audible block restores the headroom: 768 + 480 = 1248.
TEST(HDXClockConverter, ElasticOffsetHoldsThroughSilenceAndRestoresTheHeadroom)
{
    // Same timeline, so the headroom is 480 frames; blocks of 128 frames.
    struct Row { const char* name; uint32_t lead; std::vector<Block> blocks; std::vector<int64_t> excess; };
    // Skipped input eats into the lead: after a skip of 300 the prediction 608 is still 180 ahead
    // of the mapped 428 and is kept, giving an excess of -300. After a skip of 1000 it is behind
    // 1128, so the position restarts at 1128 + 480. In the row with shift -200, input 10128 maps
    // to 9928 while the position stays at 10608: a distance of 680, an excess of 200. Starting
    // that row at 10000 keeps the shifted sample positive.
    const Row rows[] = {
        {"first block audible starts at the headroom", 0, {{0, 128, 0, false, 480}}, {0}},
        {"first block silent starts on the timeline", 0, {{0, 128, 0, true, 0}, {128, 128, 0, false, 128 + 480}}, {-480, 0}},
        {"silence holds the lead until it has covered it, then collapses", 0,
            {{0, 128, 0, false, 480}, {128, 128, 0, true, 608}, {256, 128, 0, true, 736}, {384, 128, 0, true, 864},
                {512, 128, 0, true, 512}, {640, 128, 0, true, 640}, {768, 128, 0, false, 1248}, {896, 128, 0, false, 1376}},
            {0, 0, 0, 0, -480, -480, 0, 0}},
        {"a reader lead keeps the position longer", 200,
            {{0, 128, 0, false, 480}, {128, 128, 0, true, 608}, {256, 128, 0, true, 736}, {384, 128, 0, true, 864},
                {512, 128, 0, true, 992}, {640, 128, 0, true, 1120}, {768, 128, 0, true, 768}},
            {0, 0, 0, 0, 0, 0, -480}},
        {"skipped input consumes the lead first", 0,
            {{0, 128, 0, false, 480}, {128 + 300, 128, 0, false, 428 + 180}, {556, 128, 0, false, 556 + 180}},
            {0, -300, -300}},
        {"a skip beyond the lead falls behind and resyncs to the headroom", 0,
            {{0, 128, 0, false, 480}, {128 + 1000, 128, 0, false, 1128 + 480}}, {0, 0}},
        {"a gap of a second resets", 0, {{0, 128, 0, false, 480}, {128 + 48000, 128, 0, false, 48128 + 480}}, {0, 0}},
        {"going back resets", 0, {{1000, 128, 0, false, 1480}, {500, 128, 0, true, 500}}, {0, -480}},
        {"an output running behind its mapping grows the excess", 0,
            {{10000, 128, 0, false, 10480}, {10128, 128, -200, false, 10128 + 480}}, {0, 200}},
        {"an output far ahead of its mapping resyncs to mapping plus headroom", 0,
            {{0, 128, 0, false, 480}, {128, 128, 40000, false, 40128 + 480}}, {0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        World world;
        auto input = std::make_shared<ShiftedClock>();
        auto output = HDXStableClock::create(48000);
        // Both clocks need the same name; with different ones the headroom would be 4800 and the
        // expected positions would not hold.
        input->setSlewingTimeline("t");
        output->setSlewingTimeline("t");
        auto converter = HDXClockConverter::create(input, output, true);
        // The expected positions and excesses are worked out for 480 frames, so another headroom
        // ends the test here instead of failing block after block.
        ASSERT_EQ(converter->elasticHeadroom(), 480u);
        // Set before the first block, so that the lead counts from the start of the row.
        converter->setElasticReaderLead(row.lead);
        for (size_t i = 0; i < row.blocks.size(); ++i) {
            SCOPED_TRACE(i);
            const Block& block = row.blocks[i];
            input->shift = block.shift;
            EXPECT_EQ(converter->convertInputSampleTime(block.input, block.frames, block.frames, block.silent), block.expected);
            // Read after the conversion, as it describes the position just returned. `excess`
            // needs an entry for each block, since the index isn't checked.
            EXPECT_EQ(converter->elasticExcess(), row.excess[i]);
        }
    }
}
