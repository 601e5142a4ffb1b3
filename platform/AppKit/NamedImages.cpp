// platform::appkit::NamedImages: PNG files of the main bundle's resources.
#include "platform/AppKit/NamedImages.h"

#include <memory>

#include "platform/Foundation/Bundle.h"

namespace platform::appkit {

std::optional<graphics::Image> NamedImages::imageNamed(std::string_view name)
{
    return imageNamed(name, *foundation::Bundle::mainBundle());
}

// An empty name, a name without a file and a file that cannot be read as PNG all answer none, so
// callers cannot tell them apart.
std::optional<graphics::Image> NamedImages::imageNamed(std::string_view name, const foundation::Bundle& bundle)
{
    if (name.empty())
        return std::nullopt;
    auto path = bundle.pathForResource(name, "png");
    if (!path)
        return std::nullopt;
    auto bitmap = graphics::Bitmap::readPNG(*path);
    if (!bitmap)
        return std::nullopt;
    // The pixels are moved, not copied, into a bitmap that is const from here on.
    return graphics::Image::bitmap(std::make_shared<const graphics::Bitmap>(std::move(bitmap).value()));
}

} // namespace platform::appkit
