// The theme applied: the stored choice read safely into the centre, the once-per-process merge, later applications changing only the named colours, the appearance mode following increased contrast, the observers installed once.
#include <gtest/gtest.h>

#include <optional>

#include "platform/AppKit/Window.h"
#include "platform/AppKit/Workspace.h"
#include "platform/CoreGraphics/Image.h"
#include "platform/QuartzCore/Layer.h"
#include "platform/Defaults/StandardDefaults.h"
#include "platform/Defaults/UserDefaults.h"
#include "platform/Defaults/testing/PrivateSettings.h"

#include "MWAppThemeCenter.h"
#include "QXAssets.h"
#include "QXCaarAsset.h"
#include "QXCaarLayer.h"
#include "QXClasses.h"
#include "QXColor.h"
#include "QXPainter.h"
#include "QXView.h"
#include "QXInfo.h"
#include "QXMenuItemHostingView.h"

#include "ThemeApplication.h"
#include "ThemeColours.h"

using platform::foundation::Value;
using platform::foundation::Dictionary;
using platform::graphics::Color;
using platform::graphics::Image;

namespace {

// Drives the theme from a stored default to its visible results: the accent in the theme centre,
// the info store, the named colours, the appearance mode and the repaint of views. A choice is
// stored, applied, and then read back from each of these places. The centre, the info store, the
// assets and the counters belong to the process, so the first test relies on nothing having
// applied the theme before it, and the others compare against a starting state they set up or
// record.
void store(const Value& value)
{
    // An ASSERT in a void helper leaves only the helper; the calling test is marked failed but
    // runs on.
    ASSERT_TRUE(platform::defaults::standardUserDefaults()->setObject(kSelectedAppColorKey, value));
}

std::string themeBaseHex()
{
    const auto info = QXInfo::infoForKey("ThemeBaseColor");
    // The marker tells a missing entry apart from any hex text.
    return info ? info->stringForKey("qxP3HexColor") : "<none>";
}

void expectAccent(const Color& expected)
{
    const auto& center = MWAppThemeCenter::sharedCenter();
    // All three accents are optional, so they are asserted before being dereferenced below.
    ASSERT_TRUE(center.lightModeAccent() && center.darkModeAccent() && center.tintColor());
    EXPECT_EQ(*center.lightModeAccent(), expected);
    EXPECT_EQ(*center.darkModeAccent(), expected);
    EXPECT_EQ(*center.tintColor(), expected);
    EXPECT_FALSE(center.followsSystemAccent());
}

// One test, in order, since the merge and the observers are once per process.
TEST(ThemeApplicationTests, TheChoiceIsAppliedAndOnlyTheNamedColoursFollowLaterChoices)
{
    MWAppThemeCenter::sharedCenter().reset();
    // Following is switched on first so that the later check for false shows that applying a
    // choice turned it off, not that it was off from the start.
    MWAppThemeCenter::sharedCenter().setFollowSystemAccent(true);
    // Index 7 is Green in the option table, whose colour is the asset AccentColor.
    store(Value(7));
    ThemeApplication::applySelectedAppColor();
    expectAccent(assetColour("AccentColor"));
    EXPECT_EQ(ThemeApplication::counts().onceMerges, 1);
    EXPECT_EQ(ThemeApplication::counts().observerInstalls, 1);
    EXPECT_TRUE(QXInfo::infoForKey("GenericAUSliderItem")) << "the style tables are in the info store";
    // The first hex is kept because the merged entry must still hold it after the second choice,
    // when the named accent has already moved on.
    const std::string firstHex = themeBaseHex();
    EXPECT_EQ(firstHex, p3HexString(assetColour("AccentColor")));
    const auto firstAccent = QXColor::namedColor("accent");
    ASSERT_TRUE(firstAccent);

    // A second application merges nothing again and changes only the named colours.
    store(Value(4));
    ThemeApplication::applySelectedAppColor();
    expectAccent(assetColour("accentRed"));
    EXPECT_EQ(ThemeApplication::counts().onceMerges, 1);
    EXPECT_EQ(ThemeApplication::counts().observerInstalls, 1);
    EXPECT_EQ(themeBaseHex(), firstHex);
    const auto secondAccent = QXColor::namedColor("accent");
    ASSERT_TRUE(secondAccent);
    // The named colour differs from before while ThemeBaseColor kept its hex two checks above:
    // this is the split between what is merged once and what follows each choice.
    EXPECT_NE(*secondAccent, *firstAccent);
    EXPECT_EQ(secondAccent->hexString(), p3HexString(assetColour("accentRed")));

    // A stored index past the table is outside input: Match System, never a read past the nine options.
    store(Value(9));
    ThemeApplication::applySelectedAppColor();
    expectAccent(systemAccentAppColor());
    store(Value(-3));
    ThemeApplication::applySelectedAppColor();
    expectAccent(systemAccentAppColor());
}

TEST(ThemeApplicationTests, IncreasedContrastReappliesTheModeWithTheThemeUnchanged)
{
    auto& workspace = platform::appkit::Workspace::shared();
    // The first call settles the mode whatever earlier tests left behind, so that the next one
    // surely finds nothing to change.
    ThemeApplication::updateAppearanceMode(false);
    EXPECT_FALSE(ThemeApplication::updateAppearanceMode(true)) << "nothing changed";
    // The counter runs on for the whole process, so only its growth by one is compared.
    const int before = ThemeApplication::counts().refreshes;
    // The setting is flipped rather than set to a fixed value, so a real change happens whichever
    // way it stood before.
    workspace.postAccessibilityDisplayOptions(!isIncreaseContrastOn(), false);
    const bool on = workspace.accessibilityDisplayShouldIncreaseContrast();
    EXPECT_TRUE(ThemeApplication::updateAppearanceMode(true));
    EXPECT_EQ(isIncreaseContrastOn(), on);
    EXPECT_EQ(ThemeApplication::counts().refreshes, before + 1);
    EXPECT_EQ(QXInfo::appearanceStyles(), QXInfo::Styles {ThemeApplication::appearanceModeName()});
    // Flips the option back and applies it, so that later tests start from the contrast setting
    // this one found.
    workspace.postAccessibilityDisplayOptions(!on, false);
    ThemeApplication::updateAppearanceMode(false);
}

TEST(ThemeApplicationTests, TheModeNameFollowsTheThemeInUse)
{
    auto& center = MWAppThemeCenter::sharedCenter();
    ASSERT_TRUE(center.setCurrentTheme(MWAppThemeLight));
    // Settles the mode on light, so that the switch to dark below is a real change and returns
    // true.
    ThemeApplication::updateAppearanceMode(false);
    ASSERT_TRUE(center.setCurrentTheme(MWAppThemeDark));
    EXPECT_TRUE(ThemeApplication::updateAppearanceMode(false));
    EXPECT_EQ(QXInfo::appearanceStyles(), QXInfo::Styles {"darkMode"});
    ASSERT_TRUE(center.setCurrentTheme(MWAppThemeLight));
    EXPECT_TRUE(ThemeApplication::updateAppearanceMode(false));
    EXPECT_EQ(QXInfo::appearanceStyles(), QXInfo::Styles {"lightMode"});
    // The mode was applied just above and the theme has not changed since, so the answer is false.
    EXPECT_FALSE(ThemeApplication::updateAppearanceMode(false));
    (void)center.setCurrentTheme(0);
}

// Each draw of this image counts: nothing but a repaint's flush draws it here.
Image countingImage(int& draws, bool isTemplate)
{
    // The counter is captured by reference, so the count grows when the image is drawn, however
    // many copies of it are in use.
    auto image = Image::drawn(CGSizeMake(4, 4), false, [&draws](platform::graphics::DrawingContext&, CGRect) {
        ++draws;
        return true;
    });
    EXPECT_TRUE(image.ok());
    image->setTemplate(isTemplate);
    return *image;
}

// Builds a 20 x 20 view from a markup dictionary, which is how the test gives a view its painters.
std::shared_ptr<QXView> markupView(const Dictionary& info)
{
    auto view = std::make_shared<QXView>(CGRectMake(0, 0, 20, 20));
    EXPECT_TRUE(view->vlSetInfo(QXInfo::infoWithDictionary(Value(info))).ok());
    return view;
}

Dictionary imagePainter(const char* name, bool tinted)
{
    Dictionary painter {{"nsClass", Value(QXClass("QXImagePainter"))}, {"qxImageName", name}};
    // Only a painter with qxTintColor has its image flushed on a repaint, so this flag separates
    // the star's painters from the untinted one.
    if (tinted)
        painter.set(Value("qxTintColor"), Value(Dictionary {{"qxHexColor", "#0000FF"}}));
    return painter;
}

TEST(ThemeApplicationTests, ARepaintFlushesEachTintedImageOncePerPassAndReappliesArchiveLayers)
{
    // The class and painter names used in the markup below must be registered before a view is
    // built from them.
    QXDeclareClasses();
    QXRegisterPainterClasses();
    int starDraws = 0, badgeDraws = 0, untintedDraws = 0;
    // The star: drawn tinted by name, and the image of two views' tinted painters.
    QXAssets::addImage(countingImage(starDraws, true), "repaintStar");
    QXAssets::addTintedImageName("repaintStar");
    // The badge: drawn tinted by name only, in no window now.
    QXAssets::addImage(countingImage(badgeDraws, true), "repaintBadge");
    QXAssets::addTintedImageName("repaintBadge");
    // A painter without a tint keeps its image as it is.
    QXAssets::addImage(countingImage(untintedDraws, false), "repaintUntinted");

    // The views go into a window's content because the repaint is expected to reach them there;
    // the badge has no view and is reached by its name alone.
    auto window = platform::appkit::Window::create<platform::appkit::Window>(CGRectMake(0, 0, 200, 100), 0);
    auto content = std::make_shared<platform::appkit::View>(CGRectMake(0, 0, 200, 100));
    window->setContentView(content);
    content->addSubview(markupView(Dictionary {{"qxBackPainter", Value(imagePainter("repaintStar", true))}}));
    // The star is a back painter in the first view and a fore painter here, so with its registered
    // name it can be reached in three ways.
    content->addSubview(markupView(Dictionary {{"qxForePainter", Value(imagePainter("repaintStar", true))},
        {"qxBackPainter", Value(imagePainter("repaintUntinted", false))}}));

    // An archive layer in the tree: its painter is applied again, its asset's layers made anew.
    QXCaarAsset::registerAsset(QXCaarAsset::create("repaintDot", CGSizeMake(10, 10), 1.0,
        {{"dot", CGRectMake(0, 0, 10, 10), Color::sRGB(0, 0.5, 1), 5, 1}}, {}));
    auto host = markupView(Dictionary {{"qxCaarPainter",
        Value(Dictionary {{"nsClass", Value(QXClass("QXCaarPainter"))}, {"qxAsset", "repaintDot"}, {"qxAssetDuration", 1.0}})}});
    auto caar = QXCaarLayer::create();
    caar->setFrame(CGRectMake(0, 0, 10, 10));
    // The layer takes its painter from the host view, so the host is set before the first display
    // below.
    caar->setHostView(host);
    content->setLayer(platform::quartz::Layer::create());
    content->layer()->addSublayer(caar);
    // Marking and displaying at once builds the sublayers now, so there is a first tree to compare
    // with after the repaint.
    caar->setNeedsDisplay();
    caar->displayIfNeeded();
    ASSERT_EQ(caar->sublayers().size(), 1u);
    const auto firstTree = caar->sublayers().front();

    // Each flush draws its image once black and once white.
    ThemeApplication::refreshThemedViews();
    // One flush makes two draws. Flushing once for the name and once for each painter would give
    // six.
    EXPECT_EQ(starDraws, 2) << "shared by the name and two painters, flushed once";
    EXPECT_EQ(badgeDraws, 2);
    EXPECT_EQ(untintedDraws, 0);
    // Nothing here marks the layer as needing display again, so a new tree shows that the repaint
    // did so.
    caar->displayIfNeeded();
    ASSERT_EQ(caar->sublayers().size(), 1u);
    EXPECT_NE(caar->sublayers().front(), firstTree) << "the archive's layers made again";

    ThemeApplication::refreshThemedViews();
    // Two more draws bring the count from 2 to 4, so an image is skipped only within a single pass
    // and not in later ones.
    EXPECT_EQ(starDraws, 4) << "once again in the next pass";
    EXPECT_EQ(badgeDraws, 4);

    // Closing the window and clearing the archive assets keeps this test's views and its
    // repaintDot asset out of later tests.
    window->close();
    QXCaarAsset::removeAllAssetsForTesting();
}

} // namespace
