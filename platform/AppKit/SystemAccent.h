// platform::appkit::SystemAccent: the user's system accent as the platform's private accent calls answer it, set by tests; and the appearance class's private light-tint answer, absent unless offered.
#pragma once

// The system accent is a simulation: whether it is multicolour or graphite,
// and the effective accent colour with its description text (the text
// callers search for colour names in). By default it is a single blue
// accent, neither multicolour nor graphite. The appearance class answers
// whether a tint colour is light only on systems that have that private
// member: here none unless a test offers an answer, and callers must then
// take their own fallback. Any thread.
//
//     SystemAccent::setGraphite(true);
//     SystemAccent::postSystemColorsDidChange();
//     if (auto light = AppearanceLightTint::isLightTintColor(accent)) ... else ... fallback ...

#include <functional>
#include <optional>
#include <string>

#include "platform/CoreGraphics/Color.h"

namespace platform::appkit {

// Posted on the default centre when the system's colours change (the accent among them).
inline constexpr const char* kSystemColorsDidChangeNotification = "NSSystemColorsDidChangeNotification";

class SystemAccent {
public:
    static bool isMulticolor();
    static void setMulticolor(bool multicolor);
    static bool isGraphite();
    static void setGraphite(bool graphite);
    static graphics::Color effectiveAccentColor();
    static std::string effectiveAccentDescription();
    static void setEffectiveAccent(graphics::Color color, std::string description);
    // The default accent again.
    static void reset();
    // What the system does once the person changed a colour: kSystemColorsDidChangeNotification, on the caller's thread.
    static void postSystemColorsDidChange();
};

class AppearanceLightTint {
public:
    using Answer = std::function<bool(const graphics::Color&)>;
    // None while the member is missing.
    static std::optional<bool> isLightTintColor(const graphics::Color& color);
    static void offer(Answer answer);
    static void withdraw();
};

} // namespace platform::appkit
