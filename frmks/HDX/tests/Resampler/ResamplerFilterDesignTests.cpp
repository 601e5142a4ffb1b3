// ResamplerFilterDesignTests: Kaiser sizing, prototypes, windows and polyphase splits.
#include "ResamplerFilterDesign.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

using namespace vles;

// Each row gives pass edge, stop edge, ripple, taps once made odd, and Kaiser beta. Beta follows
// from the ripple in decibels: 0.001 is 60 dB, and 0.1102 * (60 - 8.7) = 5.65326. The last row
// puts the stop edge below the pass edge and must still get a length, so the order of the edges is
// free.
TEST(ResamplerFilterDesign, KaiserEstimateSizesTheStages)
{
    struct Row { const char* name; double fp; double fs; double ripple; int32_t oddTaps; double beta; };
    const Row rows[] = {
        {"half-band decimator", 0.425, 0.5, 0.001, 99, 5.65326},
        {"160/147 prototype", 0.0053125, 0.00625, 0.001, 7737, 5.65326},
        {"a third", 0.283333, 0.333333, 0.001, 149, 5.65326},
        {"100 dB, edges swapped", 0.5, 0.4625, 1e-5, 345, 0.1102 * (100 - 8.7)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        double beta = 0, cutoff = 0;
        const int32_t length = kaiser_estimate(row.fp, row.fs, row.ripple, row.ripple, &beta, &cutoff);
        EXPECT_EQ(length % 2, 0) << "the estimate is even; stages make it odd";
        // The estimate is even, so setting the lowest bit adds exactly one: 98 becomes 99.
        EXPECT_EQ(length | 1, row.oddTaps);
        EXPECT_NEAR(beta, row.beta, 1e-9);
        EXPECT_DOUBLE_EQ(cutoff, (row.fp + row.fs) / 2);
    }
    double beta = -1;
    // Equal edges leave no transition band, for which no finite length exists. Beta starts at -1,
    // a value no design gives, so that a stray write would show.
    EXPECT_EQ(kaiser_estimate(0.4, 0.4, 0.001, 0.001, &beta, nullptr), -1);
    EXPECT_EQ(beta, -1) << "a failed estimate leaves the out-parameters alone";
    // Both out-pointers may be null. The edges differ here, but by so little that the length is
    // refused rather than returned.
    EXPECT_EQ(kaiser_estimate(0.4, 0.4 + 1e-12, 1e-10, 1e-10, nullptr, nullptr), -1) << "absurd lengths fail";
}

// Symmetry is what gives the filter a constant delay of half its length, which the stages rely on
// when they line up output with input.
TEST(ResamplerFilterDesign, LowPassPrototypeIsSymmetricWithUnitGain)
{
    struct Row { const char* name; int32_t length; int32_t window; double cutoff; double gain; };
    const Row rows[] = {
        {"odd Kaiser", 99, WindowKaiser, 0.5, 1.0},
        {"even Kaiser", 98, WindowKaiser, 0.5, 1.0},
        {"Blackman, gain 2", 101, WindowBlackman, 0.25, 2.0},
        {"Hamming form", 63, WindowHamming, 0.3, 1.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        int32_t delay = -1;
        const std::vector<double> h = create_lp_filter(row.length, row.window, 0, &delay, row.gain, row.cutoff, 1.0, 5.65326);
        ASSERT_EQ(h.size(), size_t(row.length));
        // Integer division gives 49 for both 99 and 98 taps.
        EXPECT_EQ(delay, row.length / 2);
        for (size_t i = 0; i < h.size(); ++i)
            EXPECT_NEAR(h[i], h[h.size() - 1 - i], 1e-15) << i;
        // Only an odd length has a tap on the centre of symmetry. There the sinc equals the cutoff
        // and the window is 1, so the Blackman row gives 0.25 * 2 = 0.5.
        if (row.length % 2) {
            EXPECT_NEAR(h[size_t(row.length / 2)], row.cutoff * row.gain, 1e-12) << "the centre is the cutoff";
        }
        // The sum of the taps is the gain at zero frequency. Cutting the sinc short leaves a small
        // ripple there, hence a tolerance of one percent.
        EXPECT_NEAR(std::accumulate(h.begin(), h.end(), 0.0), row.gain, 0.01 * row.gain);
    }
    const std::vector<double> blackman = create_lp_filter(31, WindowBlackman, 0, nullptr, 1, 0.5, 1, 0);
    EXPECT_EQ(blackman.front(), 0.0);
    EXPECT_EQ(blackman.back(), 0.0);
    EXPECT_TRUE(create_lp_filter(99, WindowKaiser, 1, nullptr, 1, 0.5, 1, 5).empty()) << "minimum phase is not designed";
}

TEST(ResamplerFilterDesign, WindowsHaveTheirDocumentedShape)
{
    struct Row { const char* name; void (*apply)(std::span<double>); double edge; double centre; };
    const Row rows[] = {
        {"Hamming form, 0.5425/0.4575", [](std::span<double> f) { apply_hamming_window_with_gain(f, 1); }, 0.085, 1.0},
        {"Blackman, zero at both ends", [](std::span<double> f) { apply_blackman_window_with_gain(f, 1); }, 0.0, 1.0},
        {"Kaiser β 5, gain 3", [](std::span<double> f) { apply_kaiser_window_with_gain(f, 5.0, 3.0); },
            3.0 / besselI0(5.0), 3.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Applied to ones, the window leaves its own shape behind. With 21 points the centre falls
        // on index 10, where every row must reach its full gain.
        std::vector<double> ones(21, 1.0);
        row.apply(ones);
        EXPECT_NEAR(ones.front(), row.edge, 1e-12);
        EXPECT_NEAR(ones.back(), row.edge, 1e-12);
        EXPECT_NEAR(ones[10], row.centre, 1e-12);
    }
    EXPECT_NEAR(besselI0(0.0), 1.0, 1e-15);
    EXPECT_NEAR(besselI0(5.0), 27.239871823604442, 1e-9);
}

// Written in a row, the seven taps are dealt out in turn, so phase p of three holds taps p, p + 3
// and p + 6. Three phases of three have nine places, and the two left over are zero. A step of -1
// stores each phase backwards, so {2, 5, 0} becomes {0, 5, 2}; a leading zero moves every tap one
// place on before dealing.
TEST(ResamplerFilterDesign, PolyphaseSplitDealsTapsToPhases)
{
    const std::vector<double> prototype = {1, 2, 3, 4, 5, 6, 7};
    struct Row { const char* name; int32_t phaseLength; int32_t phases; int32_t step; int32_t zeros; std::vector<float> bank; };
    const Row rows[] = {
        {"one phase, reversed", 7, 1, -1, 0, {7, 6, 5, 4, 3, 2, 1}},
        {"three phases forward", 3, 3, 1, 0, {1, 4, 7, 2, 5, 0, 3, 6, 0}},
        {"three phases reversed", 3, 3, -1, 0, {7, 4, 1, 0, 5, 2, 0, 6, 3}},
        {"one leading zero", 3, 3, 1, 1, {0, 3, 6, 1, 4, 7, 2, 5, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(make_polyphase_filter<float>(prototype, row.phaseLength, row.phases, row.step, row.zeros), row.bank);
    }
}

TEST(ResamplerFilterDesign, PrecomputedPrototypesAreTheDesignRoundedToFloat)
{
    const std::vector<float>* table = precomputed_filter(7737, 0.00578125 * (1 + 5e-8));
    ASSERT_NE(table, nullptr) << "a cutoff within a relative 1e-7 finds the row";
    // The cutoff is the middle of the 160/147 edges sized above: (0.0053125 + 0.00625) / 2 =
    // 0.00578125. The comparison below is exact, so the design must be computed in double and
    // rounded to float once, at the end.
    const std::vector<double> design = create_lp_filter(7737, WindowKaiser, 0, nullptr, 1.0, 0.00578125, 1.0, 5.65326);
    ASSERT_EQ(table->size(), design.size());
    for (size_t i = 0; i < design.size(); ++i)
        ASSERT_EQ((*table)[i], static_cast<float>(design[i])) << i;
    // A relative error of 1e-6 is ten times too far, and the length has to match exactly. Both
    // misses return null, so a caller needs another way to get its filter.
    EXPECT_EQ(precomputed_filter(7737, 0.00578125 * (1 + 1e-6)), nullptr);
    EXPECT_EQ(precomputed_filter(7739, 0.00578125), nullptr);
    EXPECT_EQ(precomputed_filter(7737, 0.00578125), table) << "made once, then shared";
}
