// TNQXOutputGroupChipViewTests: the chip's shadow, invisible in the light appearance and soft and black in the dark,
// following a change of appearance, and cast from a capsule of the chip's bounds whatever its width.
#include "TNQXOutputGroupChipView.h"

#include <gtest/gtest.h>

#include "platform/AppKit/Appearance.h"
#include "platform/CoreGraphics/Path.h"
#include "platform/QuartzCore/Layer.h"

namespace {

using platform::appkit::Appearance;

// One chip goes through the cases in turn, so each starts from the appearance before it. The
// closing return to Aqua shows that a shadow once turned on is turned off again.
TEST(OutputGroupChipView, TheShadowShowsInTheDarkAppearanceOnlyAndFollowsAChange)
{
    struct Case {
        const char* appearance;
        float opacity;
    };
    const Case cases[] = {
        {platform::appkit::kAppearanceNameAqua, 0},
        {platform::appkit::kAppearanceNameDarkAqua, TNQXOutputGroupChipView::kDarkShadowOpacity},
        {platform::appkit::kAppearanceNameAccessibilityHighContrastAqua, 0},
        {platform::appkit::kAppearanceNameAccessibilityHighContrastDarkAqua, TNQXOutputGroupChipView::kDarkShadowOpacity},
        {platform::appkit::kAppearanceNameAqua, 0},
    };
    auto chip = TNQXOutputGroupChipView::create(CGRectMake(0, 0, 20, 20));
    ASSERT_TRUE(chip->layer());
    EXPECT_FALSE(chip->layer()->masksToBounds()) << "the shadow falls outside the bounds";
    for (const Case& each : cases) {
        SCOPED_TRACE(each.appearance);
        // The layer is read straight after the change with no pass of pending work between, so the
        // chip must update its shadow within this call. Only the opacity depends on the
        // appearance; radius, offset and colour are the same in all cases.
        chip->setAppearance(Appearance::named(each.appearance));
        const auto& layer = *chip->layer();
        EXPECT_FLOAT_EQ(layer.shadowOpacity(), each.opacity);
        EXPECT_EQ(layer.shadowRadius(), 1);
        EXPECT_EQ(layer.shadowOffset().width, 0);
        EXPECT_EQ(layer.shadowOffset().height, -1);
        EXPECT_EQ(layer.shadowColor(), platform::graphics::Color::black());
    }
}

TEST(OutputGroupChipView, TheShadowIsACapsuleOfTheBoundsAtEverySize)
{
    auto chip = TNQXOutputGroupChipView::create(CGRectMake(0, 0, 20, 20));
    // The second frame has an origin of its own, which the path must leave out because it is in
    // the chip's own coordinates. The third has another height: 12 gives a corner radius of 6,
    // where 20 gives 10, so a path kept from an earlier size would differ.
    for (const CGRect frame : {CGRectMake(0, 0, 20, 20), CGRectMake(4, 6, 64, 20), CGRectMake(0, 0, 30, 12)}) {
        SCOPED_TRACE(frame.size.width);
        chip->setFrame(frame);
        platform::graphics::Path capsule;
        capsule.addRoundedRect(CGRectMake(0, 0, frame.size.width, frame.size.height), frame.size.height / 2);
        ASSERT_TRUE(chip->layer()->shadowPath());
        EXPECT_TRUE(*chip->layer()->shadowPath() == capsule) << "corners half the height, as the fill's";
    }
}

} // namespace
