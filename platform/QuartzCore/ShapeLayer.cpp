// platform::quartz::ShapeLayer: the path filled and stroked in the layer's coordinates.
#include "platform/QuartzCore/ShapeLayer.h"

namespace platform::quartz {

std::shared_ptr<ShapeLayer> ShapeLayer::create()
{
    return std::make_shared<ShapeLayer>(PassKey{});
}

void ShapeLayer::setPath(std::optional<graphics::Path> path)
{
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
    if (!m_path || m_path->isEmpty())
        return;
    if (m_fillColor) {
        context.setFillColor(*m_fillColor);
        context.beginPath();
        context.addPath(*m_path);
        context.fillPath(m_fillRule);
    }
    if (m_strokeColor && m_lineWidth > 0) {
        context.setStrokeColor(*m_strokeColor);
        context.setLineWidth(m_lineWidth);
        context.beginPath();
        context.addPath(*m_path);
        context.strokePath();
    }
}

} // namespace platform::quartz
