// FollowPicturesTests: a popover hanging below a target follows a list of rows that grows and then shrinks, drawn to
// pictures at chosen moments, its settle delivered once when the list stops.
#include "TNQXMarkupPopoverWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <unistd.h>

#include "platform/AppKit/Screen.h"
#include "platform/AppKit/WindowDrawing.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Check.h"
#include "platform/System/WindowServerScene.h"

#include "QXInfo.h"
#include "QXObjectFromInfo.h"
#include "QXView.h"

using namespace std::chrono_literals;
using namespace platform::graphics;
using platform::appkit::Screen;
using platform::appkit::View;
using platform::appkit::Window;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// These also size the host window and the bitmaps, while the screen in the scene text spells out
// 600 and 480 again, so the two have to change together.
constexpr int kWidth = 600, kHeight = 480;
constexpr CGFloat kRowHeight = 24, kListWidth = 180;
constexpr Color kDesktop {0.12, 0.13, 0.17, 1};
constexpr Color kTargetFill {0.95, 0.55, 0.15, 1};
// Neighbouring rows differ in colour, so the colour at the bottom of the body shows whether the
// number of rows drawn is odd or even.
constexpr Color kRows[2] = {{0.18, 0.44, 0.85, 1}, {0.3, 0.62, 0.95, 1}};

// The list: its rows from the top, alternating in colour; its size is its rows'.
class RowsContent : public QXView {
public:
    // The default frame lets the registered factory make the view without arguments.
    explicit RowsContent(CGRect frame = CGRectZero) : QXView(frame) { }
    CGSize intrinsicContentSize() const override { return CGSizeMake(kListWidth, rows * kRowHeight); }
    void drawRect(DrawingContext& context, CGRect dirty) const override
    {
        (void)dirty;
        for (int row = 0; row < rows; ++row) {
            context.setFillColor(kRows[row % 2]);
            // Each row spans the view's current width, but the number drawn comes from `rows` and
            // not from the frame's height, so the two must be set together, as `setRows` does.
            context.beginPath();
            // Drawing runs from the view's top down: the first row at the top.
            context.addRoundedRect(CGRectMake(0, row * kRowHeight, frame().size.width, kRowHeight), 0);
            context.fillPath();
        }
    }
    // Starts at two rows to match the height the popover is made with.
    int rows = 2;
};

class Painted : public View {
public:
    Painted(CGRect frame, Color colour) : View(frame), m_colour(colour) { }
    void drawRect(DrawingContext& context, CGRect dirty) const override
    {
        (void)dirty;
        context.setFillColor(m_colour);
        context.beginPath();
        // Drawing is in the view's own coordinates, so the rectangle starts at zero and takes only
        // its size from the frame.
        context.addRoundedRect(CGRectMake(0, 0, frame().size.width, frame().size.height), 0);
        context.fillPath();
    }

private:
    Color m_colour;
};

bool near(Pixel pixel, Color colour)
{
    // Rounds to the nearest of 256 levels: 0.95 becomes 242.25 + 0.5, cut to 242. The margin of 3
    // per channel leaves room for rounding while drawing, and alpha is not compared.
    auto channel = [](double value) { return int(value * 255 + 0.5); };
    return std::abs(pixel.red - channel(colour.red)) <= 3 && std::abs(pixel.green - channel(colour.green)) <= 3
        && std::abs(pixel.blue - channel(colour.blue)) <= 3;
}

TEST(FollowPictures, APopoverFollowsAListThatGrowsAndShrinksAndSettlesOnceAfter)
{
    platform::testing::World world;
    auto scene = platform::system::WindowServerScene::read(R"({"screens": [{"frame": [0, 0, 600, 480], "displayID": 1}]})");
    platform::check(scene.ok(), "scene");
    Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
    // Registered before the info is set, because the info names the content's class only by this
    // string.
    QXRegisterInfoClass("FollowRowsContent", [] { return std::make_shared<RowsContent>(); });

    auto host = Window::create(CGRectMake(0, 0, kWidth, kHeight), platform::appkit::kWindowStyleMaskBorderless);
    host->contentView()->addSubview(std::make_shared<Painted>(CGRectMake(0, 0, kWidth, kHeight), kDesktop));
    // Coordinates run from the bottom of the screen up, so the target covers 420 to 446 and the
    // body hangs from 420. Even at eight rows, 192 points, it ends at 228 and stays on the screen.
    const CGRect target = CGRectMake(270, 420, 60, 26);
    host->contentView()->addSubview(std::make_shared<Painted>(target, kTargetFill));
    host->orderFront();

    auto popover = QXPopover::make<TNQXMarkupPopoverWindow>(CGRectMake(0, 0, kListWidth, 2 * kRowHeight));
    auto info = QXInfo::infoWithDictionary(Value(Dictionary {{"qxContentView", Value(Dictionary {{"qxClass", Value("FollowRowsContent")}})}}));
    ASSERT_TRUE(popover->vlSetInfo(info).ok());
    // The cast holds only as long as the payload is the `RowsContent` made by the factory
    // registered above.
    auto& list = static_cast<RowsContent&>(*popover->payloadView());
    popover->setTargetScreenRect(target);
    popover->setOrientation(QXPopover::kOrientationBelow);
    popover->setShown(true);
    host->addChildWindow(popover, platform::appkit::WindowOrderingMode::Above);
    // Showing the popover may already have settled its size, so the test counts from here instead
    // of from zero.
    const int settledBefore = popover->contentSizeSettles();

    // The list's height changes one row every 50 ms, as a list reports it while it follows its rows.
    auto setRows = [&](int rows) {
        list.rows = rows;
        popover->startContentFollow();
        popover->setContentBodySize(CGSizeMake(kListWidth, rows * kRowHeight), false);
        list.setFrame(CGRectMake(0, 0, kListWidth, rows * kRowHeight));
        list.setNeedsDisplay(true);
    };
    const int steps[] = {3, 4, 5, 6, 7, 8, 7, 6, 5, 4, 3};
    // These are positions in `steps`, not row counts: they picture 3, 6, 8, 5 and 3 rows, so both
    // directions and the turning point are covered.
    const std::set<int> pictured = {0, 3, 5, 8, 10};
    // A folder of this process's own: runs side by side must not remove each other's pictures.
    const auto folder = std::filesystem::path(::testing::TempDir()) / ("follow-pictures-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    for (size_t index = 0; index < std::size(steps); ++index) {
        SCOPED_TRACE(steps[index]);
        setRows(steps[index]);
        // The list reports every frame while its rows glide to their new places.
        auto nextFrame = [&] {
            world.advance(16ms);
            popover->startContentFollow();
        };
        nextFrame();
        EXPECT_TRUE(popover->isFollowingContent()) << "no settle while the list moves";
        // The window's frame is turned into the body's before measuring, because the list fills
        // the body and not the whole window.
        const CGRect body = popover->bodyForFrame(popover->frame());
        EXPECT_EQ(body.size.height, steps[index] * kRowHeight);
        // As y grows upward, the body's top is its greatest y and has to stay on the target's
        // lowest edge, 420. Growing and shrinking may only move the bottom.
        EXPECT_EQ(CGRectGetMaxY(body), CGRectGetMinY(target)) << "hanging from the target";
        // Steps without a picture still take their two further frames, so the timing is the same
        // for each step.
        if (!pictured.count(int(index))) {
            nextFrame();
            nextFrame();
            continue;
        }
        auto bitmap = Bitmap::create(kWidth, kHeight);
        ASSERT_TRUE(bitmap.ok());
        CairoDrawingContext context(*bitmap);
        platform::appkit::drawWindows(context, CGRectMake(0, 0, kWidth, kHeight));
        const int x = int(CGRectGetMidX(body));
        // Bitmap rows count from the top, so y is turned over. With three rows the body's bottom
        // is at y 348, or bitmap row 132; row 128 lies inside the last list row and row 136 on the
        // desktop below.
        const int bottomRow = kHeight - int(CGRectGetMinY(body)) - 4;
        const int belowBody = kHeight - int(CGRectGetMinY(body)) + 4;
        // Three rows end in the first colour, (3 - 1) % 2 = 0, and eight in the second, 7 % 2 = 1.
        // A picture that lagged one row behind would show the other colour here.
        EXPECT_TRUE(near(bitmap->pixel(x, bottomRow), kRows[(steps[index] - 1) % 2])) << "the last row at the body's bottom";
        EXPECT_TRUE(near(bitmap->pixel(x, belowBody), kDesktop)) << "nothing below the body";
        const std::string file = "follow-rows-" + std::to_string(index) + "-" + std::to_string(steps[index]) + ".png";
        ASSERT_TRUE(bitmap->writePNG(folder / file));
        // The pictures outlive the run only when this variable names a folder, since the test's
        // own folder is removed at the end.
        if (const char* keep = std::getenv("TONARA_PICTURE_DIR")) {
            ASSERT_TRUE(bitmap->writePNG(std::filesystem::path(keep) / file));
        }
        nextFrame();
        nextFrame();
    }
    EXPECT_EQ(popover->contentSizeSettles(), settledBefore) << "every settle held back while following";
    // For the first time nothing renews the follow. These 100 ms let it run out, and the eleven
    // size changes then come to a single settle.
    world.advance(100ms);
    EXPECT_FALSE(popover->isFollowingContent());
    EXPECT_EQ(popover->contentSizeSettles(), settledBefore + 1) << "delivered once the list stopped";
    std::filesystem::remove_all(folder);

    // The popover is a child of the host, so it closes first. The queue is emptied while the
    // test's screen is still in place, and only then is the scene taken away.
    popover->close();
    host->close();
    world.runUntilIdle();
    Screen::setScene(nullptr);
}

} // namespace
