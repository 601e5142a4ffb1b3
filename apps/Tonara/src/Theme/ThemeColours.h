// ThemeColours: the nine accent options a person picks from, the system's accent among them, and the colour sums the theme publishes.
#pragma once

// The stored choice ("selectedAppColor") is an index into the option table;
// the defaults are outside input, so anything but an integer 0…8 reads as 0,
// "Match System". The colour sums are pure: a colour that cannot be brought
// into a space gives the documented fallback, never an error. Any thread.
//
//     auto accent = appColorOptions()[selectedAppColorIndex(stored)].color();
//     auto sheet = themeColorSheet(accent);

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/CoreGraphics/Color.h"
#include "platform/Foundation/Value.h"

#include "MarkupInfoValues.h"

// The defaults key of the chosen option.
inline constexpr const char* kSelectedAppColorKey = "selectedAppColor";

struct AppColorOption {
    std::string name;
    std::function<platform::graphics::Color()> color;
};

// "Match System", "Blue", "Purple", "Pink", "Red", "Orange", "Yellow", "Green" (the application's own accent), "Graphite".
const std::vector<AppColorOption>& appColorOptions();
// The option of a stored value: an integer number 0…8 as it is; absent, of another kind, fractional or out of range, 0.
size_t selectedAppColorIndex(const std::optional<platform::foundation::Value>& stored);
// The eight named accents (not "Match System"), "Green" being the application's own accent.
std::optional<platform::graphics::Color> appAccentColor(std::string_view name);
// The application's catalogue colour of that name as it resolves now; magenta-free: a missing name gives black.
platform::graphics::Color assetColour(std::string_view name);

// "Multi", "Graphite", the first of the seven colour names the system accent's description holds, else "Blue".
std::string systemAccentColorName();
// The colour of "Match System": the application's accent rebuilt in Display P3 under a multicolour system accent.
platform::graphics::Color systemAccentAppColor();
// Through device RGB's hue, saturation, brightness and alpha, back into Display P3; the colour as it is when it cannot be converted.
platform::graphics::Color displayP3Rebuilt(const platform::graphics::Color& color);
// White, unless the system is 26 or later and the accent is light: then a fifth of its sRGB components, opaque.
platform::graphics::Color menuHighlightContentColor(const platform::graphics::Color& accent);
// Whether a luminance counts as light: strictly above 0.755.
bool isLightLuminance(double luminance);
// The appearance class's answer where it has one, else a luminance above 0.755, else false.
bool isLightTintColor(const platform::graphics::Color& color);
// "#RRGGBB" of the Display P3 components, rounded half away from zero; "#000000" when it cannot be converted.
std::string p3HexString(const platform::graphics::Color& color);
// The five colour entries the theme merges for `accent`.
MarkupDictionary themeColorSheet(const platform::graphics::Color& accent);
