// TNQXMaterialViewTests: the material words and the settings they give, and the accent tint over emphasised effect
// views with its installer.
#include "TNQXMaterialView.h"
#include "TNVisualEffectExchanges.h"

#include "platform/AppKit/SystemAccent.h"
#include "platform/AppKit/Window.h"
#include "platform/QuartzCore/Layer.h"

#include "MWAppThemeCenter.h"
#include "QXInfo.h"

#include <gtest/gtest.h>

using platform::appkit::SystemAccent;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::appkit::VisualEffectBlendingMode;
using platform::appkit::VisualEffectMaterial;
using platform::appkit::VisualEffectState;
using platform::appkit::VisualEffectView;
using platform::appkit::Window;
using platform::graphics::Color;
using platform::quartz::Layer;

namespace {

// Builds the view with make_shared and then calls adoptBackingLayer, so a test starts with a
// layer-backed view held by a shared pointer, which addSubview can take.
std::shared_ptr<TNQXMaterialView> materialView()
{
    auto view = std::make_shared<TNQXMaterialView>();
    view->adoptBackingLayer();
    return view;
}

TEST(TNQXMaterialView, FreshViewIsRegularBehindTheWindowAndActive)
{
    auto view = materialView();
    EXPECT_EQ(view->qxMaterial(), "regular");
    EXPECT_EQ(view->qxBlendingMode(), "behindWindow");
    EXPECT_EQ(view->qxState(), "active");
    // The expected material comes from materialForWord here, so this line checks only that the
    // view and the word lookup agree. The table in EachWordNamesOneMaterialExactlyAsWritten pins
    // "regular" to WindowBackground.
    EXPECT_EQ(view->material(), materialForWord("regular"));
    EXPECT_EQ(view->blendingMode(), VisualEffectBlendingMode::BehindWindow);
    EXPECT_EQ(view->state(), VisualEffectState::Active);
}

TEST(TNQXMaterialView, WordsGiveTheirSettings)
{
    struct Row {
        const char* material;
        const char* blending;
        const char* state;
        VisualEffectMaterial wantMaterial;
        VisualEffectBlendingMode wantBlending;
        VisualEffectState wantState;
    };
    // Known and unknown words are mixed so that each setting is resolved apart from the other two.
    // In the last row "velvet" is no material and gives regular's, while "withinWindow" beside it
    // still applies and the empty state gives Active. Likewise "sideways" and "" give
    // BehindWindow, and "asleep" gives Active.
    const Row rows[] = {
        {"ultraThin", "withinWindow", "inactive", VisualEffectMaterial::UnderWindowBackground,
            VisualEffectBlendingMode::WithinWindow, VisualEffectState::Inactive},
        {"ultraThinMaterial", "behindWindow", "followsWindow", VisualEffectMaterial::UnderWindowBackground,
            VisualEffectBlendingMode::BehindWindow, VisualEffectState::FollowsWindowActiveState},
        {"thin", "sideways", "active", VisualEffectMaterial::ContentBackground, VisualEffectBlendingMode::BehindWindow,
            VisualEffectState::Active},
        {"thinMaterial", "", "asleep", VisualEffectMaterial::ContentBackground, VisualEffectBlendingMode::BehindWindow,
            VisualEffectState::Active},
        {"velvet", "withinWindow", "", materialForWord("regular"), VisualEffectBlendingMode::WithinWindow,
            VisualEffectState::Active},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.material);
        // A new view for each row keeps the settings of one row from standing in for the result of
        // the next.
        auto view = materialView();
        view->setQXMaterial(row.material);
        view->setQXBlendingMode(row.blending);
        view->setQXState(row.state);
        // The word and the setting are held apart: after setQXMaterial("velvet") the getter still
        // answers "velvet", though the material in use is regular's.
        EXPECT_EQ(view->qxMaterial(), row.material) << "the word is kept as given";
        EXPECT_EQ(view->material(), row.wantMaterial);
        EXPECT_EQ(view->blendingMode(), row.wantBlending);
        EXPECT_EQ(view->state(), row.wantState);
    }
    // Neither thick word is in the rows above. These two lines show that "thick" does not share
    // thin's material and that "thickMaterial" is recognised, since an unknown word would give
    // regular's material.
    EXPECT_NE(materialForWord("thick"), materialForWord("thin"));
    EXPECT_NE(materialForWord("thickMaterial"), materialForWord("regular"));
}

TEST(TNQXMaterialView, EachWordNamesOneMaterialExactlyAsWritten)
{
    struct Row {
        const char* word;
        VisualEffectMaterial material;
    };
    // Matching is by the whole word and by case. "Thin" and "POPOVER" differ from known words only
    // in case, and "ultraThick" only resembles one, so all three fall to WindowBackground, as the
    // empty word does. "regular" gives that same material, so adding a new word means choosing a
    // row whose material differs from the fallback if the row is to prove anything.
    const Row rows[] = {
        {"ultraThin", VisualEffectMaterial::UnderWindowBackground},
        {"ultraThinMaterial", VisualEffectMaterial::UnderWindowBackground},
        {"thin", VisualEffectMaterial::ContentBackground},
        {"thinMaterial", VisualEffectMaterial::ContentBackground},
        {"thick", VisualEffectMaterial::Sidebar},
        {"thickMaterial", VisualEffectMaterial::Sidebar},
        {"hudWindow", VisualEffectMaterial::HUDWindow},
        {"popover", VisualEffectMaterial::Popover},
        {"regular", VisualEffectMaterial::WindowBackground},
        {"Thin", VisualEffectMaterial::WindowBackground},
        {"POPOVER", VisualEffectMaterial::WindowBackground},
        {"ultraThick", VisualEffectMaterial::WindowBackground},
        {"", VisualEffectMaterial::WindowBackground},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.word);
        EXPECT_EQ(materialForWord(row.word), row.material);
    }
}

TEST(TNQXMaterialView, MarkupInfoSetsTheWords)
{
    auto view = materialView();
    // All three values differ from what a fresh view has (regular, behind the window, active), so
    // each expectation below can pass only if its own key was read from the info.
    auto info = QXInfo::infoWithDictionary(Value(Dictionary {{"qxMaterial", Value("thin")},
        {"qxBlendingMode", Value("withinWindow")}, {"qxState", Value("inactive")}}));
    // An assertion, because the settings say nothing about the markup keys if the view refused the
    // info.
    ASSERT_TRUE(view->vlSetInfo(info));
    EXPECT_EQ(view->material(), VisualEffectMaterial::ContentBackground);
    EXPECT_EQ(view->blendingMode(), VisualEffectBlendingMode::WithinWindow);
    EXPECT_EQ(view->state(), VisualEffectState::Inactive);
}

TEST(TNQXMaterialView, FollowsWindowDimsWithItsWindowAndInactiveAlways)
{
    auto window = Window::create(CGRectMake(0, 0, 200, 200));
    auto follows = materialView();
    follows->setQXState("followsWindow");
    // The second view is the control: it shares the window and its key changes, yet has to stay
    // inactive through both.
    auto inactive = materialView();
    inactive->setQXState("inactive");
    window->contentView()->addSubview(follows);
    window->contentView()->addSubview(inactive);
    // The window is made key after both views are in it, so the first check sees the state of a
    // view whose window has become key.
    window->makeKeyAndOrderFront();
    EXPECT_TRUE(follows->isActive()) << "bright in the key window";
    EXPECT_FALSE(inactive->isActive());
    auto other = Window::create(CGRectMake(300, 0, 200, 200));
    // One window at a time is key, so ordering this one front as key takes that status from the
    // first window. That change is what has to dim the following view.
    other->makeKeyAndOrderFront();
    EXPECT_FALSE(follows->isActive()) << "dim once the window is no longer key";
    EXPECT_FALSE(inactive->isActive());
    other->close();
    window->close();
}

TEST(TNQXMaterialView, MovingIntoAWindowAppliesTheWordsAgain)
{
    auto view = materialView();
    view->setQXMaterial("thin");
    // Both values differ from the ones set directly below, so the end of the test can tell which
    // of the two won.
    view->setQXState("inactive");
    // Code that reached past the words to the effect view's own settings.
    view->setMaterial(VisualEffectMaterial::Menu);
    view->setState(VisualEffectState::Active);
    auto window = Window::create(CGRectMake(0, 0, 200, 200));
    // Joining the window is the step under test. The direct settings, Menu and Active, leave the
    // stored words alone, so the move brings back ContentBackground and Inactive. A material set
    // past the words before this point is therefore lost.
    window->contentView()->addSubview(view);
    EXPECT_EQ(view->material(), VisualEffectMaterial::ContentBackground);
    EXPECT_EQ(view->state(), VisualEffectState::Inactive);
    window->close();
}

TEST(TNQXMaterialView, UnderlayAndBackdropPlaceThemselves)
{
    // Registration has to come first, since the loop below asks for the three names by which
    // markup finds these classes.
    TNQXRegisterMaterialViews();
    EXPECT_TRUE(TNQXMaterialUnderlayView().vlIsSelfPlaced());
    EXPECT_TRUE(TNQXMaterialBackdropView().vlIsSelfPlaced());
    for (const char* name : {"TNQXMaterialView", "TNQXMaterialBackdropView", "TNQXMaterialUnderlayView"})
        EXPECT_TRUE(QXIsInfoClassRegistered(name)) << name;
}

// The tint over a selection whose layer the platform coloured, with one sublayer coloured and one clear.
class VisualEffectTint : public ::testing::Test {
protected:
    // The two colours differ in every channel, so a layer that was tinted cannot be mistaken for
    // one that kept its fill.
    static constexpr Color kTheme = Color::sRGB(0.9, 0.3, 0.1, 1);
    static constexpr Color kFill = Color::sRGB(0.2, 0.4, 0.6, 1);

    void SetUp() override
    {
        // The theme centre and the system accent are shared by the whole process, so they are
        // reset before the test as well as after it. Light and dark get the same accent, which
        // keeps the expected tint independent of the current appearance.
        MWAppThemeCenter::sharedCenter().reset();
        MWAppThemeCenter::sharedCenter().setLightModeAccent(kTheme);
        MWAppThemeCenter::sharedCenter().setDarkModeAccent(kTheme);
        SystemAccent::reset();
        view = VisualEffectView::create(CGRectMake(0, 0, 100, 20));
        view->setMaterial(VisualEffectMaterial::Selection);
        view->setState(VisualEffectState::Active);
        coloured = Layer::create();
        coloured->setBackgroundColor(kFill);
        // This layer gets no background colour but holds a coloured one. It checks both that the
        // tint does not fill a clear layer and that the walk goes on to the sublayers of such a
        // layer.
        clear = Layer::create();
        nested = Layer::create();
        nested->setBackgroundColor(kFill);
        clear->addSublayer(nested);
        view->layer()->addSublayer(coloured);
        view->layer()->addSublayer(clear);
    }
    void TearDown() override
    {
        // Takes the exchange out again, so that the next test's vlDoSwizzle starts from the
        // platform's own layer update. TearDown also runs after a failed assertion, so the missing
        // mark cannot outlive its test.
        TNVisualEffectExchanges::restoreForTesting();
        VisualEffectView::updateLayerHook().setMissing(false);
        SystemAccent::reset();
        MWAppThemeCenter::sharedCenter().reset();
    }

    std::shared_ptr<VisualEffectView> view;
    std::shared_ptr<Layer> coloured, clear, nested;
};

TEST_F(VisualEffectTint, NonEmphasisedKeepsItsColours)
{
    // The exchange is installed although no tint is expected, so the unchanged colours come from
    // the view not being emphasised. No drag installer is needed here, hence the null.
    TNVisualEffectExchanges::vlDoSwizzle(nullptr);
    view->updateLayer();
    EXPECT_EQ(view->layer()->backgroundColor(), view->materialColor()) << "the platform's own colour";
    EXPECT_EQ(coloured->backgroundColor(), kFill);
    EXPECT_EQ(nested->backgroundColor(), kFill);
    EXPECT_FALSE(clear->backgroundColor());
}

TEST_F(VisualEffectTint, EmphasisedTakesTheThemeAccent)
{
    struct Row {
        const char* name;
        bool graphite;
        Color want;
    };
    // Graphite gives the theme colour at a quarter strength, red 0.9, green 0.3 and blue 0.1 at
    // alpha 0.25. Any other system accent gives it opaque.
    const Row rows[] = {
        {"graphite system accent", true, kTheme.withAlpha(0.25)},
        {"coloured system accent", false, kTheme},
    };
    // Installed once for both rows. The accent changes between two updates of the same view, so it
    // has to be read at each updateLayer. The second row also starts on layers already tinted at
    // 0.25 and expects the full colour, so the tint replaces what is there instead of building on
    // it.
    TNVisualEffectExchanges::vlDoSwizzle(nullptr);
    view->setEmphasized(true);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SystemAccent::setGraphite(row.graphite);
        view->updateLayer();
        EXPECT_EQ(view->layer()->backgroundColor(), row.want);
        EXPECT_EQ(coloured->backgroundColor(), row.want);
        EXPECT_EQ(nested->backgroundColor(), row.want) << "the walk reaches below a clear layer";
        EXPECT_FALSE(clear->backgroundColor()) << "a clear layer stays clear";
    }
}

TEST_F(VisualEffectTint, InstallerMakesNeitherExchangeWithoutTheLayerUpdate)
{
    int dragInstalls = 0;
    // The hook has to be marked missing before the installer runs. The installer then skips its
    // own exchange and also leaves the drag callback uncalled, so the two go in together or not at
    // all.
    VisualEffectView::updateLayerHook().setMissing(true);
    TNVisualEffectExchanges::vlDoSwizzle([&] { ++dragInstalls; });
    EXPECT_EQ(dragInstalls, 0);
    view->setEmphasized(true);
    view->updateLayer();
    EXPECT_EQ(coloured->backgroundColor(), kFill) << "no tint";

    VisualEffectView::updateLayerHook().setMissing(false);
    // The skipped attempt must not count as an installation: once the member is there, a second
    // call does the whole work and runs the drag callback exactly once.
    TNVisualEffectExchanges::vlDoSwizzle([&] { ++dragInstalls; });
    EXPECT_EQ(dragInstalls, 1);
    view->updateLayer();
    // The view is still emphasised from before, and the reset accent is not graphite, so the fill
    // becomes the opaque theme colour.
    EXPECT_EQ(coloured->backgroundColor(), kTheme);
}

} // namespace
