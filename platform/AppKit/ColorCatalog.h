// platform::appkit::ColorCatalog: the named colours of the application's asset catalogue.
#pragma once

// The catalogue is what the application ships; on this platform the
// application hands its table over once, at start (setApplicationColors),
// where the system would read it from the bundle. A name it lacks has no
// colour. Any thread.
//
//     ColorCatalog::setApplicationColors({{"content", DynamicColor({light, dark, lightHigh, darkHigh})}});
//     auto content = ColorCatalog::colorNamed("content");   // resolve() it under a look

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/AppKit/DynamicColor.h"

namespace platform::appkit {

class ColorCatalog {
public:
    using Colors = std::map<std::string, DynamicColor, std::less<>>;

    static std::optional<DynamicColor> colorNamed(std::string_view name);
    // Replaces the whole table.
    static void setApplicationColors(Colors colors);
    static Colors applicationColors();
};

} // namespace platform::appkit
