// platform::appkit::NamedImages: the application's images by name, from its bundle's resources.
#pragma once

// "<name>.png" in the main bundle's resources folder is the image "<name>".
// Each call reads the file afresh and gives a new image, not a template
// (callers mark it), so a file that appears later is found then and a
// missing one is asked for again next time. Any thread.
//
//     if (auto image = NamedImages::imageNamed("favorite")) { image->setTemplate(true); ... }

#include <optional>
#include <string_view>

#include "platform/CoreGraphics/Image.h"

namespace platform::foundation {
class Bundle;
}

namespace platform::appkit {

class NamedImages {
public:
    // None when there is no such file, or it is no readable PNG image.
    static std::optional<graphics::Image> imageNamed(std::string_view name);
    // The same from the resources of `bundle`; a name holding "/" finds nothing.
    static std::optional<graphics::Image> imageNamed(std::string_view name, const foundation::Bundle& bundle);
};

} // namespace platform::appkit
