// TNQXLoadingShimmerViewTests: the content dimmed while the bound value is true and back to full once it is not (a
// value that is no number counting as false), by the appearance's base opacity, which follows an appearance change.
#include "TNQXLoadingShimmerView.h"

#include <gtest/gtest.h>

#include "platform/AppKit/Appearance.h"

#include "QXClasses.h"
#include "QXMarkupPrinter.h"

using platform::appkit::Appearance;
using platform::foundation::Value;

TEST(TNQXLoadingShimmerView, DimsWhileLoadingAndShowsFullyOtherwise)
{
    struct Step {
        const char* name;
        std::optional<Value> value;
        bool loading;
        double alpha;
    };
    const Step steps[] = {
        {"nothing yet", std::nullopt, false, 1},
        {"loading", Value(true), true, 0.55},
        {"still loading, as a number", Value(1), true, 0.55},
        {"done", Value(false), false, 1},
        {"loading again", Value(1), true, 0.55},
        {"a text is no number", Value("yes"), false, 1},
        {"loading once more", Value(true), true, 0.55},
        {"the value went", std::nullopt, false, 1},
    };
    auto view = std::make_shared<TNQXLoadingShimmerView>(CGRectMake(0, 0, 200, 30));
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_FALSE(view->vlSetViewValue(step.value)) << "the runtime keeps the value as its own";
        EXPECT_EQ(view->loading(), step.loading);
        EXPECT_DOUBLE_EQ(view->alphaValue(), step.alpha);
    }
}

TEST(TNQXLoadingShimmerView, TheDarkAppearanceDimsFurtherAtOnce)
{
    auto view = std::make_shared<TNQXLoadingShimmerView>(CGRectMake(0, 0, 200, 30));
    view->setAppearance(Appearance::named(platform::appkit::kAppearanceNameDarkAqua));
    view->vlSetViewValue(Value(true));
    EXPECT_DOUBLE_EQ(view->alphaValue(), 0.3);
    view->setAppearance(Appearance::named(platform::appkit::kAppearanceNameAqua));
    view->viewDidChangeEffectiveAppearance();
    EXPECT_DOUBLE_EQ(view->alphaValue(), 0.55);
    view->vlSetViewValue(Value(false));
    view->setAppearance(Appearance::named(platform::appkit::kAppearanceNameDarkAqua));
    view->viewDidChangeEffectiveAppearance();
    EXPECT_DOUBLE_EQ(view->alphaValue(), 1) << "not loading: nothing to dim";
}

TEST(TNQXLoadingShimmerView, TheWrapperBindsTheContainerToTheKey)
{
    QXDeclareClasses();
    const QXMarkupNode wrapped = loadingShimmer(QXMarkupNode::drawView(), "nodeLoadingView");
    EXPECT_EQ(wrapped.generatedNameStem, "loadingShimmer");
    EXPECT_EQ(QXMarkupPrinter::valueText(*wrapped.attributes.find("nsClass")), "@class(TNQXLoadingShimmerView)");
    EXPECT_EQ(QXMarkupPrinter::valueText(*wrapped.attributes.find("qxValueKey")), "\"nodeLoadingView\"");
    EXPECT_EQ(QXMarkupPrinter::valueText(*wrapped.attributes.find("qxWantsLayer")), "true");
}
