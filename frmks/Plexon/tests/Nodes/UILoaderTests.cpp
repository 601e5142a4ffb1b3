// The editors' markup: the accent hue line before the scripts, a theme hue set later, and the default presets folder.
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "NodesTestSupport.h"
#include "QXInfo.h"
#include "platform/AppKit/Application.h"

TEST(PXUILoader, TheHueLineReadsBackAsTheSameFloat)
{
    struct Case {
        float degrees;
        const char* line;
    };
    // Each number is written with as few digits as the float needs to read back the same, yet with
    // at least one decimal: 180 becomes 180.0. The last row is computed in float, where 0.1f * 360
    // comes out as 36.
    const Case cases[] = {{211.32f, "var themeHue = 211.32\n"}, {180, "var themeHue = 180.0\n"}, {0, "var themeHue = 0.0\n"},
        {359.5f, "var themeHue = 359.5\n"}, {0.1f * 360, "var themeHue = 36.0\n"}};
    PXUILoader loader(PXNodeUI::frameworkResourceURL());
    // Before any hue is set, the loader starts from 211.32 degrees.
    EXPECT_EQ(loader.themeHueLine(), "var themeHue = 211.32\n");
    for (const auto& row : cases) {
        SCOPED_TRACE(row.line);
        loader.setThemeHue(row.degrees);
        EXPECT_EQ(loader.themeHueLine(), row.line);
    }
}

TEST_F(NodesTest, TheEditorsMarkupTakesTheThemeHue)
{
    PXUILoader loader(PXNodeUI::frameworkResourceURL());
    loader.setThemeHue(120);
    const auto infos = loader.loadJavaScriptInfo();
    const auto* theme = infos.find("PXTheme");
    ASSERT_TRUE(theme && theme->dictionary());
    EXPECT_EQ(*theme->find("themeHue"), platform::foundation::Value(120));
    // The accent follows from the hue: at 120 degrees green leads (e6) and red and blue are equal
    // (19).
    EXPECT_EQ(*theme->find("accentColor"), platform::foundation::Value("#19e619"));

    // Without its markup folder the resources are damaged.
    struct Stopped { };
    const auto empty = std::filesystem::temp_directory_path() / ("no-markup-" + std::to_string(::getpid()));
    // The descriptors folder is made but the markup folder is not, so the load fails for that one
    // reason.
    std::filesystem::create_directories(empty / "descriptors");
    auto& application = platform::appkit::Application::shared();
    application.reset();
    // The hook throws so that the request to terminate unwinds into EXPECT_THROW instead of ending
    // the test process.
    application.setTerminateHook([] { throw Stopped(); });
    EXPECT_THROW((void)PXUILoader(empty).loadJavaScriptInfo(), Stopped);
    EXPECT_EQ(application.alerts().size(), 1u);
    application.reset();
    std::filesystem::remove_all(empty);
}

// The shared object is made once per process: this is its only test.
TEST_F(NodesTest, TheSharedUIKeepsAHueAndPutsPresetsInTheApplicationsDataFolder)
{
    const auto data = std::filesystem::temp_directory_path() / ("ui-data-" + std::to_string(::getpid()));
    const char* previous = std::getenv("XDG_DATA_HOME");
    // The text is copied because setenv may invalidate the pointer from getenv. Afterwards
    // `previous` only tells whether the variable was set at all.
    const std::string kept = previous ? previous : "";
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    // The presets path is built from the data folder and this name, so both are in place before
    // the shared object is first asked for.
    platform::appkit::Application::shared().setLocalizedName("Tonara");

    auto& ui = PXNodeUI::shared();
    EXPECT_EQ(&ui, &PXNodeUI::shared());
    EXPECT_EQ(ui.savedPresetsURL(), data / "Tonara" / "Presets");
    EXPECT_EQ(PXNodeDescriptor::descriptorFromUID("com.velmora.Volume")->userPresetsURL(), data / "Tonara" / "Presets" / "Volume");
    EXPECT_EQ(ui.themeHue(), 0);
    ui.setThemeHue(0.5f);
    EXPECT_EQ(ui.themeHue(), 0.5f);
    // The shared object takes the hue as a fraction of a turn and the theme holds degrees: 0.5 *
    // 360 = 180.
    EXPECT_EQ(QXInfo::infoForKey("PXTheme")->floatForKey("themeHue", -1), 180);
    ui.setSavedPresetsURL(std::filesystem::path("/elsewhere"));
    EXPECT_EQ(PXVLNodeDescriptor::savedPresetsURL(), std::filesystem::path("/elsewhere"));

    platform::appkit::Application::shared().setLocalizedName(std::nullopt);
    if (previous)
        ::setenv("XDG_DATA_HOME", kept.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
}
