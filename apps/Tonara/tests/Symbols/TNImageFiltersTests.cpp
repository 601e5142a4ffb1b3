// The colour filters' formulas, pixel by pixel, and the accent tint built from them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>

#include "TNImageFilters.h"
#include "TNPreferences.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/GraphicsContext.h"

using platform::graphics::Bitmap;
using platform::graphics::Color;
using platform::graphics::DrawingContext;
using platform::graphics::GraphicsContext;
using platform::graphics::Image;
using platform::graphics::Pixel;

namespace {

// The colour is captured by value because the drawing block can run after this function has
// returned, whenever the image is drawn.
Image swatch(Color color)
{
    return Image::drawn(CGSizeMake(4, 4), true, [color](DrawingContext& context, CGRect rect) {
        context.setFillColor(color);
        context.beginPath();
        context.addRect(rect);
        context.fillPath();
        return true;
    }).value();
}

// Draws into a fresh bitmap at one pixel a point and reads (2, 2), an inner pixel that edge
// blending can't reach. The bitmap has to start out clear, or the half-transparent case would not
// read back an alpha of 128.
Pixel centreOf(const Image& image)
{
    auto bitmap = Bitmap::create(4, 4).value();
    auto context = GraphicsContext::withBitmap(bitmap, 1);
    image.draw(*context->drawingContext(), CGRectMake(0, 0, 4, 4));
    return bitmap.pixel(2, 2);
}

} // namespace

TEST(ImageFilters, EachFormulaGivesItsPixels)
{
    struct Case {
        const char* name;
        Color input;
        std::function<Image(const Image&)> filter;
        Pixel expected;
    };
    // Expected bytes are the result times 255. Brightness: 0.2 + 0.2 = 0.4 gives 102. Contrast 2
    // works around 0.5: (0.25 - 0.5) * 2 + 0.5 = 0, while 0.75 reaches 1 and gives 255. Monochrome
    // on white yields the colour itself, so 0.2 gives 51 and 0.4 gives 102.
    const Case cases[] = {
        {"brightness adds", Color::sRGB(0.2, 0.4, 0.6), [](const Image& i) { return adjustingBrightness(i, 0.2f); }, {102, 153, 204, 255}},
        {"brightness clamps", Color::sRGB(0.9, 0.9, 0.9), [](const Image& i) { return adjustingBrightness(i, 0.5f); }, {255, 255, 255, 255}},
        {"contrast spreads from the middle", Color::sRGB(0.25, 0.5, 0.75), [](const Image& i) { return adjustingContrast(i, 2); }, {0, 128, 255, 255}},
        {"monochrome: white becomes the colour", Color::sRGB(1, 1, 1),
            [](const Image& i) { return applyingMonochrome(i, Color::sRGB(0.2, 0.4, 1)); }, {51, 102, 255, 255}},
        {"monochrome: black stays black", Color::sRGB(0, 0, 0),
            [](const Image& i) { return applyingMonochrome(i, Color::sRGB(0.2, 0.4, 1)); }, {0, 0, 0, 255}},
        {"alpha is kept", Color::sRGB(1, 1, 1, 0.5),
            [](const Image& i) { return applyingMonochrome(i, Color::sRGB(1, 0, 0)); }, {255, 0, 0, 128}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        const Pixel got = centreOf(each.filter(swatch(each.input)));
        // The tolerance of one step absorbs rounding: 0.5 is 127.5 as a byte and may land on
        // either side.
        EXPECT_NEAR(got.red, each.expected.red, 1);
        EXPECT_NEAR(got.green, each.expected.green, 1);
        EXPECT_NEAR(got.blue, each.expected.blue, 1);
        EXPECT_NEAR(got.alpha, each.expected.alpha, 1);
    }
    const Image image = swatch(Color::black());
    EXPECT_EQ(applyingColorControls(image, "inputNoSuchKey", 1), image) << "an unknown parameter leaves the image";
}

TEST(ImageFilters, TheAccentTintTurnsWhiteIntoTheAccentOfTheAppearanceAsked)
{
    const auto& preferences = TNPreferences::shared();
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // The accent is brought to sRGB first, since its components are compared with the bitmap's
        // bytes. A wide-gamut accent can come out below 0 or above 1 here.
        const Color accent = (dark ? preferences->selectedColorDark() : preferences->selectedColorLight()).resolved()
                                 .converted(platform::graphics::ColorSpace::SRGB).value();
        // Clamping comes before the share: a component of 1.1 counts as 1 and gives 25.5 at a
        // tenth, not 28. An accent component of 0.5 is expected at 127.5 from white and 12.75 from
        // black.
        auto byte = [](double component, double share) { return std::clamp(component, 0.0, 1.0) * share * 255; };
        // White stays white through both passes; black is lifted to a tenth by the brightness pass.
        for (const auto& [input, share] : {std::pair {Color::sRGB(1, 1, 1), 1.0}, std::pair {Color::black(), 0.1}}) {
            const Pixel got = centreOf(accentTintedImage(swatch(input), dark));
            // The colours get a little more room than in the formula test, as two passes can each
            // round; alpha has to be exact.
            EXPECT_NEAR(got.red, byte(accent.red, share), 1.5);
            EXPECT_NEAR(got.green, byte(accent.green, share), 1.5);
            EXPECT_NEAR(got.blue, byte(accent.blue, share), 1.5);
            EXPECT_EQ(got.alpha, 255);
        }
    }
}
