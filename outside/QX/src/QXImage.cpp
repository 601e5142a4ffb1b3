// QXImage: a platform image drawn into the current context.
#include "QXImage.h"

#include "platform/CoreGraphics/GraphicsContext.h"

using namespace platform::graphics;

// Null in gives null out, because the members of a QXImage use m_image without checking it.
std::shared_ptr<QXImage> QXImage::imageWithNSImage(std::shared_ptr<const platform::appkit::SymbolImage> image)
{
    if (!image)
        return nullptr;
    return std::make_shared<QXImage>(std::move(image));
}

void QXImage::drawInRect(CGRect rect, const std::optional<Color>& tint, double /*progress*/) const
{
    // A current context may still have no drawing context, so both are tested before the image is
    // drawn.
    auto current = GraphicsContext::current();
    if (current && current->drawingContext())
        m_image->draw(*current->drawingContext(), rect, CompositeOperation::SourceOver, 1, tint);
}
