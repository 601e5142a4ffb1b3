// platform::quartz::GradientLayer: the blend of colour stops drawn in bands across the bounds, as presented.
#include "platform/QuartzCore/GradientLayer.h"

#include "platform/QuartzCore/MediaTime.h"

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

// Projects the point onto the line from start to end, both given in unit coordinates of the
// bounds. In bounds of 200 by 100 with a blend from (0, 0) to (1, 1), the top right corner gives
// 200 * 200 / 50000 = 0.8.
double GradientLayer::fractionAt(CGPoint point, const Blend& blend) const
{
    const CGRect b = bounds();
    if (b.size.width <= 0 || b.size.height <= 0)
        return 0;
    const double ux = (point.x - b.origin.x) / b.size.width;
    const double uy = (point.y - b.origin.y) / b.size.height;
    // Measured in points, so that a blend across a wide, short layer is not skewed by its shape.
    const double dx = (blend.end.x - blend.start.x) * b.size.width;
    const double dy = (blend.end.y - blend.start.y) * b.size.height;
    // The squared length: dividing the dot product by it yields the fraction without a square
    // root.
    const double length = dx * dx + dy * dy;
    // Start and end coincide, so there is no axis to divide by; every point takes the first
    // colour.
    if (length <= 0)
        return 0;
    const double px = (ux - blend.start.x) * b.size.width;
    const double py = (uy - blend.start.y) * b.size.height;
    // Points before the start or past the end keep the end colours.
    return std::clamp((px * dx + py * dy) / length, 0.0, 1.0);
}

graphics::Color GradientLayer::colorAt(CGPoint point, const Blend& blend) const
{
    const std::vector<graphics::Color>& colors = blend.colors;
    if (colors.empty())
        return graphics::Color{0, 0, 0, 0};
    if (colors.size() == 1)
        return colors.front();
    // Between the two stops around the point, the stops evenly spread from 0 to 1.
    const double along = fractionAt(point, blend) * double(colors.size() - 1);
    // With three colours, 0.75 gives along 1.5: halfway from stop 1 to stop 2. At fraction 1 along
    // is 2, and the cap keeps below at 1 so that below + 1 stays in range. The early returns
    // ensure at least two colours, without which size() - 2 would wrap around.
    const size_t below = std::min(size_t(along), colors.size() - 2);
    const double f = along - double(below);
    const graphics::Color& a = colors[below];
    const graphics::Color& z = colors[below + 1];
    return graphics::Color{a.red + (z.red - a.red) * f, a.green + (z.green - a.green) * f, a.blue + (z.blue - a.blue) * f,
        a.alpha + (z.alpha - a.alpha) * f, a.space};
}

graphics::Color GradientLayer::colorAt(CGPoint point) const
{
    return colorAt(point, modelBlend());
}

std::vector<graphics::Color> GradientLayer::presentedColors() const
{
    const PresentedProperties presented = presentation(CACurrentMediaTime());
    return presented.colors.value_or(m_colors);
}

void GradientLayer::presentOwnProperties(PresentedProperties& properties) const
{
    properties.colors = m_colors;
    properties.startPoint = m_startPoint;
    properties.endPoint = m_endPoint;
}

void GradientLayer::drawOwnContents(graphics::DrawingContext& context) const
{
    Layer::drawOwnContents(context);
    drawBlend(context, modelBlend());
}

// Each presented value falls back to the model's on its own when unset. A colour list that is set
// but empty does not fall back: no blend is drawn then.
void GradientLayer::drawPresentedContents(graphics::DrawingContext& context, const PresentedProperties& presented) const
{
    Layer::drawOwnContents(context);
    const std::vector<graphics::Color>& colors = presented.colors ? *presented.colors : m_colors;
    drawBlend(context, {colors, presented.startPoint.value_or(m_startPoint), presented.endPoint.value_or(m_endPoint)});
}

// Each band is one flat colour across its whole breadth, so a slanted blend is approximated by its
// values along the middle of the layer.
void GradientLayer::drawBlend(graphics::DrawingContext& context, const Blend& blend) const
{
    const CGRect b = bounds();
    if (b.size.width <= 0 || b.size.height <= 0 || blend.colors.empty())
        return;
    // Bands across the axis the blend mostly runs along; each takes the colour at its middle.
    const bool alongX = std::abs((blend.end.x - blend.start.x) * b.size.width)
        >= std::abs((blend.end.y - blend.start.y) * b.size.height);
    const CGFloat extent = alongX ? b.size.width : b.size.height;
    for (int band = 0; band < kBands; ++band) {
        // Both edges come from the band's index instead of a running sum, so one band's end is the
        // next one's start and rounding does not build up.
        const CGFloat from = extent * band / kBands;
        const CGFloat to = extent * (band + 1) / kBands;
        const CGRect strip = alongX ? CGRectMake(b.origin.x + from, b.origin.y, to - from, b.size.height)
                                    : CGRectMake(b.origin.x, b.origin.y + from, b.size.width, to - from);
        const graphics::Color color = colorAt(CGPointMake(CGRectGetMidX(strip), CGRectGetMidY(strip)), blend);
        // A fully transparent band is skipped, leaving what Layer::drawOwnContents drew there.
        if (color.alpha <= 0)
            continue;
        context.setFillColor(color);
        // A fresh path per band, so that a fill does not cover earlier strips again in the new
        // colour.
        context.beginPath();
        context.addRect(strip);
        context.fillPath();
    }
}

} // namespace platform::quartz
