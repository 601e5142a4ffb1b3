// TNQXExcludedStripeViewTests: nothing for a source that is not excluded and the stripes once it is, gone again when
// it is included; the shared picture's least size, its line width and alpha, made again only for a larger view or
// another scale, and a resize asking for drawing only past the picture; the meter's hatch: its segment count for a
// size and at most 65 for any, its rounded clip, and nothing while it is not asked for or too small.
#include "TNQXExcludedStripeView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/CoreGraphics/Bitmap.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/QuartzCore/Layer.h"

#include "QXModelBase.h"
#include "SourceRowsTesting.h"
#include "TNQXMeterDisabledView.h"

using namespace sourcerows;
using platform::graphics::Bitmap;
using platform::observation::AnyValue;

namespace {

class ExcludableRow : public QXModelBase {
public:
    ExcludableRow()
    {
        setRegisteringClass("ExcludableRow");
        // The closure reads the field at each request, so a test changes the source by assigning
        // to excluded. The assignment itself notifies nobody, which is why the tests then call
        // vlUpdateCustom or display the view.
        registerKey("excludedSource", [this] { return AnyValue(excluded); });
    }
    bool excluded = false;
};

class Stripes : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The picture is shared by all the stripe views and only ever grows, so one left over from
        // another test would change the sizes expected here.
        TNQXExcludedStripeView::resetStripeImageForTesting();
        view = makeView<TNQXExcludedStripeView>("TNQXExcludedStripeView", {}, CGRectMake(0, 0, 400, 40));
        // The layer has to exist before anything is displayed, since the helper below reads the
        // picture from the layer's contents.
        view->adoptBackingLayer();
        vlAttachViewsToModel(*view, row);
    }
    void TearDown() override { TNQXExcludedStripeView::resetStripeImageForTesting(); }
    // Displays at once instead of waiting for a drawing pass, and gives back what the layer then
    // holds: null when no stripes are shown.
    const std::shared_ptr<const Bitmap>& display()
    {
        view->displayLayer();
        return view->layer()->contents();
    }

    platform::testing::World world;
    std::shared_ptr<ExcludableRow> row = std::make_shared<ExcludableRow>();
    std::shared_ptr<TNQXExcludedStripeView> view;
};

} // namespace

TEST_F(Stripes, OnlyAnExcludedSourceShowsThem)
{
    EXPECT_FALSE(display()) << "not excluded";
    row->excluded = true;
    // Either sign is enough: the update may report the change itself or mark the view for drawing.
    EXPECT_TRUE(view->vlUpdateCustom() || view->needsDisplay()) << "the contents no longer match";
    ASSERT_TRUE(display());
    EXPECT_EQ(view->layer()->contents(), TNQXExcludedStripeView::currentStripeImage().bitmap) << "the shared picture";
    EXPECT_TRUE(view->layer()->masksToBounds());
    EXPECT_EQ(view->layerContentsPlacement(), view->isFlipped() ? 11 : 9) << "pinned to the origin corner";
    row->excluded = false;
    // Cleared first, so that the flag found below can only come from the update that follows.
    view->setNeedsDisplay(false);
    (void)view->vlUpdateCustom();
    EXPECT_TRUE(view->needsDisplay());
    EXPECT_FALSE(display()) << "included again";
}

TEST_F(Stripes, ThePictureIsAtLeastItsLeastSizeInFaintLinesFivePointsApart)
{
    // The size asked for is far below the least size, so the picture comes out at 1600 × 60
    // points; at scale 2 that makes 3200 × 120 pixels.
    const auto& image = TNQXExcludedStripeView::excludedStripeImage(CGSizeMake(100, 20), 2);
    ASSERT_TRUE(image.bitmap);
    EXPECT_DOUBLE_EQ(image.size.width, 1600) << "320 cells";
    EXPECT_DOUBLE_EQ(image.size.height, 60) << "12 cells";
    EXPECT_EQ(image.bitmap->width(), 3200);
    EXPECT_EQ(image.bitmap->height(), 120);
    // At two pixels a point: (4, 5) lies on the line x + y = 5 points, (2, 2) half way between two lines.
    const auto onLine = image.bitmap->pixel(4, 5);
    // The centre of pixel (4, 5) is at (2.25, 2.75) points, whose sum is exactly 5, so the pixel
    // lies wholly in the line and has its full alpha, about 46 of 255.
    EXPECT_NEAR(onLine.alpha, 0.18 * 255, 2) << "the line's alpha";
    // The colour is read without the alpha multiplied in; otherwise a grey at this alpha would
    // give about 23.
    EXPECT_NEAR(onLine.red, 128, 2) << "grey";
    EXPECT_EQ(image.bitmap->pixel(2, 2).alpha, 0) << "2.25 wide: clear between the lines";
    // 400 pixels further on is 200 points or 40 whole cells, so the pattern must be in the same
    // phase.
    EXPECT_EQ(image.bitmap->pixel(404, 5).alpha, onLine.alpha) << "and so on across the picture";
}

TEST_F(Stripes, ThePictureIsMadeAgainOnlyForALargerViewOrAnotherScale)
{
    const auto first = TNQXExcludedStripeView::excludedStripeImage(CGSizeMake(400, 40), 1).bitmap;
    // Exactly the least size, the limit at which the existing picture still serves; sharing is
    // shown by the pointer being the same.
    EXPECT_EQ(TNQXExcludedStripeView::excludedStripeImage(CGSizeMake(1600, 60), 1).bitmap, first) << "covered";
    // 1702 points need 341 cells of 5, hence 1705. The height asked for is only 20, but the 60
    // already reached is kept.
    const auto wider = TNQXExcludedStripeView::excludedStripeImage(CGSizeMake(1702, 20), 1);
    EXPECT_NE(wider.bitmap, first);
    EXPECT_DOUBLE_EQ(wider.size.width, 1705) << "whole cells";
    EXPECT_DOUBLE_EQ(wider.size.height, 60);
    // Now only the height is too small: 90 points are 18 whole cells, and the width stays at 1705
    // although 10 would do.
    const auto taller = TNQXExcludedStripeView::excludedStripeImage(CGSizeMake(10, 90), 1);
    EXPECT_DOUBLE_EQ(taller.size.width, 1705) << "it only grows";
    EXPECT_DOUBLE_EQ(taller.size.height, 90);
    EXPECT_EQ(TNQXExcludedStripeView::excludedStripeImage(CGSizeMake(400, 40), 1).bitmap, taller.bitmap);
    // Another scale makes a new picture even for a small view, but keeps the size reached so far:
    // 1705 points at scale 2 are 3410 pixels.
    const auto sharper = TNQXExcludedStripeView::excludedStripeImage(CGSizeMake(400, 40), 2);
    EXPECT_NE(sharper.bitmap, taller.bitmap) << "another display's scale";
    EXPECT_DOUBLE_EQ(sharper.size.width, 1705);
    EXPECT_EQ(sharper.bitmap->width(), 3410);
}

TEST_F(Stripes, AResizeAsksForDrawingOnlyPastThePicture)
{
    row->excluded = true;
    ASSERT_TRUE(display());
    // Holds the old picture, so it stays alive and the later comparison cannot meet a new one at
    // the same address.
    const auto shown = view->layer()->contents();
    view->setNeedsDisplay(false);
    // 1200 × 50 still fits into the 1600 × 60 picture; the 1800 of the next resize does not.
    view->setFrame(CGRectMake(0, 0, 1200, 50));
    EXPECT_FALSE(view->needsDisplay()) << "the picture still covers it";
    view->setFrame(CGRectMake(0, 0, 1800, 50));
    EXPECT_TRUE(view->needsDisplay());
    ASSERT_TRUE(display());
    EXPECT_NE(view->layer()->contents(), shown);
    EXPECT_GE(TNQXExcludedStripeView::currentStripeImage().size.width, 1800);
}

TEST(TNQXMeterDisabledView, TheHatchHasItsSegmentsForASizeAndNeverMoreThanSixtyFive)
{
    struct Row {
        const char* name;
        CGSize size;
        int segments;
        double radius;
    };
    // The radius is half the shorter side, at most 8: 10 gives 5, 6 gives 3, and 300 is held at 8.
    // The last two rows are sizes whose count would not fit an int, so the limit of 65 has to
    // apply before any conversion.
    const Row rows[] = {
        {"a meter of 10 × 25", CGSizeMake(10, 25), 11, 5},
        {"a wide one", CGSizeMake(200, 6), 54, 3},
        {"a large one", CGSizeMake(300, 300), 65, 8},
        {"no end to it", CGSizeMake(1e300, 1e300), 65, 8},
        {"infinite", CGSizeMake(std::numeric_limits<double>::infinity(), 10), 65, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TNQXMeterDisabledView::hatchSegmentCount(row.size), row.segments);
        EXPECT_DOUBLE_EQ(TNQXMeterDisabledView::clipRadius(row.size), row.radius);
    }
}

TEST(TNQXMeterDisabledView, TheHatchIsDrawnInsideItsRoundedClipOnlyWhenAskedFor)
{
    platform::testing::World world;
    auto view = makeView<TNQXMeterDisabledView>("TNQXMeterDisabledView", {}, CGRectMake(0, 0, 10, 25));
    const auto draw = [&] {
        // Drawn at four pixels a point, so the 10 × 25 meter becomes 40 × 100 pixels.
        auto drawn = view->cacheDisplayInRect(view->bounds(), 4);
        platform::check(drawn.ok(), "the meter's picture");
        return std::move(drawn).value();
    };
    // Points on the lines x + y = 28 and x + y = 32; the second beyond the rounded bottom right corner.
    const auto ink = [&](const Bitmap& picture) { return picture.pixel(36, 76).alpha; };
    // The centre of this pixel is at about (9.9, 22.1) points. The corner's circle has its centre
    // at (5, 20), so the point is about 5.3 away, just outside the radius of 5, and the clip must
    // remove the line there.
    const auto corner = [&](const Bitmap& picture) { return picture.pixel(39, 88).alpha; };
    EXPECT_EQ(ink(draw()), 0) << "not asked for";
    view->setShowsHatch(true);
    EXPECT_TRUE(view->needsDisplay());
    const Bitmap hatched = draw();
    EXPECT_GT(ink(hatched), 30);
    EXPECT_LT(corner(hatched), 10) << "cut by the corner of radius 5";
    // The hatch is still asked for, so only the size can be the reason that the next picture is
    // empty.
    view->setFrame(CGRectMake(0, 0, 1, 1));
    const Bitmap tiny = draw();
    EXPECT_EQ(tiny.pixel(1, 1).alpha, 0) << "a point or less: none";
}
