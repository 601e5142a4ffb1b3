// QXMarkupPalette: the palette's entries in their order, the one-time palette and its registration.
#include "QXMarkupPalette.h"

#include "QXInfo.h"

#include "platform/AppKit/Appearance.h"
#include "platform/AppKit/SystemColors.h"
#include "platform/AppKit/Workspace.h"
#include "platform/Foundation/Check.h"

#include "QXMarkupAssetImages.h"
#include "QXMarkupColorResolution.h"

using platform::appkit::ColorCatalog;
using platform::appkit::DynamicColor;
using platform::appkit::SystemColors;
using platform::foundation::Value;
using Template = QXMarkupColor::Template;

namespace {

constexpr uint32_t kMagenta = 0xFF00FF;

// The name is not looked up here, so an entry may refer to one added later, as "accentContent"
// does with "pureWhite".
MarkupDictionary inherit(const char* name)
{
    return MarkupDictionary {{"+", name}};
}

// `info` with a mix of `percent` toward the named colour.
MarkupDictionary mixedToward(MarkupDictionary info, const char* toward, int64_t percent)
{
    // The percentage runs from 0, which keeps the base colour, to 100, which gives the target;
    // "listSelection" uses both ends.
    info.set(Value("qxMixToward"), Value(inherit(toward)));
    info.set(Value("qxMixPercent"), markupInteger(percent));
    return info;
}

// An entry of plain opacities and no modes.
Template plain(MarkupDictionary info)
{
    return Template {std::move(info), 1, 1, std::nullopt, std::nullopt};
}

// An entry with `info` and the opacities and modes of `source`.
Template copying(MarkupDictionary info, const Template& source)
{
    // The fields are positional: the dark opacity comes before the light one, but the light mode
    // before the dark one. A swap within either pair would still compile.
    return Template {std::move(info), source.darkAlpha, source.lightAlpha, source.lightMode, source.darkMode};
}

// The light and dark reads of one colour, under the high-contrast looks when
// the workspace asks for more contrast right now; magenta when either fails.
Template readColour(std::string_view name, const QXColourProvider& provider)
{
    const bool increased = platform::appkit::Workspace::shared().accessibilityDisplayShouldIncreaseContrast();
    const auto light = resolveColourUnderAppearance(provider, increased
            ? platform::appkit::kAppearanceNameAccessibilityHighContrastAqua : platform::appkit::kAppearanceNameAqua);
    const auto dark = resolveColourUnderAppearance(provider, increased
            ? platform::appkit::kAppearanceNameAccessibilityHighContrastDarkAqua : platform::appkit::kAppearanceNameDarkAqua);
    // One failed read discards the other as well, so an entry never pairs a real colour in one
    // look with magenta in the other.
    if (light.missing || dark.missing)
        return QXMarkupColor::mixedInfo(name, kMagenta, kMagenta, 1, 1);
    // mixedInfo takes light before dark for both the hex values and the opacities, the reverse of
    // the opacities in Template.
    return QXMarkupColor::mixedInfo(name, light.hex, dark.hex, light.alpha, dark.alpha);
}

const Template* find(const QXMarkupColor::Palette& palette, std::string_view name)
{
    auto found = palette.find(name);
    return found == palette.end() ? nullptr : &found->second;
}

// While its row is expanded the fill takes the concrete colour of the
// disabled back, mixed halfway toward the secondary back; none unless all
// three entries exist and the disabled back has its hex and opacity.
std::optional<MarkupDictionary> rowExpandedVariant(const QXMarkupColor::Palette& palette)
{
    // Looks up "sourceExpandedControlBack", so that entry must already be in the palette when
    // "rowControlFill" is built.
    const Template* disabled = find(palette, "controlBackDisabled");
    const Template* expandedBack = find(palette, "sourceExpandedControlBack");
    if (!find(palette, "controlBackFill") || !disabled || !expandedBack)
        return std::nullopt;
    const Value* hex = disabled->info.find("qxP3HexColor");
    const Value* alpha = disabled->info.find("qxAlpha");
    if (!hex || !alpha)
        return std::nullopt;
    // Starts with the mix settings (50 toward "secondaryBack") and lays the disabled back's
    // concrete colour over them.
    MarkupDictionary expanded = expandedBack->info;
    for (const auto& entry : disabled->info)
        expanded.set(entry.key, entry.value);
    // Without this the variant would still inherit "controlBackDisabled" by name beside the
    // concrete colour just copied in. Only the outer key goes; the "+" inside qxMixToward still
    // names the mix target.
    expanded.remove(Value("+"));
    // The light look begins with the base hex and opacity, and the disabled back's own light mode
    // then overrides them key by key. The result replaces any "lightMode" the loop above copied,
    // so the light look has a hex and an opacity even when the source has no light mode.
    MarkupDictionary light {{"qxP3HexColor", *hex}, {"qxAlpha", *alpha}};
    if (disabled->lightMode)
        for (const auto& entry : *disabled->lightMode)
            light.set(entry.key, entry.value);
    expanded.set(Value("lightMode"), Value(std::move(light)));
    return expanded;
}

// "content" at 60 % of its opacity in both looks.
Template secondaryContent(const Template& content)
{
    // qxAlpha is written in percent while the Template's opacities are fractions: a dark opacity
    // of 0.85 gives qxAlpha 51 and a stored 0.51. The top level uses the dark opacity, and the
    // light mode overrides it with its own.
    MarkupDictionary info = content.info;
    info.set(Value("qxAlpha"), markupCGFloat(60 * content.darkAlpha));
    MarkupDictionary light = content.lightMode.value_or(MarkupDictionary {});
    light.set(Value("qxAlpha"), markupCGFloat(60 * content.lightAlpha));
    MarkupDictionary dark = content.darkMode.value_or(MarkupDictionary {});
    dark.set(Value("qxAlpha"), markupCGFloat(60 * content.darkAlpha));
    // Both modes are copied into the info here because they are moved into the Template on return,
    // which has to come last.
    info.set(Value("lightMode"), Value(light));
    info.set(Value("darkMode"), Value(dark));
    return Template {std::move(info), content.darkAlpha * 0.6, content.lightAlpha * 0.6, std::move(light), std::move(dark)};
}

} // namespace

const std::vector<std::string>& paletteCatalogueNames()
{
    // Allocated once and never freed, so the reference stays valid even while other statics are
    // destroyed at exit.
    static const auto& names = *new const std::vector<std::string> {"content", "label", "windowBackground",
        "secondaryWindowBackground", "secondaryBack", "controlBack", "controlBackDisabled", "selectionInactive",
        "contrastStrokeBase", "controlBackFill", "statusItem", "whiteDisabled", "effectSearchBack", "accentOrange",
        "accentBlue", "sliderOnFill", "sliderKnobEnabled", "Mute", "connectionYellow"};
    return names;
}

QXMarkupColor::Palette buildNamedColourPalette()
{
    QXMarkupColor::Palette palette;
    // Catalogue colours come first, since the derived entries look them up in the palette. The
    // provider captures `name` by reference, which holds because readColour uses it within the
    // same pass of the loop.
    for (const auto& name : paletteCatalogueNames())
        palette[name] = readColour(name, [&name]() { return ColorCatalog::colorNamed(name); });
    addDerivedPaletteEntries(palette);
    return palette;
}

// The order of the steps matters where an entry is read back from the palette:
// "sourceExpandedControlBack" before "rowControlFill", and "listSelectionInactive" before
// "listSelection". Entries that merely name another through "+" do not depend on it.
void addDerivedPaletteEntries(QXMarkupColor::Palette& palette)
{
    // An entry that copies from another exists only when that one does.
    auto addCopying = [&](const char* name, const char* source, auto makeInfo) {
        // The right side of an assignment is evaluated first, so `from` is read in full before
        // palette[name] can insert a new element.
        if (const Template* from = find(palette, source))
            palette[name] = copying(makeInfo(*from), *from);
    };

    // These three are added whether or not their bases exist, because they hold only names and
    // read nothing from the palette.
    palette["controlBackOpaque"] = plain(mixedToward(inherit("windowBackground"), "content", 10));
    palette["footerControlBack"] = plain(mixedToward(inherit("secondaryBack"), "controlBackFill", 50));
    palette["sourceExpandedControlBack"] = plain(mixedToward(inherit("controlBackDisabled"), "secondaryBack", 50));
    addCopying("rowControlFill", "controlBackFill", [&](const Template&) {
        MarkupDictionary info = inherit("controlBackFill");
        // Without a variant the fill is still added and simply has no "rowExpanded" state.
        if (auto expanded = rowExpandedVariant(palette))
            info.set(Value("rowExpanded"), Value(std::move(*expanded)));
        return info;
    });
    addCopying("sliderKnobDisabled", "controlBackDisabled", [](const Template&) {
        MarkupDictionary info = inherit("controlBackDisabled");
        // mixedToward can only name its target, and this target also carries an empty "disabled"
        // dictionary, so the mix is set by hand.
        info.set(Value("qxMixToward"), Value(MarkupDictionary {{"+", "windowBackground"}, {"disabled", Value(MarkupDictionary {})}}));
        info.set(Value("qxMixPercent"), markupInteger(20));
        return info;
    });
    // Light comes first: 0x262626 at 0.24 in the light look, black at 0.3 in the dark one.
    palette["switchOffTrack"] = QXMarkupColor::mixedInfo("switchOffTrack", 0x262626, 0x000000, 0.24, 0.3);
    palette["switchOffKnob"] = QXMarkupColor::mixedInfo("switchOffKnob", 0xFFFFFF, 0x606060, 1, 1);
    palette["AccentColor"] = plain(inherit("ThemeBaseColor"));
    palette["AccentColorIgnoringBypass"] = plain(inherit("ThemeBaseColorIgnoringBypass"));
    // Takes the full info of "content" instead of inheriting it by name, since "effectBypassed"
    // can only be removed from a dictionary that holds it.
    addCopying("contentIgnoringBypass", "content", [](const Template& content) {
        MarkupDictionary info = content.info;
        info.remove(Value("effectBypassed"));
        return info;
    });
    // Not done through addCopying, which would keep the opacities and modes of "content"; here
    // both are scaled.
    if (const Template* content = find(palette, "content"))
        palette["secondaryContent"] = secondaryContent(*content);
    addCopying("secondaryBackSelected", "secondaryBack",
        [](const Template&) { return mixedToward(inherit("secondaryBack"), "ThemeBaseColor", 40); });
    palette["listSelectionInactive"] = readColour("listSelectionInactive",
        [] { return std::optional(SystemColors::secondaryLabelColor().colorWithAlphaComponent(0.2)); });
    {
        // At 0 percent the row shows the inactive colour; the "keyWindow" variant changes only the
        // percentage, to 100, and so switches to "ThemeBaseColor".
        MarkupDictionary info = mixedToward(inherit("listSelectionInactive"), "ThemeBaseColor", 0);
        info.set(Value("keyWindow"), Value(MarkupDictionary {{"qxMixPercent", markupInteger(100)}}));
        palette["listSelection"] = copying(std::move(info), palette["listSelectionInactive"]);
    }
    addCopying("listSelectionContent", "content", [](const Template&) {
        MarkupDictionary info = inherit("content");
        // Outside a key window the entry is plain "content"; in one it is mixed completely to
        // white.
        info.set(Value("keyWindow"), Value(mixedToward({}, "pureWhite", 100)));
        return info;
    });
    {
        MarkupDictionary info = inherit("pureWhite");
        // 80 percent white, raised to 100 in a key window.
        info.set(Value("qxAlpha"), markupCGFloat(80));
        info.set(Value("keyWindow"), Value(MarkupDictionary {{"qxAlpha", markupCGFloat(100)}}));
        palette["accentContent"] = plain(std::move(info));
    }
    palette["menuHighlightContent"] = plain(inherit("MenuHighlightContentBase"));
    palette["pureWhite"] = QXMarkupColor::mixedInfo("pureWhite", 0xFFFFFF, 0xFFFFFF, 1, 1);
    // White at zero opacity in both looks, so it draws nothing yet is still a valid named colour.
    palette["clearSymbol"] = QXMarkupColor::mixedInfo("clearSymbol", 0xFFFFFF, 0xFFFFFF, 0, 0);
    palette["warningYellow"] = QXMarkupColor::mixedInfo("warningYellow", 0xF7CE46, 0xF7CE46, 1, 1);
    const std::pair<const char*, DynamicColor (*)()> systemColours[] = {
        {"systemRed", &SystemColors::systemRedColor},
        {"systemBlue", &SystemColors::systemBlueColor},
        {"systemOrange", &SystemColors::systemOrangeColor},
        {"systemGray", &SystemColors::systemGrayColor},
    };
    for (const auto& system : systemColours) {
        // The lambda keeps a copy of the function pointer, and the colour is created when
        // readColour resolves it.
        auto colour = system.second;
        palette[system.first] = readColour(system.first, [colour] { return std::optional(colour()); });
    }
    palette["contrastStroke"] = QXMarkupColor::mixedInfo("contrastStroke", 0x000000, 0xC8C8C8, 1, 1);
}

// The first caller builds the palette, and concurrent callers wait for the static to be
// initialised. The result is kept for the life of the process, so a later change of the contrast
// setting does not reach it. Nothing the build runs may call named(), since re-entering a static's
// initialiser is undefined.
const QXMarkupColor::Palette& QXMarkupColor::named()
{
    static const auto& palette = *[] {
        // Has to run before the build, which reads the catalogue's colours by name.
        installApplicationColourCatalogue();
        return new const Palette(buildNamedColourPalette());
    }();
    return palette;
}

void registerNamedColourPalette()
{
    static const bool registered = [] {
        MarkupDictionary infos;
        // Only each entry's info goes to the runtime; the Template's separate opacities and modes
        // stay in the palette.
        for (const auto& [name, entry] : QXMarkupColor::named())
            infos.set(Value(name), Value(entry.info));
        // The palette is our own constant markup: a refusal is a bug here, not bad input.
        auto merged = QXInfo::mergeInfoDictionary(Value(std::move(infos)));
        // The error is read only when the merge was refused, as a successful result has none to
        // give.
        platform::check(merged.ok(), merged.ok() ? "" : "the runtime refused the colour palette: " + merged.error().message);
        registerTemplateImages({"favorite", "chevron"});
        return true;
    }();
    (void)registered;
}
