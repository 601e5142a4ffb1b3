// ApplicationColours: Tonara's colour catalogue, the values behind the palette's catalogue names and the theme's colours.
#include "ApplicationColours.h"

#include <mutex>

using platform::appkit::DynamicColor;
using platform::graphics::Color;

namespace {

DynamicColor looks(Color aqua, Color darkAqua, Color highContrastAqua, Color highContrastDarkAqua)
{
    return DynamicColor(DynamicColor::Looks {aqua, darkAqua, highContrastAqua, highContrastDarkAqua});
}

Color rgb(double r, double g, double b, double a = 1)
{
    return Color::sRGB(r, g, b, a);
}

Color p3(double r, double g, double b, double a = 1)
{
    return Color::displayP3(r, g, b, a);
}

} // namespace

// Neutral greys carry a hint of blue; the accents are written in Display P3,
// where they are at home. High contrast goes to the ends: black and white
// text, stronger fills, deeper accents on light and brighter ones on dark.
platform::appkit::ColorCatalog::Colors applicationColourCatalogue()
{
    return {
        {"content", looks(rgb(0.11, 0.11, 0.13, 0.88), rgb(0.96, 0.96, 0.97, 0.9), rgb(0, 0, 0), rgb(1, 1, 1))},
        {"label", looks(rgb(0.2, 0.2, 0.23, 0.8), rgb(0.88, 0.88, 0.9, 0.82), rgb(0.05, 0.05, 0.06), rgb(0.97, 0.97, 0.98))},
        {"windowBackground", looks(rgb(0.94, 0.94, 0.95), rgb(0.15, 0.15, 0.17), rgb(1, 1, 1), rgb(0, 0, 0))},
        {"secondaryWindowBackground",
            looks(rgb(0.9, 0.9, 0.92), rgb(0.19, 0.19, 0.21), rgb(0.97, 0.97, 0.97), rgb(0.06, 0.06, 0.07))},
        {"secondaryBack", looks(rgb(0, 0, 0, 0.05), rgb(1, 1, 1, 0.06), rgb(0, 0, 0, 0.12), rgb(1, 1, 1, 0.16))},
        {"controlBack", looks(rgb(0, 0, 0, 0.08), rgb(1, 1, 1, 0.1), rgb(0, 0, 0, 0.2), rgb(1, 1, 1, 0.24))},
        {"controlBackDisabled", looks(rgb(0, 0, 0, 0.04), rgb(1, 1, 1, 0.05), rgb(0, 0, 0, 0.1), rgb(1, 1, 1, 0.12))},
        {"selectionInactive", looks(rgb(0.82, 0.82, 0.85), rgb(0.3, 0.3, 0.33), rgb(0.7, 0.7, 0.72), rgb(0.42, 0.42, 0.45))},
        {"contrastStrokeBase", looks(rgb(0, 0, 0, 0.12), rgb(1, 1, 1, 0.14), rgb(0, 0, 0, 0.6), rgb(1, 1, 1, 0.6))},
        {"controlBackFill", looks(rgb(1, 1, 1), rgb(0.27, 0.27, 0.3), rgb(1, 1, 1), rgb(0.18, 0.18, 0.2))},
        {"statusItem", looks(rgb(0, 0, 0, 0.85), rgb(1, 1, 1, 0.9), rgb(0, 0, 0), rgb(1, 1, 1))},
        {"whiteDisabled", looks(rgb(1, 1, 1, 0.55), rgb(1, 1, 1, 0.4), rgb(1, 1, 1, 0.7), rgb(1, 1, 1, 0.6))},
        {"effectSearchBack", looks(rgb(0.98, 0.98, 0.99), rgb(0.22, 0.22, 0.24), rgb(1, 1, 1), rgb(0.1, 0.1, 0.11))},
        {"accentOrange", looks(p3(0.93, 0.5, 0.16), p3(0.98, 0.58, 0.22), p3(0.78, 0.36, 0.04), p3(1, 0.68, 0.36))},
        {"accentBlue", looks(p3(0.16, 0.46, 0.9), p3(0.24, 0.56, 0.98), p3(0.04, 0.32, 0.74), p3(0.42, 0.68, 1))},
        {"sliderOnFill", looks(rgb(0.3, 0.3, 0.33), rgb(0.85, 0.85, 0.88), rgb(0.1, 0.1, 0.12), rgb(1, 1, 1))},
        {"sliderKnobEnabled", looks(rgb(1, 1, 1), rgb(0.8, 0.8, 0.83), rgb(1, 1, 1), rgb(0.95, 0.95, 0.97))},
        {"Mute", looks(rgb(0.86, 0.26, 0.24), rgb(0.95, 0.36, 0.33), rgb(0.7, 0.1, 0.1), rgb(1, 0.5, 0.46))},
        {"connectionYellow", looks(p3(0.88, 0.68, 0.08), p3(0.96, 0.8, 0.24), p3(0.7, 0.5, 0), p3(1, 0.86, 0.4))},
        // The accents a person can pick beside blue and orange, and the one
        // the system's multicolour setting stands for.
        {"accentPurple", looks(p3(0.55, 0.3, 0.8), p3(0.66, 0.42, 0.9), p3(0.42, 0.18, 0.66), p3(0.76, 0.56, 0.98))},
        {"accentPink", looks(p3(0.9, 0.3, 0.55), p3(0.97, 0.4, 0.64), p3(0.74, 0.16, 0.42), p3(1, 0.56, 0.74))},
        {"accentRed", looks(p3(0.86, 0.24, 0.22), p3(0.95, 0.34, 0.31), p3(0.7, 0.1, 0.1), p3(1, 0.5, 0.46))},
        {"accentYellow", looks(p3(0.93, 0.72, 0.1), p3(0.98, 0.8, 0.26), p3(0.72, 0.52, 0), p3(1, 0.86, 0.42))},
        {"accentGraphite", looks(p3(0.5, 0.5, 0.53), p3(0.6, 0.6, 0.63), p3(0.36, 0.36, 0.38), p3(0.74, 0.74, 0.77))},
        {"AccentColor", looks(p3(0.16, 0.46, 0.9), p3(0.24, 0.56, 0.98), p3(0.04, 0.32, 0.74), p3(0.42, 0.68, 1))},
        // What icons are tinted with until a person picks an accent: the blue
        // accent as it reads on a dark and on a light appearance.
        {"menuIconDark", p3(0.24, 0.56, 0.98)},
        {"menuIconLight", p3(0.16, 0.46, 0.9)},
    };
}

void installApplicationColourCatalogue()
{
    static std::once_flag installed;
    std::call_once(installed, [] { platform::appkit::ColorCatalog::setApplicationColors(applicationColourCatalogue()); });
}

std::optional<platform::appkit::DynamicColor> applicationColourNamed(std::string_view name)
{
    installApplicationColourCatalogue();
    return platform::appkit::ColorCatalog::colorNamed(name);
}
