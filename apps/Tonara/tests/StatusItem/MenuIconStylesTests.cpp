// MenuIconStylesTests: the styles' stored texts in their exact case and what anything else reads as, their titles,
// and their previews: the bundle's icon as a template or none without it, the speaker symbol, and the icon of
// whichever device is the system output when the preview is made.
#include "MenuIcon+Styles.h"

#include "StatusItemModelTesting.h"
#include "platform/Defaults/StandardDefaults.h"
#include "platform/Foundation/Bundle.h"

using namespace status_item_model_testing;

// The table covers a capital, all capitals, the empty text and a trailing space, so a reader that
// folded case or trimmed would fail a row. Each row prints its text in quotes, which keeps the
// space in "device " visible.
TEST(MenuIconStyles, OnlyTheThreeTextsInTheirExactCaseAreStyles)
{
    const std::pair<const char*, std::optional<MenuIcon>> cases[] = {
        {"icon", MenuIcon::icon}, {"speaker", MenuIcon::speaker}, {"device", MenuIcon::device},
        {"Icon", std::nullopt}, {"SPEAKER", std::nullopt}, {"", std::nullopt}, {"device ", std::nullopt},
    };
    for (auto [raw, style] : cases)
        EXPECT_EQ(menuIconFromRawValue(raw), style) << '"' << raw << '"';
    // Writing a style and reading it back must give the same style, so the two directions cannot
    // drift apart when a style is added.
    for (MenuIcon style : kAllMenuIcons)
        EXPECT_EQ(menuIconFromRawValue(menuIconRawValue(style)), style);
    // The arrays compare element by element, which pins the order as well as the members.
    EXPECT_EQ(kAllMenuIcons, (std::array {MenuIcon::icon, MenuIcon::speaker, MenuIcon::device}));
    EXPECT_EQ(menuIconTitle(MenuIcon::icon), "Speaker (Tonara)");
    EXPECT_EQ(menuIconTitle(MenuIcon::speaker), "Speaker (System)");
    EXPECT_EQ(menuIconTitle(MenuIcon::device), "Match Output Device");
}

TEST(MenuIconStyles, AStoredTextThatIsNoStyleReadsAsTheIcon)
{
    platform::defaults::testing::ScratchDirectory settings;
    const auto defaults = platform::defaults::standardUserDefaults();
    const std::pair<platform::foundation::Value, MenuIcon> cases[] = {
        {platform::foundation::Value("speaker"), MenuIcon::speaker}, {platform::foundation::Value("device"), MenuIcon::device},
        {platform::foundation::Value("Device"), MenuIcon::icon}, {platform::foundation::Value(""), MenuIcon::icon},
        {platform::foundation::Value(2), MenuIcon::icon},
    };
    TNPreferences preferences;
    EXPECT_EQ(preferences.menuIcon.get(), MenuIcon::icon) << "nothing stored";
    // Each value goes straight into the defaults, past the preferences, and the one preferences
    // object made above reads them all. So get() has to answer from what is stored now: a value
    // kept from its construction would fail at "speaker". The number 2 is a value of another type
    // and reads as the icon too.
    for (const auto& [stored, style] : cases) {
        SCOPED_TRACE(stored.description());
        ASSERT_TRUE(defaults->setObject("menuBarIcon", stored));
        EXPECT_EQ(preferences.menuIcon.get(), style);
    }
    // The other direction: set() stores the style's raw text under the same key.
    ASSERT_TRUE(preferences.menuIcon.set(MenuIcon::speaker));
    EXPECT_EQ(*defaults->objectForKey("menuBarIcon")->string(), "speaker");
}

TEST_F(StatusItemModelTest, EachStyleHasItsPreview)
{
    // The main bundle's path is a setting of the whole process. The test points it at the built
    // application, then at a folder that does not exist, and lastly clears it for the tests after.
    platform::foundation::Bundle::setMainBundlePath(TONARA_APP_BUNDLE_DIR);
    const auto icon = menuIconImage(MenuIcon::icon);
    ASSERT_TRUE(icon) << "menubar-icon among the bundle's resources";
    EXPECT_TRUE(icon->isTemplate());
    platform::foundation::Bundle::setMainBundlePath("/nonexistent/Tonara.app");
    EXPECT_FALSE(menuIconImage(MenuIcon::icon)) << "no asset, no preview: not an empty image";
    platform::foundation::Bundle::setMainBundlePath(std::nullopt);

    const auto speaker = menuIconImage(MenuIcon::speaker);
    ASSERT_TRUE(speaker);
    EXPECT_EQ(speaker->name(), "speaker.wave.3.fill");

    const auto builtIn = menuIconImage(MenuIcon::device);
    ASSERT_TRUE(builtIn);
    // The art is taken before the output changes, so the last check can tell whether the earlier
    // preview was altered afterwards.
    const platform::graphics::Image builtInArt = builtIn->image();
    EXPECT_EQ(builtIn->size().width, 18);
    setSystemOutput(device_menu_test::kEarbudsUID);
    const auto earbuds = menuIconImage(MenuIcon::device);
    ASSERT_TRUE(earbuds);
    EXPECT_FALSE(earbuds->image() == builtIn->image()) << "a new preview follows the new output";
    EXPECT_TRUE(builtIn->image() == builtInArt) << "the earlier preview stays as it was";
}
