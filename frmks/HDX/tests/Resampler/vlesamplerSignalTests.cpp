// vlesamplerSignalTests: passband level and image/alias rejection, measured on generated tones.
#include "vlesampler.h"

#include "ResamplerTestSupport.h"
#include "ToneMeasure.h"

#include <gtest/gtest.h>

using resampler_test::Sampler;

namespace {

// The level in dB, relative to the input tone, of `measured` Hz in the output
// after the filters have settled. Output spans are 0.1 s, so every frequency on
// the 10 Hz grid is a whole number of cycles.
double outputLevel(uint32_t flags, double input, double output, double toneHz, double measuredHz)
{
    Sampler sampler(vlesampler_create(flags, 1, nullptr, 0, input, output, 0));
    if (!sampler)
        return NAN;
    vlesampler_preroll(sampler.get());
    const double amplitude = 0.5;
    const std::vector<float> signal = tone::sine(toneHz, input, size_t(input * 0.3), amplitude);
    const std::vector<float> result = resampler_test::run(sampler.get(), signal, 512);
    const auto span = static_cast<size_t>(output * 0.1);
    if (result.size() < 2 * span)
        return NAN;
    const std::span<const float> settled(result.data() + span, span);
    return tone::decibels(tone::amplitude(settled, measuredHz, output) / amplitude);
}

} // namespace

TEST(vlesamplerSignal, PassbandTonesKeepTheirLevel)
{
    struct Row { const char* name; double input; double output; double tone; };
    const Row rows[] = {
        {"44.1k to 48k, 1 kHz", 44100, 48000, 1000},
        {"44.1k to 48k, 15 kHz", 44100, 48000, 15000},
        {"48k to 44.1k, 10 kHz", 48000, 44100, 10000},
        {"48k to 44.1k, 18 kHz", 48000, 44100, 18000},
        {"48k to 96k, 15 kHz", 48000, 96000, 15000},
        {"96k to 48k, 10 kHz", 96000, 48000, 10000},
        {"96k to 48k, 20 kHz", 96000, 48000, 20000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A passband ripple of 0.001 is about ±0.009 dB; the float rounding adds far less.
        EXPECT_NEAR(outputLevel(0, row.input, row.output, row.tone, row.tone), 0.0, 0.02);
    }
}

TEST(vlesamplerSignal, ImagesAndAliasesAreRejectedBySixtyDecibels)
{
    struct Row { const char* name; double input; double output; double tone; double unwanted; };
    const Row rows[] = {
        // Upsampling: the input's images around the input rate fold into the output band.
        {"44.1k to 48k, image of 15 kHz at 29.1 kHz", 44100, 48000, 15000, 48000 - (44100 - 15000)},
        {"44.1k to 48k, image of 15 kHz at 59.1 kHz", 44100, 48000, 15000, (44100 + 15000) - 48000},
        {"44.1k to 48k, image of 1 kHz", 44100, 48000, 1000, 48000 - (44100 - 1000)},
        {"48k to 96k, image of 15 kHz", 48000, 96000, 15000, 48000 - 15000},
        {"48k to 96k, image of 20 kHz", 48000, 96000, 20000, 48000 - 20000},
        // Downsampling: input above the new Nyquist frequency must not alias.
        {"48k to 44.1k, 23 kHz aliasing to 21.1 kHz", 48000, 44100, 23000, 44100 - 23000},
        {"48k to 44.1k, 23.5 kHz aliasing to 20.6 kHz", 48000, 44100, 23500, 44100 - 23500},
        {"96k to 48k, 30 kHz aliasing to 18 kHz", 96000, 48000, 30000, 48000 - 30000},
        {"96k to 48k, 25 kHz aliasing to 23 kHz", 96000, 48000, 25000, 48000 - 25000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const double level = outputLevel(0, row.input, row.output, row.tone, row.unwanted);
        EXPECT_LE(level, -60.0);
        RecordProperty(row.name, std::to_string(level));
    }
}

TEST(vlesamplerSignal, DriftStageKeepsTonesAndMovesThemByItsRatio)
{
    // At ratio 1.25 the output has a quarter more frames, so a 1250 Hz tone
    // comes out at 1000 Hz on the output's own clock.
    Sampler sampler(vlesampler_create(0x100, 1, nullptr, 0, 48000, 48000, 0));
    ASSERT_TRUE(sampler);
    vlesampler_preroll(sampler.get());
    ASSERT_TRUE(vlesampler_set_drift_ratio(sampler.get(), 1.25));
    const std::vector<float> signal = tone::sine(1250, 48000, 48000 / 2);
    const std::vector<float> result = resampler_test::run(sampler.get(), signal, 256);
    ASSERT_GE(result.size(), 9600u + 4800u);
    const std::span<const float> settled(result.data() + 4800, 9600);
    EXPECT_NEAR(tone::decibels(tone::amplitude(settled, 1000, 48000) / 0.5), 0.0, 0.05);
    EXPECT_LE(tone::decibels(tone::amplitude(settled, 1250, 48000) / 0.5), -60.0);
}
