// ImageViewTests: symbol images by configuration, the image placed by alignment and scaling and drawn in its tint,
// symbol transitions recorded while the new image shows at once, and palettes drawing a symbol layer by layer.
#include "platform/AppKit/ImageView.h"

#include "platform/AppKit/SymbolImage.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/CoreGraphics/SystemSymbols.h"
#include "platform/Foundation/Bundle.h"
#include "platform/Foundation/testing/ScratchFolder.h"
#include "platform/QuartzCore/Layer.h"
#include "platform/Dispatch/testing/World.h"

#include <gtest/gtest.h>

using namespace platform::appkit;
using platform::foundation::Bundle;
using platform::graphics::Bitmap;
using platform::graphics::Color;
using platform::graphics::kFontWeightBold;

// Symbol images are values here: configuring one hands back another image and leaves the first as
// it was, so each result is checked before it is used.
TEST(SymbolImage, AConfiguredSymbolTakesItsPointSizeAndAnAlignmentRectangleInside)
{
    auto symbol = SymbolImage::systemSymbol("speaker.slash.fill");
    ASSERT_TRUE(symbol);
    EXPECT_EQ(symbol->size().width, 16);
    EXPECT_FALSE(symbol->configuration());
    // The configured image can be empty, so it is asserted before it is dereferenced. Its width
    // follows the point size: 20 points give 20, where the unconfigured symbol is 16 wide.
    auto configured = symbol->withConfiguration({20, kFontWeightBold});
    ASSERT_TRUE(configured);
    EXPECT_EQ(configured->size().width, 20);
    // The box is a quarter taller than its width: 20 wide gives 25 high, just as the 16-point
    // checkmark in the ImageView tests gives 16 by 20.
    EXPECT_EQ(configured->size().height, 25);
    EXPECT_EQ(configured->configuration()->weight, kFontWeightBold);
    const CGRect alignment = configured->alignmentRect();
    EXPECT_GT(alignment.origin.y, 0) << "room below the glyph's body";
    EXPECT_LT(CGRectGetMaxY(alignment), configured->size().height) << "and above it";
    EXPECT_TRUE(configured->isTemplate());
    auto battery = SymbolImage::systemSymbol("battery.50")->withConfiguration({20, kFontWeightBold});
    EXPECT_EQ(battery->size().width, platform::graphics::SystemSymbols::naturalSize("battery.50", 20).width)
        << "a system symbol is as wide as its art";
    // The bound works out to 2 * 20 * 0.9 = 36, so the battery has to be well over the 20 that the
    // speaker gets at the same point size.
    EXPECT_GT(battery->size().width, 2 * 20 * 0.9);
}

TEST(SymbolImage, NothingComesOfAMissingNameOrAConfigurationThatCannotBeMade)
{
    EXPECT_FALSE(SymbolImage::systemSymbol("no.such.symbol"));
    EXPECT_FALSE(SymbolImage::customSymbol("no-such-image"));
    auto symbol = SymbolImage::systemSymbol("checkmark");
    // Each of these sizes must give no image, not a clamped one. NaN has a row of its own because
    // it compares false with every number, so a test for zero or less would let it through.
    for (double points : {0.0, -4.0, std::nan(""), 1e9}) {
        SCOPED_TRACE(points);
        EXPECT_FALSE(symbol->withConfiguration({points, 0}));
    }
    auto bitmap = Bitmap::create(4, 4);
    ASSERT_TRUE(bitmap);
    // The bitmap is moved into the image here, so it must not be read afterwards.
    auto plain = SymbolImage::plain(platform::graphics::Image::bitmap(std::make_shared<const Bitmap>(std::move(*bitmap))));
    EXPECT_FALSE(plain->withConfiguration({16, 0})) << "a plain image is no symbol";
    EXPECT_FALSE(plain->isTemplate());
}

TEST(SymbolImage, ACustomSymbolComesFromTheBundleWithItsVariableValue)
{
    // A bare folder laid out as Contents/Resources serves as the main bundle. The picture has to
    // be written before the symbol is looked up.
    platform::foundation::testing::ScratchFolder scratch{"symbol-images"};
    const auto resources = scratch.path() / "Contents" / "Resources";
    std::filesystem::create_directories(resources);
    // The art is twice as wide as it is high, which decides the configured width below: 16 points
    // * 24 / 12 = 32.
    auto bitmap = Bitmap::create(24, 12);
    ASSERT_TRUE(bitmap);
    // The symbol's own name has a dot in it, so ".2" must survive the lookup and not be taken for
    // a file extension.
    ASSERT_TRUE(bitmap->writePNG(resources / "speaker-volume.2.png"));
    Bundle::setMainBundlePath(scratch.path());
    auto custom = SymbolImage::customSymbol("speaker-volume.2", 1.0);
    // The main bundle path belongs to the whole process. It is put back before the first ASSERT on
    // the result, since a failing ASSERT leaves the test at once and later tests would go on
    // looking in the scratch folder.
    Bundle::setMainBundlePath(std::nullopt);
    ASSERT_TRUE(custom);
    EXPECT_EQ(custom->kind(), SymbolImage::Kind::CustomSymbol);
    EXPECT_EQ(custom->variableValue(), 1.0);
    auto configured = custom->withConfiguration({16, 0});
    ASSERT_TRUE(configured);
    EXPECT_EQ(configured->size().width, 32) << "the art's aspect is kept";
    // Configuring must carry the variable value over to the new image, not drop it.
    EXPECT_EQ(configured->variableValue(), 1.0);
}

TEST(SymbolImage, APaletteDrawsEachLayerInItsColourAndAClearColourLeavesItsLayerOut)
{
    const char* name = "slider.horizontal.2.arrow.trianglehead.counterclockwise";
    // The palettes below give one entry to each of two layers, so with any other count their
    // expectations would mean nothing.
    ASSERT_EQ(platform::graphics::SystemSymbols::layerCount(name), 2);
    // Each call paints the symbol into a fresh 40 by 40 bitmap. The lambda returns a value, and
    // ASSERT macros work only in functions returning void, so a failed bitmap is caught by check
    // instead.
    auto paint = [&](std::vector<Color> palette) {
        auto image = SymbolImage::systemSymbol(name)->withConfiguration({20, platform::graphics::kFontWeightRegular, palette});
        auto bitmap = platform::graphics::Bitmap::create(40, 40);
        platform::check(bitmap.ok(), "a test bitmap");
        platform::graphics::CairoDrawingContext context(*bitmap);
        // Black is the tint and is in none of the palettes, so a layer that fell back on the tint
        // would show up as a wrong colour.
        image->draw(context, CGRectMake(0, 0, 40, 40), platform::graphics::CompositeOperation::SourceOver, 1, Color::black());
        // The explicit move is needed because the bitmap lives inside the result object, and
        // returning a part of a local does not move by itself.
        return std::move(*bitmap);
    };
    // The sliders' track runs across the middle; the ring passes along the left edge.
    const auto sliders = paint({Color::sRGB(1, 0, 0), Color::clear()});
    EXPECT_EQ(sliders.pixel(20, 16), (platform::graphics::Pixel{255, 0, 0, 255})) << "the first layer, not the tint";
    EXPECT_EQ(sliders.pixel(3, 20).alpha, 0) << "the ring left out";
    // With the palette swapped, the same two points swap roles, which shows that each belongs to
    // one layer and that the order of the colours follows the order of the layers.
    const auto ring = paint({Color::clear(), Color::sRGB(0, 0, 1)});
    EXPECT_EQ(ring.pixel(3, 20), (platform::graphics::Pixel{0, 0, 255, 255}));
    EXPECT_EQ(ring.pixel(20, 16).alpha, 0);
    // One colour for two layers: the ring is the second layer and has no entry of its own, so it
    // takes the last one given.
    const auto single = paint({Color::sRGB(0, 1, 0)});
    EXPECT_EQ(single.pixel(3, 20), (platform::graphics::Pixel{0, 255, 0, 255})) << "the last colour for the layers beyond";
}

TEST(ImageView, LeftAlignedAndUnscaledTheImageSitsAtTheLeftAtItsOwnSize)
{
    auto view = ImageView::create(CGRectMake(0, 0, 40, 30));
    view->setImage(SymbolImage::systemSymbol("checkmark")->withConfiguration({16, 0}));
    // Centring splits the spare room evenly: (40 - 16) / 2 = 12 across and (30 - 20) / 2 = 5 down.
    EXPECT_TRUE(CGRectEqualToRect(view->imageRect(), CGRectMake(12, 5, 16, 20))) << "centred by default";
    view->setImageAlignment(ImageView::Alignment::Left);
    view->setImageScaling(ImageView::Scaling::None);
    // The view is now smaller than the image on both sides. Unscaled, the image keeps 16 by 20 and
    // overflows: x is 0 at the left, and y is (10 - 20) / 2 = -5.
    view->setFrameSize(CGSizeMake(10, 10));
    EXPECT_TRUE(CGRectEqualToRect(view->imageRect(), CGRectMake(0, -5, 16, 20))) << "not shrunk to fit";
    view->setImageAlignment(ImageView::Alignment::BottomLeft);
    // The image runs from -10 to -10 + 20 = 10, the height of the bounds, so y grows downwards and
    // the bottom edge is the larger y.
    EXPECT_TRUE(CGRectEqualToRect(view->imageRect(), CGRectMake(0, -10, 16, 20))) << "its foot on the bounds' foot";
}

TEST(ImageView, TheImageIsDrawnInTheContentTint)
{
    auto view = ImageView::create(CGRectMake(0, 0, 20, 20));
    view->setImage(SymbolImage::systemSymbol("speaker.fill"));
    view->setContentTintColor(DynamicColor(Color::sRGB(1, 0, 0)));
    auto bitmap = view->cacheDisplayInRect(view->bounds(), 1);
    ASSERT_TRUE(bitmap);
    int red = 0, other = 0;
    for (int y = 0; y < bitmap->height(); ++y) {
        for (int x = 0; x < bitmap->width(); ++x) {
            const auto pixel = bitmap->pixel(x, y);
            // Partly covered pixels at the glyph's edges are passed over, as blending makes their
            // channels unreliable. The conditional picks one of the two counters and increments
            // that one.
            if (pixel.alpha == 255)
                (pixel.red == 255 && pixel.green == 0 && pixel.blue == 0 ? red : other)++;
        }
    }
    // A minimum of red is needed too, because an empty picture would also have no pixel of another
    // colour.
    EXPECT_GT(red, 20);
    EXPECT_EQ(other, 0);
}

TEST(ImageView, ASymbolTransitionIsRecordedAndTheNewImageShowsAtOnce)
{
    auto view = ImageView::create(CGRectMake(0, 0, 20, 20));
    auto on = SymbolImage::systemSymbol("speaker.fill");
    auto off = SymbolImage::systemSymbol("speaker.slash.fill");
    // The plain setter must leave no record: the list below holds one transition, the one from
    // setSymbolImage.
    view->setImage(on);
    view->setSymbolImage(off, {ImageView::SymbolTransition::Replace, true, 0.25});
    EXPECT_EQ(view->image(), off);
    ASSERT_EQ(view->symbolTransitions().size(), 1u);
    const auto& recorded = view->symbolTransitions()[0];
    EXPECT_EQ(recorded.transition, (ImageView::SymbolTransition{ImageView::SymbolTransition::Replace, true, 0.25}));
    // Both ends are compared as pointers, so the record has to hold the very images that were set.
    EXPECT_EQ(recorded.from, on);
    EXPECT_EQ(recorded.to, off);
}

TEST(ImageView, BackedByALayerItDrawsAgainWhenItsImageOrTintChanges)
{
    // A backing layer's commit waits for the main loop: without one it would wait for good, and so would every
    // later test's in this process.
    platform::testing::World world;
    auto view = ImageView::create(CGRectMake(0, 0, 20, 20));
    view->adoptBackingLayer();
    // The first display is got out of the way, so that a layer needing display further down can
    // owe it only to the setter just called. The same is done again between the image and the
    // tint.
    view->layer()->displayIfNeeded();
    ASSERT_FALSE(view->layer()->needsDisplay());
    view->setImage(SymbolImage::systemSymbol("speaker.fill"));
    EXPECT_TRUE(view->layer()->needsDisplay());
    view->layer()->displayIfNeeded();
    view->setContentTintColor(DynamicColor(Color::sRGB(0, 0, 1)));
    EXPECT_TRUE(view->layer()->needsDisplay());
}
