// BoundaryGalleryTests: a hosted column whose window springs open, its footer pinned to the bottom, drawn at ten
// display frames side by side in one picture.
#include "MarkupFlexHostView.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "platform/CoreGraphics/CairoDrawingContext.h"

#include "MarkupFlexHostFixtures.h"
#include "QXWindow.h"

#include <gtest/gtest.h>

using namespace flexhost;
using layerpainting::makeView;
using platform::graphics::Bitmap;

namespace {

constexpr double kWidth = 160;
constexpr double kClosed = 90;
constexpr double kOpen = 220;
constexpr int kFrames = 10;
constexpr double kGap = 6;

Value painter(const char* colour, double radius = 0)
{
    return Value(Dictionary{{"qxFillColor", colour}, {"qxCornerRadius", radius}});
}

// The pinned key is added just for pinned boxes; the others carry no such key rather than a false
// one.
std::shared_ptr<QXView> box(const char* colour, Dictionary flex, bool pinned = false)
{
    Dictionary info{{"qxBackPainter", painter(colour, 6)}, {"qxFlex", Value(std::move(flex))}};
    if (pinned)
        info.set("qxPinnedToWindowBottom", true);
    return makeView<QXView>("QXDrawView", std::move(info));
}

} // namespace

TEST_F(HostLayout, AColumnWhoseWindowSpringsOpenKeepsItsFooterAtTheBottomInTenFrames)
{
    auto window = platform::appkit::Window::create<QXWindow>(CGRectMake(100, 300, kWidth, kClosed));
    auto host = column(CGRectMake(0, 0, kWidth, kClosed), Dictionary{{"qxBackPainter", painter("#F2F2F7")}});
    // Flipped, so y grows downwards and the largest y of a rectangle is its bottom edge, as the
    // footer check below assumes.
    host->setFlipped(true);
    window->setContentView(host);
    auto sheet = makeView<QXView>("QXDrawView", Dictionary{{"qxFlex", Value(Dictionary{{"flow", "top"}, {"stretch", Dictionary{{"x", 1}, {"y", 1}}},
        {"insets", Dictionary{{"l", 8}, {"t", 8}, {"r", 8}, {"b", 8}}}, {"gap", Dictionary{{"h", 6}}}})}});
    sheet->setFlipped(true);
    // The sheet fills the open height exactly: inset 8, header 24, gap 6, body 148, gap 6, footer
    // 20 and inset 8 make 220. A change to one of these numbers has to be balanced in the body's
    // 72.
    auto header = box("#0A84FF", Dictionary{{"sizey", 24}, {"stretch", Dictionary{{"x", 1}}}});
    // The content measures the open height: while the window is shorter the layout is taller than the host.
    auto body = box("#FFFFFF", Dictionary{{"sizey", kOpen - 72}, {"stretch", Dictionary{{"x", 1}}}});
    auto footer = box("#34C759", Dictionary{{"sizey", 20}, {"stretch", Dictionary{{"x", 1}}}}, true);
    for (const auto& view : {header, body, footer})
        sheet->addSubview(view);
    host->addSubview(sheet);
    // The sheet's children are synced before the host's, once all the views are in place. The
    // layout then runs at the closed size, so the spring starts from a settled state.
    sheet->vlSyncFlexChildren();
    host->vlSyncFlexChildren();
    host->vlFlexLayout()->layoutInBounds(CGRectMake(0, 0, kWidth, kClosed));

    // The window follows its content to a taller height; the host keeps its layout with the moving boundary.
    host->setSynchronizeLayoutToBoundaryWhileMoving(true);
    // Screen y grows upwards, so the origin drops by the 130 points the window gains: 300 + 90 and
    // 170 + 220 both give 390, and the top edge stays still while the bottom moves.
    window->setFrameTarget(CGRectMake(100, 300 - (kOpen - kClosed), kWidth, kOpen), true);
    std::vector<Bitmap> frames;
    // Samples are two frames apart, so the ten pictures cover twenty frames of the motion.
    for (int index = 0; index < kFrames; ++index) {
        world.advance(kFrame * 2);
        SCOPED_TRACE(index);
        const CGRect area = host->bounds();
        EXPECT_GT(area.size.height, kClosed);
        // The footer lives in the sheet, so its bounds are converted to the host's coordinates
        // before comparing. Its bottom should stay one inset above the host's: 82 at a height of
        // 90, 212 at 220.
        const CGRect placed = footer->convertRectToView(footer->bounds(), host.get());
        EXPECT_NEAR(CGRectGetMaxY(placed), area.size.height - 8, 0.5) << "the footer sits on the moving bottom";
        auto picture = host->cacheDisplayInRect(area, 1);
        ASSERT_TRUE(picture.ok());
        frames.push_back(std::move(picture).value());
    }
    // Long enough for the spring to come to rest, which is why the height can be compared exactly.
    world.advance(2s);
    EXPECT_EQ(host->bounds().size.height, kOpen);
    EXPECT_FALSE(host->synchronizeLayoutToBoundaryWhileMoving()) << "the host ended the synchronisation itself";

    // Ten columns of 160 plus a gap of 6 make a strip 1660 wide.
    auto strip = Bitmap::create(int(kFrames * (kWidth + kGap)), int(kOpen));
    ASSERT_TRUE(strip.ok());
    {
        platform::graphics::CairoDrawingContext context(*strip);
        for (size_t index = 0; index < frames.size(); ++index) {
            const auto& frame = frames[index];
            context.drawImage(frame, CGRectMake(double(index) * (kWidth + kGap), 0, frame.width(), frame.height()));
        }
    }
    // The strip is written when the variable names a directory; otherwise the checks above are the
    // whole test.
    if (const char* keep = std::getenv("TONARA_PICTURE_DIR")) {
        ASSERT_TRUE(strip->writePNG(std::filesystem::path(keep) / "boundary-spring.png"));
    }
}
