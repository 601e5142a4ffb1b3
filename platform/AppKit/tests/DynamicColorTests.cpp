// DynamicColorTests: the drawing appearance per thread and put back, catalogue and system colours read under each look.
#include "platform/AppKit/DynamicColor.h"

#include "platform/AppKit/Application.h"
#include "platform/AppKit/ColorCatalog.h"
#include "platform/AppKit/SystemColors.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

using namespace platform::appkit;
using platform::graphics::Color;

namespace {

// Each test builds known colours or appearances, reads them back through the public calls and
// compares. A dynamic colour holds four looks and picks one by the appearance it is given or, when
// none is given, by the appearance current for drawing on the calling thread. The application's
// appearance and the colour catalogue are shared by the whole process, so the tests that change
// them put them back before they end. The four looks here all differ, so a colour taken from the
// wrong look fails the comparison.
const DynamicColor::Looks kLooks {Color::sRGB(0.1, 0.2, 0.3), Color::sRGB(0.7, 0.8, 0.9), Color::sRGB(0, 0.1, 0.2),
    Color::displayP3(1, 0.9, 0.8, 0.5)};

std::string currentName()
{
    return Appearance::currentDrawingAppearance()->name();
}

} // namespace

TEST(DynamicColor, ResolvesToTheValueOfEachLook)
{
    const DynamicColor color(kLooks);
    struct Row {
        const char* appearance;
        Color expected;
    };
    // Six appearances map onto four looks: the vibrant ones have no value of their own and take
    // that of the plain light or dark appearance.
    const Row rows[] = {
        {kAppearanceNameAqua, kLooks.aqua},
        {kAppearanceNameVibrantLight, kLooks.aqua},
        {kAppearanceNameDarkAqua, kLooks.darkAqua},
        {kAppearanceNameVibrantDark, kLooks.darkAqua},
        {kAppearanceNameAccessibilityHighContrastAqua, kLooks.highContrastAqua},
        {kAppearanceNameAccessibilityHighContrastDarkAqua, kLooks.highContrastDarkAqua},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.appearance);
        auto appearance = Appearance::named(row.appearance);
        ASSERT_TRUE(appearance);
        EXPECT_EQ(color.resolvedFor(*appearance), row.expected);
        // The same look is read a second way, through the current drawing appearance. resolved()
        // takes no argument, so it has to run inside the call; outside it the application's
        // appearance would decide.
        Color drawn;
        appearance->performAsCurrentDrawingAppearance([&] { drawn = color.resolved(); });
        EXPECT_EQ(drawn, row.expected);
    }
    // A dynamic colour made from one plain colour gives that colour back even under a dark
    // appearance.
    EXPECT_EQ(DynamicColor(Color::grey(0.5)).resolvedFor(*Appearance::named(kAppearanceNameDarkAqua)), Color::grey(0.5));

    // The alpha goes into the looks and the result stays dynamic. One look checked is opaque sRGB,
    // the other is Display P3 with an opacity of its own.
    const auto faded = color.colorWithAlphaComponent(0.2);
    EXPECT_EQ(faded.looks().darkAqua, kLooks.darkAqua.withAlpha(0.2));
    EXPECT_EQ(faded.looks().highContrastDarkAqua, kLooks.highContrastDarkAqua.withAlpha(0.2));
}

TEST(DynamicColor, TheDrawingAppearanceBelongsToTheThreadAndIsPutBack)
{
    // Without an appearance set on the application the fallback is Aqua, which the checks below
    // count on; one left set would change them.
    Application::shared().setAppearance(nullptr);
    const auto dark = Appearance::named(kAppearanceNameDarkAqua);
    const auto highContrast = Appearance::named(kAppearanceNameAccessibilityHighContrastAqua);
    EXPECT_EQ(currentName(), kAppearanceNameAqua) << "outside any call, the application's";

    std::string inner, between, onOtherThread;
    dark->performAsCurrentDrawingAppearance([&] {
        // Nested calls must unwind one level at a time: after the inner one the name is dark
        // again, not the application's.
        highContrast->performAsCurrentDrawingAppearance([&] { inner = currentName(); });
        between = currentName();
        // The thread is joined inside the call, so it reads its appearance while dark is still
        // current on this thread. It sees Aqua, which shows the setting is not shared between
        // threads.
        std::thread([&] { onOtherThread = currentName(); }).join();
    });
    EXPECT_EQ(inner, kAppearanceNameAccessibilityHighContrastAqua);
    EXPECT_EQ(between, kAppearanceNameDarkAqua);
    EXPECT_EQ(onOtherThread, kAppearanceNameAqua);
    EXPECT_EQ(currentName(), kAppearanceNameAqua);

    // The exception has to reach the caller, and the earlier appearance has to be back by then.
    EXPECT_THROW(dark->performAsCurrentDrawingAppearance([] { throw std::runtime_error("drawing failed"); }),
        std::runtime_error);
    EXPECT_EQ(currentName(), kAppearanceNameAqua) << "put back when the work throws";

    // No drawing call is active here, so the name read is the application's own and changes as
    // soon as that is set.
    Application::shared().setAppearance(dark);
    EXPECT_EQ(currentName(), kAppearanceNameDarkAqua) << "follows the application's";
    Application::shared().setAppearance(nullptr);
}

TEST(ColorCatalog, FindsOnlyTheNamesTheApplicationHandedOver)
{
    // The table belongs to the process, so the earlier one is kept and handed back at the end.
    const auto before = ColorCatalog::applicationColors();
    ColorCatalog::setApplicationColors({{"content", DynamicColor(kLooks)}});
    EXPECT_EQ(ColorCatalog::colorNamed("content"), DynamicColor(kLooks));
    EXPECT_FALSE(ColorCatalog::colorNamed("Content"));
    EXPECT_FALSE(ColorCatalog::colorNamed(""));

    ColorCatalog::setApplicationColors({{"label", DynamicColor(Color::black())}});
    EXPECT_FALSE(ColorCatalog::colorNamed("content")) << "the table is replaced, not merged";
    EXPECT_TRUE(ColorCatalog::colorNamed("label"));
    ColorCatalog::setApplicationColors(before);
}

// High contrast moves a colour away from its background: lower luminance on
// light looks, higher on dark ones (opacity counted in, as it is drawn).
TEST(SystemColors, HighContrastLooksStandFurtherFromTheirBackground)
{
    // Luminance as seen over an opaque background of the given luminance. Black at alpha 0.5 over
    // white gives 0 * 0.5 + 1 * 0.5 = 0.5, at alpha 0.8 it gives 0.2, so a label that differs only
    // in opacity still counts as darker.
    auto drawnLuminance = [](const Color& color, double background) {
        return *color.luminance() * color.alpha + background * (1 - color.alpha);
    };
    struct Row {
        const char* name;
        DynamicColor color;
    };
    const Row rows[] = {
        {"secondary label", SystemColors::secondaryLabelColor()},
        {"red", SystemColors::systemRedColor()},
        {"blue", SystemColors::systemBlueColor()},
        {"orange", SystemColors::systemOrangeColor()},
        {"grey", SystemColors::systemGrayColor()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto& looks = row.color.looks();
        // Light looks are measured over white (1) and dark ones over black (0), so further from
        // the background means less in the first case and more in the second.
        EXPECT_LT(drawnLuminance(looks.highContrastAqua, 1), drawnLuminance(looks.aqua, 1));
        EXPECT_GT(drawnLuminance(looks.highContrastDarkAqua, 0), drawnLuminance(looks.darkAqua, 0));
        EXPECT_TRUE(looks.aqua.converted(platform::graphics::ColorSpace::DisplayP3));
    }
}
