// WindowDrawingTests: a titled window with a scroll view, a child window and a sheet, drawn back to front into a
// bitmap and shown in a real X11 window of a private Xvfb server; a masked layer masking the views inside its view,
// and a view's transparency fading what it holds as one picture.
#include "platform/AppKit/Appearance.h"
#include "platform/AppKit/ScrollView.h"
#include "platform/AppKit/Screen.h"
#include "platform/AppKit/Window.h"
#include "platform/AppKit/WindowDrawing.h"

#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/CoreGraphics/X11Window.h"
#include "platform/CoreGraphics/testing/XvfbServer.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/QuartzCore/Layer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace platform::appkit;
using namespace platform::graphics;

namespace {

// Builds windows on a simulated 640 × 480 screen, draws them into bitmaps and checks single pixels
// against the colours their views were painted in. DrawnScene sets up a document with a scroll
// view, a child window and a sheet, and its draw() pictures every window on the screen, including
// those a test adds. Other tests use pictureOfWindow() to see one window alone. Screen points map
// to pixels one to one, but window frames count y from the bottom and pictures from the top, so a
// frame edge at y lies on picture row 480 − y.
constexpr int kWidth = 640, kHeight = 480;

// Fills its bounds with one colour, and a band of another along its top edge.
class PaintedView : public View {
public:
    PaintedView(CGRect frame, Color fill, Color band) : View(frame), m_fill(fill), m_band(band) { }
    void drawRect(DrawingContext& context, CGRect dirty) const override
    {
        context.setFillColor(m_fill);
        context.beginPath();
        context.addRect(dirty);
        context.fillPath();
        context.setFillColor(m_band);
        context.beginPath();
        // Here y 0 is the view's top, even in an unflipped view. With the scene's document
        // scrolled to its top end, the band shows on picture rows 120…130, right under the title
        // bar.
        context.addRect(CGRectMake(0, 0, dirty.size.width, 10));
        context.fillPath();
    }

private:
    Color m_fill, m_band;
};

constexpr Color kStripe{0.2, 0.5, 0.9, 1};
constexpr Color kDocumentTop{0.9, 0.3, 0.2, 1};
constexpr Color kPalette{0.3, 0.7, 0.3, 1};
constexpr Color kSheet{0.95, 0.85, 0.3, 1};

// Adding 0.5 rounds to the nearest step: 0.85 gives 216.75 + 0.5 = 217.25, so 217, where cutting
// off alone would give 216. Channels must lie in 0…1, as nothing is clamped, and the result is
// opaque whatever the colour's alpha.
Pixel pixelOf(Color color)
{
    auto channel = [](double value) { return uint8_t(value * 255 + 0.5); };
    return Pixel{channel(color.red), channel(color.green), channel(color.blue), 255};
}

// Allows each channel to be off by 2, which absorbs rounding in drawing and blending: 217 matches
// 219 but not 220. Alpha is not compared.
bool near(Pixel a, Pixel b)
{
    return std::abs(a.red - b.red) <= 2 && std::abs(a.green - b.green) <= 2 && std::abs(a.blue - b.blue) <= 2;
}

// The windows shared by several tests, with the world and the screen they need. Only one may exist
// at a time, since the screen's scene is set for the whole process and cleared again on
// destruction.
class DrawnScene {
public:
    DrawnScene()
    {
        auto scene = platform::system::WindowServerScene::read(R"({"screens": [{"frame": [0, 0, 640, 480], "displayID": 1}]})");
        platform::check(scene.ok(), "scene");
        Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
        // The rectangle is the content's. The frame's top is 60 + 300 + 28 = 388, so in the
        // picture the window runs from row 480 − 388 = 92 down to 480 − 60 = 420.
        document = Window::create(CGRectMake(40, 60, 400, 300));   // Content 400 × 300 under a 28-point bar.
        document->setTitle("Document");
        scroll = ScrollView::create(CGRectMake(0, 0, 400, 300));
        scroll->setScrollerStyle(ScrollerStyle::Legacy);
        scroll->setHasVerticalScroller(true);
        // 385 points wide, which leaves the last 15 of the 400 for the scroller: columns 425…440
        // of the picture.
        scroll->setDocumentView(std::make_shared<PaintedView>(CGRectMake(0, 0, 385, 1200), kStripe, kDocumentTop));
        // The view is not flipped, so its top is at the largest y. Of 1200 points 300 are visible,
        // and 1200 − 300 = 900 is as far as it scrolls.
        scroll->contentView()->scrollToPoint(CGPointMake(0, 900));   // The document's top shows.
        scroll->reflectScrolledClipView();
        document->contentView()->addSubview(scroll);
        palette = Window::create(CGRectMake(460, 200, 120, 160), kWindowStyleMaskBorderless);
        palette->contentView()->addSubview(std::make_shared<PaintedView>(CGRectMake(0, 0, 120, 160), kPalette, kPalette));
        // Where it stands here does not matter, as beginSheet() places it. Left at this origin it
        // would cover picture rows 380…480, far from the point at (240, 160) where the test looks
        // for it.
        sheet = Window::create(CGRectMake(0, 0, 240, 100), kWindowStyleMaskBorderless);
        sheet->contentView()->addSubview(std::make_shared<PaintedView>(CGRectMake(0, 0, 240, 100), kSheet, kSheet));
        document->orderFront();
        document->addChildWindow(palette, WindowOrderingMode::Above);
        document->beginSheet(sheet);
    }
    ~DrawnScene()
    {
        // The sheet and the child window close before the document they belong to. Work still
        // queued then runs while the screen is in place, and only after that is the screen taken
        // away.
        for (const auto& window : {sheet, palette, document})
            window->close();
        world.runUntilIdle();
        Screen::setScene(nullptr);
    }
    // Paints the desktop first and the windows over it, into a new bitmap on each call, so
    // pictures taken at different moments do not share pixels.
    Bitmap draw() const
    {
        auto bitmap = Bitmap::create(kWidth, kHeight);
        platform::check(bitmap.ok(), "bitmap");
        CairoDrawingContext context(*bitmap);
        context.setFillColor(Color{0.1, 0.1, 0.15, 1});   // The desktop.
        context.beginPath();
        context.addRect(CGRectMake(0, 0, kWidth, kHeight));
        context.fillPath();
        drawWindows(context, CGRectMake(0, 0, kWidth, kHeight));
        return std::move(bitmap).value();
    }

    // Declared first, so it is built before the constructor's body creates windows and is
    // destroyed after the window pointers below it.
    platform::testing::World world;
    std::shared_ptr<Window> document, palette, sheet;
    std::shared_ptr<ScrollView> scroll;
};

} // namespace

TEST(WindowDrawing, WindowsChildrenSheetsAndScrollersAreDrawnBackToFront)
{
    DrawnScene scene;
    const Bitmap picture = scene.draw();
    // Top-left coordinates: the document's frame spans x 40…440 and y 92…420, the title bar 92…120.
    struct Row {
        const char* what;
        int x, y;
        Pixel expected;
    };
    // Each point lies well inside its area, away from edges. The document shows only 300 of its
    // 1200 points, so the knob is short: row 160 hits it near the top, while row 400 near the
    // bottom hits the bare track.
    const Row rows[] = {
        {"the desktop", 10, 10, pixelOf(Color{0.1, 0.1, 0.15, 1})},
        {"the title bar", 60, 100, pixelOf(Color{0.85, 0.85, 0.85, 1})},
        {"the sheet, hung under the title bar", 240, 160, pixelOf(kSheet)},
        {"the document's top band, beside the sheet", 60, 124, pixelOf(kDocumentTop)},
        {"the document's stripes below it", 60, 300, pixelOf(kStripe)},
        {"the scroller's track", 430, 400, pixelOf(Color{0.97, 0.97, 0.97, 1})},
        {"the scroller's knob at the top", 432, 160, pixelOf(Color{0.55, 0.55, 0.55, 1})},
        {"the child window", 500, 250, pixelOf(kPalette)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const Pixel seen = picture.pixel(row.x, row.y);
        EXPECT_TRUE(near(seen, row.expected)) << int(seen.red) << "," << int(seen.green) << "," << int(seen.blue);
    }
    const auto folder = std::filesystem::path(::testing::TempDir()) / "window-drawing";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(picture.writePNG(folder / "windows-sheet-scroller.png"));
    // A second copy goes to the folder named in the environment, if there is one, so the picture
    // can be looked at after the run.
    if (const char* keep = std::getenv("TONARA_PICTURE_DIR")) {
        ASSERT_TRUE(picture.writePNG(std::filesystem::path(keep) / "windows-sheet-scroller.png"));
    }
}

TEST(WindowDrawing, TheChromeIsDrawnInTheWindowsLookWithItsButtonsAndItsTitleCentred)
{
    struct Look {
        const char* name;
        Color background, bar;
    };
    const Look looks[] = {
        {kAppearanceNameAqua, Color{0.93, 0.93, 0.93, 1}, Color{0.85, 0.85, 0.85, 1}},
        {kAppearanceNameDarkAqua, Color{0.2, 0.2, 0.21, 1}, Color{0.28, 0.28, 0.29, 1}},
    };
    for (const Look& look : looks) {
        SCOPED_TRACE(look.name);
        DrawnScene scene;
        // A window of its own, right of the scene's, key, closable and resizable but not minimisable.
        auto window = Window::create(CGRectMake(40, 60, 400, 300),
            kWindowStyleMaskTitled | kWindowStyleMaskClosable | kWindowStyleMaskResizable);
        window->setTitle("Document");
        window->setAppearance(Appearance::named(look.name));
        // The window has the same content rectangle as the scene's document, so it must be in
        // front for the picture to show its chrome and not the other's.
        window->makeKeyAndOrderFront();
        const Bitmap picture = scene.draw();
        // Top-left coordinates: the frame spans x 40…440 and y 92…420, the title bar 92…120.
        EXPECT_TRUE(near(picture.pixel(420, 100), pixelOf(look.bar))) << "the bar, a shade off the window's background";
        EXPECT_TRUE(near(picture.pixel(60, 300), pixelOf(look.background))) << "the window's background";
        EXPECT_TRUE(near(picture.pixel(54, 106), pixelOf(Color{1.0, 0.37, 0.34, 1}))) << "the close button";
        // The buttons stand 20 points apart, at 14, 34 and 54 from the frame's left edge. A
        // missing one leaves its place empty, and the zoom button does not move up into it.
        EXPECT_TRUE(near(picture.pixel(74, 106), pixelOf(look.bar))) << "no minimise button in this style";
        EXPECT_TRUE(near(picture.pixel(94, 106), pixelOf(Color{0.16, 0.78, 0.25, 1}))) << "the zoom button";
        // The title's ink lies about the bar's middle (x 240), none where a title 80 points in would start.
        auto inked = [&](int from, int to) {
            // Counts the pixels that differ from the bar's colour. Rows 96…115 stay inside the
            // bar, which covers 92…120, so its edges are not taken for ink.
            int count = 0;
            for (int y = 96; y < 116; ++y)
                for (int x = from; x < to; ++x)
                    count += !near(picture.pixel(x, y), pixelOf(look.bar));
            return count;
        };
        EXPECT_GT(inked(200, 280), 20) << "the title about the middle";
        EXPECT_EQ(inked(120, 180), 0) << "nothing of the title left of it";
        window->close();
    }
}

// One window's picture is its frame's size and holds that window alone: the backdrop shows where a clear window
// draws nothing, and no window behind it shows through.
TEST(WindowDrawing, AWindowsPictureIsOfItsFrameWithTheBackdropWhereItIsClear)
{
    DrawnScene scene;
    const Color backdrop {0.93, 0.93, 0.95, 1};
    // Covers the whole screen in the sheet's colour, so if other windows got into the picture,
    // that colour would show instead of the backdrop.
    auto behind = Window::create(CGRectMake(0, 0, 640, 480), kWindowStyleMaskBorderless);
    behind->contentView()->addSubview(std::make_shared<PaintedView>(CGRectMake(0, 0, 640, 480), kSheet, kSheet));
    behind->orderFront();
    auto clear = Window::create(CGRectMake(100, 100, 200, 120), kWindowStyleMaskBorderless);
    clear->setOpaque(false);
    // With no background and the opaque flag off, only the painted strip at x 0…50 draws anything.
    // The checks look at x 10 inside it and x 150 outside.
    clear->setBackgroundColor(std::nullopt);
    clear->contentView()->addSubview(std::make_shared<PaintedView>(CGRectMake(0, 0, 50, 120), kPalette, kPalette));
    clear->orderFront();
    const Bitmap picture = pictureOfWindow(*clear, backdrop);
    ASSERT_EQ(picture.width(), 200);
    ASSERT_EQ(picture.height(), 120);
    EXPECT_TRUE(near(picture.pixel(10, 60), pixelOf(kPalette))) << "the window's own view";
    EXPECT_TRUE(near(picture.pixel(150, 60), pixelOf(backdrop))) << "the backdrop, not the window behind";
    clear->close();
    behind->close();
}

TEST(WindowDrawing, AViewsMaskedLayerMasksTheViewsInsideItToo)
{
    platform::testing::World world;
    const Color backdrop {1, 1, 1, 1};
    auto window = Window::create(CGRectMake(0, 0, 100, 40), kWindowStyleMaskBorderless);
    window->setOpaque(false);
    window->setBackgroundColor(std::nullopt);
    auto masked = std::make_shared<View>(CGRectMake(0, 0, 100, 40));
    masked->setWantsLayer(true);
    // The layer has to exist before a mask can be set on it below.
    masked->adoptBackingLayer();
    // Opaque on the right half only.
    auto mask = platform::quartz::Layer::create();
    mask->setFrame(CGRectMake(0, 0, 100, 40));
    // What counts in a mask is where it is opaque, not its colour: the undrawn left half hides and
    // the filled half from x 50 on keeps.
    mask->setContentDrawer([](DrawingContext& context, CGRect) {
        context.setFillColor(Color::black());
        context.beginPath();
        context.addRect(CGRectMake(50, 0, 50, 40));
        context.fillPath();
    });
    masked->layer()->setMask(mask);
    // No layer is asked for on this subview, so the mask on its superview has to reach it through
    // the drawing of the view tree.
    masked->addSubview(std::make_shared<PaintedView>(CGRectMake(0, 0, 100, 40), kPalette, kPalette));
    window->contentView()->addSubview(masked);
    const Bitmap picture = pictureOfWindow(*window, backdrop);
    EXPECT_TRUE(near(picture.pixel(25, 20), pixelOf(backdrop))) << "masked away, as the subview's layer would be";
    EXPECT_TRUE(near(picture.pixel(75, 20), pixelOf(kPalette)));
    masked->layer()->setMask(nullptr);
    // The same point, now without the mask, shows the subview's colour, which proves that the mask
    // had hidden it and that it was not simply missing.
    EXPECT_TRUE(near(pictureOfWindow(*window, backdrop).pixel(25, 20), pixelOf(kPalette))) << "whole without the mask";
    window->close();
}

TEST(WindowDrawing, AViewPartTransparentFadesWithTheViewsInsideIt)
{
    platform::testing::World world;
    const Color backdrop {1, 1, 1, 1};
    auto window = Window::create(CGRectMake(0, 0, 100, 40), kWindowStyleMaskBorderless);
    window->setOpaque(false);
    window->setBackgroundColor(std::nullopt);
    auto faded = std::make_shared<View>(CGRectMake(0, 0, 100, 40));
    // Two views one over the other inside it: as one picture, the upper one's colour shows at half strength.
    faded->addSubview(std::make_shared<PaintedView>(CGRectMake(0, 0, 100, 40), kPalette, kPalette));
    faded->addSubview(std::make_shared<PaintedView>(CGRectMake(0, 0, 50, 40), kSheet, kSheet));
    faded->setAlphaValue(0.5);
    window->contentView()->addSubview(faded);
    const Bitmap picture = pictureOfWindow(*window, backdrop);
    // Half of a colour over the white backdrop is c × 0.5 + 1 × 0.5, that is (c + 1) / 2.
    const auto half = [&](Color color) {
        return pixelOf(Color {(color.red + 1) / 2, (color.green + 1) / 2, (color.blue + 1) / 2, 1});
    };
    // The sheet colour's red of 0.95 gives 0.975, about 249. Had each view been faded by itself,
    // the lower one would first give 0.65 and the upper then 0.95 × 0.5 + 0.65 × 0.5 = 0.8, about
    // 204, far beyond the tolerance.
    EXPECT_TRUE(near(picture.pixel(25, 20), half(kSheet))) << "the upper view alone, not blended with the one below";
    EXPECT_TRUE(near(picture.pixel(75, 20), half(kPalette)));
    faded->setAlphaValue(1);
    EXPECT_TRUE(near(pictureOfWindow(*window, backdrop).pixel(75, 20), pixelOf(kPalette)));
    window->close();
}

TEST(WindowDrawing, TheDrawnWindowsAppearInARealX11Window)
{
    auto server = platform::graphics::testing::XvfbServer::start(kWidth, kHeight);
    // A machine where the private server cannot start skips the test instead of failing it.
    if (!server)
        GTEST_SKIP() << server.error().message;
    DrawnScene scene;
    const Bitmap picture = scene.draw();
    auto window = X11Window::open((*server)->displayName(), kWidth, kHeight, "Windows");
    ASSERT_TRUE(window) << window.error().message;
    ASSERT_TRUE((*window)->present(picture));
    auto shown = (*window)->capture();
    ASSERT_TRUE(shown) << shown.error().message;
    // One point each on the title bar, the sheet, the knob, the child window and the document's
    // stripes. They must be equal, without the tolerance used elsewhere, because the window shows
    // a picture that is already drawn.
    for (auto [x, y] : {std::pair{60, 100}, std::pair{240, 160}, std::pair{432, 160}, std::pair{500, 250}, std::pair{60, 300}})
        EXPECT_EQ(shown->pixel(x, y), picture.pixel(x, y)) << x << "," << y;
}

// A vertical knob is drawn where the scroller has it, at the top while the document's top shows and at the bottom
// while its bottom does, whether the clip is flipped (y down from the document's top) or not.
TEST(WindowDrawing, AVerticalKnobIsDrawnAtTheEndOfTheDocumentInView)
{
    // Supplies the world and the screen only. Its windows do not disturb the checks, since
    // pictureOfWindow() draws a single window.
    DrawnScene scene;
    struct Row {
        const char* what;
        bool flipped;
        CGFloat scrolledTo;
        bool atTop;
    };
    // The document is 1000 points tall in a clip of 100, so scrolling runs from 0 to 900. Flipped,
    // its top is at 0; unflipped, it is at 900.
    const Row rows[] = {
        {"flipped, its top in view", true, 0, true},
        {"flipped, its bottom in view", true, 900, false},
        {"unflipped, its top in view", false, 900, true},
        {"unflipped, its bottom in view", false, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto window = Window::create(CGRectMake(100, 100, 200, 100), kWindowStyleMaskBorderless);
        auto scroll = ScrollView::create(CGRectMake(0, 0, 200, 100));
        scroll->setScrollerStyle(ScrollerStyle::Legacy);
        scroll->setHasVerticalScroller(true);
        auto document = std::make_shared<PaintedView>(CGRectMake(0, 0, 185, 1000), kStripe, kDocumentTop);
        // The document and the clip are flipped alike, before they are joined and scrolled, so
        // that a scroll offset means the same in both.
        document->setFlipped(row.flipped);
        scroll->contentView()->setFlipped(row.flipped);
        scroll->setDocumentView(document);
        window->contentView()->addSubview(scroll);
        scroll->contentView()->scrollToPoint(CGPointMake(0, row.scrolledTo));
        scroll->reflectScrolledClipView();
        window->orderFront();

        const auto& scroller = scroll->verticalScroller();
        EXPECT_DOUBLE_EQ(scroller->doubleValue(), row.atTop ? 0 : 1) << "counted from the document's top";
        const Bitmap picture = pictureOfWindow(*window, Color::white());
        // Scans down column 192, inside the 15 points right of the document, for the knob's
        // colour. The first hit stays in first, while last moves on to the lowest; −1 means none
        // was found.
        int first = -1, last = -1;
        for (int y = 0; y < picture.height(); ++y)
            if (near(picture.pixel(192, y), pixelOf(Color{0.55, 0.55, 0.55, 1}))) {
                first = first < 0 ? y : first;
                last = y;
            }
        // Must stop the test here, because a first of −1 would satisfy the check for a knob at the
        // top.
        ASSERT_GE(first, 0) << "a knob is drawn";
        if (row.atTop)
            EXPECT_LT(first, 5) << last;
        else
            EXPECT_GT(last, 95) << first;
        // Where a click finds it, too: the scroller's knob rectangle, from the window's top.
        const CGRect knob = scroller->convertRectToView(scroller->rectForPart(ScrollerPart::Knob), nullptr);
        // Turns the rectangle's upper edge into a distance from the window's top. With y counted
        // upwards, an edge at 98 in the window of height 100 gives 2; in a flipped content view
        // the smallest y is that distance already.
        const CGFloat top = window->contentView()->isFlipped() ? CGRectGetMinY(knob) : 100 - CGRectGetMaxY(knob);
        EXPECT_NEAR(first, top, 2);
        window->close();
    }
}
