// QXColor: an RGBA colour of the markup, hex texts, mixing and desaturation, and the process's named colours.
#pragma once

// Components are 0…1. Named colours ("accent", "windowBackground", …) are
// process-wide; a theme adjusts them with adjustColorsNamed(). Any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Posted by whoever changes the theme (no object), for views to repaint.
inline constexpr const char* QXThemeDidChangeNotification = "QXThemeDidChangeNotification";

struct QXColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    bool operator==(const QXColor&) const = default;

    // "#RGB", "#RRGGBB" or "#RRGGBBAA", the "#" optional, any letter case; nothing for anything else.
    static std::optional<QXColor> fromHex(std::string_view text);
    // 0xRRGGBB, opaque; bits above the 24 are left out.
    static QXColor fromRGB(uint32_t rgb);
    // "#RRGGBB", upper case, alpha left out.
    std::string hexString() const;

    // `percent` of the way toward `other`, clamped to 0…100.
    QXColor mixedToward(const QXColor& other, double percent) const;
    // `percent` of the way toward its own grey (Rec. 709 luma), clamped to 0…100.
    QXColor desaturated(double percent) const;

    static std::optional<QXColor> namedColor(const std::string& name);
    static void setNamedColor(const std::string& name, QXColor color);
    // Gives each of `names` the colour `color`.
    static void adjustColorsNamed(const std::vector<std::string>& names, QXColor color);
};
