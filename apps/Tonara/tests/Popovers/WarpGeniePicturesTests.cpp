// WarpGeniePicturesTests: a window closing into a target on the screen, its recorded warp meshes drawn as wire frames
// at steps of the progress, and the frames of a popover's scale-out, to pictures a person can look at.
#include "TNWindowWarpGenie.h"
#include "TNQXMarkupPopoverWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "platform/AppKit/Screen.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Check.h"
#include "platform/System/WindowServerScene.h"

#include "QXView.h"
#include "WindowWarpServer.h"

using namespace std::chrono_literals;
using namespace platform::graphics;
using platform::appkit::Screen;
using platform::appkit::Window;

namespace {

// The picture is the primary display, 900×560, in its global coordinates (top left, y down).
constexpr int kWidth = 900, kHeight = 560;

// The bitmap has one pixel for each point of the display, so the mesh's global points and the
// target's rectangle are drawn without conversion. Any call with non-zero columns and rows must
// carry its full mesh, because the vertices are read without a bounds check. A removal has neither
// columns nor rows, so both loops are skipped and the picture shows only the target.
Bitmap wireFrame(const window_warp_server::Call& call, CGRect target)
{
    auto bitmap = Bitmap::create(kWidth, kHeight);
    platform::check(bitmap.ok(), "bitmap");
    CairoDrawingContext context(*bitmap);
    context.setFillColor(Color{0.12, 0.13, 0.17, 1});
    context.beginPath();
    context.addRect(CGRectMake(0, 0, kWidth, kHeight));
    context.fillPath();
    context.setFillColor(Color{0.95, 0.55, 0.15, 1});
    context.beginPath();
    context.addRect(target);
    context.fillPath();
    context.setStrokeColor(Color{0.55, 0.8, 1, 1});
    context.setLineWidth(1);
    // The mesh is stored row by row: with 8 columns, row 2 and column 3 is vertex 2 × 8 + 3 = 19.
    auto at = [&](int row, int column) {
        const auto& point = call.mesh[size_t(row) * size_t(call.columns) + size_t(column)];
        return CGPointMake(point.globalX, point.globalY);
    };
    // One path collects a line along each row and one down each column, and a single stroke draws
    // them all.
    context.beginPath();
    for (int row = 0; row < call.rows; ++row) {
        context.moveTo(at(row, 0));
        for (int column = 1; column < call.columns; ++column)
            context.lineTo(at(row, column));
    }
    for (int column = 0; column < call.columns; ++column) {
        context.moveTo(at(0, column));
        for (int row = 1; row < call.rows; ++row)
            context.lineTo(at(row, column));
    }
    context.strokePath();
    return std::move(bitmap).value();
}

// How many pixels of the picture the wire frame lit, and how far right the farthest lies.
std::pair<int, int> litPixels(const Bitmap& picture)
{
    // The thresholds tell the frame from what lies under it. Its colour comes to about red 140 and
    // blue 255, the background has blue near 43, and the target has red near 242. With nothing
    // lit, right stays at -1, left of every pixel.
    int count = 0, right = -1;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixel(x, y).blue > 200 && picture.pixel(x, y).red < 180) {
                ++count;
                right = std::max(right, x);
            }
    return {count, right};
}

TEST(WarpGeniePictures, APinnedWindowClosesIntoItsTarget)
{
    // The one screen has the size of the picture, so global coordinates and pixels agree. The
    // scene has to be in place before the window is created on it.
    auto scene = platform::system::WindowServerScene::read(R"({"screens": [{"frame": [0, 0, 900, 560], "displayID": 1}]})");
    platform::check(scene.ok(), "scene");
    Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
    platform::testing::World world;
    TNWindowWarpGenie::setWarpLibraryForTesting(TNWindowWarpGenie::WarpLibrary::Present);
    // The record is shared by the whole process. Calls left from an earlier test would otherwise
    // come first and be taken for the start of this closing.
    window_warp_server::reset();

    // A torn-off window of 320×200 to the right, closing into a 40×24 target at the top left, as a pinned popover
    // goes back into the row it came from.
    auto window = Window::create<Window>(CGRectMake(480, 120, 320, 200), platform::appkit::kWindowStyleMaskBorderless);
    window->orderFront();
    const CGRect targetOnScreen = CGRectMake(100, 420, 40, 24);
    // The genie gets a point, not a rectangle: the middle of the target's right edge, the one
    // facing the window, here (140, 432).
    const CGPoint point = CGPointMake(CGRectGetMaxX(targetOnScreen), CGRectGetMidY(targetOnScreen));
    auto genie = TNWindowWarpGenie::create(window, point, 0.65);
    ASSERT_NE(genie, nullptr);
    bool done = false;
    genie->startWithCompletion([&] { done = true; });
    // The pictures are spread over the whole recording, so the closing has to finish before the
    // calls are read.
    ASSERT_TRUE(world.advanceUntil([&] { return done; }, std::chrono::seconds(2)));
    const auto calls = window_warp_server::calls();
    // With at least 11 calls the six steps below pick six different meshes. For 41 calls they are
    // 0, 8, 16, 24, 32 and 40.
    ASSERT_GT(calls.size(), 10u);

    // AppKit counts y up from the bottom, the picture down from the top. The target's upper edge
    // at 420 + 24 = 444 becomes 560 - 444 = 116, while x stays as it is.
    const CGRect target = CGRectMake(targetOnScreen.origin.x, kHeight - CGRectGetMaxY(targetOnScreen), 40, 24);
    // A folder of this process's own: runs side by side share the temporary folder.
    const auto folder = std::filesystem::path(::testing::TempDir()) / ("warp-genie-pictures-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    // No pixel lies at or beyond the picture's width, so the first comparison holds whatever step
    // 0 draws.
    int previousRight = kWidth;
    for (int step = 0; step <= 5; ++step) {
        // The calls run from the first mesh (progress 0) to the last (progress 1) a frame apart.
        const size_t index = size_t(step) * (calls.size() - 1) / 5;
        const Bitmap picture = wireFrame(calls[index], target);
        const auto [lit, right] = litPixels(picture);
        // Only the last picture may come out without a lit pixel. Its right is then -1, which also
        // meets the upper bounds below.
        if (step < 5) {
            EXPECT_GT(lit, 0) << "step " << step;
        }
        EXPECT_LE(right, previousRight + 1) << "the window moves toward the target, step " << step;
        // The window's right edge is at 480 + 320 = 800. Two pixels either way leave room for the
        // width of the line.
        if (step == 0) {
            EXPECT_NEAR(right, 800, 2) << "it starts as the window";
        }
        if (step == 5) {
            EXPECT_LE(right, CGRectGetMaxX(target) + 2) << "and ends in the target";
        }
        previousRight = right;
        const std::string file = "warp-genie-" + std::to_string(step * 20) + ".png";
        ASSERT_TRUE(picture.writePNG(folder / file));
        // The test's own folder is deleted at the end, so this variable names another place where
        // the pictures stay for viewing.
        if (const char* keep = std::getenv("TONARA_PICTURE_DIR")) {
            ASSERT_TRUE(picture.writePNG(std::filesystem::path(keep) / file));
        }
    }
    std::filesystem::remove_all(folder);
    genie->restore();
    window->orderOut();
    // The record and the scene outlive the test, so both are put back for whichever test runs next
    // in this process.
    window_warp_server::reset();
    Screen::setScene(nullptr);
}

// The popover's content layer as it is presented now, on a dark square of the content's size.
Bitmap presented(const platform::quartz::Layer& layer, CGSize size)
{
    auto bitmap = Bitmap::create(int(size.width), int(size.height));
    platform::check(bitmap.ok(), "bitmap");
    CairoDrawingContext context(*bitmap);
    context.setFillColor(Color{0.12, 0.13, 0.17, 1});
    context.beginPath();
    context.addRect(CGRectMake(0, 0, size.width, size.height));
    context.fillPath();
    // The layer itself holds the values set on it. Those of a running animation appear in its
    // presentation layer, which is why that one is rendered.
    layer.presentationLayer()->render(context);
    return std::move(bitmap).value();
}

TEST(WarpGeniePictures, APopoverScalesOutTowardItsTarget)
{
    auto scene = platform::system::WindowServerScene::read(R"({"screens": [{"frame": [0, 0, 900, 560], "displayID": 1}]})");
    platform::check(scene.ok(), "scene");
    Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
    platform::testing::World world;
    auto popover = QXPopover::make<TNQXMarkupPopoverWindow>(CGRectMake(0, 0, 240, 160));
    popover->setTargetScreenRect(CGRectMake(400, 400, 20, 20));
    popover->setOrientation(QXPopover::kOrientationBelow);
    if (!popover->contentView()->layer())
        popover->contentView()->adoptBackingLayer();
    popover->setShown(true);
    // The popover's content gets a plain blue fill so that the loop below can measure it by
    // counting pixels.
    const auto layer = popover->contentView()->layer();
    layer->setBackgroundColor(Color{0.18, 0.44, 0.85, 1});
    const CGSize size = layer->bounds().size;
    popover->setShown(false);
    // Hiding has to start the animation and not just take the popover away, or the pictures would
    // show no scale-out.
    ASSERT_TRUE(popover->isScalingOut());

    const auto folder = std::filesystem::path(::testing::TempDir()) / ("scale-out-pictures-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    // One more than the picture has pixels, so the first count always passes and only sets the
    // mark for the next.
    int previous = int(size.width * size.height) + 1;
    for (int step = 0; step <= 4; ++step) {
        const Bitmap picture = presented(*layer, size);
        // The full fill has blue near 217 and the background near 43. A pixel stops counting once
        // the fill is below about 44 percent opacity, so both shrinking and fading lower the
        // count.
        int blue = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                blue += picture.pixel(x, y).blue > 120;
        EXPECT_LE(blue, previous) << "the content shrinks and fades, step " << step;
        previous = blue;
        const std::string file = "scale-out-" + std::to_string(step * 50) + "ms.png";
        ASSERT_TRUE(picture.writePNG(folder / file));
        if (const char* keep = std::getenv("TONARA_PICTURE_DIR")) {
            ASSERT_TRUE(picture.writePNG(std::filesystem::path(keep) / file));
        }
        // Each step falls a microsecond short of 50 ms, so the last picture is taken at 200 ms
        // less 4 µs, before anything due at exactly 200 ms.
        if (step < 4)
            world.advance(std::chrono::milliseconds(50) - std::chrono::microseconds(1));
    }
    EXPECT_LT(previous, 50) << "nothing left to see at the end";
    std::filesystem::remove_all(folder);
    popover->orderOut();
    // Work still scheduled within the next second gets to run while the popover and the scene
    // exist.
    world.advance(1s);
    Screen::setScene(nullptr);
}

} // namespace
