// DisclosureGalleryTests: a disclosure at the end of a column uncovered by its growing window's bottom edge, drawn
// at eight display frames side by side in one picture, its content at its natural size throughout.
#include "QXMarkupDisclosureView.h"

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
constexpr double kHeader = 60;
constexpr double kContent = 100;
constexpr int kFrames = 8;
constexpr double kGap = 6;

Value painter(const char* colour, double radius = 0)
{
    return Value(Dictionary{{"qxFillColor", colour}, {"qxCornerRadius", radius}});
}

Dictionary box(const char* colour, double height)
{
    return Dictionary{{"nsClass", Value(QXClass("QXDrawView"))}, {"qxBackPainter", painter(colour, 6)},
        {"qxFlex", Value(Dictionary{{"sizey", height}, {"stretch", Dictionary{{"x", 1}}}})}};
}

} // namespace

TEST_F(HostLayout, ADisclosureAtTheEndOfAColumnIsUncoveredByItsGrowingWindowsBottomEdge)
{
    QXRegisterDisclosureView();
    auto window = platform::appkit::Window::create<QXWindow>(CGRectMake(100, 300, kWidth, kHeader));
    window->setFrame(window->frameRectForContentRect(CGRectMake(100, 300, kWidth, kHeader)));
    auto host = column(CGRectMake(0, 0, kWidth, kHeader), Dictionary{{"qxBackPainter", painter("#F2F2F7")}});
    window->setContentView(host);
    window->orderFront();
    auto header = makeView<QXView>("QXDrawView", box("#0A84FF", kHeader));
    host->addSubview(header);
    // The content is one block; its layout gives it its natural height whatever the window has room for.
    auto disclosure = makeView<QXMarkupDisclosureView>("QXMarkupDisclosureView",
        Dictionary{{"qxFlex", Value(Dictionary{{"stretch", Dictionary{{"x", 1}}}})},
            {"qxChildren", Value(platform::foundation::Array{Value(box("#34C759", kContent))})}},
        CGRectMake(0, kHeader, kWidth, 0));
    host->addSubview(disclosure);
    disclosure->vlSetHidden(true, false);
    host->vlSyncFlexChildren();
    host->vlLayoutFlexNow();
    ASSERT_EQ(disclosure->subviews().size(), 1u);
    const auto& content = disclosure->subviews().front();

    ASSERT_EQ(host->bounds().size.height, kHeader);

    // Shown: the clip begins, and the window grows to fit on its spring, its host following the moving boundary.
    disclosure->vlSetHidden(false, true);
    ASSERT_TRUE(disclosure->isClipAwayActive());
    EXPECT_EQ(disclosure->fullContentHeight(), kContent);
    host->setSynchronizeLayoutToBoundaryWhileMoving(true);
    window->setFrameTarget(window->frameRectForContentRect(CGRectMake(100, 300 - kContent, kWidth, kHeader + kContent)), true);

    std::vector<Bitmap> frames;
    double uncovered = 0;
    for (int index = 0; index < kFrames; ++index) {
        world.advance(kFrame * 2);
        SCOPED_TRACE(index);
        const CGRect area = host->bounds();
        EXPECT_EQ(content->frame().size.height, kContent) << "the content keeps its natural size";
        const double shown = disclosure->frame().size.height;
        EXPECT_NEAR(shown, std::min(kContent, area.size.height - kHeader), 0.5) << "cut at the window's bottom edge";
        EXPECT_GE(shown, uncovered) << "uncovered further each frame";
        uncovered = shown;
        EXPECT_NEAR(disclosure->alphaValue(), shown / kContent, 1e-9);
        // What the window shows: the host up to its moving bottom edge.
        auto picture = host->cacheDisplayInRect(area, 1);
        ASSERT_TRUE(picture.ok());
        frames.push_back(std::move(picture).value());
    }
    world.advance(2s);
    EXPECT_FALSE(disclosure->isClipAwayActive()) << "the reveal ended once the window had arrived";
    EXPECT_EQ(disclosure->frame().size.height, kContent);
    EXPECT_EQ(disclosure->alphaValue(), 1);

    auto strip = Bitmap::create(int(kFrames * (kWidth + kGap)), int(kHeader + kContent));
    ASSERT_TRUE(strip.ok());
    {
        platform::graphics::CairoDrawingContext context(*strip);
        for (size_t index = 0; index < frames.size(); ++index) {
            const auto& frame = frames[index];
            context.drawImage(frame, CGRectMake(double(index) * (kWidth + kGap), 0, frame.width(), frame.height()));
        }
    }
    if (const char* keep = std::getenv("TONARA_PICTURE_DIR")) {
        ASSERT_TRUE(strip->writePNG(std::filesystem::path(keep) / "disclosure-uncovered.png"));
    }
}
