// TNAudioVolumeSmootherTests: the target of a volume, and the glide carried across a rebuild.
#include "TNAudioVolumeSmoother.h"

#include "HDXBuffer.h"

#include <memory>

#include <gtest/gtest.h>

namespace {

std::shared_ptr<HDXBuffer> ones(uint32_t frames, double rate, uint32_t channels = 2)
{
    auto buffer = HDXBuffer::create(channels, frames, rate, true);
    for (size_t i = 0; i < buffer->sampleCount(); ++i)
        buffer->samples()[i] = 1.0f;
    return buffer;
}

} // namespace

TEST(TNAudioVolumeSmoother, TheTargetIsTheVolumeOrItsSquareAboveTheSilenceFloor)
{
    struct Row {
        bool logarithmic;
        float volume;
        float target;
    };
    const Row rows[] = {
        {true, 0.5f, 0.25f},
        {true, 0.03f, 0.0f},               // square 0.0009: silence
        {true, 0.0317f, 0.0317f * 0.0317f}, // square just above 0.001
        {true, 1.0f, 1.0f},
        {false, 0.5f, 0.5f},
        {false, 0.0005f, 0.0005f},          // no floor without the square law
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << (row.logarithmic ? "square law, " : "linear, ") << row.volume);
        TNAudioVolumeSmoother smoother(48000, row.target, 0, row.logarithmic);
        EXPECT_FLOAT_EQ(smoother.targetFor(row.volume), row.target);
        // At speed 0 the gain jumps: every sample carries the target at once.
        auto buffer = ones(64, 48000);
        smoother.apply(*buffer, row.volume);
        EXPECT_FLOAT_EQ(buffer->samples()[0], row.target);
        EXPECT_FLOAT_EQ(buffer->samples()[buffer->sampleCount() - 1], row.target);
    }
}

TEST(TNAudioVolumeSmoother, ANewRateContinuesTheGlideFromTheGainReached)
{
    // Speed 1: a full-scale glide takes one second of frames.
    TNAudioVolumeSmoother smoother(48000, 0.0f, 1.0f, false);
    auto first = ones(4800, 48000);
    smoother.apply(*first, 1.0f);
    const float reached = smoother.smoothedValue();
    EXPECT_NEAR(reached, 0.1f, 1e-4f);
    EXPECT_NEAR(first->samples()[first->sampleCount() - 1], reached, 1e-6f);

    auto second = ones(441, 44100);
    smoother.apply(*second, 1.0f);
    EXPECT_EQ(smoother.sampleRate(), 44100.0f);
    EXPECT_EQ(smoother.speed(), 1.0f);
    // One step on from where the glide was, not from the creation value 0.
    EXPECT_NEAR(second->samples()[0], reached + 1.0f / 44100, 1e-5f);
    EXPECT_NEAR(smoother.smoothedValue(), reached + 0.01f, 1e-4f);
}

TEST(TNAudioVolumeSmoother, ASpeedIsKeptUntilAnotherIsAskedFor)
{
    TNAudioVolumeSmoother smoother(48000, 1.0f, 0.5f, false);
    auto buffer = ones(480, 48000);
    smoother.apply(*buffer, 0.0f);
    EXPECT_EQ(smoother.speed(), 0.5f);
    const float afterFirst = smoother.smoothedValue();
    EXPECT_NEAR(afterFirst, 1.0f - 480.0f / (0.5f * 48000), 1e-4f);

    // A new speed rebuilds from the gain reached and glides faster from there.
    auto faster = ones(480, 48000);
    smoother.apply(*faster, 0.0f, 0.1f);
    EXPECT_EQ(smoother.speed(), 0.1f);
    EXPECT_NEAR(smoother.smoothedValue(), afterFirst - 480.0f / (0.1f * 48000), 1e-4f);

    auto kept = ones(480, 48000);
    smoother.apply(*kept, 0.0f);
    EXPECT_EQ(smoother.speed(), 0.1f);
}
