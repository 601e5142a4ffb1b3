// platform::appkit::NamedImages: PNG files of the main bundle's resources.
#include "platform/AppKit/NamedImages.h"

#include <memory>

#include "platform/Foundation/Bundle.h"

namespace platform::appkit {

std::optional<graphics::Image> NamedImages::imageNamed(std::string_view name)
{
    if (name.empty())
        return std::nullopt;
    auto path = foundation::Bundle::mainBundle()->pathForResource(name, "png");
    if (!path)
        return std::nullopt;
    auto bitmap = graphics::Bitmap::readPNG(*path);
    if (!bitmap)
        return std::nullopt;
    return graphics::Image::bitmap(std::make_shared<const graphics::Bitmap>(std::move(bitmap).value()));
}

} // namespace platform::appkit
