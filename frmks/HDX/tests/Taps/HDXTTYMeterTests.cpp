// HDXTTYMeterTests: the bar glyphs, the levels measured from blocks with their falloff, and the drawing on
// the virtual clock, written only to a terminal.
#include "HDXTTYMeter.h"

#include "HDXBuffer.h"
#include "HDXMeter.h"
#include "HDXMeterConfig.h"
#include "HDXMeterSharedState.h"

#include "platform/Dispatch/testing/World.h"
#include "platform/Mach/Mach.h"
#include "platform/Mach/RemoteMemoryEntry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdio>
#include <string>

using namespace std::chrono_literals;

namespace {

const std::string kFull = "\u2588";
std::string repeated(const std::string& glyph, int count)
{
    std::string text;
    for (int index = 0; index < count; ++index)
        text += glyph;
    return text;
}

} // namespace

TEST(HDXTTYMeter, ABarShowsTheLevelInEighthsOfACell)
{
    struct Row {
        float level;
        int width;
        std::string bar;
    };
    const Row rows[] = {
        {0.55f, 10, repeated(kFull, 5) + "\u258C" + repeated(" ", 4)},  // (0.55 − 0.5) × 9 / 0.1 = 4.5: glyph 4
        {0.12f, 10, kFull + "\u258F" + repeated(" ", 8)},
        {0.01f, 10, repeated(" ", 10)},                                    // glyph 0 is a space
        {1.5f, 10, repeated(kFull, 10)},
        {-1.0f, 10, repeated(" ", 10)},
        {0.0f, 10, repeated(" ", 10)},
        {1.0f, 1, kFull},
        {0.5f, 0, "\u258C"},                                               // a width below 2 is one cell
        {0.3f, 1, "\u258E"},                                               // ⌊0.3 × 9⌋: glyph 2
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.level << " in " << row.width);
        EXPECT_EQ(HDXTTYMeter::stringForLevel(row.level, row.width), row.bar);
    }
}

TEST(HDXTTYMeter, EveryGlyphOfTheTableHasItsEighth)
{
    const char* glyphs[] = {" ", "\u258F", "\u258E", "\u258D", "\u258C", "\u258B", "\u258A", "\u2589", "\u2588"};
    for (int eighth = 0; eighth <= 8; ++eighth) {
        SCOPED_TRACE(eighth);
        // A one-cell bar whose level lands in the middle of the glyph's ninth.
        const float level = (float(eighth) + 0.5f) / 9.0f;
        EXPECT_EQ(HDXTTYMeter::stringForLevel(level, 1), glyphs[eighth]);
    }
}

namespace {

std::shared_ptr<HDXBuffer> block(uint32_t channels, uint32_t frames, float value)
{
    auto buffer = HDXBuffer::create(channels, frames, 48000, true);
    for (size_t index = 0; index < buffer->sampleCount(); ++index)
        buffer->samples()[index] = value;
    return buffer;
}

} // namespace

TEST(HDXTTYMeter, MeasuresPeaksClipsAndRMSWithAFalloffOfFiftyDecibelsPerSecond)
{
    auto meter = HDXTTYMeter::initWithChannelCount(2, nullptr);
    // One sample of 1.5 on the first channel clips it; the other stays clean.
    auto loud = block(2, 4, 0.0f);
    loud->samples()[0] = 1.5f;
    meter->processIO(0, *loud);
    EXPECT_EQ(meter->storedLevels(0).clip, 1.0f);
    EXPECT_EQ(meter->storedLevels(0).peak, 1.0f);
    EXPECT_FLOAT_EQ(meter->storedLevels(0).rms, 0.75f);
    EXPECT_EQ(meter->storedLevels(1).clip, 0.0f);
    EXPECT_EQ(meter->storedLevels(1).peak, 0.0f);

    // 0.1 s of silence: the held peak falls 5 dB; published, it is decayed once more.
    meter->processIO(4800, *block(2, 4800, 0.0f));
    EXPECT_NEAR(meter->storedLevels(0).peak, 0.5623f, 1e-3);
    EXPECT_NEAR(meter->publishedLevels(0).peak, -10.0f, 1e-3);
    EXPECT_NEAR(meter->publishedLevels(0).clip, 0.3162f, 1e-3);
    EXPECT_NEAR(meter->publishedLevels(1).peak, -120.0f, 1e-3) << "silence is published at the floor";

    // A block of no frames decays but keeps the last sample time and what was published.
    const float published = meter->publishedLevels(0).peak;
    meter->processIO(9600, *block(2, 0, 0.0f));
    EXPECT_NEAR(meter->storedLevels(0).peak, 0.3162f, 1e-3);
    EXPECT_EQ(meter->publishedLevels(0).peak, published);
    // The next block decays over the same interval again: 5 dB more.
    meter->processIO(9600, *block(2, 4, 0.0f));
    EXPECT_NEAR(meter->storedLevels(0).peak, 0.1778f, 1e-3);
}

TEST(HDXTTYMeter, DrawsThirtyTimesASecondOnlyWhenItWritesToATerminal)
{
    platform::testing::World world;
    std::FILE* output = std::tmpfile();
    ASSERT_TRUE(output);
    auto meter = HDXTTYMeter::initWithChannelCount(2, nullptr);
    meter->setOutput(output, true);
    meter->processIO(0, *block(2, 480, 1.0f));
    const std::string line = meter->line();
    EXPECT_EQ(line, "[" + repeated(kFull, 10) + "] [" + repeated(kFull, 10) + "]\x1b[K\r") << line;

    meter->start();
    world.advance(1000ms);
    meter->stop();
    world.advance(1000ms);
    const long written = std::ftell(output);
    EXPECT_GE(written, long(29 * line.size()));
    EXPECT_LE(written, long(30 * line.size()));

    meter->setOutput(output, false);
    meter->start();
    world.advance(1000ms);
    meter->stop();
    EXPECT_EQ(std::ftell(output), written) << "nothing goes to what is not a terminal";
    std::fclose(output);
}

// With a daemon meter the bars are its metered peaks, one per channel its
// area holds, whatever the meter was made with.
TEST(HDXTTYMeter, ShowsTheMeteredPeaksOfADaemonMeter)
{
    namespace mach = platform::mach;
    HDXMeterConfig config;
    config.setChannelCount(2);
    auto meter = HDXMeter::initWithConfig(config);
    mach::PortName entry = mach::MACH_PORT_NULL;
    mach::PortName notifier = mach::MACH_PORT_NULL;
    void* address = nullptr;
    uint64_t size = 0;
    ASSERT_EQ(mach::makeMemoryEntry(4096, &entry), mach::KERN_SUCCESS);
    ASSERT_EQ(mach::mapMemoryEntry(entry, &address, &size), mach::KERN_SUCCESS);
    ASSERT_EQ(mach::allocate(mach::Right::Receive, &notifier), mach::KERN_SUCCESS);
    auto* area = static_cast<uint8_t*>(address);
    const uint32_t channels = 2;
    std::memcpy(area + HDXMeterSharedState::kChannelCountOffset, &channels, sizeof channels);
    const float records[2][3] = {{0, 0, -3}, {0, -120, -120}}; // clip, peak dB, RMS dB
    for (uint32_t channel = 0; channel < 2; ++channel)
        std::memcpy(area + HDXMeterSharedState::kRecordsOffset + HDXMeterSharedState::kRecordSize * channel, records[channel], sizeof records[channel]);
    meter->connect(notifier, address, size);

    auto console = HDXTTYMeter::initWithChannelCount(2, meter);
    EXPECT_EQ(console->channelCount(), 2u);
    // 0 dB meters at about 0.993: nine full cells and a tenth of glyph ⌊0.093 × 90⌋ = 8.
    EXPECT_EQ(console->line(), "[" + repeated(kFull, 10) + "] [" + repeated(" ", 10) + "]\x1b[K\r");
    meter->disconnect();
    (void)mach::deallocate(entry);
}
