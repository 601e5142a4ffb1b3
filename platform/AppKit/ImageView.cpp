// platform::appkit::ImageView: the image placed by alignment and scaling, drawn tinted, transitions recorded.
#include "platform/AppKit/ImageView.h"

#include <algorithm>

#include "platform/AppKit/SystemColors.h"

namespace platform::appkit {

ImageView::ImageView(CGRect frame) : View(frame)
{
    setAccessibilityRole(kAccessibilityImageRole);
    // The platform's "during view resize": marked for display, or resized.
    setLayerContentsRedrawPolicy(2);
}

void ImageView::setImage(std::shared_ptr<const SymbolImage> image)
{
    m_image = std::move(image);
    setNeedsDisplay(true);
}

void ImageView::setSymbolImage(std::shared_ptr<const SymbolImage> image, SymbolTransition transition)
{
    m_transitions.push_back({transition, m_image, image});
    setImage(std::move(image));
}

void ImageView::setImageAlignment(Alignment alignment)
{
    m_alignment = alignment;
    setNeedsDisplay(true);
}

void ImageView::setImageScaling(Scaling scaling)
{
    m_scaling = scaling;
    setNeedsDisplay(true);
}

void ImageView::setContentTintColor(std::optional<DynamicColor> tint)
{
    m_contentTint = tint;
    m_tintHistory.push_back(std::move(tint));
    setNeedsDisplay(true);
}

CGRect ImageView::imageRect() const
{
    if (!m_image)
        return CGRectZero;
    const CGSize bounds = this->bounds().size;
    CGSize size = m_image->size();
    if (m_scaling == Scaling::ProportionallyDown && size.width > 0 && size.height > 0) {
        const CGFloat factor = std::min({CGFloat(1), bounds.width / size.width, bounds.height / size.height});
        size = CGSizeMake(size.width * factor, size.height * factor);
    }
    CGFloat x = (bounds.width - size.width) / 2;
    CGFloat y = (bounds.height - size.height) / 2;
    if (m_alignment == Alignment::Left || m_alignment == Alignment::BottomLeft)
        x = 0;
    else if (m_alignment == Alignment::Right)
        x = bounds.width - size.width;
    if (m_alignment == Alignment::BottomLeft)
        y = bounds.height - size.height;
    return CGRectMake(x, y, size.width, size.height);
}

void ImageView::drawRect(graphics::DrawingContext& context, CGRect) const
{
    if (!m_image)
        return;
    const graphics::Color tint = m_contentTint ? m_contentTint->resolved() : SystemColors::labelColor().resolved();
    m_image->draw(context, imageRect(), graphics::CompositeOperation::SourceOver, 1, tint);
}

} // namespace platform::appkit
