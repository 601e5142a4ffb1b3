// GraphicsContextTests: the thread's current context, saved and restored with its drawing state, and rectangles between user and device space.
#include "platform/CoreGraphics/GraphicsContext.h"

#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/DrawingContext.h"

#include <gtest/gtest.h>

#include <thread>

using namespace platform::graphics;

namespace {

// Checks two things about graphics contexts: how rectangles map between user space and device
// pixels, and which context is current on a thread. Mapping takes in both the backing scale and
// the transform, and is tested there and back. A scope object makes a context current for a block,
// and the static save and restore calls then act on that context, carrying its transform along
// with the choice of current context. Comparisons here are to within a few units in the last
// place, since the numbers chosen are exact in binary.
void expectRect(CGRect actual, CGRect expected)
{
    EXPECT_DOUBLE_EQ(actual.origin.x, expected.origin.x);
    EXPECT_DOUBLE_EQ(actual.origin.y, expected.origin.y);
    EXPECT_DOUBLE_EQ(actual.size.width, expected.size.width);
    EXPECT_DOUBLE_EQ(actual.size.height, expected.size.height);
}

} // namespace

TEST(GraphicsContext, ConvertsRectanglesToDevicePixelsAndBackThroughScaleAndTransform)
{
    auto bitmap = Bitmap::create(64, 64);
    ASSERT_TRUE(bitmap);
    struct Row {
        const char* name;
        double backingScale;
        CGPoint translation;
        CGRect user;
        CGRect device;
    };
    // The translation is in user units and is scaled with the rest: (1 + 10) * 2 = 22 and (1 +
    // 0.5) * 2 = 3. The width of -2 from x = 4 covers 2 to 4, which becomes 4 to 8 in pixels.
    const Row rows[] = {
        {"scale 1", 1, {0, 0}, CGRectMake(1.25, 2.5, 3, 4), CGRectMake(1.25, 2.5, 3, 4)},
        {"scale 2", 2, {0, 0}, CGRectMake(1.25, 2.5, 3, 4), CGRectMake(2.5, 5, 6, 8)},
        {"scale 2 after a translation", 2, {10, 0.5}, CGRectMake(1, 1, 2, 2), CGRectMake(22, 3, 4, 4)},
        {"a rectangle given with a negative width", 2, {0, 0}, CGRectMake(4, 0, -2, 1), CGRectMake(4, 0, 4, 2)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new context for each row keeps one row's translation from adding to the next.
        auto context = GraphicsContext::withBitmap(*bitmap, row.backingScale);
        DrawingContext& drawing = *context->drawingContext();
        drawing.translate(row.translation.x, row.translation.y);
        const CGRect device = drawing.convertRectToDeviceSpace(row.user);
        expectRect(device, row.device);
        // Device rectangles come out with positive sizes, so the sign of a negative width is lost
        // and the way back is compared with the standardized rectangle.
        expectRect(drawing.convertRectToUserSpace(device), CGRectStandardize(row.user));
    }
}

TEST(GraphicsContext, NoneIsCurrentUntilOneIsMadeCurrentAndEachThreadHasItsOwn)
{
    EXPECT_EQ(GraphicsContext::current(), nullptr) << "no current context is a state callers meet";
    GraphicsContext::restoreGraphicsState();   // unbalanced: changes nothing
    EXPECT_EQ(GraphicsContext::current(), nullptr);

    auto bitmap = Bitmap::create(8, 8);
    ASSERT_TRUE(bitmap);
    auto pixels = GraphicsContext::withBitmap(*bitmap, 2);
    auto empty = GraphicsContext::borrowing(nullptr);
    EXPECT_EQ(empty->drawingContext(), nullptr);
    {
        GraphicsContext::Scope scope(pixels);
        EXPECT_EQ(GraphicsContext::current(), pixels);
        // Starts out as a non-null context, so finding null afterwards proves that the other
        // thread ran and wrote it.
        std::shared_ptr<GraphicsContext> seenElsewhere = pixels;
        std::thread([&] { seenElsewhere = GraphicsContext::current(); }).join();
        EXPECT_EQ(seenElsewhere, nullptr);

        GraphicsContext::saveGraphicsState();
        // This context has nothing to draw into, so the restore below must also work when the
        // current context has no drawing context.
        GraphicsContext::setCurrent(empty);
        EXPECT_EQ(GraphicsContext::current(), empty);
        GraphicsContext::restoreGraphicsState();
        EXPECT_EQ(GraphicsContext::current(), pixels) << "restoring makes the saved context current again";
    }
    EXPECT_EQ(GraphicsContext::current(), nullptr);
}

TEST(GraphicsContext, RestoringUndoesTheTransformChangedSinceTheSave)
{
    auto bitmap = Bitmap::create(8, 8);
    ASSERT_TRUE(bitmap);
    auto context = GraphicsContext::withBitmap(*bitmap, 2);
    GraphicsContext::Scope scope(context);
    DrawingContext& drawing = *context->drawingContext();
    GraphicsContext::saveGraphicsState();
    drawing.translate(3, 3);
    drawing.scale(2, 2);
    // The translation is doubled by the backing scale, giving 6, and the unit side is doubled by
    // the backing scale and again by the transform, giving 4.
    expectRect(drawing.convertRectToDeviceSpace(CGRectMake(0, 0, 1, 1)), CGRectMake(6, 6, 4, 4));
    GraphicsContext::restoreGraphicsState();
    // The backing scale is not undone by the restore: one unit is still two pixels.
    expectRect(drawing.convertRectToDeviceSpace(CGRectMake(0, 0, 1, 1)), CGRectMake(0, 0, 2, 2));
}
