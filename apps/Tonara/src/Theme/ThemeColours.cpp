// ThemeColours: the nine accent options a person picks from, the system's accent among them, and the colour sums the theme publishes.
#include "ThemeColours.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "platform/AppKit/SystemAccent.h"
#include "platform/System/OperatingSystemVersion.h"

#include "ApplicationColours.h"

using platform::foundation::Value;
using platform::graphics::Color;
using platform::graphics::ColorSpace;

namespace {

// The order is part of the stored setting: appColorOptions puts "Match System" at 0 and these
// after it, so a stored 1 selects "Blue" and 8 "Graphite". Moving an entry changes what choices
// already stored select.
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kNamedAccents {{
    {"Blue", "accentBlue"},
    {"Purple", "accentPurple"},
    {"Pink", "accentPink"},
    {"Red", "accentRed"},
    {"Orange", "accentOrange"},
    {"Yellow", "accentYellow"},
    {"Green", "AccentColor"},
    {"Graphite", "accentGraphite"},
}};

// The luminance above which a tint is light, where the appearance class cannot say.
constexpr double kLightTintLuminance = 0.755;

} // namespace

Color assetColour(std::string_view name)
{
    const auto found = applicationColourNamed(name);
    return found ? found->resolved() : Color::black();
}

const std::vector<AppColorOption>& appColorOptions()
{
    // Built once, on the first call. The entries hold functions rather than colours, so a colour
    // is looked up again each time an option's `color` is called.
    static const std::vector<AppColorOption> options = [] {
        std::vector<AppColorOption> built {{"Match System", [] { return systemAccentAppColor(); }}};
        // The closure takes its own copy of the structured binding `asset`. The copied view stays
        // valid after the loop because it points at a string literal of the table.
        for (const auto& [name, asset] : kNamedAccents)
            built.push_back({std::string(name), [asset = asset] { return assetColour(asset); }});
        return built;
    }();
    return options;
}

size_t selectedAppColorIndex(const std::optional<Value>& stored)
{
    if (!stored || !stored->isNumber())
        return 0;
    const double value = stored->number()->doubleValue();
    // Written as !(value >= 0) so that NaN, which fails every ordered comparison, is refused too.
    // 2.5 fails the floor test and 9 the size test, so the cast below gets a whole number inside
    // the table.
    if (!(value >= 0) || value != std::floor(value) || value >= double(appColorOptions().size()))
        return 0;
    return size_t(value);
}

std::optional<Color> appAccentColor(std::string_view name)
{
    // The match is exact, case included; "Match System" is not in this table and gives none.
    for (const auto& [accentName, asset] : kNamedAccents)
        if (accentName == name)
            return assetColour(asset);
    return std::nullopt;
}

std::string systemAccentColorName()
{
    using platform::appkit::SystemAccent;
    // Multicolour and graphite are asked for first, as neither is among the words looked for
    // below.
    if (SystemAccent::isMulticolor())
        return "Multi";
    if (SystemAccent::isGraphite())
        return "Graphite";
    const std::string description = SystemAccent::effectiveAccentDescription();
    // The order of this list decides, not the order of the words in the description.
    for (std::string_view name : {"Blue", "Purple", "Pink", "Red", "Orange", "Yellow", "Green"})
        if (description.find(name) != std::string::npos)
            return std::string(name);
    return "Blue";
}

Color systemAccentAppColor()
{
    const std::string name = systemAccentColorName();
    // "Multi" is no entry of kNamedAccents; without this branch the lookup below would fall back
    // on blue.
    if (name == "Multi")
        return displayP3Rebuilt(assetColour("AccentColor"));
    return appAccentColor(name).value_or(assetColour("accentBlue"));
}

Color displayP3Rebuilt(const Color& color)
{
    const auto device = color.converted(ColorSpace::DeviceRGB);
    // A failed conversion and a colour without these components end alike, with the input handed
    // back.
    const auto hsb = device ? device->hsb() : std::nullopt;
    if (!hsb)
        return color;
    const Color rebuilt = Color::fromHSB(hsb->hue, hsb->saturation, hsb->brightness, hsb->alpha);
    return rebuilt.converted(ColorSpace::DisplayP3).value_or(rebuilt);
}

bool isLightLuminance(double luminance)
{
    return luminance > kLightTintLuminance;
}

bool isLightTintColor(const Color& color)
{
    if (auto answer = platform::appkit::AppearanceLightTint::isLightTintColor(color))
        return *answer;
    const auto luminance = color.luminance();
    return luminance && isLightLuminance(*luminance);
}

Color menuHighlightContentColor(const Color& accent)
{
    if (!platform::system::OperatingSystemVersion::isAtLeast(16))
        return Color::sRGB(1, 1, 1, 1);
    const auto srgb = accent.converted(ColorSpace::SRGB);
    // A colour with no sRGB form and a dark accent both get white content.
    if (!srgb || !isLightTintColor(*srgb))
        return Color::sRGB(1, 1, 1, 1);
    // One factor for all three keeps their proportions: an accent of (1, 0.8, 0) gives (0.2, 0.16,
    // 0).
    return Color::sRGB(srgb->red * 0.2, srgb->green * 0.2, srgb->blue * 0.2, 1);
}

std::string p3HexString(const Color& color)
{
    const Color p3 = color.converted(ColorSpace::DisplayP3).value_or(Color::displayP3(0, 0, 0));
    // Rounded, not cut off: 0.5 gives 127.5, then 128, printed as "80", where a plain cast would
    // give 127.
    const auto byte = [](double component) { return static_cast<int>(std::lround(component * 255)); };
    char text[16];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", byte(p3.red), byte(p3.green), byte(p3.blue));
    return text;
}

MarkupDictionary themeColorSheet(const Color& accent)
{
    MarkupDictionary base {{"+", "BaseColor"}, {"qxColorName", "accent"}, {"qxP3HexColor", Value(p3HexString(accent))},
        {"qxMixToward", Value(MarkupDictionary {{"+", "windowBackground"}})}, {"qxMixPercent", markupInteger(40)},
        {"keyWindow", Value(MarkupDictionary {{"qxMixPercent", markupInteger(0)}})}};
    // Copied before "effectBypassed" is added below. Copied after it,
    // "ThemeBaseColorIgnoringBypass" would desaturate as well and the two entries would be the
    // same.
    MarkupDictionary ignoringBypass = base;
    base.set(Value("effectBypassed"), Value(MarkupDictionary {{"qxDesaturate", markupInteger(100)}}));
    return MarkupDictionary {{"ThemeBaseColor", Value(base)}, {"ThemeBaseColorIgnoringBypass", Value(ignoringBypass)},
        {"ThemeColor", Value(MarkupDictionary {{"+", "ThemeBaseColor"}})},
        {"SelectedThemeColor", Value(MarkupDictionary {{"+", "ThemeBaseColor"}})},
        {"MenuHighlightContentBase", Value(MarkupDictionary {{"+", "BaseColor"}, {"qxColorName", "menuHighlightContent"},
            {"qxP3HexColor", Value(p3HexString(menuHighlightContentColor(accent)))}})}};
}
