// ScrollAndMaterialsGalleryTests: overflowing scroll views with their overlay scrollers in a key and a non-key window,
// the pointer away and over the strip, and three materials blurring a picture, in one picture.
#include "TNQXMaterialView.h"
#include "TNScrollView.h"

#include <cstdlib>
#include <filesystem>

#include "platform/AppKit/MouseLocationHook.h"
#include "platform/AppKit/Window.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/QuartzCore/Layer.h"

#include "MWAppThemeCenter.h"

#include <gtest/gtest.h>

using platform::appkit::Event;
using platform::appkit::EventType;
using platform::appkit::View;
using platform::appkit::Window;
using platform::graphics::Bitmap;
using platform::graphics::Color;
using platform::graphics::Pixel;

namespace {

using namespace std::chrono_literals;

// Every window has this size in points. Drawn at scale 2, each becomes a picture of 500 by 440
// pixels, so the three fit side by side.
constexpr CGFloat kWidth = 250;
constexpr CGFloat kHeight = 220;
constexpr Color kAccent = Color::sRGB(0.85, 0.25, 0.1, 1);

std::shared_ptr<View> coloured(CGRect frame, Color color)
{
    // The background belongs to the layer, so the view has to adopt one before the colour can be
    // set.
    auto view = View::create(frame);
    view->adoptBackingLayer();
    view->layer()->setBackgroundColor(color);
    return view;
}

// Rows of alternating colours, far taller than the scroll view.
std::shared_ptr<View> stripedDocument()
{
    auto document = View::create(CGRectMake(0, 0, 110, 600));
    // As the markup's documents are: the first row at the top.
    document->setFlipped(true);
    // Fifteen rows of 40 points fill the 600 points exactly, three times the scroll view's 200. In
    // no row is red above blue, so the stripes cannot be mistaken for the accent when the knob's
    // pixels are counted.
    for (int row = 0; row < 15; ++row) {
        const double shade = row % 2 ? 0.82 : 0.94;
        document->addSubview(coloured(CGRectMake(0, row * 40, 110, 40), Color::sRGB(shade, shade, row % 3 ? shade : 1, 1)));
    }
    return document;
}

// `away` is the scroller the pointer leaves alone, and `over` is the one told that the pointer has
// entered it.
struct Pane {
    std::shared_ptr<Window> window;
    std::shared_ptr<TNOverlayScroller> away, over;
};

Pane scrollPane(platform::testing::World& world)
{
    Pane pane;
    pane.window = Window::create(CGRectMake(0, 0, kWidth, kHeight));
    pane.window->contentView()->adoptBackingLayer();
    pane.window->contentView()->layer()->setBackgroundColor(Color::white());
    for (int index = 0; index < 2; ++index) {
        // The two scroll views span x 10 to 120 and 130 to 240; the strips searched for knobs
        // further down depend on these edges.
        auto scroll = TNQXScrollView::create(CGRectMake(10 + index * 120, 10, 110, 200));
        auto scroller = TNOverlayScroller::create();
        scroll->setVerticalScroller(scroller);
        scroll->contentView()->setFlipped(true);
        scroll->setDocumentView(stripedDocument());
        pane.window->contentView()->addSubview(scroll);
        (index ? pane.over : pane.away) = scroller;
    }
    world.advance(200ms);
    // The scroller's handler is called directly, so no real pointer is involved. The point given,
    // x 225, lies within the second scroll view.
    pane.over->mouseEntered(Event::mouseEvent(EventType::MouseMoved, CGPointMake(225, 100), 0, 1, 0, 0, 0));
    for (const auto& scroller : {pane.away, pane.over})
        scroller->updateLayer();
    return pane;
}

std::shared_ptr<Window> materialsPane()
{
    auto window = Window::create(CGRectMake(0, 0, kWidth, kHeight));
    auto content = window->contentView();
    content->adoptBackingLayer();
    content->layer()->setBackgroundColor(Color::white());
    // The picture: bold bars the blur has to soften.
    for (int bar = 0; bar < 12; ++bar) {
        // Bars 12 points wide start every 21 points, leaving 9 points of white between them, so
        // each material has many sharp edges behind it.
        const Color color = bar % 3 == 0 ? Color::sRGB(0.1, 0.35, 0.8, 1) : bar % 3 == 1 ? Color::sRGB(0.95, 0.75, 0.1, 1) : Color::sRGB(0.2, 0.6, 0.3, 1);
        content->addSubview(coloured(CGRectMake(bar * 21, 0, 12, kHeight), color));
    }
    int index = 0;
    for (const char* word : {"ultraThin", "thin", "thick"}) {
        // The materials go in after the bars and blend within the window, so the bars are what
        // they blur. They cover y 30 to 190, which leaves the bars bare above and below for
        // comparison. updateLayer comes last, once the material and the blending mode are set.
        auto material = std::make_shared<TNQXMaterialView>();
        material->adoptBackingLayer();
        material->setFrame(CGRectMake(10 + index * 80, 30, 70, 160));
        material->setQXMaterial(word);
        material->setQXBlendingMode("withinWindow");
        content->addSubview(material);
        material->updateLayer();
        ++index;
    }
    return window;
}

Bitmap pictureOf(const Window& window)
{
    // The 2 is the scale, so a position in points has to be doubled to find its pixel.
    auto bitmap = window.contentView()->cacheDisplayInRect(CGRectMake(0, 0, kWidth, kHeight), 2);
    platform::check(bitmap.ok(), "the gallery's picture");
    return std::move(bitmap).value();
}

// How many pixels of row `y` (device pixels) are the knob's colour family: red well above blue.
int knobWidth(const Bitmap& bitmap, int y, int fromX, int toX, bool accent)
{
    int count = 0;
    for (int x = fromX; x < toX; ++x) {
        const Pixel pixel = bitmap.pixel(x, y);
        // With the accent, red has to exceed blue by more than 40. The accent itself, about 217
        // against 26, passes easily; a grey stripe with equal channels does not.
        const bool tinted = accent ? pixel.red > pixel.blue + 40 : (pixel.red + 2 >= pixel.blue && pixel.red < 215 && pixel.red + 6 < 240);
        if (tinted)
            ++count;
    }
    return count;
}

} // namespace

TEST(ScrollAndMaterialsGallery, ScrollersInKeyAndOtherWindowsAndThreeMaterialsAreAPicture)
{
    platform::testing::World world;
    // The theme centre is shared, so earlier settings are cleared first. Both modes get the same
    // accent, which keeps the picture independent of the appearance in force.
    MWAppThemeCenter::sharedCenter().reset();
    MWAppThemeCenter::sharedCenter().setLightModeAccent(kAccent);
    MWAppThemeCenter::sharedCenter().setDarkModeAccent(kAccent);
    (void)platform::appkit::mouseLocationHook().install("gallery", [](const auto&) { return CGPointMake(-1000, -1000); });

    // The hook above puts the pointer far outside both windows before the panes are built, so only
    // the mouseEntered call in scrollPane can widen a knob.
    Pane key = scrollPane(world);
    Pane other = scrollPane(world);
    auto materials = materialsPane();
    key.window->makeKeyAndOrderFront();
    // The knobs are updated after one window has become key, because their colour depends on it;
    // the pictures are taken only after that.
    for (const auto& scroller : {key.away, key.over, other.away, other.over})
        scroller->updateKnob(false);
    EXPECT_TRUE(key.away->contentOverflowingViewport());

    const Bitmap keyPicture = pictureOf(*key.window), otherPicture = pictureOf(*other.window), materialPicture = pictureOf(*materials);
    // The knobs sit at the scroll views' trailing edges, 2 points in; wider under the pointer.
    const int row = 2 * 30;
    // Each range covers the last 20 points of one scroll view, doubled to pixels. Row 60 is 30
    // points down, 20 points into the scroll view, where the knob of an unscrolled document lies.
    const int awayWidth = knobWidth(keyPicture, row, 2 * 100, 2 * 120, true);
    const int overWidth = knobWidth(keyPicture, row, 2 * 220, 2 * 240, true);
    EXPECT_EQ(awayWidth, 2 * 4) << "6 points less a point each side";
    EXPECT_EQ(overWidth, 2 * 6) << "8 points less a point each side";
    EXPECT_EQ(knobWidth(otherPicture, row, 2 * 100, 2 * 120, true), 0) << "no accent outside the key window";
    // The materials soften the bars' edges behind them: a pixel beside an edge takes some of both colours.
    const Pixel plainEdge = materialPicture.pixel(2 * 12 - 1, 2 * 10);
    const Pixel blurredEdge = materialPicture.pixel(2 * 12 - 1, 2 * 100);
    EXPECT_NE(plainEdge, blurredEdge);

    auto picture = Bitmap::create(keyPicture.width() * 3, keyPicture.height());
    ASSERT_TRUE(picture.ok());
    {
        // The inner block ends the drawing context before the picture can be written to disk.
        platform::graphics::CairoDrawingContext context(*picture);
        context.drawImage(keyPicture, CGRectMake(0, 0, keyPicture.width(), keyPicture.height()));
        context.drawImage(otherPicture, CGRectMake(keyPicture.width(), 0, otherPicture.width(), otherPicture.height()));
        context.drawImage(materialPicture, CGRectMake(2 * keyPicture.width(), 0, materialPicture.width(), materialPicture.height()));
    }
    // The picture is kept only when the variable names a folder; otherwise the test rests on the
    // checks above.
    if (const char* keep = std::getenv("TONARA_PICTURE_DIR")) {
        ASSERT_TRUE(picture->writePNG(std::filesystem::path(keep) / "scroll-and-materials.png"));
    }
    for (const auto& window : {key.window, other.window, materials})
        window->close();
    // The pointer hook and the theme centre outlive this test, so both are put back for the tests
    // that follow.
    platform::appkit::mouseLocationHook().restore("gallery");
    MWAppThemeCenter::sharedCenter().reset();
}
