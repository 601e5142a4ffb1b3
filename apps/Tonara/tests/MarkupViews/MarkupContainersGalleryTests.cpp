// MarkupContainersGalleryTests: containers with reduced plain backgrounds beside painter-drawn bitmaps, a wrapping
// label at two widths and a clip shape masking a picture, at scales 1 and 2, in one picture.
#include "QXMarkupClipShapeView.h"
#include "QXMarkupClipMaskLayer.h"
#include "TNQXContainerView.h"
#include "TNQXLabelView.h"

#include <cstdlib>
#include <filesystem>

#include "platform/AppKit/TextField.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/QuartzCore/Layer.h"

#include "LayerPaintingFixtures.h"

#include <gtest/gtest.h>

using namespace layerpainting;
using platform::graphics::Bitmap;
using platform::graphics::Pixel;

namespace {

constexpr double kWidth = 420;
constexpr double kHeight = 150;

// `reduced` holds the containers whose background becomes plain layer properties, `drawn` those
// that need a bitmap. The window is kept here because the views are read and pictured after
// `build` returns.
struct Gallery {
    std::shared_ptr<ScaledWindow> window;
    std::vector<std::shared_ptr<TNQXContainerView>> reduced;
    std::vector<std::shared_ptr<TNQXContainerView>> drawn;
    std::shared_ptr<TNQXWrappingLabelView> narrow, wide;
    std::shared_ptr<QXMarkupClipShapeView> clip;
};

Value painter(Dictionary keys)
{
    return Value(std::move(keys));
}

// The view joins the window before it gets its layer, so the layer is drawn at that window's
// scale. Displaying it at once means the contents can be checked without waiting for a turn.
template<class T>
std::shared_ptr<T> place(Gallery& gallery, const std::string& className, Dictionary info, CGRect frame, bool layered = true)
{
    auto view = makeView<T>(className, std::move(info), frame);
    gallery.window->contentView()->addSubview(view);
    if (layered) {
        view->adoptBackingLayer();
        view->layer()->display();
    }
    return view;
}

Gallery build(CGFloat scale)
{
    TNQXRegisterContainerView();
    TNQXRegisterLabelViews();
    TNQXRegisterClipShapeViews();
    Gallery gallery;
    gallery.window = windowAtScale(scale);
    gallery.window->contentView()->setFlipped(true);
    gallery.window->contentView()->setFrame(CGRectMake(0, 0, kWidth, kHeight));

    // A bare fill, a fill with a radius, and a fill with a border and a radius of 30, which is
    // more than half of the 40-point height and so has to be limited.
    const Dictionary plains[] = {
        {{"qxFillColor", "#0A84FF"}},
        {{"qxFillColor", "#30D158"}, {"qxCornerRadius", 12}},
        {{"qxFillColor", "#F2F2F7"}, {"qxFrameColor", "#8E8E93"}, {"qxStrokeWidth", 2}, {"qxCornerRadius", 30}},
    };
    // Runs on through both loops: 56 wide and 10 apart gives 10, 76, 142 for the reduced and 208,
    // 274, 340 for the drawn ones. The last ends at 396, within the width of 420.
    double x = 10;
    for (const auto& plain : plains) {
        gallery.reduced.push_back(place<TNQXContainerView>(gallery, "TNQXContainerView", plainBack(plain), CGRectMake(x, 10, 56, 40)));
        x += 66;
    }
    const Dictionary shadow{{"qxHexColor", "#000000"}, {"qxAlpha", 60}, {"qxBlur", 4}, {"qxOffset", -2}};
    // Each one has something a plain layer background does not cover here: unequal corners, a
    // shadow with insets, or a text in front.
    const Dictionary drawnInfos[] = {
        plainBack({{"qxFillColor", "#FF9F0A"}, {"qxCornerRadii", "14,2,14,2"}}),
        plainBack({{"qxFillColor", "#BF5AF2"}, {"qxCornerRadius", 8}, {"qxShadow", Value(shadow)},
            {"qxEdgeInsets", Value(Dictionary{{"l", 4}, {"t", 4}, {"r", 4}, {"b", 6}})}}),
        Dictionary{{"qxBackPainter", painter({{"qxFillColor", "#E5E5EA"}, {"qxCornerRadius", 6}})},
            {"qxForePainter", painter({{"nsClass", Value(QXClass("QXStringPainter"))}, {"qxFontSize", 12}, {"qxFontColor", "#1C1C1E"},
                                  {"qxHAlign", 0.5}, {"qxVAlign", 0.5}, {"qxString", "Output"}})}},
    };
    for (const auto& info : drawnInfos) {
        gallery.drawn.push_back(place<TNQXContainerView>(gallery, "TNQXContainerView", info, CGRectMake(x, 10, 56, 40)));
        x += 66;
    }

    const Dictionary wrapping{{"qxForePainter", painter({{"nsClass", Value(QXClass("QXStringPainter"))}, {"qxFontSize", 11},
                                                    {"qxFontColor", "#1C1C1E"}, {"qxLineBreakMode", 0}})},
        {"qxBackPainter", painter({{"qxFillColor", "#FFFFE0"}})}};
    const Value text("Headphones of the living room, over the network");
    // The height of 10 is provisional and is replaced once the text is set. The labels are placed
    // without an explicit layer for the same reason: their size is not final yet.
    gallery.narrow = place<TNQXWrappingLabelView>(gallery, "TNQXWrappingLabelView", wrapping, CGRectMake(10, 60, 90, 10), false);
    gallery.wide = place<TNQXWrappingLabelView>(gallery, "TNQXWrappingLabelView", wrapping, CGRectMake(110, 60, 180, 10), false);
    // Pointers to the gallery's own members, so both labels get the same text and the same sizing.
    for (auto* label : {&gallery.narrow, &gallery.wide}) {
        (*label)->vlHelper().setDisplayValue(text);
        // The width stays and only the height follows. The text has to be set before this, since
        // the height is that of the wrapped text at the given width.
        const CGRect frame = (*label)->frame();
        (*label)->setFrameSize(CGSizeMake(frame.size.width, (*label)->contentHeightForWidth(frame.size.width)));
    }

    // A picture (stripes and a disc) cut to a rounded shape by the clip painter.
    const Dictionary picture{{"qxFillColor", "#5AC8FA"},
        {"qxPainters", Value(platform::foundation::Array{painter({{"nsClass", Value(QXClass("QXCirclePainter"))},
                                 {"qxFillColor", "#FF375F"}, {"qxEdgeInsets", Value(Dictionary{{"l", 20}, {"t", 20}, {"r", 20}, {"b", 20}})}})})}};
    gallery.clip = place<QXMarkupClipShapeView>(gallery, "QXMarkupClipShapeView",
        Dictionary{{"qxBackPainter", painter(picture)}, {"qxClipPainter", painter({{"qxFillColor", "#000000"}, {"qxCornerRadius", 24}})}},
        CGRectMake(310, 60, 100, 80));
    // The mask is a layer of its own. `place` displayed only the view's layer, so the mask needs
    // its own call before a picture is taken.
    gallery.clip->clipMaskLayer()->display();
    return gallery;
}

// The scale should be the one the gallery was built with. It gives 420 by 150 pixels at scale 1
// and 840 by 300 at scale 2.
Bitmap pictureOf(Gallery& gallery, CGFloat scale)
{
    auto bitmap = gallery.window->contentView()->cacheDisplayInRect(CGRectMake(0, 0, kWidth, kHeight), scale);
    platform::check(bitmap.ok(), "the gallery's picture");
    return std::move(bitmap).value();
}

} // namespace

TEST(MarkupContainersGallery, ReducedAndDrawnContainersALabelAtTwoWidthsAndAClipShapeIsAPicture)
{
    platform::testing::World world;
    // Sizes follow from the character count and the font size alone, whatever fonts are installed.
    // The 47 characters of the label at size 11 come to 258.5 points, wider than both labels, so
    // both must wrap. It has to be set before `build`, which measures the labels.
    platform::appkit::TextField::setMeasurer([](std::string_view text, const platform::graphics::Font& font) {
        return CGSizeMake(double(text.size()) * font.size / 2, font.size * 1.25);
    });
    Gallery single = build(1), doubled = build(2);
    for (auto* gallery : {&single, &doubled}) {
        for (const auto& view : gallery->reduced) {
            EXPECT_EQ(view->layer()->contents(), nullptr) << "a plain background costs no bitmap";
            EXPECT_TRUE(view->layer()->backgroundColor());
        }
        for (const auto& view : gallery->drawn)
            EXPECT_NE(view->layer()->contents(), nullptr);
        EXPECT_GT(gallery->narrow->frame().size.height, gallery->wide->frame().size.height) << "narrower wraps to more lines";
    }
    // 56 points at scale 2.
    EXPECT_EQ(doubled.drawn.front()->layer()->contents()->width(), 112) << "drawn at the window's scale";
    // The radius asked for was 30, but the view is 56 by 40, so it is limited to 40 / 2 = 20.
    EXPECT_EQ(single.reduced.back()->layer()->cornerRadius(), 20) << "half the shorter side";

    const Bitmap one = pictureOf(single, 1), two = pictureOf(doubled, 2);
    // The clip shape: its corner cut away, its middle the disc.
    EXPECT_EQ(one.pixel(311, 61).alpha, 0);
    // The same point as above, (311, 61), doubled. It lies one point inside the view's corner at
    // (310, 60), well within what a radius of 24 cuts away.
    EXPECT_EQ(two.pixel(622, 122).alpha, 0);
    // The middle of the clip shape, 310 + 50 and 60 + 40, where the disc's #FF375F shows.
    EXPECT_EQ(one.pixel(360, 100), (Pixel{255, 55, 95, 255}));
    // Near the top edge but 30 points from the left, past the rounded 24, so the mask must leave
    // it opaque.
    EXPECT_EQ(one.pixel(340, 66).alpha, 255);

    // As wide as the larger picture and as high as both, 840 by 450; the smaller one fills only
    // the left half of its strip.
    auto picture = Bitmap::create(two.width(), one.height() + two.height());
    ASSERT_TRUE(picture.ok());
    {
        platform::graphics::CairoDrawingContext context(*picture);
        // White goes down first, because the clip shape's cut corners are transparent and would
        // stay so in the file.
        context.setFillColor(platform::graphics::Color::white());
        context.beginPath();
        context.addRect(CGRectMake(0, 0, picture->width(), picture->height()));
        context.fillPath();
        context.drawImage(one, CGRectMake(0, 0, one.width(), one.height()));
        context.drawImage(two, CGRectMake(0, one.height(), two.width(), two.height()));
    }
    if (const char* keep = std::getenv("TONARA_PICTURE_DIR")) {
        ASSERT_TRUE(picture->writePNG(std::filesystem::path(keep) / "markup-containers.png"));
    }
    // The measurer is static, so it is taken back here and does not reach tests that run later in
    // the same process.
    platform::appkit::TextField::setMeasurer(nullptr);
}
