// HostedMarkupGalleryTests: markup hosted in a plain window, drawn while the window is key and after it resigned, in one picture.
#include "MarkupFlexHostView.h"

#include <cstdlib>
#include <filesystem>

#include "platform/CoreGraphics/CairoDrawingContext.h"

#include "LayerPaintingFixtures.h"

#include <gtest/gtest.h>

using namespace layerpainting;
using platform::graphics::Bitmap;

namespace {

constexpr double kWidth = 240;
constexpr double kHeight = 56;

// A painter blue while its window is key, grey otherwise.
Value keyedPainter(const char* key, const char* other, double radius)
{
    // The outer keys hold the look without key state, and the inner dictionary replaces only the
    // fill. The radius is given once and serves both states.
    return Value(Dictionary{{"qxFillColor", other}, {"qxCornerRadius", radius}, {"keyWindow", Value(Dictionary{{"qxFillColor", key}})}});
}

Bitmap pictureOf(MarkupFlexHostView& host)
{
    // At scale 2 the 240 by 56 points become 480 by 112 pixels, so the pixel reads below use
    // doubled coordinates.
    auto picture = host.cacheDisplayInRect(host.bounds(), 2);
    platform::check(picture.ok(), "the hosted markup's picture");
    return std::move(picture).value();
}

} // namespace

TEST(HostedMarkupGallery, MarkupInAPlainWindowKeyAndNotKeyIsAPicture)
{
    platform::testing::World world;
    auto window = platform::appkit::Window::create(CGRectMake(0, 0, kWidth, kHeight));
    auto other = platform::appkit::Window::create(CGRectMake(0, 0, 100, 100));
    // Flipped, so y counts from the top in the content view that holds the host.
    window->contentView()->setFlipped(true);
    auto host = std::make_shared<MarkupFlexHostView>(CGRectMake(0, 0, kWidth, kHeight));
    auto background = makeView<QXDrawView>("QXDrawView",
        Dictionary{{"qxBackPainter", keyedPainter("#E8F0FE", "#F2F2F7", 10)}}, CGRectMake(0, 0, kWidth, kHeight));
    // The radius of 14 is half the side of 28, which makes the badge a disc.
    auto badge = makeView<QXDrawView>("QXDrawView", Dictionary{{"qxBackPainter", keyedPainter("#0A84FF", "#AEAEB2", 14)}},
        CGRectMake(12, 14, 28, 28));
    auto label = makeView<QXDrawView>("QXDrawView",
        Dictionary{{"qxForePainter", Value(Dictionary{{"nsClass", Value(QXClass("QXStringPainter"))}, {"qxFontSize", 13},
                                         {"qxFontColor", "#8E8E93"}, {"qxVAlign", 0.5}, {"keyWindow", Value(Dictionary{{"qxFontColor", "#1C1C1E"}})}})}},
        CGRectMake(52, 8, 180, 40));
    label->vlHelper().setDisplayValue(Value("Speakers of the living room"));
    host->addSubview(background);
    background->addSubview(badge);
    background->addSubview(label);
    window->contentView()->addSubview(host);

    window->makeKeyAndOrderFront();
    // Gives the work queued by the key change its turn before the picture is taken. The same wait
    // follows the second change.
    world.runUntilIdle();
    const Bitmap key = pictureOf(*host);
    // The first window is not told anything directly; it resigns because another one becomes key.
    other->makeKeyAndOrderFront();
    world.runUntilIdle();
    const Bitmap notKey = pictureOf(*host);

    // Pixel (52, 56) is the point (26, 28), the badge's middle: 12 + 14 across and 14 + 14 down.
    // #0A84FF reads as 10, 132, 255, and #AEAEB2 below as 174, 174, 178.
    EXPECT_EQ(key.pixel(52, 56), (platform::graphics::Pixel{10, 132, 255, 255})) << "the badge while the window is key";
    EXPECT_EQ(notKey.pixel(52, 56), (platform::graphics::Pixel{174, 174, 178, 255})) << "and after it resigned";

    // Twice the height, 224 pixels, with the key state above the other.
    auto picture = Bitmap::create(key.width(), key.height() * 2);
    ASSERT_TRUE(picture.ok());
    {
        platform::graphics::CairoDrawingContext context(*picture);
        context.drawImage(key, CGRectMake(0, 0, key.width(), key.height()));
        context.drawImage(notKey, CGRectMake(0, key.height(), notKey.width(), notKey.height()));
    }
    // The file is written only when the variable names a directory; the pixel checks above run
    // either way.
    if (const char* keep = std::getenv("TONARA_PICTURE_DIR")) {
        ASSERT_TRUE(picture->writePNG(std::filesystem::path(keep) / "hosted-markup.png"));
    }
}
