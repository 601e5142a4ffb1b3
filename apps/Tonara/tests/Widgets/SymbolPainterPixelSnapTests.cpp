// SymbolPainterPixelSnapTests: a symbol image's fractional device origin moved to a whole pixel and a whole one left;
// nothing moved without an image or a current context; the painter's own drawing reached; a second install, and an
// install over a member switched off, changing nothing.
#include "SymbolPainterPixelSnap.h"

#include <gtest/gtest.h>

#include "platform/AppKit/SymbolImage.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/DrawingContext.h"
#include "platform/CoreGraphics/GraphicsContext.h"
#include "platform/CoreGraphics/Image.h"

#include "QXSystemSymbolPainter.h"
#include "SmallWidgetsTesting.h"

using namespace smallwidgets;
using platform::graphics::Bitmap;
using platform::graphics::GraphicsContext;

namespace {

// Fails at once when the info is refused, so a test below doesn't go on with a half-configured
// painter.
std::shared_ptr<QXSystemSymbolPainter> symbolPainter(Dictionary info)
{
    QXRegisterPainterClasses();
    auto painter = std::make_shared<QXSystemSymbolPainter>();
    platform::check(painter->vlSetInfo(QXInfo::infoWithDictionary(Value(std::move(info)))).ok(), "a symbol painter");
    return painter;
}

// An image of that size in points, drawn on demand.
std::shared_ptr<const platform::appkit::SymbolImage> plainImage(CGSize size)
{
    // The draw block paints nothing and reports success: the snap depends on the image's size, not
    // on its pixels.
    auto image = platform::graphics::Image::drawn(size, true, [](platform::graphics::DrawingContext&, CGRect) { return true; });
    platform::check(image.ok(), "a plain image");
    return platform::appkit::SymbolImage::plain(*image);
}

// The draw slot is reached through a static accessor, so an install can outlast the test that made
// it. Resetting on both sides gives each test a clean start, which the exact install counts below
// (2 and 0) rely on.
class PixelSnap : public ::testing::Test {
protected:
    PixelSnap() { resetSymbolPainterPixelSnapForTesting(); }
    ~PixelSnap() override { resetSymbolPainterPixelSnapForTesting(); }
};

} // namespace

TEST_F(PixelSnap, TheImagesOriginMovesToAWholeDevicePixel)
{
    struct Case {
        const char* name;
        double scale;
        Dictionary info;
        CGSize natural;   // the image's; zero: the symbol's own at its font size
        CGRect rect;
        // How far the drawing rect must shift, in points, for the image centred in it to start on
        // a whole device pixel. The rect is what moves; its size stays, or the centring would
        // change again.
        CGPoint moved;
    };
    const Dictionary centred{{"qxSymbolName", "checkmark"}};
    // Origin in points is the rect's origin plus half the spare room, then times the scale. 15 in
    // 20 leaves 2.5 a side: at 1× that rounds to 3, at 2× it is already 5. 16 in 20 from (0.25,
    // 0.75) starts at (2.25, 2.75) and goes to (2, 3). From x 0.125 at 2×, 2.625 is device 5.25,
    // which goes down to 5. 16 × 20 in 21 starts at (2.5, 0.5) and goes to (3, 1), so a half goes
    // up and not to the even neighbour.
    const Case cases[] = {
        {"15 in 20 at 1×: 2.5 becomes 3", 1, centred, CGSizeMake(15, 15), CGRectMake(0, 0, 20, 20), CGPointMake(0.5, 0.5)},
        {"15 in 20 at 2×: the device origin 5 is whole", 2, centred, CGSizeMake(15, 15), CGRectMake(0, 0, 20, 20), CGPointZero},
        {"a quarter point off at 1×", 1, centred, CGSizeMake(16, 16), CGRectMake(0.25, 0.75, 20, 20), CGPointMake(-0.25, 0.25)},
        {"leading, in a box one wider and two higher", 1,
            Dictionary{{"qxSymbolName", "checkmark"}, {"qxHAlign", 0}, {"qxVAlign", 0},
                {"qxBackgroundInset", Value(Dictionary{{"l", 1}, {"t", 2}, {"r", 0}, {"b", 0}})}},
            CGSizeMake(15, 15), CGRectMake(0, 0, 20, 20), CGPointMake(0.5, 0)},
        {"an eighth of a point at 2× rounds down", 2, centred, CGSizeMake(15, 15), CGRectMake(0.125, 0, 20, 20),
            CGPointMake(-0.125, 0)},
        {"the symbol's own image: 16 × 20 in 21", 1, Dictionary{{"qxSymbolName", "checkmark"}, {"qxFontSize", 16}}, CGSizeZero,
            CGRectMake(0, 0, 21, 21), CGPointMake(0.5, 0.5)},
    };
    auto bitmap = Bitmap::create(64, 64);
    ASSERT_TRUE(bitmap.ok());
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        auto painter = symbolPainter(row.info);
        // A zero size keeps the image the painter made from its symbol name and font size; the
        // other rows replace it with one of a known size.
        if (row.natural.width > 0)
            painter->symbolImage = QXImage::imageWithNSImage(plainImage(row.natural));
        // The scale comes from the current context, so each row makes its own scope, which ends
        // with the row. The bitmap can be shared because nothing is drawn into it here.
        GraphicsContext::Scope scope(GraphicsContext::withBitmap(*bitmap, row.scale));
        const CGRect snapped = pixelSnappedSymbolRect(painter.get(), row.rect);
        EXPECT_DOUBLE_EQ(snapped.origin.x - row.rect.origin.x, row.moved.x);
        EXPECT_DOUBLE_EQ(snapped.origin.y - row.rect.origin.y, row.moved.y);
        EXPECT_DOUBLE_EQ(snapped.size.width, row.rect.size.width);
        EXPECT_DOUBLE_EQ(snapped.size.height, row.rect.size.height);
    }
}

TEST_F(PixelSnap, NothingMovesWithoutAPainterAnImageOrACurrentContext)
{
    const CGRect rect = CGRectMake(0, 0, 20, 20);
    auto painter = symbolPainter(Dictionary{{"qxSymbolName", "checkmark"}, {"qxFontSize", 15}});
    // Without this, the unmoved rects below could come from a missing image and prove nothing
    // about the context.
    ASSERT_TRUE(painter->symbolImage);
    auto unknown = symbolPainter(Dictionary{{"qxSymbolName", "no.such.symbol"}, {"qxFontSize", 15}});
    EXPECT_FALSE(unknown->symbolImage) << "a name the system lacks makes no image";

    // Must come before the first scope of the test, while there is still no current context.
    EXPECT_TRUE(CGRectEqualToRect(pixelSnappedSymbolRect(painter.get(), rect), rect)) << "no current context";
    auto bitmap = Bitmap::create(32, 32);
    ASSERT_TRUE(bitmap.ok());
    {
        GraphicsContext::Scope scope(GraphicsContext::borrowing(nullptr));
        EXPECT_TRUE(CGRectEqualToRect(pixelSnappedSymbolRect(painter.get(), rect), rect)) << "a context without drawing";
    }
    // From here on the context can draw, so the missing image or painter is the one reason left
    // for the rect to stay.
    GraphicsContext::Scope scope(GraphicsContext::withBitmap(*bitmap, 1));
    EXPECT_TRUE(CGRectEqualToRect(pixelSnappedSymbolRect(unknown.get(), rect), rect)) << "no image";
    EXPECT_TRUE(CGRectEqualToRect(pixelSnappedSymbolRect(nullptr, rect), rect)) << "no painter";
}

TEST_F(PixelSnap, InstalledOnceTheDrawingMovesThenRunsThePaintersOwn)
{
    auto& slot = QXSystemSymbolPainter::drawSlot();
    // Below the snap: what the painter's own drawing is handed.
    std::vector<CGRect> reached;
    // Installed before the snap, so it sits beneath it and records the rect the snap passes down,
    // then hands the call on to the painter's own drawing.
    ASSERT_TRUE(slot.install("test: the original", [&](const auto& previous, QXSystemSymbolPainter& painter, CGRect rect,
                                                       const std::optional<Value>& value) {
        reached.push_back(rect);
        previous(painter, rect, value);
    }));
    installSymbolPainterPixelSnap();
    installSymbolPainterPixelSnap();
    // The recorder and one snap. The rect could not reveal a doubled snap: after the first shift
    // the origin is whole, and a second would move it by nothing.
    EXPECT_EQ(slot.installCount(), 2u) << "the second install changed nothing";

    auto painter = symbolPainter(Dictionary{{"qxSymbolName", "checkmark"}, {"qxFontSize", 15}});
    painter->symbolImage = QXImage::imageWithNSImage(plainImage(CGSizeMake(15, 15)));
    auto bitmap = Bitmap::create(20, 20);
    ASSERT_TRUE(bitmap.ok());
    {
        GraphicsContext::Scope scope(GraphicsContext::withBitmap(*bitmap, 1));
        painter->drawInRect(CGRectMake(0, 0, 20, 20), std::nullopt);
    }
    ASSERT_EQ(reached.size(), 1u);
    EXPECT_DOUBLE_EQ(reached[0].origin.x, 0.5);
    EXPECT_DOUBLE_EQ(reached[0].origin.y, 0.5);
    int inked = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            inked += bitmap->pixel(x, y).alpha > 128;
    EXPECT_GT(inked, 20) << "the painter's own drawing ran";
    // The recorder holds `reached` by reference, so it has to leave the slot before that vector
    // goes out of scope. The snap itself is left to the fixture's reset.
    slot.restore("test: the original");
}

TEST_F(PixelSnap, AMemberSwitchedOffIsNotHooked)
{
    auto& slot = QXSystemSymbolPainter::drawSlot();
    // A missing member is not found by its selector, and installing then leaves the slot untouched
    // instead of failing. The flag is cleared again below because the slot is shared with other
    // tests.
    slot.setMissing(true);
    EXPECT_EQ(QXSystemSymbolPainter::instanceMethodSlot("drawInRect:withValue:"), nullptr);
    installSymbolPainterPixelSnap();
    EXPECT_EQ(slot.installCount(), 0u);
    slot.setMissing(false);
    EXPECT_EQ(QXSystemSymbolPainter::instanceMethodSlot("drawInRect:"), nullptr) << "another selector";
    EXPECT_EQ(QXSystemSymbolPainter::instanceMethodSlot("drawInRect:withValue:"), &slot);
}
