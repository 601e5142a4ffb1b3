// QXColor: hex texts, mixing and the named-colour table.
#include "QXColor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>

#include "platform/Foundation/Hex.h"

namespace {

// Turns colours into and out of hex text and packed integers, blends them, and keeps one
// process-wide table of colours by name. Parsing, formatting and blending work on values alone.
// The three named-colour methods are the ones that touch shared state, and each holds the table's
// mutex for its whole lookup or write. Colours go in and out by value, so no caller keeps a
// reference into the table.
struct NamedColors {
    std::mutex mutex;
    std::map<std::string, QXColor> colors;  // Guarded by mutex.
};

NamedColors& namedColors()
{
    // Allocated once and never freed, so a lookup made during static destruction still finds a
    // live table and mutex.
    static auto& table = *new NamedColors{
        {},
        {
            {"windowBackground", QXColor{0.925, 0.925, 0.925, 1}},
            {"textColor", QXColor{0, 0, 0, 0.85}},
            {"secondaryText", QXColor{0, 0, 0, 0.5}},
            {"accent", QXColor{0, 0.478, 1, 1}},
            {"menuHighlightContent", QXColor{1, 1, 1, 1}},
            {"clear", QXColor{0, 0, 0, 0}},
            {"black", QXColor{0, 0, 0, 1}},
            {"white", QXColor{1, 1, 1, 1}},
        },
    };
    return table;
}

double clampPercent(double percent)
{
    // std::clamp would pass a NaN through, so non-finite input is caught first; an infinite
    // percentage therefore gives 0, not 100.
    if (!std::isfinite(percent))
        return 0;
    return std::clamp(percent, 0.0, 100.0) / 100.0;
}

} // namespace

std::optional<QXColor> QXColor::fromHex(std::string_view text)
{
    if (!text.empty() && text.front() == '#')
        text.remove_prefix(1);
    std::string digits(text);
    // "#fa0" is "#ffaa00".
    if (digits.size() == 3)
        digits = {digits[0], digits[0], digits[1], digits[1], digits[2], digits[2]};
    if (digits.size() != 6 && digits.size() != 8)
        return std::nullopt;
    auto bytes = platform::foundation::Hex::decode(digits);
    if (!bytes)
        return std::nullopt;
    auto component = [&](size_t i) { return (*bytes)[i] / 255.0; };
    // Six digits decode to three bytes and mean opaque; with eight, "#FF000080" gets alpha 128 /
    // 255, about 0.502.
    return QXColor{component(0), component(1), component(2), bytes->size() == 4 ? component(3) : 1.0};
}

QXColor QXColor::fromRGB(uint32_t rgb)
{
    return QXColor{((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, 1};
}

std::string QXColor::hexString() const
{
    auto byte = [](double component) {
        double clamped = std::isfinite(component) ? std::clamp(component, 0.0, 1.0) : 0.0;
        // Rounds to nearest: 0.5 gives 127.5, then 128, printed as 80. The clamp above keeps each
        // part to two digits, so the text and its terminator just fill the 8 bytes.
        return static_cast<unsigned>(std::lround(clamped * 255));
    };
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", byte(red), byte(green), byte(blue));
    return text;
}

QXColor QXColor::mixedToward(const QXColor& other, double percent) const
{
    double t = clampPercent(percent);
    auto mix = [t](double a, double b) { return a + (b - a) * t; };
    return QXColor{mix(red, other.red), mix(green, other.green), mix(blue, other.blue), mix(alpha, other.alpha)};
}

QXColor QXColor::desaturated(double percent) const
{
    double t = clampPercent(percent);
    // Pure red has grey 0.2126; desaturated by 50 percent it becomes red 0.6063, with green and
    // blue 0.1063.
    double grey = 0.2126 * red + 0.7152 * green + 0.0722 * blue;
    auto mix = [t](double a, double b) { return a + (b - a) * t; };
    return QXColor{mix(red, grey), mix(green, grey), mix(blue, grey), alpha};
}

std::optional<QXColor> QXColor::namedColor(const std::string& name)
{
    auto& table = namedColors();
    std::lock_guard lock(table.mutex);
    auto found = table.colors.find(name);
    if (found == table.colors.end())
        return std::nullopt;
    return found->second;
}

void QXColor::setNamedColor(const std::string& name, QXColor color)
{
    auto& table = namedColors();
    std::lock_guard lock(table.mutex);
    table.colors[name] = color;
}

void QXColor::adjustColorsNamed(const std::vector<std::string>& names, QXColor color)
{
    auto& table = namedColors();
    std::lock_guard lock(table.mutex);
    // One lock covers the whole list, so no lookup runs between two of its names. Names not yet in
    // the table are added.
    for (const auto& name : names)
        table.colors[name] = color;
}
