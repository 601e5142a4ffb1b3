// FilterContextTests: blurs that keep their alpha and their symmetry, clamped edges, crops, the colour matrix, two threads.
#include "platform/CoreImage/FilterContext.h"

#include <cmath>
#include <thread>

#include <gtest/gtest.h>

using namespace platform::filters;

namespace {

// Builds a fully transparent image with its origin at (0, 0), so tests can address pixels from
// zero. A refused size is a fault in the test itself, hence the check before the value is taken.
FilterImage image(int width, int height, FilterImage::Channels channels = FilterImage::Channels::RGBA)
{
    auto made = FilterImage::create(width, height, channels);
    platform::check(made.ok(), "test filter image");
    return std::move(made).value();
}

// An opaque white dot of one pixel in the middle of a transparent square.
FilterImage dot(int side)
{
    // Integer halving finds a true centre only for an odd side: 21 gives index 10 with ten pixels
    // on each side, which the symmetry test relies on.
    FilterImage square = image(side, side);
    for (int c = 0; c < 4; ++c)
        square.setSample(side / 2, side / 2, c, 1);
    return square;
}

} // namespace

TEST(FilterContext, ABlurredDotIsSymmetricAndKeepsItsTotalAlpha)
{
    auto context = FilterContext::create();
    const FilterImage source = dot(21);
    for (double sigma : {0.5, 2.0, 4.0}) {
        SCOPED_TRACE(sigma);
        auto blurred = context->gaussianBlur(source, sigma);
        ASSERT_TRUE(blurred.ok());
        // The dot's total alpha is 1. The result must grow with the blur for this to hold, since
        // weight falling outside the extent would be lost from the sum.
        EXPECT_NEAR(blurred->totalAlpha(), source.totalAlpha(), 1e-4);
        // Sigmas 0.5, 2 and 4 reach 2, 6 and 12 pixels, so the width becomes 25, 33 and 45.
        const int reach = int(std::ceil(3 * sigma));
        EXPECT_EQ(blurred->extent().size.width, 21 + 2 * reach) << "grown by the blur's reach";
        EXPECT_EQ(blurred->x(), -reach);
        // The origin moves to -reach while the source's coordinates stay valid, so the centre is
        // still (10, 10). Even at reach 12, column 22 lies well inside the grown extent.
        for (int d = 1; d <= reach; ++d) {
            const float right = blurred->alpha(10 + d, 10);
            EXPECT_FLOAT_EQ(blurred->alpha(10 - d, 10), right);
            EXPECT_FLOAT_EQ(blurred->alpha(10, 10 - d), right);
            EXPECT_FLOAT_EQ(blurred->alpha(10, 10 + d), right);
            EXPECT_LT(right, blurred->alpha(10 + d - 1, 10)) << "falling off from the centre";
        }
        // A premultiplied white dot stays white wherever it reaches.
        EXPECT_FLOAT_EQ(blurred->sample(11, 10, 0), blurred->alpha(11, 10));
    }
}

TEST(FilterContext, ClampingKeepsTheEdgesFromDarkening)
{
    auto context = FilterContext::create();
    FilterImage opaque = image(12, 8);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 12; ++x) {
            for (int c = 0; c < 4; ++c)
                opaque.setSample(x, y, c, 1);
        }
    }
    // At a corner only about 0.6 of a sigma 2 Gaussian lies over the image along each axis, so
    // alpha there falls to roughly 0.36.
    auto plain = context->gaussianBlur(opaque, 2);
    auto clamped = context->gaussianBlur(opaque.clampedToExtent(), 2);
    ASSERT_TRUE(plain.ok() && clamped.ok());
    EXPECT_LT(plain->alpha(0, 0), 0.9f) << "without clamping, transparency is pulled in at the corner";
    EXPECT_TRUE(clamped->isClamped());
    // A clamped source already reaches everywhere, so its blur keeps the extent instead of growing
    // by 6 on each side.
    EXPECT_EQ(clamped->extent(), opaque.extent());
    for (auto [x, y] : {std::pair{0, 0}, std::pair{11, 7}, std::pair{0, 4}, std::pair{6, 0}})
        EXPECT_NEAR(clamped->sample(x, y, 0), 1, 1e-5) << x << "," << y;
}

TEST(FilterContext, CropGivesTheSizeAskedOfAClampedImageAndTheCoveredPartOfAnother)
{
    FilterImage source = image(10, 10);
    source.setSample(9, 9, 3, 1);
    // In the last case x runs from 2.5 to 6.5 and rounds out to 2 to 7, five pixels wide, while y
    // from 3 to 7 is whole already and stays four high.
    struct Case {
        bool clamped;
        CGRect rect;
        CGRect extent;
    } cases[] = {
        {true, CGRectMake(-5, -5, 30, 20), CGRectMake(-5, -5, 30, 20)},
        {false, CGRectMake(-5, -5, 30, 20), CGRectMake(0, 0, 10, 10)},
        {false, CGRectMake(2.5, 3, 4, 4), CGRectMake(2, 3, 5, 4)},   // rounded out to whole pixels
    };
    for (const Case& c : cases) {
        auto cropped = (c.clamped ? source.clampedToExtent() : source).croppedTo(c.rect);
        ASSERT_TRUE(cropped.ok());
        EXPECT_EQ(cropped->extent(), c.extent);
        EXPECT_FALSE(cropped->isClamped());
    }
    // The rectangle lies wholly outside the 10 by 10 extent, so its pixels all take the value of
    // corner (9, 9), the one pixel given alpha 1.
    auto beyond = source.clampedToExtent().croppedTo(CGRectMake(12, 12, 3, 3));
    ASSERT_TRUE(beyond.ok());
    EXPECT_EQ(beyond->alpha(14, 14), 1) << "the nearest edge pixel reaches out";
    EXPECT_FALSE(source.croppedTo(CGRectMake(20, 20, 5, 5)).ok()) << "nothing left";
    // Two million pixels would fit kMaxPixels; it is the side of 1e6, past kMaxSide, that is
    // refused.
    EXPECT_FALSE(source.clampedToExtent().croppedTo(CGRectMake(0, 0, 1e6, 2)).ok()) << "past the bounds";
}

TEST(FilterContext, AnAlphaFactorMakesAFaintPixelOpaqueAndKeepsItsColour)
{
    auto context = FilterContext::create();
    FilterImage faint = image(2, 1);
    // Half red, at 5% alpha, premultiplied.
    faint.setSample(0, 0, 0, 0.5f * 0.05f);
    faint.setSample(0, 0, 3, 0.05f);
    // Alpha 0.05 times 40 is 2, limited to 1. Red must be scaled along with alpha: its
    // unpremultiplied 0.5 times the new alpha gives 0.5, where leaving the stored sample alone
    // would give 0.025.
    const FilterImage solid = context->colorMatrix(faint, ColorMatrix::alphaScaled(40));
    EXPECT_FLOAT_EQ(solid.alpha(0, 0), 1);
    EXPECT_NEAR(solid.sample(0, 0, 0), 0.5, 1e-5);
    EXPECT_EQ(solid.alpha(1, 0), 0) << "a transparent pixel stays so";

    // With a single channel, alpha is channel 0, and the same matrix must act on it: 0.1 times 5
    // is 0.5.
    FilterImage mask = image(1, 1, FilterImage::Channels::Alpha);
    mask.setSample(0, 0, 0, 0.1f);
    EXPECT_FLOAT_EQ(context->colorMatrix(mask, ColorMatrix::alphaScaled(5)).alpha(0, 0), 0.5f);

    ColorMatrix swap;   // red and blue exchanged
    swap.r = {0, 0, 1, 0};
    swap.b = {1, 0, 0, 0};
    const FilterImage swapped = context->colorMatrix(faint, swap);
    EXPECT_NEAR(swapped.sample(0, 0, 2), 0.5f * 0.05f, 1e-6);
    EXPECT_EQ(swapped.sample(0, 0, 0), 0);
}

TEST(FilterContext, RefusesSizesAndSigmasPastTheBounds)
{
    auto context = FilterContext::create();
    EXPECT_FALSE(FilterImage::create(0, 4, FilterImage::Channels::RGBA).ok());
    EXPECT_FALSE(FilterImage::create(FilterImage::kMaxSide + 1, 1, FilterImage::Channels::Alpha).ok());
    // Both sides are within kMaxSide, but 8192 squared is 67,108,864 pixels, four times
    // kMaxPixels.
    EXPECT_FALSE(FilterImage::create(8192, 8192, FilterImage::Channels::Alpha).ok()) << "too many pixels in all";
    const FilterImage small = dot(3);
    // NaN is listed because it compares false with everything, so a test for too small or too
    // large alone would let it through.
    for (double sigma : {-1.0, std::nan(""), double(INFINITY), FilterContext::kMaxSigma * 2})
        EXPECT_FALSE(context->gaussianBlur(small, sigma).ok()) << sigma;
    auto unchanged = context->gaussianBlur(small, 0);
    ASSERT_TRUE(unchanged.ok());
    EXPECT_EQ(unchanged->extent(), small.extent());
}

TEST(FilterContext, OneContextServesTwoThreadsAtOnce)
{
    auto context = FilterContext::create();
    const FilterImage source = dot(15);
    // Each thread runs sigmas 1 to 5 four times over, in the same order, and adds to its own
    // total. A failed blur ends the work early and leaves that total short.
    auto work = [&](double firstSigma, double* total) {
        for (int round = 0; round < 20; ++round) {
            auto blurred = context->gaussianBlur(source, firstSigma + round % 5);
            if (!blurred)
                return;
            *total += context->colorMatrix(*blurred, ColorMatrix::alphaScaled(2)).totalAlpha();
        }
    };
    double mainTotal = 0, queueTotal = 0;
    std::thread queue(work, 1.0, &queueTotal);
    work(1.0, &mainTotal);
    // The join must come before queueTotal is read, as the other thread writes it without a lock.
    queue.join();
    EXPECT_GT(mainTotal, 0);
    EXPECT_DOUBLE_EQ(mainTotal, queueTotal) << "the same kernels on both threads";
}
