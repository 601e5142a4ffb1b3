// ausamplerTests: frame-count sequences, interpolation, the anti-imaging low-pass and the layouts.
#include "ausampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <vector>

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace {

// Lets unique_ptr destroy the C sampler at the end of a test or when an assertion leaves it early.
struct Destroy {
    void operator()(ausampler* s) const { ausampler_destroy(s); }
};
using Sampler = std::unique_ptr<ausampler, Destroy>;

std::vector<float> ramp(size_t frames, float scale = 0.001f)
{
    std::vector<float> samples(frames);
    for (size_t i = 0; i < frames; ++i)
        samples[i] = std::sin(float(i) * scale * 37.0f) * 0.5f;
    return samples;
}

// 4-point Lagrange through v[k..k+3] at k + 1 + t, in its basis form.
double lagrange(const std::vector<double>& v, int64_t k, double t)
{
    // The four points sit at 0, 1, 2 and 3, and t moves between the middle two, so t = 0 returns
    // v[k+1].
    const double x = 1.0 + t;
    double sum = 0;
    for (int j = 0; j < 4; ++j) {
        double weight = 1;
        for (int m = 0; m < 4; ++m)
            if (m != j)
                weight *= (x - m) / (j - m);
        // Each weight is 1 at its own point and 0 at the other three. k must be at least 0 and k +
        // 3 inside v, as the index isn't checked.
        sum += weight * v[size_t(k + j)];
    }
    return sum;
}

} // namespace

TEST(ausampler, FrameCountSequencesFollowThePhase)
{
    struct Row {
        const char* name;
        bool write;
        double input;
        double output;
        std::vector<uint32_t> counts;
    };
    const Row rows[] = {
        {"write 48k to 44.1k", true, 48000, 44100, {471, 470, 471, 470}},
        {"read 44.1k to 48k", false, 44100, 48000, {470, 470, 471, 470}},
        {"write equal rates", true, 48000, 48000, {512, 512, 512, 512}},
        {"read equal rates", false, 48000, 48000, {512, 512, 512, 512}},
        {"write 44.1k to 48k", true, 44100, 48000, {558, 557, 557, 558}},
        {"read 48k to 44.1k", false, 48000, 44100, {557, 557, 557, 558}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Sampler sampler(ausampler_create(1));
        // Room for the largest count in the table, 558.
        std::vector<float> input(1024, 0.25f), output(1024);
        for (size_t block = 0; block < row.counts.size(); ++block) {
            SCOPED_TRACE(block);
            if (row.write) {
                // Writing fixes the input count and asks how many frames come out. It must be
                // asked before the write, which moves the phase on to the next block.
                const uint32_t out = ausampler_write_frames_out(sampler.get(), 512, row.input, row.output);
                EXPECT_EQ(out, row.counts[block]);
                EXPECT_EQ(ausampler_write_frames_out(sampler.get(), 512, row.input, row.output), out) << "no state change";
                // Returns the input frames taken, not the output frames made.
                EXPECT_EQ(ausampler_write_interleaved(sampler.get(), input.data(), output.data(), 512, row.input, row.output), 512u);
            } else {
                // Reading is the reverse: the output count is fixed at 512 and the sampler says
                // how many input frames it needs for it.
                const uint32_t in = ausampler_read_frames_in(sampler.get(), 512, row.input, row.output);
                EXPECT_EQ(in, row.counts[block]);
                EXPECT_EQ(ausampler_read_interleaved(sampler.get(), input.data(), output.data(), 512, row.input, row.output), 512u);
            }
        }
    }
}

// With equal rates samples pass through unchanged, two frames late. A new sampler starts from
// silence, so the write gives two zero frames and then frames 1 to 3. The read that follows begins
// with 4 and 5, held back by the write: both directions share one history.
TEST(ausampler, EqualRatesDelayByTwoFrames)
{
    Sampler sampler(ausampler_create(2));
    std::vector<float> input = {1, -1, 2, -2, 3, -3, 4, -4, 5, -5};
    // Prefilled with a value the sampler can't produce here, so the leading zeros must have been
    // written by it.
    std::vector<float> output(10, 99.0f);
    EXPECT_EQ(ausampler_write_frames_out(sampler.get(), 5, 44100, 44100), 5u);
    ausampler_write_interleaved(sampler.get(), input.data(), output.data(), 5, 44100, 44100);
    EXPECT_EQ(output, (std::vector<float>{0, 0, 0, 0, 1, -1, 2, -2, 3, -3}));
    ausampler_read_interleaved(sampler.get(), input.data(), output.data(), 5, 44100, 44100);
    EXPECT_EQ(output, (std::vector<float>{4, -4, 5, -5, 1, -1, 2, -2, 3, -3}));
}

// d is the step through the input per output frame, input rate over output rate. The output is
// compared with a cubic computed directly in double precision.
TEST(ausampler, InterpolatesWithTheFourPointLagrangeCubic)
{
    // 0.95 ≤ d < 1 and d > 1 are unfiltered; d < 0.95 runs the low-pass, so the
    // plain cubic no longer matches.
    struct Row { const char* name; double input; double output; bool filtered; };
    const Row rows[] = {
        {"d = 0.96", 46080, 48000, false},
        {"d = 1.088", 48000, 44100, false},
        {"d = 0.919", 44100, 48000, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Sampler sampler(ausampler_create(1));
        const std::vector<float> input = ramp(700);
        const uint32_t outputs = 600;
        const uint32_t inputs = ausampler_read_frames_in(sampler.get(), outputs, row.input, row.output);
        // At d = 1.088 the 600 outputs need about 653 input frames, so 700 are enough; the check
        // keeps the read inside the buffer.
        ASSERT_LE(inputs, input.size());
        std::vector<float> output(outputs);
        const float* in[] = {input.data()};
        float* out[] = {output.data()};
        ausampler_read_noninterleaved(sampler.get(), in, out, outputs, row.input, row.output);
        // Four zeros stand for the silence before the first input, and the zeros at the end give
        // the last points room.
        std::vector<double> v(4, 0.0);
        v.insert(v.end(), input.begin(), input.end());
        v.resize(v.size() + 8, 0.0);
        const double d = row.input / row.output;
        double worst = 0;
        for (uint32_t i = 0; i < outputs; ++i) {
            // Starting at 1 reproduces the delay: output 0 is v[2], still silence, and with d = 1
            // output i would be v[i + 2], which is input i - 2.
            const double position = 1.0 + double(i) * d;
            const auto k = static_cast<int64_t>(std::floor(position));
            worst = std::max(worst, std::fabs(lagrange(v, k, position - double(k)) - output[i]));
        }
        // The unfiltered rows allow for float precision. The filtered row must clearly differ from
        // the cubic, otherwise the low-pass didn't run.
        if (row.filtered)
            EXPECT_GT(worst, 1e-3);
        else
            EXPECT_LT(worst, 1e-5);
    }
}

// Sampling a 3 kHz tone at 8 kHz leaves an image at 8 - 3 = 5 kHz, which becomes audible at 48
// kHz. The test measures both frequencies in the output and wants the image at least 15 dB lower.
TEST(ausampler, LowPassRemovesTheCubicsImagesWhenUpsampling)
{
    // 8k to 48k: a 3 kHz tone's first image at 5 kHz survives the cubic strongly;
    // the low-pass at the input's Nyquist frequency cuts it further.
    Sampler sampler(ausampler_create(1));
    std::vector<float> input(8000), output(48000);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = float(0.5 * std::sin(2 * std::numbers::pi * 3000.0 * double(i) / 8000.0));
    const uint32_t made = ausampler_write_frames_out(sampler.get(), 8000, 8000, 48000);
    ausampler_write_interleaved(sampler.get(), input.data(), output.data(), 8000, 8000, 48000);
    // The measurement reads output frames 24000 to 28799, half a second in and so past the
    // start-up; they must have been made.
    ASSERT_GE(made, 24000u + 4800u);
    // Correlates 0.1 s of output with one frequency. 3000 and 5000 Hz fit 300 and 500 whole cycles
    // into that window, so the tone doesn't leak into the reading of the image. The result is in
    // dB relative to the input amplitude of 0.5, so an unchanged tone reads 0.
    auto level = [&](double frequency) {
        std::complex<double> sum = 0;
        for (size_t i = 24000; i < 24000 + 4800; ++i)
            sum += double(output[i]) * std::polar(1.0, -2 * std::numbers::pi * frequency * double(i) / 48000.0);
        return 20 * std::log10(2 * std::abs(sum) / 4800 / 0.5);
    };
    EXPECT_LT(level(5000) - level(3000), -15.0);
}

// Runs the same two channels through the interleaved, planar and vector calls and wants identical
// samples. A mix-up of channels would show because the two sines have different frequencies.
TEST(ausampler, LayoutsAgree)
{
    const uint32_t channels = 2;
    const std::vector<float> left = ramp(600, 0.002f), right = ramp(600, 0.003f);
    std::vector<float> interleaved;
    for (size_t i = 0; i < left.size(); ++i) {
        interleaved.push_back(left[i]);
        interleaved.push_back(right[i]);
    }
    // Three samplers, as a write changes phase and history; one sampler used in turn would start
    // the later layouts from a different state.
    Sampler a(ausampler_create(channels)), b(ausampler_create(channels)), c(ausampler_create(channels));
    std::vector<float> outInterleaved(2 * 700), outLeft(700), outRight(700), outVector(2 * 700 + 8);
    // Asked of `a` before its write. The other two are equally new and get the same rates, so the
    // count of 654 holds for them too and fits the 700 frames of room.
    const uint32_t made = ausampler_write_frames_out(a.get(), 600, 44100, 48000);
    ausampler_write_interleaved(a.get(), interleaved.data(), outInterleaved.data(), 600, 44100, 48000);
    const float* planarIn[] = {left.data(), right.data()};
    float* planarOut[] = {outLeft.data(), outRight.data()};
    ausampler_write_noninterleaved(b.get(), planarIn, planarOut, 600, 44100, 48000);
    // IO vectors: input interleaved, output planar with a gap between frames.
    const ausampler_iovec vectorIn[] = {{const_cast<float*>(interleaved.data()), 8}, {const_cast<float*>(interleaved.data() + 1), 8}};
    // The 8 is the distance in bytes between frames of one channel, two floats, so the second
    // channel starts one float later and the samples alternate.
    const ausampler_iovec vectorOut[] = {{outVector.data(), 8}, {outVector.data() + 1, 8}};
    ausampler_write_iovec(c.get(), vectorIn, vectorOut, 600, 44100, 48000);
    // Exact equality without a tolerance: the layout may change where samples are stored but not
    // how they are computed.
    for (uint32_t i = 0; i < made; ++i) {
        ASSERT_EQ(outInterleaved[2 * i], outLeft[i]) << i;
        ASSERT_EQ(outInterleaved[2 * i + 1], outRight[i]) << i;
        ASSERT_EQ(outVector[2 * i], outLeft[i]) << i;
        ASSERT_EQ(outVector[2 * i + 1], outRight[i]) << i;
    }
}

// Two writes at different rates leave the used sampler with phase, history and low-pass state.
// After the reset its frame count and its samples must equal those of a new sampler exactly.
TEST(ausampler, ResetBehavesLikeANewSampler)
{
    Sampler used(ausampler_create(1)), fresh(ausampler_create(1));
    const std::vector<float> input = ramp(512);
    std::vector<float> first(600), second(600), scratch(600);
    ausampler_write_interleaved(used.get(), input.data(), scratch.data(), 300, 48000, 44100);
    ausampler_write_interleaved(used.get(), input.data(), scratch.data(), 512, 44100, 48000);
    ausampler_reset(used.get());
    EXPECT_EQ(ausampler_write_frames_out(used.get(), 512, 44100, 48000), ausampler_write_frames_out(fresh.get(), 512, 44100, 48000));
    ausampler_write_interleaved(used.get(), input.data(), first.data(), 512, 44100, 48000);
    ausampler_write_interleaved(fresh.get(), input.data(), second.data(), 512, 44100, 48000);
    // Compares the full 600 entries; those past the 558 frames made are still zero in both.
    EXPECT_EQ(first, second);
}

// A count of zero returns 0 in both directions, leaves the output buffer alone and doesn't move
// the phase: the 470 expected afterwards is the first count of a new sampler reading 44.1k to 48k.
TEST(ausampler, ZeroCountsChangeNothingAndTheFloatingPointModeIsRestored)
{
    Sampler sampler(ausampler_create(1));
    std::vector<float> input(64, 1.0f), output(64, 7.0f);
    EXPECT_EQ(ausampler_read_frames_in(sampler.get(), 0, 44100, 48000), 0u);
    EXPECT_EQ(ausampler_write_frames_out(sampler.get(), 0, 44100, 48000), 0u);
    EXPECT_EQ(ausampler_write_interleaved(sampler.get(), input.data(), output.data(), 0, 44100, 48000), 0u);
    EXPECT_EQ(ausampler_read_interleaved(sampler.get(), input.data(), output.data(), 0, 44100, 48000), 0u);
    EXPECT_EQ(output[0], 7.0f);
    EXPECT_EQ(ausampler_read_frames_in(sampler.get(), 512, 44100, 48000), 470u) << "the phase is still the initial one";
#if defined(__x86_64__)
    // The register holds sticky exception flags beside the rounding and denormal modes, so
    // comparing it whole requires the flags to be put back too.
    const unsigned before = _mm_getcsr();
    ausampler_write_interleaved(sampler.get(), input.data(), output.data(), 32, 44100, 48000);
    EXPECT_EQ(_mm_getcsr(), before);
#endif
}
