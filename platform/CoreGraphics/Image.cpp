// platform::graphics::Image: symbol images are made only for names the system has.
#include "platform/CoreGraphics/Image.h"

#include "platform/CoreGraphics/SystemSymbols.h"

namespace platform::graphics {

std::optional<Image> Image::systemSymbol(const std::string& name)
{
    if (!SystemSymbols::contains(name))
        return std::nullopt;
    Image image;
    image.m_symbolName = name;
    return image;
}

Image Image::bitmap(std::shared_ptr<const Bitmap> bitmap)
{
    Image image;
    image.m_bitmap = std::move(bitmap);
    return image;
}

} // namespace platform::graphics
