// QXFocusGlowSourceCaptureTests: the ways a focus ring's source is captured, tried in order until one draws: painters
// (an ignored one passed over), paused layers of layer bridges, the view's own drawing only while no subview shows,
// and the cached display last, with clipping put back.
#include "QXFocusGlowSourceCapture.h"

#include <limits>

#include "platform/AppKit/View.h"
#include "platform/CoreGraphics/Color.h"
#include "platform/CoreGraphics/DrawingContext.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/QuartzCore/Layer.h"

#include "LayerPaintingFixtures.h"
#include "QXLayerBridgeView.h"
#include "QXMarkupFocusRingCapture.h"

#include <gtest/gtest.h>

using platform::appkit::View;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::graphics::Bitmap;
using platform::graphics::Color;
using platform::graphics::DrawingContext;
using platform::graphics::Pixel;

namespace {

// Tells apart the ways of capturing a source view by colour: the candidates are painted
// differently and single pixels of the result show which one was taken. Most checks go through
// renderSourceImage, which tries the ways in order; the bridge layers and the bitmap's size limits
// are also asked for directly. Images have 2 pixels a point here, so pixel positions are twice the
// point positions. SquareView notes the capture flag and its parent's clipping from inside
// drawRect, since both can differ again once the capture is over. Each test makes its World before
// its views.
constexpr Pixel kRed{255, 0, 0, 255};
constexpr Pixel kGreen{0, 255, 0, 255};
constexpr Pixel kBlue{0, 0, 255, 255};

Value fill(const char* colour, bool ignored = false)
{
    // The ignored key is added only when asked for, so an ordinary painter has no such key at all.
    Dictionary painter{{"qxFillColor", Value(colour)}};
    if (ignored)
        painter.set("qxFocusRingIgnored", Value(true));
    return Value(std::move(painter));
}

// A view that fills a square at its top left, and notes what it saw while it drew.
class SquareView : public View {
public:
    using View::View;
    void drawRect(DrawingContext& context, CGRect) const override
    {
        drewWhileCapturing = QXMarkupFocusRingCapture::isCapturing();
        if (auto parent = superview())
            parentClippedWhileDrawing = parent->clipsToBounds();
        context.setFillColor(colour);
        context.beginPath();
        context.addRect(CGRectMake(0, 0, 4, 4));
        context.fillPath();
    }
    Color colour = Color::sRGB(0, 0, 1);
    // Mutable because drawRect is const. It starts false, so true proves that the view drew and
    // that a capture was running.
    mutable bool drewWhileCapturing = false;
    // Starts true, so false proves that drawRect ran and found the parent's clipping off.
    mutable bool parentClippedWhileDrawing = true;
};

} // namespace

TEST(QXFocusGlowSourceCapture, PaintersAreTriedInOrderAndAnIgnoredOneIsPassedOver)
{
    struct Row {
        const char* name;
        Dictionary info;
        Pixel expected;
    };
    const Row rows[] = {
        {"the back painter first", Dictionary{{"qxBackPainter", fill("#FF0000")}, {"qxForePainter", fill("#0000FF")}},
            kRed},
        {"an ignored back painter falls through to the fore painter",
            Dictionary{{"qxBackPainter", fill("#FF0000", true)}, {"qxForePainter", fill("#0000FF")}}, kBlue},
        {"the clip painter last", Dictionary{{"qxClipPainter", fill("#00FF00")}}, kGreen},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        platform::testing::World world;
        auto view = layerpainting::makeView<QXView>("QXDrawView", row.info, CGRectMake(0, 0, 40, 20));
        // A white square drawn by a subview would show that a later way was taken.
        auto square = std::make_shared<SquareView>(CGRectMake(30, 0, 10, 10));
        square->colour = Color::white();
        view->addSubview(square);
        auto image = QXFocusGlowSourceCapture::renderSourceImage(*view);
        ASSERT_TRUE(image);
        // 40 points at 2 pixels a point.
        EXPECT_EQ(image->width(), 80) << "two pixels a point without a window";
        EXPECT_EQ(image->pixel(10, 20), row.expected);
        // Pixel (62, 2) is point (31, 1), inside the square the subview would draw from x = 30.
        EXPECT_EQ(image->pixel(62, 2), row.expected) << "the painter alone, without the subview";
    }
}

TEST(QXFocusGlowSourceCapture, BridgedLayersCountOnlyWhenPaused)
{
    for (double speed : {0.0, 1.0}) {
        SCOPED_TRACE(speed == 0 ? "paused" : "running");
        platform::testing::World world;
        auto source = View::create(CGRectMake(0, 0, 40, 20));
        auto bridge = vlObjectFromInfo<QXLayerBridgeView>(
            QXInfo::infoWithDictionary(Value(Dictionary{{"nsClass", Value(QXClass("QXLayerBridgeView"))}})),
            "QXLayerBridgeView").value();
        bridge->setFrame(CGRectMake(20, 0, 20, 20));
        source->addSubview(bridge);
        auto root = platform::quartz::Layer::create();
        root->setFrame(CGRectMake(0, 0, 20, 20));
        auto symbol = platform::quartz::Layer::create();
        symbol->setFrame(CGRectMake(4, 2, 8, 6));
        symbol->setBackgroundColor(Color::sRGB(0, 1, 0));
        // A speed of 0 stops a layer's time. It is set on the sublayer and not on the root, so the
        // pause has to be found further down the tree.
        symbol->setSpeed(speed);
        root->addSublayer(symbol);
        bridge->setLayer(root);

        // The bridge is found at either speed; whether its layers count is decided afterwards.
        EXPECT_EQ(QXFocusGlowSourceCapture::layerBridgeViews(*source).size(), 1u);
        auto bridged = QXFocusGlowSourceCapture::renderBridgeLayers(*source);
        EXPECT_EQ(bool(bridged), speed == 0);
        if (bridged) {
            // The paused layer, 4 by 2 points into a bridge at the source's right half, counted from the top.
            EXPECT_EQ(bridged->pixel(2 * 28, 2 * 5), kGreen);
            // Point (10, 5) is in the left half, outside the bridge, and must stay transparent.
            EXPECT_EQ(bridged->pixel(2 * 10, 2 * 5).alpha, 0);
        }
    }
}

// The view's own drawing would leave out its subviews, so it serves only while none of them shows;
// a hidden one does not count.
TEST(QXFocusGlowSourceCapture, OwnDrawingOnlyWhileNoSubviewShows)
{
    struct Row {
        const char* name;
        bool subview;
        bool subviewHidden;
        bool subviewDrawn;   // The cached display was taken, which draws the subview.
    };
    const Row rows[] = {
        {"no subview", false, false, false},
        {"a hidden subview", true, true, false},
        {"a subview on show", true, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        platform::testing::World world;
        auto source = std::make_shared<SquareView>(CGRectMake(0, 0, 20, 20));
        source->colour = Color::sRGB(1, 0, 0);
        auto child = std::make_shared<SquareView>(CGRectMake(10, 0, 10, 10));
        if (row.subview) {
            child->setHidden(row.subviewHidden);
            source->addSubview(child);
        }
        auto image = QXFocusGlowSourceCapture::renderSourceImage(*source);
        ASSERT_TRUE(image);
        EXPECT_TRUE(source->drewWhileCapturing);
        // Red appears whichever way was taken, so only the child's blue below tells the two apart.
        EXPECT_EQ(image->pixel(2, 2), kRed);
        // The subview's square lies at (10, 10) to (14, 14) points from the unflipped source's top left.
        EXPECT_EQ(image->pixel(2 * 11, 2 * 11) == kBlue, row.subviewDrawn);
    }
}

TEST(QXFocusGlowSourceCapture, CachedDisplayComesLastWithClippingPutBack)
{
    platform::testing::World world;
    auto outer = View::create(CGRectMake(0, 0, 100, 100));
    auto clipping = View::create(CGRectMake(0, 0, 50, 50));
    auto source = View::create(CGRectMake(5, 5, 30, 30));
    auto child = std::make_shared<SquareView>(CGRectMake(0, 0, 10, 10));
    // The child shows, which rules out the source's own drawing, yet it leaves no visible pixel.
    child->colour = Color::clear();
    outer->addSubview(clipping);
    clipping->addSubview(source);
    source->addSubview(child);
    // Clipping is set on the source and on a view above it, while the outermost view stays
    // unclipped.
    clipping->setClipsToBounds(true);
    source->setClipsToBounds(true);

    // Nothing draws a visible pixel: the cached display is taken all the same.
    auto image = QXFocusGlowSourceCapture::renderSourceImage(*source);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 60);
    EXPECT_EQ(image->pixel(1, 1).alpha, 0);
    // The child's parent is the source, so this is the source's own clipping as seen during the
    // drawing.
    EXPECT_FALSE(child->parentClippedWhileDrawing) << "clipping is off while the display is cached";
    EXPECT_TRUE(source->clipsToBounds());
    EXPECT_TRUE(clipping->clipsToBounds());
    // Putting back means the earlier value of each view: one that did not clip before must not
    // clip afterwards.
    EXPECT_FALSE(outer->clipsToBounds());
}

TEST(QXFocusGlowSourceCapture, NoImageForEmptyOrUnboundedSizes)
{
    platform::testing::World world;
    EXPECT_FALSE(QXFocusGlowSourceCapture::renderSourceImage(*View::create(CGRectMake(0, 0, 0, 20))));
    EXPECT_FALSE(QXFocusGlowSourceCapture::renderSourceImage(*View::create(CGRectMake(0, 0, 20, 0))));
    EXPECT_FALSE(QXFocusGlowSourceCapture::renderSourceImage(*View::create(CGRectMake(0, 0, 9000, 20))))
        << "past the filters' pixel bounds at two pixels a point";
    const CGFloat nan = std::numeric_limits<CGFloat>::quiet_NaN();
    const CGFloat infinity = std::numeric_limits<CGFloat>::infinity();
    // Called directly, because a view's capture offers no way here to pass in a scale.
    EXPECT_FALSE(QXFocusGlowSourceCapture::captureBitmap(CGSizeMake(20, 20), nan));
    EXPECT_FALSE(QXFocusGlowSourceCapture::captureBitmap(CGSizeMake(infinity, 20), 2));
    EXPECT_FALSE(QXFocusGlowSourceCapture::captureBitmap(CGSizeMake(20, 20), 0));
    // 0.2 points at 2 pixels a point is 0.4 of a pixel, which is rounded up to 1 and not down to
    // an empty bitmap.
    EXPECT_TRUE(QXFocusGlowSourceCapture::captureBitmap(CGSizeMake(0.2, 0.2), 2)) << "a fraction of a pixel is one";
}
