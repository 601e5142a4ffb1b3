// The theme centre: where the theme is kept, which stored values count as a theme, the accent of each theme, and
// the change notice.
#include "MWAppThemeCenter.h"

#include "platform/AppKit/Application.h"
#include "platform/AppKit/Appearance.h"
#include "platform/AppKit/SystemAccent.h"
#include "platform/Defaults/StandardDefaults.h"
#include "platform/Observation/NotificationCenter.h"

#include "platform/Defaults/testing/ScratchDirectory.h"

#include <functional>

#include <gtest/gtest.h>

using platform::appkit::Application;
using platform::appkit::Appearance;
using platform::appkit::SystemAccent;
using platform::defaults::UserDefaults;
using platform::foundation::Value;
using platform::graphics::Color;
using platform::observation::NotificationCenter;

namespace {

// Checks the shared theme centre: where the stored theme is read and written, which stored values
// pass as a theme, which accent wins, and when the change notice is posted. The centre, the
// application's appearance and the system accent are shared by the whole process, so TearDown
// resets all three between tests. The appearance and accent tables set everything a row depends
// on, while the notice table builds each row on the one before.
class AppThemeCenterTest : public ::testing::Test {
protected:
    // gtest destroys the fixture after TearDown, so the centre is reset while m_scratch still
    // exists.
    void TearDown() override
    {
        MWAppThemeCenter::sharedCenter().reset();
        Application::shared().setAppearance(nullptr);
        SystemAccent::reset();
    }
    platform::defaults::testing::ScratchDirectory m_scratch;
};

const Color kSystemAccent = Color::sRGB(0.1, 0.2, 0.3);
const Color kLight = Color::sRGB(1, 0, 0);
const Color kDark = Color::sRGB(0, 1, 0);
const Color kTint = Color::sRGB(0, 0, 1);

TEST_F(AppThemeCenterTest, TheThemeLivesInTheSuiteTheApplicationNamesElseInTheStandardDefaults)
{
    auto& center = MWAppThemeCenter::sharedCenter();
    EXPECT_EQ(center.userDefaults(), platform::defaults::standardUserDefaults());
    EXPECT_EQ(center.currentTheme(), 0);
    auto suite = UserDefaults::suite("com.example.app.theme");
    center.setUserDefaults(suite);
    ASSERT_TRUE(center.setCurrentTheme(3));
    // The theme is kept as a 32-bit integer in the suite alone; the next line fails if the write
    // also reached the standard defaults.
    EXPECT_EQ(suite->objectForKey(MWAppThemeStorageKey), std::optional<Value>(Value(int32_t(3))));
    EXPECT_FALSE(platform::defaults::standardUserDefaults()->objectForKey(MWAppThemeStorageKey).has_value());
    // Another writer of the same suite (a helper serving the application) is seen.
    ASSERT_TRUE(suite->setObject(MWAppThemeStorageKey, Value(int32_t(-1))).ok());
    // The centre itself stored 3, so reading -1 here shows that it does not go on answering with
    // its own last write.
    EXPECT_EQ(center.currentTheme(), -1);
}

TEST_F(AppThemeCenterTest, OnlyAnIntegerThatFitsThirtyTwoBitsIsATheme)
{
    struct Row {
        const char* name;
        std::optional<Value> stored;
        std::optional<int32_t> theme;
    };
    // INT32_MAX is widened to 64 bits before 1 is added, since the sum would overflow a 32-bit
    // signed integer. The value counts, not the stored width: INT32_MIN held in 64 bits passes and
    // 2147483648 does not. Nothing is converted, so 2.5 is not rounded and neither the text "2"
    // nor true becomes a number.
    const Row rows[] = {
        {"nothing", std::nullopt, std::nullopt},
        {"an integer", Value(int32_t(2)), 2},
        {"the lowest", Value(int64_t(INT32_MIN)), INT32_MIN},
        {"one past the highest", Value(int64_t(INT32_MAX) + 1), std::nullopt},
        {"a real", Value(2.5), std::nullopt},
        {"a text of digits", Value("2"), std::nullopt},
        {"a boolean", Value(true), std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(MWAppThemeFromValue(row.stored), row.theme);
    }
}

TEST_F(AppThemeCenterTest, AccentsAndTheSystemControlsSwitchAreKeptApart)
{
    auto& center = MWAppThemeCenter::sharedCenter();
    EXPECT_FALSE(MWAppThemeCenter::accentAppliesToSystemControls());
    const Color red {1, 0, 0, 1};
    center.setLightModeAccent(red);
    EXPECT_EQ(center.lightModeAccent(), std::optional<Color>(red));
    // Checked before a dark accent is set, so a light accent that spilled over into the dark one
    // would show.
    EXPECT_EQ(center.darkModeAccent(), std::nullopt);
    center.setDarkModeAccent(Color::white());
    EXPECT_EQ(center.darkModeAccent(), std::optional<Color>(Color::white()));
    MWAppThemeCenter::setAccentAppliesToSystemControls(true);
    EXPECT_TRUE(MWAppThemeCenter::accentAppliesToSystemControls());
}

} // namespace

TEST_F(AppThemeCenterTest, AStoredLightOrDarkThemeIsInUseElseTheApplicationsAppearance)
{
    struct Row {
        const char* name;
        int32_t stored;
        const char* appearance;
        int32_t inUse;
    };
    // A stored light or dark theme wins over the appearance. The other values tried, 0 and 7,
    // leave the choice to the application: 7 under the dark appearance gives MWAppThemeDark.
    const Row rows[] = {
        {"none stored, a light application", 0, platform::appkit::kAppearanceNameAqua, MWAppThemeLight},
        {"none stored, a dark application", 0, platform::appkit::kAppearanceNameDarkAqua, MWAppThemeDark},
        {"dark stored, a light application", MWAppThemeDark, platform::appkit::kAppearanceNameAqua, MWAppThemeDark},
        {"light stored, a dark application", MWAppThemeLight, platform::appkit::kAppearanceNameDarkAqua, MWAppThemeLight},
        {"an unknown theme stored", 7, platform::appkit::kAppearanceNameDarkAqua, MWAppThemeDark},
    };
    auto& center = MWAppThemeCenter::sharedCenter();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(center.setCurrentTheme(row.stored));
        Application::shared().setAppearance(Appearance::named(row.appearance));
        EXPECT_EQ(center.themeInUse(), row.inUse);
    }
}

TEST_F(AppThemeCenterTest, TheAccentIsTheThemesOwnElseTheTintElseTheSystems)
{
    SystemAccent::setEffectiveAccent(kSystemAccent, "test accent");
    struct Row {
        const char* name;
        int32_t theme;
        std::optional<Color> light, dark, tint;
        bool followsSystem;
        Color accent;
    };
    // The order of choice is the system accent when it is followed, then the theme's own accent,
    // then the tint, then the system accent again. In the third row the theme is dark and only a
    // light accent is set, so the result is kTint and not kLight.
    const Row rows[] = {
        {"light theme, light accent", MWAppThemeLight, kLight, kDark, kTint, false, kLight},
        {"dark theme, dark accent", MWAppThemeDark, kLight, kDark, kTint, false, kDark},
        {"dark theme without its own accent takes the tint", MWAppThemeDark, kLight, std::nullopt, kTint, false, kTint},
        {"nothing set takes the system's", MWAppThemeLight, std::nullopt, std::nullopt, std::nullopt, false, kSystemAccent},
        {"following the system overrides every accent", MWAppThemeDark, kLight, kDark, kTint, true, kSystemAccent},
    };
    auto& center = MWAppThemeCenter::sharedCenter();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(center.setCurrentTheme(row.theme));
        // The setters run in every row, with std::nullopt where a row sets nothing, because the
        // shared centre keeps the values of the row before.
        center.setLightModeAccent(row.light);
        center.setDarkModeAccent(row.dark);
        center.setTintColor(row.tint);
        center.setFollowSystemAccent(row.followsSystem);
        EXPECT_EQ(center.accentForCurrentTheme(), row.accent);
    }
}

TEST_F(AppThemeCenterTest, ChangesPostTheNoticeOnceAndRepeatsPostNothing)
{
    auto& center = MWAppThemeCenter::sharedCenter();
    EXPECT_FALSE(center.followsSystemAccent()) << "accents set are used until the system's is asked for";
    int notices = 0;
    // The count is read straight after each change, so the notice has to arrive before the setter
    // returns.
    auto observer = NotificationCenter::defaultCenter().addObserver(MWAppThemeDidChangeNotification, &center, nullptr,
        [&](const platform::observation::Notification&) { ++notices; });
    struct Row {
        const char* name;
        std::function<void()> change;
        int notices;
    };
    // The order matters: a repeat is one because the row before set the same value, and removing
    // the tint is a change because a tint was there. An ASSERT_TRUE that fails in a lambda leaves
    // that lambda, not the test, so the count is still compared.
    const Row rows[] = {
        {"a theme", [&] { ASSERT_TRUE(center.setCurrentTheme(MWAppThemeDark)); }, 1},
        {"the same theme", [&] { ASSERT_TRUE(center.setCurrentTheme(MWAppThemeDark)); }, 0},
        {"a light accent", [&] { center.setLightModeAccent(kLight); }, 1},
        {"the same light accent", [&] { center.setLightModeAccent(kLight); }, 0},
        {"a dark accent", [&] { center.setDarkModeAccent(kDark); }, 1},
        {"a tint", [&] { center.setTintColor(kTint); }, 1},
        {"the tint removed", [&] { center.setTintColor(std::nullopt); }, 1},
        {"following the system", [&] { center.setFollowSystemAccent(true); }, 1},
        {"still following", [&] { center.setFollowSystemAccent(true); }, 0},
        {"no longer following", [&] { center.setFollowSystemAccent(false); }, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        notices = 0;
        row.change();
        EXPECT_EQ(notices, row.notices);
    }
    // The rows end with the dark theme, kDark as its accent, no tint and the system not followed,
    // so the theme's own accent is the answer.
    EXPECT_EQ(center.accentForCurrentTheme(), kDark);
}

TEST_F(AppThemeCenterTest, ObjectWillChangeReachesEverySubscriberOfTheCentre)
{
    auto& center = MWAppThemeCenter::sharedCenter();
    int first = 0, second = 0;
    auto one = center.objectWillChange().publisher().sink([&](platform::combine::Void) { ++first; });
    auto two = center.objectWillChange().publisher().sink([&](platform::combine::Void) { ++second; });
    center.objectWillChange().send(platform::combine::Void {});
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    // Setting a tint posts the change notice, as the table above shows, yet it sends nothing
    // through objectWillChange.
    center.setTintColor(kTint);
    EXPECT_EQ(first, 1) << "the centre's owner announces its changes, not the centre";
}
