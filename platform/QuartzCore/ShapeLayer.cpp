// platform::quartz::ShapeLayer: the path filled and stroked in the layer's coordinates.
#include "platform/QuartzCore/ShapeLayer.h"

namespace platform::quartz {

// Draws a path over the layer's ordinary contents, taking it from the model in a plain draw and
// from the presented values while presenting. Both ways end in the same fill and stroke routine.
std::shared_ptr<ShapeLayer> ShapeLayer::create()
{
    return std::make_shared<ShapeLayer>(PassKey{});
}

void ShapeLayer::setPath(std::optional<graphics::Path> path)
{
    // Asked on every call, even for an equal path, so the record always belongs to the latest
    // change.
    m_pathAction = actionForKey("path");
    m_path = std::move(path);
}

std::shared_ptr<Layer> ShapeLayer::makeEmptyCopy() const
{
    return std::shared_ptr<ShapeLayer>(new ShapeLayer(*this));
}

void ShapeLayer::drawOwnContents(graphics::DrawingContext& context) const
{
    Layer::drawOwnContents(context);
    drawShape(context, m_path);
}

void ShapeLayer::drawPresentedContents(graphics::DrawingContext& context, const PresentedProperties& presented) const
{
    Layer::drawOwnContents(context);
    // Uses the presented path instead of m_path, so that a blended path shows.
    drawShape(context, presented.path);
}

void ShapeLayer::drawShape(graphics::DrawingContext& context, const std::optional<graphics::Path>& path) const
{
    if (!path || path->isEmpty())
        return;
    if (m_fillColor) {
        context.setFillColor(*m_fillColor);
        context.beginPath();
        context.addPath(*path);
        context.fillPath(m_fillRule);
    }
    // Stroked after the fill so the line lies on top. The path is added afresh because filling
    // uses up the current one.
    if (m_strokeColor && m_lineWidth > 0) {
        context.setStrokeColor(*m_strokeColor);
        context.setLineWidth(m_lineWidth);
        context.beginPath();
        context.addPath(*path);
        context.strokePath();
    }
}

} // namespace platform::quartz
