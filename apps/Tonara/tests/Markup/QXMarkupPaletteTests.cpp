// QXMarkupPaletteTests: the palette against its golden under plain and increased contrast, the looks each colour is
// read under, missing colours, derived entries, and the palette registered once and resolved by the runtime.
#include "platform/Foundation/testing/GoldenText.h"
#include "QXMarkupPalette.h"

#include <algorithm>
#include <sstream>

#include <gtest/gtest.h>

#include "QXAssets.h"
#include "QXInfo.h"

#include "platform/AppKit/SystemColors.h"
#include "platform/AppKit/Workspace.h"
#include "platform/Foundation/Bundle.h"

#include "QXMarkupColorResolution.h"
#include "QXMarkupPrinter.h"

using platform::foundation::testing::expectTextMatchesGoldenFile;

using platform::appkit::ColorCatalog;
using platform::appkit::DynamicColor;
using platform::appkit::SystemColors;
using platform::appkit::Workspace;
using platform::foundation::Value;
using Template = QXMarkupColor::Template;

namespace {

// A missing mode prints as "none", so the golden text tells it apart from a dictionary that is
// there.
std::string text(const std::optional<MarkupDictionary>& dictionary)
{
    return dictionary ? QXMarkupPrinter::dictionaryText(*dictionary) : "none";
}

// One entry a few lines long: what the runtime gets, then what resolution reads.
std::string paletteText(const QXMarkupColor::Palette& palette)
{
    std::ostringstream out;
    for (const auto& [name, entry] : palette) {
        // The stream keeps its default six significant digits, so opacities that differ beyond
        // those print the same text.
        out << name << "\n  info " << text(entry.info) << "\n  opacities dark " << entry.darkAlpha << " light "
            << entry.lightAlpha << "\n  lightMode " << text(entry.lightMode) << "\n  darkMode " << text(entry.darkMode) << "\n";
    }
    return out.str();
}

// The workspace's contrast switch set for one test, put back after it.
class ContrastSetting {
public:
    // The palette reads the setting while it is being built, so the object must exist before
    // buildNamedColourPalette() is called. Installing the catalogue here gives each test the full
    // set of colours, whatever ran before.
    explicit ContrastSetting(bool increased)
    {
        installApplicationColourCatalogue();
        Workspace::shared().postAccessibilityDisplayOptions(increased, false);
    }
    // The workspace is shared by the whole process; without the reset an increased contrast would
    // carry over into later tests.
    ~ContrastSetting() { Workspace::shared().reset(); }
};

// The application's catalogue without `missing` for one test, put back after it.
class CatalogueWithout {
public:
    // The full catalogue is installed first, so that exactly the names in `missing` are taken out,
    // and the reduced copy is then set in its place. The palette has to be built during this
    // object's life.
    explicit CatalogueWithout(std::vector<std::string> missing)
    {
        installApplicationColourCatalogue();
        auto colors = ColorCatalog::applicationColors();
        for (const auto& name : missing)
            colors.erase(name);
        ColorCatalog::setApplicationColors(std::move(colors));
    }
    // The full catalogue is set again, not the one that was there before the constructor ran.
    ~CatalogueWithout() { ColorCatalog::setApplicationColors(applicationColourCatalogue()); }
};

// Resolves one entry by itself: it goes into a palette of its own under the name "entry", and a
// reference to that name is resolved against it. `light` picks the look.
QXMarkupColor::Components components(const Template& entry, bool light)
{
    return QXMarkupColor::catalog("entry").resolvedComponents(light, QXMarkupColor::Palette {{"entry", entry}});
}

} // namespace

// The golden files hold what a person reviewed; TONARA_UPDATE_GOLDEN=1 writes them afresh for review.
TEST(QXMarkupPalette, EveryEntryMatchesItsGoldenUnderPlainAndIncreasedContrast)
{
    struct Row {
        const char* name;
        bool increased;
        const char* file;
    };
    const Row rows[] = {
        {"plain", false, "palette-plain.txt"},
        {"increased contrast", true, "palette-increased-contrast.txt"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The setting is made anew in each pass and ends with it, so the second row does not
        // inherit anything from the first.
        ContrastSetting contrast(row.increased);
        const std::string printed = paletteText(buildNamedColourPalette());
        expectTextMatchesGoldenFile(printed, std::filesystem::path(TONARA_MARKUP_GOLDEN_DIR) / row.file);
    }
}

TEST(QXMarkupPalette, CatalogueAndSystemColoursAreReadUnderTheLooksTheContrastSettingPicks)
{
    struct Source {
        std::string name;
        DynamicColor colour;
    };
    // Each source pairs a palette name with the dynamic colour it must come from, which lets one
    // loop check catalogue and system colours alike.
    std::vector<Source> sources;
    const auto catalogue = applicationColourCatalogue();
    for (const auto& name : paletteCatalogueNames())
        sources.push_back({name, catalogue.at(name)});
    sources.push_back({"systemRed", SystemColors::systemRedColor()});
    sources.push_back({"systemBlue", SystemColors::systemBlueColor()});
    sources.push_back({"systemOrange", SystemColors::systemOrangeColor()});
    sources.push_back({"systemGray", SystemColors::systemGrayColor()});
    // This entry has no system colour of its own name: it is the secondary label colour with its
    // opacity set to 0.2.
    sources.push_back({"listSelectionInactive", SystemColors::secondaryLabelColor().colorWithAlphaComponent(0.2)});
    ASSERT_EQ(sources.size(), paletteCatalogueNames().size() + 5);

    for (const bool increased : {false, true}) {
        SCOPED_TRACE(increased ? "increased contrast" : "plain");
        // Only the palette depends on this setting; the expected colours below are picked directly
        // from the four looks of the source.
        ContrastSetting contrast(increased);
        const auto palette = buildNamedColourPalette();
        for (const Source& source : sources) {
            SCOPED_TRACE(source.name);
            const auto& looks = source.colour.looks();
            // Increased contrast swaps both looks at once: the light side is read from
            // highContrastAqua instead of aqua, and the dark side from highContrastDarkAqua
            // instead of darkAqua.
            const auto light = *p3Components(increased ? looks.highContrastAqua : looks.aqua);
            const auto dark = *p3Components(increased ? looks.highContrastDarkAqua : looks.darkAqua);
            // This stops the test with the source's name in the trace before at() is asked for a
            // name that is not there.
            ASSERT_TRUE(palette.contains(source.name));
            const Template& entry = palette.at(source.name);
            // Opacity is a fraction in the look and a percentage in the components, so an alpha of
            // 0.2 is expected as 20.
            EXPECT_EQ(components(entry, true), (QXMarkupColor::Components {light.hex, 100 * light.alpha, 0}));
            EXPECT_EQ(components(entry, false), (QXMarkupColor::Components {dark.hex, 100 * dark.alpha, 0}));
        }
    }
}

TEST(QXMarkupPalette, ACatalogueNameThatIsMissingIsMagentaInBothLooks)
{
    // The names have to be gone before the palette is built; `missing` then stays alive to the end
    // of the test and restores them.
    CatalogueWithout missing({"label", "controlBack"});
    const auto palette = buildNamedColourPalette();
    const QXMarkupColor::Components magenta {0xFF00FF, 100, 0};
    for (const char* name : {"label", "controlBack"}) {
        SCOPED_TRACE(name);
        // The lookup goes through the finished palette, so it shows that a missing name still has
        // an entry and that the entry is opaque magenta in the light look as in the dark one.
        EXPECT_EQ(QXMarkupColor::catalog(name).resolvedComponents(true, palette), magenta);
        EXPECT_EQ(QXMarkupColor::catalog(name).resolvedComponents(false, palette), magenta);
    }
    // Here the whole entry is compared, not just its resolved colour. It must equal what mixedInfo
    // makes for "label" from magenta at full opacity in both looks.
    EXPECT_EQ(palette.at("label"), QXMarkupColor::mixedInfo("label", 0xFF00FF, 0xFF00FF, 1, 1)) << "its variants kept";
    // "content" was left in the catalogue, so its colour must not be the magenta fallback.
    EXPECT_NE(QXMarkupColor::catalog("content").resolvedComponents(false, palette).hex, 0xFF00FFu);
}

TEST(QXMarkupPalette, EntriesCopiedFromAnotherAreAddedOnlyWhenThatOneExists)
{
    // One template stands in for all the sources, since this test looks at which names exist and
    // not at their colours. Its opacity appears as 0.5 in the fields and as 50 in `info`.
    const Template source {MarkupDictionary {{"+", "BaseColor"}, {"qxP3HexColor", markupUnsigned(0x404040)}, {"qxAlpha", markupCGFloat(50)}},
        0.5, 0.5, std::nullopt, std::nullopt};
    const std::vector<std::string> sources {"content", "controlBackFill", "controlBackDisabled", "secondaryBack"};
    struct Row {
        const char* missing;
        std::vector<std::string> absent;
    };
    // Leaving out one source must remove its own copies and no others: without "content" three
    // names are absent and the remaining three copies stay. "nothing" matches no source, so that
    // row starts with all four.
    const Row rows[] = {
        {"nothing", {}},
        {"content", {"contentIgnoringBypass", "secondaryContent", "listSelectionContent"}},
        {"controlBackFill", {"rowControlFill"}},
        {"controlBackDisabled", {"sliderKnobDisabled"}},
        {"secondaryBack", {"secondaryBackSelected"}},
    };
    // The full list is checked in each row, so a copy that vanishes along with the wrong source is
    // noticed. "rowControlFill", for one, must be there even without "secondaryBack", which its
    // expanded variant is mixed toward.
    const std::vector<std::string> copies {"rowControlFill", "sliderKnobDisabled", "contentIgnoringBypass", "secondaryContent",
        "secondaryBackSelected", "listSelectionContent"};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("without ") + row.missing);
        // A fresh palette for each row keeps copies made in an earlier row from hiding a missing
        // one.
        QXMarkupColor::Palette palette;
        for (const auto& name : sources)
            if (name != row.missing)
                palette[name] = source;
        addDerivedPaletteEntries(palette);
        for (const auto& name : copies) {
            const bool expectAbsent = std::find(row.absent.begin(), row.absent.end(), name) != row.absent.end();
            // The comparison works both ways: it fails for a copy that should be absent as well as
            // for one that should be there.
            EXPECT_EQ(palette.contains(name), !expectAbsent) << name;
        }
        // These names do not hang on any of the four sources. The palette started with the sources
        // alone, so the call above must have added them.
        for (const char* always : {"controlBackOpaque", "sourceExpandedControlBack", "switchOffTrack", "AccentColor", "listSelection",
                 "accentContent", "pureWhite", "systemGray", "contrastStroke"})
            EXPECT_TRUE(palette.contains(always)) << always;
    }
}

TEST(QXMarkupPalette, DerivedEntriesCarryTheirVariants)
{
    // mixedInfo takes the light value before the dark one, for the colours and then for the
    // opacities: "content" is 0x202020 at 0.9 in light and 0xE0E0E0 at 0.8 in dark. The different
    // numbers make a swap of the looks visible.
    QXMarkupColor::Palette palette {
        {"content", QXMarkupColor::mixedInfo("content", 0x202020, 0xE0E0E0, 0.9, 0.8)},
        {"controlBackFill", QXMarkupColor::mixedInfo("controlBackFill", 0xFFFFFF, 0x444444, 1, 1)},
        {"controlBackDisabled", QXMarkupColor::mixedInfo("controlBackDisabled", 0x000000, 0xFFFFFF, 0.04, 0.05)},
        {"secondaryBack", QXMarkupColor::mixedInfo("secondaryBack", 0x000000, 0xFFFFFF, 0.05, 0.06)},
    };
    addDerivedPaletteEntries(palette);
    struct Row {
        const char* name;
        const char* info;
    };
    // Colours print in decimal and opacities in percent: 14737632 is 0xE0E0E0, and 2105376 is
    // 0x202020. Where an entry has modes, the values outside them repeat the dark ones.
    // "rowExpanded" carries the colours of "controlBackDisabled", so its 0.04 and 0.05 turn up as
    // 4.0 in light and 5.0 in dark.
    const Row rows[] = {
        {"rowControlFill",
            R"({"+": "controlBackFill", "rowExpanded": {"darkMode": {"qxAlpha": 5.0, "qxP3HexColor": 16777215}, "lightMode": {"qxAlpha": 4.0, "qxP3HexColor": 0}, "qxAlpha": 5.0, "qxMixPercent": 50, "qxMixToward": {"+": "secondaryBack"}, "qxP3HexColor": 16777215}})"},
        {"sliderKnobDisabled", R"({"+": "controlBackDisabled", "qxMixPercent": 20, "qxMixToward": {"+": "windowBackground", "disabled": {}}})"},
        {"secondaryContent",
            R"({"+": "BaseColor", "darkMode": {"qxAlpha": 48.0, "qxP3HexColor": 14737632}, "effectBypassed": {"qxMixPercent": 50, "qxMixToward": {"+": "windowBackground"}}, "keyWindow": {"qxMixPercent": 0}, "lightMode": {"qxAlpha": 54.0, "qxP3HexColor": 2105376}, "qxAlpha": 48.0, "qxMixPercent": 40, "qxMixToward": {"+": "windowBackground"}, "qxP3HexColor": 14737632})"},
        {"contentIgnoringBypass",
            R"({"+": "BaseColor", "darkMode": {"qxAlpha": 80.0, "qxP3HexColor": 14737632}, "keyWindow": {"qxMixPercent": 0}, "lightMode": {"qxAlpha": 90.0, "qxP3HexColor": 2105376}, "qxAlpha": 80.0, "qxMixPercent": 40, "qxMixToward": {"+": "windowBackground"}, "qxP3HexColor": 14737632})"},
        {"listSelection", R"({"+": "listSelectionInactive", "keyWindow": {"qxMixPercent": 100}, "qxMixPercent": 0, "qxMixToward": {"+": "ThemeBaseColor"}})"},
        {"listSelectionContent", R"({"+": "content", "keyWindow": {"qxMixPercent": 100, "qxMixToward": {"+": "pureWhite"}}})"},
        {"accentContent", R"({"+": "pureWhite", "keyWindow": {"qxAlpha": 100.0}, "qxAlpha": 80.0})"},
        {"secondaryBackSelected", R"({"+": "secondaryBack", "qxMixPercent": 40, "qxMixToward": {"+": "ThemeBaseColor"}})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(palette.contains(row.name));
        // The complete text is compared, so an extra key fails the row just as a missing one does.
        EXPECT_EQ(text(palette.at(row.name).info), row.info);
    }
    // "secondaryContent" is "content" at 60 % in both looks; the copies take their source's opacities and modes.
    const Template& secondary = palette.at("secondaryContent");
    // The dark opacity is 0.8 * 0.6 = 0.48, printed above as 48.0; the light one is 0.9 * 0.6 =
    // 0.54, printed as 54.0. The comparison allows for the last bits of floating-point rounding.
    EXPECT_DOUBLE_EQ(secondary.darkAlpha, 0.8 * 0.6);
    EXPECT_DOUBLE_EQ(secondary.lightAlpha, 0.9 * 0.6);
    // The 60 percent touches the opacity alone: the light colour is still that of "content".
    EXPECT_EQ(QXMarkupColor::catalog("secondaryContent").resolvedComponents(true, palette).hex, 0x202020u);
    EXPECT_EQ(palette.at("rowControlFill").lightMode, palette.at("controlBackFill").lightMode);
    EXPECT_EQ(palette.at("listSelection").darkAlpha, palette.at("listSelectionInactive").darkAlpha);

    // Without the disabled back's opacity there is no concrete colour to carry: no expanded variant.
    palette.at("controlBackDisabled").info.remove(Value("qxAlpha"));
    // The first copy is removed before the second call, so the entry read below is certain to be a
    // new one.
    palette.erase("rowControlFill");
    addDerivedPaletteEntries(palette);
    // The whole "rowExpanded" group is gone, its mix included, and what remains is the bare
    // reference to the source.
    EXPECT_EQ(text(palette.at("rowControlFill").info), R"({"+": "controlBackFill"})");
}

TEST(QXMarkupPalette, RegisteredOnceThenPaletteNamesResolveThroughTheRuntime)
{
    // The bundle path is a setting of the whole process. It stays in force for the registration
    // and the image checks and is cleared after them.
    platform::foundation::Bundle::setMainBundlePath(std::filesystem::path(TONARA_APP_BUNDLE_DIR));
    registerNamedColourPalette();
    // The second call is the point of the test: the image count below has to remain 1 in spite of
    // it.
    registerNamedColourPalette();
    // Other tests of the process register images too: what matters is that each art name went in once.
    auto calls = QXAssets::addedImageCalls();
    // The list records the calls that added images, so registering the art twice would give a
    // count of 2.
    for (const char* art : {"favorite", "chevron"})
        EXPECT_EQ(std::count(calls.begin(), calls.end(), art), 1) << art;
    // The lookup must succeed before the next line dereferences its result.
    ASSERT_TRUE(QXAssets::addedImageNamed("favorite"));
    EXPECT_TRUE(QXAssets::addedImageNamed("favorite")->isTemplate());
    platform::foundation::Bundle::setMainBundlePath(std::nullopt);

    // The shell's theme colours, as it registers them after the palette.
    const uint32_t accent = 0x2F7DF0;
    // "listSelection" and "AccentColor" are already registered when "ThemeBaseColor" arrives here,
    // so the rows below also show that a name merged later is found. The mix of 40 applies outside
    // the key window and drops to 0 inside it.
    ASSERT_TRUE(QXInfo::mergeInfoDictionary(MarkupDictionary {
        {"ThemeBaseColor", Value(MarkupDictionary {{"+", "BaseColor"}, {"qxP3HexColor", markupUnsigned(accent)},
            {"qxMixToward", Value(MarkupDictionary {{"+", "windowBackground"}})}, {"qxMixPercent", 40},
            {"keyWindow", Value(MarkupDictionary {{"qxMixPercent", 0}})}})},
        {"MenuHighlightContentBase", Value(MarkupDictionary {{"+", "BaseColor"}, {"qxP3HexColor", markupUnsigned(0xFFFFFF)}})},
    }).ok());

    // This takes the path a view would take: the colour's info is stored in a holder and read back
    // under the styles. A colour that does not resolve gives "none", which fails the comparison
    // with a readable text.
    auto hexOf = [](const char* name, const QXInfo::Styles& styles) {
        auto holder = QXInfo::infoWithDictionary(MarkupDictionary {{"qxFillColor", Value(QXMarkupColor::catalog(name).info())}});
        auto color = holder->colorForKey("qxFillColor", styles);
        return color ? color->hexString() : std::string("none");
    };
    // Expected values go through hexString() too, so both sides of the comparison have the same
    // format.
    auto hexText = [](uint32_t hex) { return QXColor::fromRGB(hex).hexString(); };
    // The palette entry's own colour, without its opacity and without the runtime's mixing; this
    // is what the runtime must give where no mix applies.
    auto own = [](const char* name, bool light) { return QXMarkupColor::catalog(name).resolvedComponents(light).hex; };
    struct Row {
        const char* name;
        const char* colour;
        QXInfo::Styles styles;
        std::string hex;
    };
    // For "listSelection" in the key window the mix toward "ThemeBaseColor" is 100 percent, and
    // that colour's own mix is 0 there, so the accent comes out unchanged. Without "keyWindow" the
    // mix is 0 and the inactive colour remains.
    const Row rows[] = {
        {"a list selection in the key window is the theme's", "listSelection", {"darkMode", "keyWindow"}, hexText(accent)},
        {"and the inactive one outside it, dark", "listSelection", {"darkMode"}, hexText(own("listSelectionInactive", false))},
        {"and light", "listSelection", {"lightMode"}, hexText(own("listSelectionInactive", true))},
        {"content in the key window is its own, dark", "content", {"darkMode", "keyWindow"}, hexText(own("content", false))},
        {"and light", "content", {"lightMode", "keyWindow"}, hexText(own("content", true))},
        {"selected content turns white in the key window", "listSelectionContent", {"lightMode", "keyWindow"}, "#FFFFFF"},
        {"a fixed colour", "warningYellow", {"darkMode", "keyWindow"}, "#F7CE46"},
        {"the accent itself", "AccentColor", {"lightMode", "keyWindow"}, hexText(accent)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(hexOf(row.colour, row.styles), row.hex);
    }
    // Outside the key window a dimmed colour is mixed toward the window background.
    EXPECT_NE(hexOf("content", {"darkMode"}), hexText(own("content", false)));
    // "listSelectionContent" differs from "content" in its "keyWindow" variant alone, so outside
    // the key window both give the same dimmed colour.
    EXPECT_EQ(hexOf("listSelectionContent", {"darkMode"}), hexOf("content", {"darkMode"}));
}
