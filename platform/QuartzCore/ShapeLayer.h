// platform::quartz::ShapeLayer: a layer that fills (and strokes) a path of its own coordinates.
#pragma once

// The shape is drawn as the layer's contents, over its background and under
// its sublayers. A new path shows at once (an animation of "path" blends
// it); whether the change would have
// animated (the action the layer got for "path": inside an animated
// transaction with actions on) is kept as the change's record, so that code
// that must not animate its shapes can be checked. Main queue only.

#include "platform/CoreGraphics/Path.h"
#include "platform/QuartzCore/Layer.h"

namespace platform::quartz {

class ShapeLayer : public Layer {
public:
    static std::shared_ptr<ShapeLayer> create();
    explicit ShapeLayer(PassKey key) : Layer(key) { }

    const std::optional<graphics::Path>& path() const { return m_path; }
    void setPath(std::optional<graphics::Path> path);
    // The animation the last path change ran with; none when it jumped (or the path was never set).
    const std::optional<Animation>& pathAction() const { return m_pathAction; }
    // Opaque black unless set; none fills nothing.
    std::optional<graphics::Color> fillColor() const { return m_fillColor; }
    void setFillColor(std::optional<graphics::Color> color) { m_fillColor = color; }
    graphics::FillRule fillRule() const { return m_fillRule; }
    void setFillRule(graphics::FillRule rule) { m_fillRule = rule; }
    std::optional<graphics::Color> strokeColor() const { return m_strokeColor; }
    void setStrokeColor(std::optional<graphics::Color> color) { m_strokeColor = color; }
    CGFloat lineWidth() const { return m_lineWidth; }
    void setLineWidth(CGFloat width) { m_lineWidth = width; }

protected:
    ShapeLayer(const ShapeLayer&) = default;
    std::string ownClassName() const override { return "CAShapeLayer"; }
    std::shared_ptr<Layer> makeEmptyCopy() const override;
    void drawOwnContents(graphics::DrawingContext& context) const override;
    void presentOwnProperties(PresentedProperties& properties) const override { properties.path = m_path; }
    void drawPresentedContents(graphics::DrawingContext& context, const PresentedProperties& presented) const override;

private:
    void drawShape(graphics::DrawingContext& context, const std::optional<graphics::Path>& path) const;

    std::optional<graphics::Path> m_path;
    std::optional<Animation> m_pathAction;
    std::optional<graphics::Color> m_fillColor = graphics::Color{0, 0, 0, 1};
    graphics::FillRule m_fillRule = graphics::FillRule::NonZero;
    std::optional<graphics::Color> m_strokeColor;
    CGFloat m_lineWidth = 1;
};

} // namespace platform::quartz
