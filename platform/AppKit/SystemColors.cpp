// platform::appkit::SystemColors: the table of looks.
#include "platform/AppKit/SystemColors.h"

namespace platform::appkit {

namespace {

using graphics::Color;

// The high-contrast looks move each colour away from its background: darker
// on light, lighter on dark.
DynamicColor looks(Color aqua, Color darkAqua, Color highContrastAqua, Color highContrastDarkAqua)
{
    // The four colours go by position and share one type, so a call that swaps two of them still
    // compiles and shows the wrong look.
    return DynamicColor(DynamicColor::Looks {aqua, darkAqua, highContrastAqua, highContrastDarkAqua});
}

} // namespace

DynamicColor SystemColors::labelColor()
{
    // At 0.88 alpha some of the background shows through; the high-contrast looks are opaque black
    // and white.
    return looks(Color::sRGB(0.1, 0.1, 0.12, 0.88), Color::sRGB(0.96, 0.96, 0.98, 0.88), Color::sRGB(0, 0, 0, 1),
        Color::sRGB(1, 1, 1, 1));
}

DynamicColor SystemColors::secondaryLabelColor()
{
    // Told from labelColor mainly by its alpha: 0.55, raised to 0.72 for high contrast, which
    // still stays below the label's 1.
    return looks(Color::sRGB(0.12, 0.12, 0.14, 0.55), Color::sRGB(0.93, 0.93, 0.96, 0.55),
        Color::sRGB(0.04, 0.04, 0.05, 0.72), Color::sRGB(1, 1, 1, 0.72));
}

DynamicColor SystemColors::systemRedColor()
{
    return looks(Color::sRGB(0.9, 0.2, 0.18), Color::sRGB(0.98, 0.3, 0.27), Color::sRGB(0.72, 0.08, 0.08),
        Color::sRGB(1, 0.45, 0.42));
}

DynamicColor SystemColors::systemBlueColor()
{
    return looks(Color::sRGB(0.05, 0.45, 0.95), Color::sRGB(0.1, 0.52, 1), Color::sRGB(0, 0.3, 0.78),
        Color::sRGB(0.35, 0.68, 1));
}

DynamicColor SystemColors::systemOrangeColor()
{
    return looks(Color::sRGB(0.96, 0.56, 0.05), Color::sRGB(1, 0.62, 0.1), Color::sRGB(0.76, 0.38, 0),
        Color::sRGB(1, 0.72, 0.3));
}

DynamicColor SystemColors::systemGrayColor()
{
    return looks(Color::sRGB(0.55, 0.55, 0.58), Color::sRGB(0.58, 0.58, 0.61), Color::sRGB(0.4, 0.4, 0.43),
        Color::sRGB(0.72, 0.72, 0.75));
}

DynamicColor SystemColors::windowBackgroundColor()
{
    // The background moves the other way from the text: 0.93 rises to 0.97 on light and 0.2 falls
    // to 0.12 on dark, so the gap between them widens.
    return looks(Color::sRGB(0.93, 0.93, 0.93), Color::sRGB(0.2, 0.2, 0.21), Color::sRGB(0.97, 0.97, 0.97),
        Color::sRGB(0.12, 0.12, 0.13));
}

} // namespace platform::appkit
