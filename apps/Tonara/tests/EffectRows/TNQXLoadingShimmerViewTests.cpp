// TNQXLoadingShimmerViewTests: the content masked while the bound value is true and shown fully once it is not (a
// value that is no number counting as false), by the appearance's base opacity, which follows an appearance change;
// in a window, the band swept on the virtual clock with its fades in and out, and with animations off a plain
// dimming that goes at once.
#include "TNQXLoadingShimmerView.h"

#include <gtest/gtest.h>

#include "platform/AppKit/Appearance.h"
#include "platform/AppKit/Window.h"
#include "platform/AppKit/Workspace.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/QuartzCore/MediaTime.h"

#include "QXClasses.h"
#include "QXMarkupPrinter.h"

using namespace std::chrono_literals;
using platform::appkit::Appearance;
using platform::foundation::Value;

namespace {

std::shared_ptr<TNQXLoadingShimmerView> layeredShimmerView()
{
    auto view = std::make_shared<TNQXLoadingShimmerView>(CGRectMake(0, 0, 200, 30));
    // The mask hangs on the view's layer, so the view needs one before a loading value is set.
    view->adoptBackingLayer();
    return view;
}

// The alpha of the mask's first stop, what the content shows at away from the band; none without a mask.
std::optional<double> maskedAlpha(const TNQXLoadingShimmerView& view)
{
    // The gradient must also be installed as the layer's mask; one that exists but masks nothing
    // counts as no dimming, as does one without colours.
    if (!view.shimmer() || view.layer()->mask() != view.shimmer() || view.shimmer()->colors().empty())
        return std::nullopt;
    return view.shimmer()->colors().front().alpha;
}

struct WindowedShimmer {
    WindowedShimmer()
    {
        window->contentView()->addSubview(view);
    }
    // This body runs before the members are destroyed, so the window is closed while the world
    // still exists. The workspace is shared, and resetting it keeps a test that turned animations
    // off from affecting the next one.
    ~WindowedShimmer()
    {
        window->close();
        platform::appkit::Workspace::shared().reset();
    }
    // The world comes first because members are built in order and destroyed in reverse: the
    // window and the view are made after it and go before it.
    platform::testing::World world;
    std::shared_ptr<platform::appkit::Window> window = platform::appkit::Window::create(CGRectMake(0, 0, 300, 100));
    std::shared_ptr<TNQXLoadingShimmerView> view = layeredShimmerView();
};

} // namespace

TEST(TNQXLoadingShimmerView, MasksWhileLoadingAndShowsFullyOtherwise)
{
    struct Step {
        const char* name;
        std::optional<Value> value;
        bool loading;
        std::optional<double> alpha;
    };
    // One view goes through the steps in order, so they also cover staying in a state and
    // returning to it. The view is in no window, and the expected alpha therefore holds right
    // after the value is set, with no time passing.
    const Step steps[] = {
        {"nothing yet", std::nullopt, false, std::nullopt},
        {"loading", Value(true), true, 0.55},
        {"still loading, as a number", Value(1), true, 0.55},
        {"done", Value(false), false, std::nullopt},
        {"loading again", Value(1), true, 0.55},
        {"a text is no number", Value("yes"), false, std::nullopt},
        {"loading once more", Value(true), true, 0.55},
        {"the value went", std::nullopt, false, std::nullopt},
    };
    platform::testing::World world;
    auto view = layeredShimmerView();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_FALSE(view->vlSetViewValue(step.value)) << "the runtime keeps the value as its own";
        EXPECT_EQ(view->loading(), step.loading);
        EXPECT_EQ(maskedAlpha(*view), step.alpha);
        EXPECT_EQ(view->alphaValue(), 1) << "the mask dims, not the view";
    }
}

TEST(TNQXLoadingShimmerView, TheDarkAppearanceDimsFurtherAtOnce)
{
    platform::testing::World world;
    auto view = layeredShimmerView();
    // The appearance is set before loading starts, so 0.3 is the base the mask is made with, while
    // the later change to 0.55 has to reach a mask that already exists.
    view->setAppearance(Appearance::named(platform::appkit::kAppearanceNameDarkAqua));
    view->vlSetViewValue(Value(true));
    EXPECT_EQ(maskedAlpha(*view), 0.3);
    view->setAppearance(Appearance::named(platform::appkit::kAppearanceNameAqua));
    // The test makes the callback itself after changing the appearance, and then expects the new
    // colours at once.
    view->viewDidChangeEffectiveAppearance();
    EXPECT_EQ(maskedAlpha(*view), 0.55);
    EXPECT_TRUE(view->shimmer()->animationKeys().empty()) << "changed without animation";
    view->vlSetViewValue(Value(false));
    // With no mask present, an appearance change must not create one.
    view->setAppearance(Appearance::named(platform::appkit::kAppearanceNameDarkAqua));
    view->viewDidChangeEffectiveAppearance();
    EXPECT_EQ(maskedAlpha(*view), std::nullopt) << "not loading: nothing to dim";
}

TEST(TNQXLoadingShimmerView, InAWindowTheBandSweepsAcrossAndTheMaskFadesInAndOut)
{
    WindowedShimmer scene;
    auto& view = *scene.view;
    // Time is virtual and stands still until the world is advanced, so this is also the moment the
    // animations begin, and the offsets below count from it.
    const double start = CACurrentMediaTime();
    view.vlSetViewValue(Value(true));
    ASSERT_TRUE(view.shimmer());
    const auto colors = view.shimmer()->colors();
    ASSERT_EQ(colors.size(), 3u);
    EXPECT_EQ(colors[1].alpha, 0.95) << "the band's peak";
    EXPECT_EQ(view.shimmer()->animationKeys(), (std::vector<std::string> {"fade", "loadingShimmerSweep"}));
    // The mask's own first stop is already at its dimmed value; the fade animation presents it as
    // 1 at the start, so the content does not jump.
    EXPECT_NEAR(view.shimmer()->presentation(start).colors->front().alpha, 1, 1e-9) << "fading in from full visibility";
    // One sweep takes 1.25 seconds, so 0.625 is its middle. Adding a whole 1.25 to that gives the
    // same position, which shows that the sweep repeats.
    EXPECT_NEAR(view.shimmer()->presentation(start + 0.625).startPoint->x, 0.45, 1e-9) << "half-way across";
    EXPECT_NEAR(view.shimmer()->presentation(start + 1.25 + 0.625).startPoint->x, 0.45, 1e-9) << "and again";
    scene.world.advance(300ms);
    EXPECT_EQ(view.shimmer()->animationKeys(), std::vector<std::string> {"loadingShimmerSweep"}) << "the fade in is over";

    // Done: the mask fades to full visibility, then goes.
    view.vlSetViewValue(Value(false));
    // Unlike outside a window, the mask outlives the change to false, because the fade out still
    // needs it.
    ASSERT_TRUE(view.shimmer());
    EXPECT_EQ(view.shimmer()->presentedColors().front().alpha, 0.55) << "the fade starts where the mask is";
    scene.world.advance(300ms);
    EXPECT_FALSE(view.shimmer());
    EXPECT_FALSE(view.layer()->mask());

    // Loading again during the fade out keeps the mask; off, on, off quickly ends with none.
    view.vlSetViewValue(Value(true));
    view.vlSetViewValue(Value(false));
    // The fade out is stopped part of the way, after 100 ms. The 300 ms that follow carry the
    // clock past the point where that fade would have ended, so its ending must not take away the
    // mask that is in use again.
    scene.world.advance(100ms);
    view.vlSetViewValue(Value(true));
    scene.world.advance(300ms);
    EXPECT_EQ(maskedAlpha(view), 0.55);
    // These three changes happen with no time between them, so fades are begun and replaced at the
    // same instant. The last value decides, and 600 ms is twice the time that was enough for a
    // single fade out above.
    view.vlSetViewValue(Value(false));
    view.vlSetViewValue(Value(true));
    view.vlSetViewValue(Value(false));
    scene.world.advance(600ms);
    EXPECT_FALSE(view.shimmer());
    EXPECT_FALSE(view.layer()->mask());
}

TEST(TNQXLoadingShimmerView, WithAnimationsOffTheContentIsDimmedEvenlyAndTheMaskGoesAtOnce)
{
    WindowedShimmer scene;
    // The option is posted before loading starts, so the mask is built without a band from the
    // beginning.
    platform::appkit::Workspace::shared().postAccessibilityDisplayOptions(false, true);
    scene.view->vlSetViewValue(Value(true));
    ASSERT_TRUE(scene.view->shimmer());
    for (const auto& color : scene.view->shimmer()->colors())
        EXPECT_EQ(color.alpha, 0.55) << "no band";
    EXPECT_TRUE(scene.view->shimmer()->animationKeys().empty()) << "no sweep, no fade";
    scene.view->vlSetViewValue(Value(false));
    // The clock is not advanced after the value changes, so a mask waiting for a fade to end would
    // still be here.
    EXPECT_FALSE(scene.view->shimmer());
    EXPECT_FALSE(scene.view->layer()->mask());
}

TEST(TNQXLoadingShimmerView, AViewThatStartedOutsideAWindowSweepsOnceInOne)
{
    platform::testing::World world;
    auto view = layeredShimmerView();
    view->vlSetViewValue(Value(true));
    ASSERT_TRUE(view->shimmer());
    EXPECT_TRUE(view->shimmer()->animationKeys().empty()) << "nothing runs outside a window";
    auto window = platform::appkit::Window::create(CGRectMake(0, 0, 300, 100));
    window->contentView()->addSubview(view);
    // Entering the window adds the sweep alone: the content was already dimmed outside, so no fade
    // in is expected, and the exact list also rules out a second sweep.
    EXPECT_EQ(view->shimmer()->animationKeys(), std::vector<std::string> {"loadingShimmerSweep"});
    window->close();
}

TEST(TNQXLoadingShimmerView, TheWrapperBindsTheContainerToTheKey)
{
    QXDeclareClasses();
    // The attributes are read from the returned container, not from the wrapped child. Asking for
    // a layer there matters because the mask needs one, which the other tests get by adopting a
    // backing layer themselves.
    const QXMarkupNode wrapped = loadingShimmer(QXMarkupNode::drawView(), "nodeLoadingView");
    EXPECT_EQ(wrapped.generatedNameStem, "loadingShimmer");
    EXPECT_EQ(QXMarkupPrinter::valueText(*wrapped.attributes.find("nsClass")), "@class(TNQXLoadingShimmerView)");
    EXPECT_EQ(QXMarkupPrinter::valueText(*wrapped.attributes.find("qxValueKey")), "\"nodeLoadingView\"");
    EXPECT_EQ(QXMarkupPrinter::valueText(*wrapped.attributes.find("qxWantsLayer")), "true");
}
