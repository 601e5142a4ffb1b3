// TNQXDisabledOpacityViewTests: the alpha applied for each bound value, enabled state and dim level; the runtime's
// opacity requests capped by the dim level; a new level while enabled invisible; a running opacity glide finished.
#include "TNQXDisabledOpacityView.h"

#include <optional>

#include <gtest/gtest.h>

#include "platform/Dispatch/testing/World.h"

#include "QXElement.h"
#include "QXMotion.h"
#include "SmallWidgetsTesting.h"

using namespace smallwidgets;

namespace {

// The info carries qxDisabledOpacity only when a level is passed. With nullopt the key is absent,
// not zero, which lets the tests tell the info's level from the view's own property.
std::shared_ptr<TNQXDisabledOpacityView> container(std::optional<double> level)
{
    Dictionary info;
    if (level)
        info.set("qxDisabledOpacity", *level);
    return makeWidget<TNQXDisabledOpacityView>("TNQXDisabledOpacityView", std::move(info), CGRectMake(0, 0, 40, 20));
}

} // namespace

TEST(TNQXDisabledOpacityView, TheBoundValueTheEnabledStateAndTheDimLevelGiveTheAlpha)
{
    // Declared before any view, since locals are destroyed in reverse order: the views are gone
    // before the world is.
    platform::testing::World world;
    struct Case {
        const char* name;
        // nullopt stands for nothing bound at all, which differs from a bound 0 although both
        // leave the view at full alpha.
        std::optional<Value> value;
        bool enabled;
        std::optional<double> level;   // in the info
        double alpha;
    };
    const Case cases[] = {
        {"no value, enabled", std::nullopt, true, std::nullopt, 1},
        {"the number 1 disables", Value(1), true, std::nullopt, 0.5},
        {"the number 1, the info's level", Value(1), true, 0.3, 0.3},
        {"true disables", Value(true), true, 0.3, 0.3},
        {"the number 0 enables", Value(0), true, 0.3, 1},
        {"a text is no number: enabled", Value("1"), true, 0.3, 1},
        {"not enabled dims although the value enables", Value(0), false, std::nullopt, 0.5},
        {"not enabled, no value, the info's level", std::nullopt, false, 0.3, 0.3},
        {"disabled and not enabled", Value(1), false, 0.3, 0.3},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // A new view for each row, so neither the alpha nor the stored dim level of one case can
        // leak into the next.
        auto view = container(row.level);
        view->vlSetViewValue(row.value);
        view->vlUpdateCustom();
        // The enabled state comes last, after the value has been handed over. In the row with
        // value 0 and enabled false this shows that the later state dims to 0.5 although the value
        // asked for 1.
        view->vlSetEnabled(row.enabled);
        EXPECT_FLOAT_EQ(view->alphaValue(), row.alpha);
        // The dim level is 1 while the view is enabled, so it can be compared with the same
        // expected number as the alpha in every row.
        EXPECT_FLOAT_EQ(view->dimLevel(), row.alpha);
    }
}

TEST(TNQXDisabledOpacityView, TheRuntimesOpacityIsCappedByTheDimLevel)
{
    platform::testing::World world;
    auto view = container(0.3);
    view->vlSetOpacity(0.8);
    EXPECT_FLOAT_EQ(view->alphaValue(), 0.8) << "no level yet counts as 1";
    view->setDisabled(true);
    // The smaller of request and dim level wins: 1 against 0.3 gives 0.3, and below 0.2 against
    // 0.3 gives 0.2.
    view->vlSetOpacity(1);
    EXPECT_FLOAT_EQ(view->alphaValue(), 0.3) << "not lifted above the dim level";
    view->vlSetOpacity(0.2);
    EXPECT_FLOAT_EQ(view->alphaValue(), 0.2) << "a lower request passes";
    view->setDisabled(false);
    // Enabling again lifts the cap to 1, so 0.9 comes through whole and the earlier 0.3 leaves no
    // trace.
    view->vlSetOpacity(0.9);
    EXPECT_FLOAT_EQ(view->alphaValue(), 0.9);
}

TEST(TNQXDisabledOpacityView, ANewDimLevelWhileEnabledShowsOnlyOnceDisabled)
{
    platform::testing::World world;
    auto view = container(std::nullopt);
    view->setDisabledOpacity(0.2);
    EXPECT_FLOAT_EQ(view->alphaValue(), 1);
    view->setDisabled(true);
    EXPECT_FLOAT_EQ(view->alphaValue(), 0.2);
    view->setDisabledOpacity(0.4);
    EXPECT_FLOAT_EQ(view->alphaValue(), 0.4) << "while disabled, at once";
    EXPECT_FLOAT_EQ(container(0.3)->effectiveDisabledOpacity(), 0.3) << "the info's level wins";
}

TEST(TNQXDisabledOpacityView, DimmingFinishesARunningOpacityGlide)
{
    platform::testing::World world;
    auto view = container(0.3);
    QXMotion& motion = view->vlHelper().motion();
    motion.seedFrame(view->frame());
    motion.setTarget(0.9, QXMotion::kOpacity, true);
    // Without this check the later expectation that nothing moves could pass because the glide had
    // never started.
    ASSERT_TRUE(motion.moving());
    view->setDisabled(true);
    EXPECT_FALSE(motion.moving());
    EXPECT_FLOAT_EQ(motion.valueForChannel(QXMotion::kOpacity), 0.3);
    EXPECT_FLOAT_EQ(view->alphaValue(), 0.3);
    // Gives a glide that had survived the dimming a full second to write its own alpha on the way
    // to 0.9.
    world.advance(std::chrono::seconds(1));
    EXPECT_FLOAT_EQ(view->alphaValue(), 0.3) << "no glide overwrites it later";
}

TEST(TNQXDisabledOpacityView, AContainerWithoutAnInfoDimsByItsOwnLevel)
{
    platform::testing::World world;
    // Built directly and never given an info, so the only level it can dim by is its
    // disabledOpacity property.
    auto view = std::make_shared<TNQXDisabledOpacityView>(CGRectMake(0, 0, 40, 20));
    view->setDisabledOpacity(0.25);
    EXPECT_FLOAT_EQ(view->effectiveDisabledOpacity(), 0.25);
    view->vlSetOpacity(0.9);
    EXPECT_FLOAT_EQ(view->alphaValue(), 0.9) << "no level stored yet: nothing capped";
    view->setDisabled(true);
    EXPECT_FLOAT_EQ(view->alphaValue(), 0.25);
    EXPECT_FLOAT_EQ(container(std::nullopt)->effectiveDisabledOpacity(), 0.5)
        << "an info without the key falls back to the property";
}
