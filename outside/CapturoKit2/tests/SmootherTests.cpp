// SmootherTests: the gain glides from the value reached, at its speed, and is remembered across buffers.
#include "prm_smoother.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Smoother = std::unique_ptr<prm_smoother, decltype(&prm_smoother_destroy)>;

// unique_ptr does not call its deleter on null, so a smoother that could not be created needs no
// special handling.
Smoother make(float sampleRate, float start, float speed)
{
    return Smoother(prm_smoother_create(sampleRate, start, speed), &prm_smoother_destroy);
}

// Ones in every channel, so the output is the gain itself.
std::vector<float> ones(uint32_t channels, uint32_t frames)
{
    return std::vector<float>(static_cast<size_t>(channels) * frames, 1.0f);
}

} // namespace

TEST(PrmSmoother, KeepsItsCreationValues)
{
    Smoother smoother = make(48000, 0.5f, 1.5f);
    ASSERT_TRUE(smoother);
    EXPECT_EQ(prm_smoother_get_sr(smoother.get()), 48000);
    EXPECT_EQ(prm_smoother_get_speed(smoother.get()), 1.5f);
    EXPECT_EQ(prm_smoother_get_smoothed_value(smoother.get()), 0.5f);
    // Refused before anything is allocated, so the bare pointer leaves nothing to free.
    EXPECT_EQ(prm_smoother_create(0, 1, 1), nullptr);
    prm_smoother_destroy(nullptr);
}

TEST(PrmSmoother, GlidesAtItsSpeedAndContinuesInTheNextBuffer)
{
    // 1 s per full step at 100 Hz: 0.01 per frame.
    Smoother smoother = make(100, 0.0f, 1.0f);
    // Two channels of ten frames make 20 samples, so index 19 is the second channel of the last
    // frame. The gain moves before it is applied: the first frame has 0.01 rather than 0, and the
    // tenth has 0.10.
    std::vector<float> samples = ones(2, 10);
    prm_smoother_apply_volume_interleaved(smoother.get(), samples.data(), 2, 10, 1.0f);
    EXPECT_FLOAT_EQ(samples[0], 0.01f);
    EXPECT_FLOAT_EQ(samples[1], 0.01f) << "both channels of a frame get one gain";
    EXPECT_FLOAT_EQ(samples[19], 0.10f);
    EXPECT_FLOAT_EQ(prm_smoother_get_smoothed_value(smoother.get()), 0.10f);

    samples = ones(2, 10);
    // The target now lies below the gain reached, so the ramp turns round: from 0.10 it falls by
    // 0.01 a frame, arrives at 0.05 about halfway through the buffer and holds it for the rest.
    prm_smoother_apply_volume_interleaved(smoother.get(), samples.data(), 2, 10, 0.05f);
    EXPECT_FLOAT_EQ(samples[0], 0.09f) << "the next buffer starts where the last one ended";
    EXPECT_FLOAT_EQ(samples[19], 0.05f) << "it stops at the target";
    EXPECT_FLOAT_EQ(prm_smoother_get_smoothed_value(smoother.get()), 0.05f);
}

TEST(PrmSmoother, ASpeedOfZeroJumps)
{
    Smoother smoother = make(48000, 1.0f, 0.0f);
    std::vector<float> samples = ones(1, 4);
    prm_smoother_apply_volume_interleaved(smoother.get(), samples.data(), 1, 4, 0.25f);
    // Exact comparison works because a jump assigns the target itself, with no steps to add up,
    // and multiplying by one changes nothing.
    EXPECT_EQ(samples, std::vector<float>(4, 0.25f));
}
