// VisualEffectViewTests: the selection material's colour by emphasis, state and look, drawn as its layer's
// background; the window materials tinted, over a blur of what lies behind within the window; other materials
// clear; every change marks the view for display.
#include "platform/AppKit/Appearance.h"
#include "platform/AppKit/SystemAccent.h"
#include "platform/AppKit/VisualEffectView.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/QuartzCore/Layer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace platform::appkit;
using platform::graphics::Color;

// Sets up effect views through their setters, has them draw, and then reads the backing layer's
// background colour and contents. The selection cases compare that colour with the accent, with no
// colour, or with a grey gathered per look and compared at the end. Display marking is tested on
// one view whose settings pile up from change to change. The blending test lays a view over a red
// and a blue half and reads the picture made of them, so the halves must be in place before the
// view is updated.
TEST(VisualEffectView, TheSelectionShowsTheAccentWhileEmphasisedAndActiveElseAQuietGreyByLook)
{
    platform::testing::World world;
    const Color accent = SystemAccent::effectiveAccentColor();
    struct Case {
        const char* what;
        VisualEffectMaterial material;
        VisualEffectState state;
        bool emphasized;
        const char* appearance;
        std::optional<Color> expected;   // None: the quiet grey of the look, checked below.
        bool clear;
    };
    const Case cases[] = {
        {"emphasised and active", VisualEffectMaterial::Selection, VisualEffectState::Active, true, kAppearanceNameAqua, accent, false},
        {"emphasised but inactive", VisualEffectMaterial::Selection, VisualEffectState::Inactive, true, kAppearanceNameAqua, {}, false},
        {"emphasised, following a window that is not key", VisualEffectMaterial::Selection,
            VisualEffectState::FollowsWindowActiveState, true, kAppearanceNameAqua, {}, false},
        {"not emphasised, light", VisualEffectMaterial::Selection, VisualEffectState::Active, false, kAppearanceNameAqua, {}, false},
        {"not emphasised, dark", VisualEffectMaterial::Selection, VisualEffectState::Active, false, kAppearanceNameDarkAqua, {}, false},
        {"another material", VisualEffectMaterial::Menu, VisualEffectState::Active, true, kAppearanceNameAqua, {}, true},
    };
    // Filled by the rows that expect a grey and compared after the loop, since no single row sees
    // both looks.
    std::optional<Color> lightGrey, darkGrey;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The view is not put in any window, so the row that follows the window's state has no key
        // window to follow and expects the grey.
        auto view = VisualEffectView::create(CGRectMake(0, 0, 100, 22));
        view->setAppearance(Appearance::named(c.appearance));
        view->setMaterial(c.material);
        view->setState(c.state);
        view->setEmphasized(c.emphasized);
        ASSERT_TRUE(view->hasBackingLayer());
        view->displayLayer();
        const auto shown = view->layer()->backgroundColor();
        // Both sides may be empty, so this also holds for the material that draws no colour.
        EXPECT_EQ(shown, view->materialColor());
        if (c.clear) {
            EXPECT_FALSE(shown);
            continue;
        }
        ASSERT_TRUE(shown);
        if (c.expected) {
            EXPECT_EQ(*shown, *c.expected);
            continue;
        }
        // The grey has no fixed value here: it must only differ from the accent. Wrapping the name
        // in a string makes the comparison go by characters, not by address. Three light rows
        // write to the same variable and the last one stays.
        EXPECT_NE(*shown, accent);
        (std::string(c.appearance) == kAppearanceNameAqua ? lightGrey : darkGrey) = shown;
    }
    // Comes before the dereferences below, and fails if the table ever loses its light or its dark
    // grey row.
    ASSERT_TRUE(lightGrey && darkGrey);
    EXPECT_NE(*lightGrey, *darkGrey) << "the grey follows the look";
}

TEST(VisualEffectView, EveryChangeAndANewLookMarkTheViewForDisplay)
{
    platform::testing::World world;
    auto view = VisualEffectView::create(CGRectMake(0, 0, 100, 22));
    // Run in this order on the same view. Each must set a value the view does not hold yet,
    // because setting an equal value marks nothing.
    const std::function<void()> changes[] = {
        [&] { view->setMaterial(VisualEffectMaterial::Selection); },
        [&] { view->setState(VisualEffectState::Active); },
        [&] { view->setEmphasized(true); },
        [&] { view->setBlendingMode(VisualEffectBlendingMode::WithinWindow); },
        [&] { view->setAppearance(Appearance::named(kAppearanceNameDarkAqua)); },
    };
    for (size_t index = 0; index < std::size(changes); ++index) {
        SCOPED_TRACE(index);
        // Drawing clears the mark left by the change before. Without this and the assertion after
        // it, an old mark could pass for one made by the next change.
        view->displayLayer();
        ASSERT_FALSE(view->needsDisplay());
        changes[index]();
        EXPECT_TRUE(view->needsDisplay());
    }
    view->displayLayer();
    // The third change above already set this to true.
    view->setEmphasized(true);
    EXPECT_FALSE(view->needsDisplay()) << "the same value again";
}

TEST(VisualEffectView, WindowMaterialsTintBehindTheWindowAndBlurWhatLiesBehindWithinIt)
{
    auto window = Window::create(CGRectMake(0, 0, 100, 60));
    auto content = window->contentView();
    content->adoptBackingLayer();
    // Behind the material: a red half and a blue half, meeting in its middle.
    for (int half = 0; half < 2; ++half) {
        // The halves cover x 0…50 and 50…100. The effect view, added after them and so in front,
        // covers x 20…80, which puts the seam at 50 − 20 = 30 in its own coordinates.
        auto side = View::create(CGRectMake(half * 50, 0, 50, 60));
        side->adoptBackingLayer();
        side->layer()->setBackgroundColor(half ? Color::sRGB(0, 0, 1, 1) : Color::sRGB(1, 0, 0, 1));
        content->addSubview(side);
    }
    auto view = VisualEffectView::create(CGRectMake(20, 10, 60, 40));
    view->setState(VisualEffectState::Active);
    content->addSubview(view);

    view->setMaterial(VisualEffectMaterial::Menu);
    view->updateLayer();
    EXPECT_FALSE(view->layer()->backgroundColor()) << "a material without a colour of its own stays clear";

    view->setMaterial(VisualEffectMaterial::ContentBackground);
    view->setBlendingMode(VisualEffectBlendingMode::BehindWindow);
    view->updateLayer();
    // A copy, because it is compared further down with the colour of another state.
    const auto tint = view->layer()->backgroundColor();
    ASSERT_TRUE(tint) << "behind the window: the tint alone";
    EXPECT_GT(tint->alpha, 0);
    EXPECT_LT(tint->alpha, 1);
    EXPECT_FALSE(view->layer()->contents());
    // Only the computed colour is asked for while inactive, with no layer update. The state goes
    // back to active before the next drawing.
    view->setState(VisualEffectState::Inactive);
    EXPECT_GT(view->materialColor()->alpha, tint->alpha) << "denser while inactive";
    view->setState(VisualEffectState::Active);

    view->setBlendingMode(VisualEffectBlendingMode::WithinWindow);
    view->updateLayer();
    const auto& backdrop = view->layer()->contents();
    ASSERT_TRUE(backdrop) << "within the window: the blurred backdrop";
    EXPECT_FALSE(view->layer()->backgroundColor());
    EXPECT_EQ(backdrop->width(), 60);
    // In window coordinates these are x 22, 50 and 77, halfway up the view. An unblurred picture
    // would hold pure red or pure blue at the seam, so finding a fair amount of both there shows
    // the blur.
    const auto left = backdrop->pixel(2, 20), middle = backdrop->pixel(30, 20), right = backdrop->pixel(57, 20);
    EXPECT_GT(left.red, left.blue) << "red shows through on the left";
    EXPECT_GT(right.blue, right.red) << "blue on the right";
    EXPECT_GT(middle.red, 60) << "the edge is softened: both colours meet";
    EXPECT_GT(middle.blue, 60);

    // Switching back must clear the contents as well as bring the tint back, or the old blurred
    // picture would stay on the layer.
    view->setBlendingMode(VisualEffectBlendingMode::BehindWindow);
    view->updateLayer();
    EXPECT_FALSE(view->layer()->contents()) << "its own backdrop is taken away again";
    window->close();
}
