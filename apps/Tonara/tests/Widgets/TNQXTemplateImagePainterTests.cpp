// TNQXTemplateImagePainterTests: aspect fit with and without upscaling and the floored origin; a template image
// tinted and a coloured one at its artwork alpha, the image fraction on both; the runtime's image made once per
// image object; other values left to the base image painter.
#include "TNQXTemplateImagePainter.h"

#include <gtest/gtest.h>

#include "platform/AppKit/SymbolImage.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/GraphicsContext.h"
#include "platform/CoreGraphics/Image.h"

#include "QXAssets.h"
#include "SmallWidgetsTesting.h"

using namespace smallwidgets;
using platform::appkit::SymbolImage;
using platform::graphics::Bitmap;
using platform::graphics::Color;
using platform::graphics::GraphicsContext;
using platform::graphics::Image;
using platform::graphics::Pixel;

namespace {

// The painted view's layout: its frame and insets.
struct Layout : QXPainterLayout {
    // The painter asks its layout for the frame and insets rather than keeping them, so these
    // stand in for a view in the drawing tests.
    CGRect frameRect;
    QXEdgeInsets in;
    Layout(CGRect frame, QXEdgeInsets insets = {}) : frameRect(frame), in(insets) { }
    CGRect frame() const override { return frameRect; }
    QXEdgeInsets insets() const override { return in; }
};

std::shared_ptr<TNQXTemplateImagePainter> templatePainter(Dictionary info = {})
{
    TNQXRegisterSmallWidgets();
    auto painter = std::make_shared<TNQXTemplateImagePainter>();
    // The tint is set after the caller's keys and so replaces any qxTintColor among them. Blue is
    // used because the template tests draw red artwork: the pixel then shows whether it was
    // tinted.
    info.set("qxTintColor", Value(Dictionary{{"qxHexColor", "#0000FF"}}));
    platform::check(painter->vlSetInfo(QXInfo::infoWithDictionary(Value(std::move(info)))).ok(), "a template painter");
    return painter;
}

// A square of one colour, `side` pixels, a template when asked.
std::shared_ptr<const SymbolImage> square(int side, Color colour, bool isTemplate)
{
    // The pixels are filled and then moved into a shared constant bitmap, so nothing can change
    // them once the image exists.
    auto pixels = Bitmap::create(side, side);
    platform::check(pixels.ok(), "an image's pixels");
    fill(*pixels, colour);
    auto image = Image::bitmap(std::make_shared<const Bitmap>(std::move(*pixels)));
    // The template mark is put on the image before it is wrapped, since the wrapped object is what
    // the painter is given.
    image.setTemplate(isTemplate);
    return SymbolImage::plain(image);
}

// The painter's drawing of `value` into 16 × 16 pixels, the whole view its content.
Bitmap drawn(TNQXTemplateImagePainter& painter, const std::optional<Value>& value)
{
    auto layout = std::make_shared<Layout>(CGRectMake(0, 0, 16, 16));
    // A painter without a layout draws nothing, as the last test shows, so one is set before each
    // drawing.
    painter.setFlex(layout);
    auto bitmap = Bitmap::create(16, 16);
    platform::check(bitmap.ok(), "a test bitmap");
    {
        // The scope makes the bitmap's context the current one, and its block ends before the
        // bitmap is moved out, so no context is left drawing into a bitmap that has gone.
        GraphicsContext::Scope scope(GraphicsContext::withBitmap(*bitmap, 1));
        painter.drawInRect(CGRectMake(0, 0, 16, 16), value);
    }
    return std::move(*bitmap);
}

} // namespace

TEST(TNQXTemplateImagePainter, AnImageIsFittedWithItsAspectAndItsOriginFloored)
{
    struct Case {
        const char* name;
        Dictionary info;
        // A side of 0 gives no aspect to keep and nothing to divide by; such an image takes the
        // whole rectangle.
        CGSize natural;
        CGRect rect;
        // Room left over is shared out by the alignment, half on each side by default, and the
        // origin is then floored. A 10-wide image in a 15-wide rectangle at 1 has 5 free: 1 + 2.5
        // = 3.5, placed at 3. With alignments 0 and 1, 16 in 32 lands at x 0 and y 16.
        CGRect placed;
    };
    // The scale is the smaller of the two ratios: 40 × 20 in 20 × 20 gives 0.5 and 1, so 0.5 and a
    // size of 20 × 10. Without upscaling it is held to 1 at most, which leaves a reduction like
    // this one as it was.
    const Case cases[] = {
        {"16 in 32: scaled up", {}, CGSizeMake(16, 16), CGRectMake(0, 0, 32, 32), CGRectMake(0, 0, 32, 32)},
        {"16 in 32, no upscaling: centred", Dictionary{{"qxNoUpscale", true}}, CGSizeMake(16, 16), CGRectMake(0, 0, 32, 32),
            CGRectMake(8, 8, 16, 16)},
        {"16 in 32, no upscaling, leading", Dictionary{{"qxNoUpscale", true}, {"qxHAlign", 0}, {"qxVAlign", 1}},
            CGSizeMake(16, 16), CGRectMake(0, 0, 32, 32), CGRectMake(0, 16, 16, 16)},
        {"40 × 20 in 20: 20 × 10, five down", {}, CGSizeMake(40, 20), CGRectMake(0, 0, 20, 20), CGRectMake(0, 5, 20, 10)},
        {"an odd free room floored", Dictionary{{"qxNoUpscale", true}}, CGSizeMake(10, 10), CGRectMake(1, 1, 15, 15),
            CGRectMake(3, 3, 10, 10)},
        {"scaled down, no upscaling changes nothing", Dictionary{{"qxNoUpscale", true}}, CGSizeMake(40, 20),
            CGRectMake(0, 0, 20, 20), CGRectMake(0, 5, 20, 10)},
        {"no natural size: the whole rectangle", {}, CGSizeMake(0, 10), CGRectMake(2, 2, 8, 8), CGRectMake(2, 2, 8, 8)},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const CGRect placed = templatePainter(row.info)->placedRect(row.natural, row.rect);
        EXPECT_TRUE(CGRectEqualToRect(placed, row.placed))
            << placed.origin.x << "," << placed.origin.y << " " << placed.size.width << "×" << placed.size.height;
    }
}

TEST(TNQXTemplateImagePainter, TemplatesAreTintedAndColouredImagesKeepTheirColoursAtTheirArtworkAlpha)
{
    struct Case {
        const char* name;
        Dictionary info;
        bool isTemplate;
        // The colours are expected at full strength even at half alpha, so the pixel read back is
        // not multiplied by its alpha.
        int red, blue, alpha;
    };
    // The artwork alpha is in percent and the image fraction runs from 0 to 1. A coloured image
    // multiplies them, 0.5 × 0.5 × 255 = 63.75, about 64; a template leaves the artwork alpha out
    // and keeps 0.5 × 255, about 128.
    const Case cases[] = {
        {"a template in the tint", {}, true, 0, 255, 255},
        {"a template ignores the artwork alpha", Dictionary{{"qxArtworkAlpha", 50}}, true, 0, 255, 255},
        {"a coloured image in its colours", {}, false, 255, 0, 255},
        {"a coloured image at half its artwork alpha", Dictionary{{"qxArtworkAlpha", 50}}, false, 255, 0, 128},
        {"the image fraction on a template", Dictionary{{"qxImageFraction", 0.5}}, true, 0, 255, 128},
        {"the image fraction on a coloured image", Dictionary{{"qxImageFraction", 0.5}, {"qxArtworkAlpha", 50}}, false, 255, 0,
            64},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        auto painter = templatePainter(row.info);
        // The 4-pixel square is scaled up to all 16, so the centre pixel lies well inside it, away
        // from any softened edge.
        const Bitmap picture = drawn(*painter, imageValue(square(4, Color::sRGB(1, 0, 0), row.isTemplate)));
        const Pixel centre = picture.pixel(8, 8);
        // A difference of 2 is allowed for rounding in the blending; the cases lie much further
        // apart than that.
        EXPECT_NEAR(centre.red, row.red, 2);
        EXPECT_NEAR(centre.blue, row.blue, 2);
        EXPECT_NEAR(centre.alpha, row.alpha, 2);
    }
}

TEST(TNQXTemplateImagePainter, TheRuntimesImageIsMadeOncePerImageObject)
{
    auto painter = templatePainter();
    auto image = square(4, Color::sRGB(1, 0, 0), true);
    drawn(*painter, imageValue(image));
    // Drawing is what makes the wrapped image, so it is read after the first drawing and compared
    // after the later ones.
    const auto first = painter->wrapped();
    ASSERT_TRUE(first);
    drawn(*painter, imageValue(image));
    EXPECT_EQ(painter->wrapped(), first) << "the same object again";
    // The new object holds the very same image, yet it is wrapped anew: the painter goes by which
    // object it was given, not by the picture inside.
    drawn(*painter, imageValue(SymbolImage::plain(image->image())));
    EXPECT_NE(painter->wrapped(), first) << "another object of the same picture";
    // A copy has to carry the painter's own settings along with the base's. The 25 of the markup
    // is kept as the fraction 0.25, and the copy, not having drawn yet, has no wrapped image.
    auto copied = std::static_pointer_cast<TNQXTemplateImagePainter>(templatePainter(Dictionary{{"qxNoUpscale", true},
        {"qxImageFraction", 0.5}, {"qxArtworkAlpha", 25}})->copy());
    EXPECT_TRUE(copied->noUpscale);
    EXPECT_DOUBLE_EQ(copied->imageFraction, 0.5);
    EXPECT_DOUBLE_EQ(copied->artworkAlpha, 0.25);
    EXPECT_FALSE(copied->wrapped());
}

TEST(TNQXTemplateImagePainter, OtherValuesAreTheBaseImagePaintersAndNothingIsDrawnWithoutALayout)
{
    // The image is green, a colour found in neither the tint nor the red squares, so a green pixel
    // can only have come from the image registered by name.
    QXAssets::addImage(square(4, Color::sRGB(0, 1, 0), false)->image(), "tn.test.greenSquare");
    auto painter = templatePainter(Dictionary{{"qxImageName", "tn.test.greenSquare"}});
    // A text is no image, so the painter falls back to the base's drawing, which goes by
    // qxImageName.
    const Bitmap named = drawn(*painter, Value("not an image"));
    EXPECT_GT(named.pixel(8, 8).green, 250) << "the base drew its named image";
    auto plain = templatePainter();
    EXPECT_EQ(drawn(*plain, std::nullopt).pixel(8, 8).alpha, 0) << "no value, no name: nothing";

    // This drawing is done by hand because drawn() would set a layout, and the case here is a
    // valid image with no layout at all.
    auto bitmap = Bitmap::create(16, 16);
    ASSERT_TRUE(bitmap.ok());
    {
        GraphicsContext::Scope scope(GraphicsContext::withBitmap(*bitmap, 1));
        templatePainter()->drawInRect(CGRectMake(0, 0, 16, 16), imageValue(square(4, Color::sRGB(1, 0, 0), true)));
    }
    EXPECT_EQ(bitmap->pixel(8, 8).alpha, 0) << "no layout";
    EXPECT_FALSE(templatePainter()->wrapped());
}
