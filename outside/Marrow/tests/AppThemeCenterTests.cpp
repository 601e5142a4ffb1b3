// The theme centre: where the theme is kept, which stored values count as a theme, and the accents.
#include "MWAppThemeCenter.h"

#include "platform/Defaults/StandardDefaults.h"

#include "platform/Defaults/testing/ScratchDirectory.h"

#include <gtest/gtest.h>

using platform::defaults::UserDefaults;
using platform::foundation::Value;
using platform::graphics::Color;

namespace {

class AppThemeCenterTest : public ::testing::Test {
protected:
    void TearDown() override { MWAppThemeCenter::sharedCenter().reset(); }
    platform::defaults::testing::ScratchDirectory m_scratch;
};

TEST_F(AppThemeCenterTest, TheThemeLivesInTheSuiteTheApplicationNamesElseInTheStandardDefaults)
{
    auto& center = MWAppThemeCenter::sharedCenter();
    EXPECT_EQ(center.userDefaults(), platform::defaults::standardUserDefaults());
    EXPECT_EQ(center.currentTheme(), 0);
    auto suite = UserDefaults::suite("com.example.app.theme");
    center.setUserDefaults(suite);
    ASSERT_TRUE(center.setCurrentTheme(3));
    EXPECT_EQ(suite->objectForKey(MWAppThemeStorageKey), std::optional<Value>(Value(int32_t(3))));
    EXPECT_FALSE(platform::defaults::standardUserDefaults()->objectForKey(MWAppThemeStorageKey).has_value());
    // Another writer of the same suite (a helper serving the application) is seen.
    ASSERT_TRUE(suite->setObject(MWAppThemeStorageKey, Value(int32_t(-1))).ok());
    EXPECT_EQ(center.currentTheme(), -1);
}

TEST_F(AppThemeCenterTest, OnlyAnIntegerThatFitsThirtyTwoBitsIsATheme)
{
    struct Row {
        const char* name;
        std::optional<Value> stored;
        std::optional<int32_t> theme;
    };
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
    EXPECT_EQ(center.darkModeAccent(), std::nullopt);
    center.setDarkModeAccent(Color::white());
    EXPECT_EQ(center.darkModeAccent(), std::optional<Color>(Color::white()));
    MWAppThemeCenter::setAccentAppliesToSystemControls(true);
    EXPECT_TRUE(MWAppThemeCenter::accentAppliesToSystemControls());
}

} // namespace
