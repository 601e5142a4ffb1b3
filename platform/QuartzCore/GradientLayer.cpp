// platform::quartz::GradientLayer: the two-colour blend drawn in bands across the bounds.
#include "platform/QuartzCore/GradientLayer.h"

#include <algorithm>
#include <cmath>

namespace platform::quartz {

std::shared_ptr<GradientLayer> GradientLayer::create()
{
    return std::make_shared<GradientLayer>(PassKey{});
}

std::shared_ptr<Layer> GradientLayer::makeEmptyCopy() const
{
    return std::shared_ptr<GradientLayer>(new GradientLayer(*this));
}

double GradientLayer::fractionAt(CGPoint point) const
{
    const CGRect b = bounds();
    if (b.size.width <= 0 || b.size.height <= 0)
        return 0;
    const double ux = (point.x - b.origin.x) / b.size.width;
    const double uy = (point.y - b.origin.y) / b.size.height;
    // Measured in points, so that a blend across a wide, short layer is not skewed by its shape.
    const double dx = (m_endPoint.x - m_startPoint.x) * b.size.width;
    const double dy = (m_endPoint.y - m_startPoint.y) * b.size.height;
    const double length = dx * dx + dy * dy;
    if (length <= 0)
        return 0;
    const double px = (ux - m_startPoint.x) * b.size.width;
    const double py = (uy - m_startPoint.y) * b.size.height;
    return std::clamp((px * dx + py * dy) / length, 0.0, 1.0);
}

graphics::Color GradientLayer::colorAt(CGPoint point) const
{
    const double f = fractionAt(point);
    const graphics::Color& a = m_colors[0];
    const graphics::Color& z = m_colors[1];
    return graphics::Color{a.red + (z.red - a.red) * f, a.green + (z.green - a.green) * f, a.blue + (z.blue - a.blue) * f,
        a.alpha + (z.alpha - a.alpha) * f, a.space};
}

void GradientLayer::drawOwnContents(graphics::DrawingContext& context) const
{
    Layer::drawOwnContents(context);
    const CGRect b = bounds();
    if (b.size.width <= 0 || b.size.height <= 0)
        return;
    // Bands across the axis the blend mostly runs along; each takes the colour at its middle.
    const bool alongX = std::abs((m_endPoint.x - m_startPoint.x) * b.size.width)
        >= std::abs((m_endPoint.y - m_startPoint.y) * b.size.height);
    const CGFloat extent = alongX ? b.size.width : b.size.height;
    for (int band = 0; band < kBands; ++band) {
        const CGFloat from = extent * band / kBands;
        const CGFloat to = extent * (band + 1) / kBands;
        const CGRect strip = alongX ? CGRectMake(b.origin.x + from, b.origin.y, to - from, b.size.height)
                                    : CGRectMake(b.origin.x, b.origin.y + from, b.size.width, to - from);
        const graphics::Color color = colorAt(CGPointMake(CGRectGetMidX(strip), CGRectGetMidY(strip)));
        if (color.alpha <= 0)
            continue;
        context.setFillColor(color);
        context.beginPath();
        context.addRect(strip);
        context.fillPath();
    }
}

} // namespace platform::quartz
