// QXMarkupColorResolutionTests: colours packed as Display P3 hexes, and read under named appearances.
#include "QXMarkupColorResolution.h"

#include <gtest/gtest.h>

#include "platform/AppKit/Appearance.h"

using platform::appkit::Appearance;
using platform::appkit::DynamicColor;
using platform::graphics::Color;
namespace appkit = platform::appkit;

// Packs colours into a 24-bit Display P3 hex with a separate alpha, then reads colours from
// providers while a named appearance is current. Both tests walk a table of rows and trace each
// row's name. The second also shares one string between the test and its provider, which records
// the appearance it ran under.
TEST(QXMarkupColorResolution, P3ComponentsRoundEachComponentAndHoldItToAByte)
{
    struct Row {
        const char* name;
        Color color;
        uint32_t hex;
        // Alpha lands on a byte step as well: 0.5 × 255 = 127.5 rounds to 128, so 128/255 comes
        // back and not 0.5.
        double alpha;
    };
    const Row rows[] = {
        {"opaque P3 white", Color::displayP3(1, 1, 1), 0xFFFFFF, 1.0},
        {"half opaque", Color::displayP3(0, 0, 0, 0.5), 0x000000, 128.0 / 255},
        {"a half step rounds away from zero", Color::displayP3(0.5, 1.5 / 255, 0.5 / 255), 0x800201, 1.0},
        // sRGB's red lies inside the P3 gamut, short of its edge.
        {"sRGB red, converted", Color::sRGB(1, 0, 0), 0xEA3323, 1.0},
        // Unclamped, 1.2 × 255 = 306 would carry into the red byte's neighbour, and −0.1 borrow from it.
        {"extended components are held to the byte", Color::displayP3(1.2, 0.5, -0.1), 0xFF8000, 1.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto components = p3Components(row.color);
        // The assertion stops the test here on an empty result, since the lines below dereference
        // it.
        ASSERT_TRUE(components);
        EXPECT_EQ(components->hex, row.hex) << std::hex << components->hex;
        EXPECT_DOUBLE_EQ(components->alpha, row.alpha);
        EXPECT_EQ(components->darken, 0);
    }
    EXPECT_FALSE(p3Components(Color::pattern())) << "a pattern has no P3 form";
}

TEST(QXMarkupColorResolution, ReadsTheProviderUnderTheNamedAppearanceOrReportsItMissing)
{
    // The looks run light, dark, high contrast light, as the rows below read them.
    const DynamicColor dynamic(DynamicColor::Looks {Color::displayP3(1, 0, 0), Color::displayP3(0, 0, 1, 0.5),
        Color::displayP3(0, 1, 0), Color::displayP3(1, 1, 1)});
    const auto before = Appearance::currentDrawingAppearance()->name();
    std::string seen;
    auto provider = [&]() -> std::optional<DynamicColor> {
        seen = Appearance::currentDrawingAppearance()->name();
        return dynamic;
    };
    struct Row {
        const char* name;
        QXColourProvider provider;
        std::string appearance;
        // The braces give hex, alpha and missing; a missing colour must also have zero for the
        // other two.
        QXResolvedColour expected;
    };
    const Row rows[] = {
        {"light", provider, appkit::kAppearanceNameAqua, {0xFF0000, 1, false}},
        {"dark, half opaque", provider, appkit::kAppearanceNameDarkAqua, {0x0000FF, 128.0 / 255, false}},
        {"high contrast light", provider, appkit::kAppearanceNameAccessibilityHighContrastAqua, {0x00FF00, 1, false}},
        {"an unknown appearance", provider, "NSAppearanceNameSepia", {0, 0, true}},
        {"no colour", [] { return std::optional<DynamicColor>(); }, appkit::kAppearanceNameAqua, {0, 0, true}},
        {"a colour without a P3 form", [] { return std::optional<DynamicColor>(Color::pattern()); }, appkit::kAppearanceNameAqua,
            {0, 0, true}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A name left over from the previous row could otherwise satisfy the check below without
        // the provider running.
        seen.clear();
        EXPECT_EQ(resolveColourUnderAppearance(row.provider, row.appearance), row.expected);
        // Two of the missing rows use providers that never write the name, so there is nothing to
        // compare.
        if (!row.expected.missing) {
            EXPECT_EQ(seen, row.appearance) << "the provider runs under the appearance";
        }
        EXPECT_EQ(Appearance::currentDrawingAppearance()->name(), before) << "and the one before comes back";
    }
}
