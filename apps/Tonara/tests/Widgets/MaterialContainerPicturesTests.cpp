// MaterialContainerPicturesTests: a popover-shaped outline (a rounded body under a pointer) cutting the material and
// its underlay over a checkerboard, in a light and a dark window side by side, as one picture; pixels probed.
#include "TNQXMaterialContainerView.h"

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/AppKit/Appearance.h"
#include "platform/AppKit/Window.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/QuartzCore/Layer.h"

#include "QXClasses.h"
#include "QXInfo.h"
#include "QXObjectFromInfo.h"
#include "TNQXMaterialView.h"

using platform::appkit::Appearance;
using platform::appkit::View;
using platform::appkit::Window;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::graphics::Bitmap;
using platform::graphics::Color;
using platform::graphics::Path;
using platform::graphics::Pixel;

namespace {

// Sizes are in points. At a scale of 2 the pane's picture is 440 by 300 pixels, and the board has
// 22 by 15 squares.
constexpr CGFloat kWidth = 220, kHeight = 150, kSquare = 10, kScale = 2;
// Leaves 20 points of bare board at the left and right and 15 above and below, which the probe
// outside the container needs.
constexpr CGRect kContainer = CGRectMake(20, 15, 180, 120);
constexpr CGFloat kPointer = 10;   // the pointer's height above the body
constexpr Color kLightSquare = Color::sRGB(0.85, 0.85, 0.85, 1);
constexpr Color kDarkSquare = Color::sRGB(0.3, 0.3, 0.35, 1);

// The body (rounded, below the pointer) and the pointer at the top middle, in the container's coordinates.
Path popoverOutline()
{
    Path path;
    // The body starts 10 points down and is 110 high, so it ends at the container's lower edge.
    // The strip above it belongs to the pointer and is otherwise cut away.
    path.addRoundedRect(CGRectMake(0, kPointer, kContainer.size.width, kContainer.size.height - kPointer), 14);
    const CGFloat middle = kContainer.size.width / 2;
    // The pointer's base lies on the body's top edge, from x 79 to 101, and its tip is at (90, 0),
    // so the two shapes meet without a gap.
    path.moveTo(CGPointMake(middle - 11, kPointer));
    path.lineTo(CGPointMake(middle, 0));
    path.lineTo(CGPointMake(middle + 11, kPointer));
    path.closePath();
    return path;
}

Color squareAt(CGFloat x, CGFloat y)
{
    // Adds the column and the row; an odd sum is a dark square. (5, 5) gives 0 + 0 and is light,
    // (15, 5) gives 1 + 0 and is dark. Any point inside a square gives that square's color, so the
    // board's painting and the probes share this rule. Coordinates must not be negative, as the
    // conversion to int rounds towards zero.
    return (int(x / kSquare) + int(y / kSquare)) % 2 ? kDarkSquare : kLightSquare;
}

Pixel pixelOf(Color color)
{
    // The color is drawn and read back instead of being converted by hand, because the probes
    // compare pixels for exact equality. The inner block ends the drawing context before the pixel
    // is read.
    Bitmap one = Bitmap::create(1, 1).value();
    {
        platform::graphics::CairoDrawingContext context(one);
        context.setFillColor(color);
        context.beginPath();
        context.addRect(CGRectMake(0, 0, 1, 1));
        context.fillPath();
    }
    return one.pixel(0, 0);
}

struct Pane {
    std::shared_ptr<Window> window;
    std::shared_ptr<TNQXMaterialContainerView> container;
};

Pane pane(const char* look)
{
    Pane made;
    made.window = Window::create(CGRectMake(0, 0, kWidth, kHeight));
    made.window->setAppearance(Appearance::named(look));
    auto content = made.window->contentView();
    // With y running down from the top, the squares, the container's frame and the probes all use
    // the same coordinates as the picture.
    content->setFlipped(true);
    content->adoptBackingLayer();
    for (CGFloat y = 0; y < kHeight; y += kSquare) {
        for (CGFloat x = 0; x < kWidth; x += kSquare) {
            auto square = View::create(CGRectMake(x, y, kSquare, kSquare));
            square->adoptBackingLayer();
            square->layer()->setBackgroundColor(squareAt(x, y));
            content->addSubview(square);
        }
    }
    // The class has to be registered before the info below asks for it by name.
    TNQXRegisterMaterialContainerView();
    auto info = QXInfo::infoWithDictionary(Value(Dictionary {{"nsClass", Value(QXClass("TNQXMaterialContainerView"))},
        {"qxMaterial", "popover"}, {"qxBlendingMode", "withinWindow"}, {"qxState", "active"}}));
    made.container = vlObjectFromInfo<TNQXMaterialContainerView>(info, "TNQXMaterialContainerView").value();
    made.container->setFrame(kContainer);
    // Added after all the squares, so the container lies above the board and its material has
    // something to cover.
    content->addSubview(made.container);
    // The outline is in the container's own coordinates and is built from its size, so it fits the
    // frame set above. The material's layer is updated afterwards, before any picture is taken.
    made.container->tnApplyPopoverShapeMask(popoverOutline(), nullptr);
    made.container->materialView()->updateLayer();
    return made;
}

Bitmap pictureOf(const Window& window)
{
    auto bitmap = window.contentView()->cacheDisplayInRect(CGRectMake(0, 0, kWidth, kHeight), kScale);
    // Stops with a message when the picture could not be made, before its value is taken out.
    platform::check(bitmap.ok(), "the pane's picture");
    return std::move(bitmap).value();
}

// The pixel at (x, y) points of the pane.
Pixel at(const Bitmap& picture, CGFloat x, CGFloat y)
{
    // Turns points into pixels by the scale, dropping any fraction: (5, 5) reads pixel (10, 10),
    // and x 110.25 reads column 220.
    return picture.pixel(int(x * kScale), int(y * kScale));
}

} // namespace

TEST(MaterialContainerPictures, PopoverOutlineCutsTheMaterialOverACheckerboardInLightAndDark)
{
    // Made before the windows, so it is also destroyed after them.
    platform::testing::World world;
    Pane light = pane(platform::appkit::kAppearanceNameAqua);
    Pane dark = pane(platform::appkit::kAppearanceNameDarkAqua);
    const Bitmap lightPicture = pictureOf(*light.window), darkPicture = pictureOf(*dark.window);

    struct Probe {
        const char* name;
        CGFloat x, y;   // points of the pane
        bool covered;
    };
    const CGFloat middle = kContainer.origin.x + kContainer.size.width / 2;
    // The corner probe lies 1.5 points in from both edges of the body, about 17.7 from the center
    // of a corner whose radius is 14, so it is outside the curve. The pointer probe is 6 points
    // below the tip, where the pointer reaches 6.6 to each side, and only 0.25 off the middle.
    const Probe probes[] = {
        {"beside the pointer, above the body", kContainer.origin.x + 20, kContainer.origin.y + 4, false},
        {"in the body's rounded corner", kContainer.origin.x + 1.5, kContainer.origin.y + kPointer + 1.5, false},
        {"outside the container", 5, 5, false},
        {"in the pointer", middle + 0.25, kContainer.origin.y + 6, true},
        {"in the body", kContainer.origin.x + 40, kContainer.origin.y + 60, true},
    };
    for (const Probe& probe : probes) {
        SCOPED_TRACE(probe.name);
        const Pixel board = pixelOf(squareAt(probe.x, probe.y));
        // Tests both directions: an uncovered point must show the board's exact color, and a
        // covered one must differ from it.
        EXPECT_EQ(at(lightPicture, probe.x, probe.y) == board, !probe.covered);
        EXPECT_EQ(at(darkPicture, probe.x, probe.y) == board, !probe.covered);
    }
    // Under a light look the material brightens what it covers, under a dark one it darkens it.
    const Pixel lightInside = at(lightPicture, kContainer.origin.x + 40, kContainer.origin.y + 60);
    const Pixel darkInside = at(darkPicture, kContainer.origin.x + 40, kContainer.origin.y + 60);
    // Both pixels lie over the same dark square, at column 6 and row 7 of the board, so the
    // difference in red comes from the look and not from what is underneath.
    EXPECT_GT(int(lightInside.red), int(darkInside.red) + 60);

    auto picture = Bitmap::create(lightPicture.width() * 2, lightPicture.height());
    ASSERT_TRUE(picture.ok());
    {
        // The block ends the drawing context before the picture is written out. The two halves are
        // placed by pixel width, the dark one starting at 440.
        platform::graphics::CairoDrawingContext context(*picture);
        context.drawImage(lightPicture, CGRectMake(0, 0, lightPicture.width(), lightPicture.height()));
        context.drawImage(darkPicture, CGRectMake(lightPicture.width(), 0, darkPicture.width(), darkPicture.height()));
    }
    // The picture is kept only when the variable names a directory; an ordinary run checks the
    // pixels and writes nothing.
    if (const char* keep = std::getenv("TONARA_PICTURE_DIR")) {
        ASSERT_TRUE(picture->writePNG(std::filesystem::path(keep) / "material-container.png"));
    }
    light.window->close();
    dark.window->close();
}
