// statusColor: the catalogue's colour resolved under an appearance and taken to Display P3, with the menu bar's fallback.
#include "TNQXStatusColor.h"

#include <optional>

#include "platform/AppKit/ColorCatalog.h"

using platform::appkit::Appearance;
using platform::graphics::Color;
using platform::graphics::ColorSpace;

Color statusColor(std::string_view name, const Appearance& appearance)
{
    const std::optional<std::string> match = appearance.bestMatchFromAppearancesWithNames(
        {platform::appkit::kAppearanceNameDarkAqua, platform::appkit::kAppearanceNameAqua});
    // With no match the optional is empty and equals no name, so the choice falls to black.
    const Color fallback = match == platform::appkit::kAppearanceNameDarkAqua ? Color::sRGB(1, 1, 1) : Color::sRGB(0, 0, 0);
    std::optional<Color> resolved;
    // The catalogue colour is resolved inside the block because its value depends on the current
    // drawing appearance. `resolved` stays empty if the name is missing or the conversion yields
    // nothing, and one fallback covers both.
    appearance.performAsCurrentDrawingAppearance([&] {
        if (auto named = platform::appkit::ColorCatalog::colorNamed(name))
            resolved = named->resolved().converted(ColorSpace::DisplayP3);
    });
    return resolved.value_or(fallback);
}

// A thread that has no drawing appearance is treated as light (Aqua).
Color statusColor(std::string_view name)
{
    const auto appearance = Appearance::currentDrawingAppearance();
    return appearance ? statusColor(name, *appearance) : statusColor(name, *Appearance::named(platform::appkit::kAppearanceNameAqua));
}
