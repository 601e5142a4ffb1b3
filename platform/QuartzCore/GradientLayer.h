// platform::quartz::GradientLayer: a layer that fills its bounds with a linear blend of colour stops.
#pragma once

// The blend runs from startPoint to endPoint, both in unit coordinates of the
// bounds ((0, 0) the top left, (1, 1) the bottom right), through the colours
// spread evenly along it; before the start the first colour holds, past the
// end the last; one colour fills the bounds, none draws nothing. As a mask,
// the colours' alpha is what shows the masked layer. The colours and both
// points animate ("colors", "startPoint", "endPoint"), as drawn. The blend is
// drawn in bands of kBands steps, enough for a mask's soft edge. Main queue only.

#include "platform/CoreGraphics/Color.h"
#include "platform/QuartzCore/Layer.h"

#include <vector>

namespace platform::quartz {

class GradientLayer : public Layer {
public:
    static constexpr int kBands = 64;
    static std::shared_ptr<GradientLayer> create();
    explicit GradientLayer(PassKey key) : Layer(key) { }

    // Clear, then opaque black, unless set.
    const std::vector<graphics::Color>& colors() const { return m_colors; }
    void setColors(std::vector<graphics::Color> colors) { m_colors = std::move(colors); }
    CGPoint startPoint() const { return m_startPoint; }
    void setStartPoint(CGPoint point) { m_startPoint = point; }
    CGPoint endPoint() const { return m_endPoint; }
    void setEndPoint(CGPoint point) { m_endPoint = point; }
    // The colour at a point of the layer's own coordinates; clear without colours.
    graphics::Color colorAt(CGPoint point) const;
    // The colours as animations present them now: the model's while none animates them.
    std::vector<graphics::Color> presentedColors() const;

protected:
    GradientLayer(const GradientLayer&) = default;
    std::string ownClassName() const override { return "CAGradientLayer"; }
    std::shared_ptr<Layer> makeEmptyCopy() const override;
    void drawOwnContents(graphics::DrawingContext& context) const override;
    void presentOwnProperties(PresentedProperties& properties) const override;
    void drawPresentedContents(graphics::DrawingContext& context, const PresentedProperties& presented) const override;

private:
    struct Blend {
        const std::vector<graphics::Color>& colors;
        CGPoint start;
        CGPoint end;
    };
    Blend modelBlend() const { return {m_colors, m_startPoint, m_endPoint}; }
    // How far along the blend a point of the layer lies: 0 at the start, 1 at the end.
    double fractionAt(CGPoint point, const Blend& blend) const;
    graphics::Color colorAt(CGPoint point, const Blend& blend) const;
    void drawBlend(graphics::DrawingContext& context, const Blend& blend) const;

    std::vector<graphics::Color> m_colors{graphics::Color{0, 0, 0, 0}, graphics::Color{0, 0, 0, 1}};
    CGPoint m_startPoint{0.5, 0};
    CGPoint m_endPoint{0.5, 1};
};

} // namespace platform::quartz
