// platform::quartz::Layer: a node of the layer tree: geometry, opacity, scale, background, drawn contents and sublayers, presented as animations run.
#pragma once

// A layer's frame is in its superlayer's coordinates, top left origin, y
// downwards, as drawing is. Opacity and scale (about the anchor point, in
// unit coordinates of the frame, 0.5 0.5 by default) animate when changed
// inside a Transaction that carries an animation, and jump otherwise.
// render() draws the tree as presented at the Dispatch clock's now: each
// layer's background, then its contents (drawn by its content drawer in
// the layer's own coordinates), then its sublayers in order; hidden layers
// and their sublayers are skipped. Main queue only.
//
//     auto layer = Layer::create();
//     layer->setFrame(CGRectMake(30, 10, 292, 64));
//     layer->setContentDrawer([](DrawingContext& context, CGRect bounds) { ... });
//     Transaction::begin(Animation::easeInOut(300ms), [] { ... });
//     layer->setOpacity(1);
//     Transaction::commit();

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/CoreGraphics/Color.h"
#include "platform/CoreGraphics/DrawingContext.h"
#include "platform/Foundation/Geometry.h"
#include "platform/QuartzCore/AnimatedValue.h"

namespace platform::quartz {

class Layer : public std::enable_shared_from_this<Layer> {
    struct PassKey { };

public:
    using ContentDrawer = std::function<void(graphics::DrawingContext& context, CGRect bounds)>;

    static std::shared_ptr<Layer> create();
    explicit Layer(PassKey) { }

    CGRect frame() const { return m_frame; }
    void setFrame(CGRect frame) { m_frame = frame; }
    CGRect bounds() const { return CGRectMake(0, 0, m_frame.size.width, m_frame.size.height); }
    CGPoint anchorPoint() const { return m_anchorPoint; }
    void setAnchorPoint(CGPoint anchor) { m_anchorPoint = anchor; }
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden) { m_hidden = hidden; }

    double opacity() const { return m_opacity.value(); }
    void setOpacity(double opacity);
    double presentationOpacity() const { return m_opacity.presentationValue(); }
    double scale() const { return m_scale.value(); }
    void setScale(double scale);
    double presentationScale() const { return m_scale.presentationValue(); }

    std::optional<graphics::Color> backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(std::optional<graphics::Color> color) { m_backgroundColor = color; }
    CGFloat cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(CGFloat radius) { m_cornerRadius = radius; }
    void setContentDrawer(ContentDrawer drawer) { m_contentDrawer = std::move(drawer); }

    std::shared_ptr<Layer> superlayer() const { return m_superlayer.lock(); }
    const std::vector<std::shared_ptr<Layer>>& sublayers() const { return m_sublayers; }
    // Moves `layer` here from wherever it was, above the others.
    void addSublayer(const std::shared_ptr<Layer>& layer);
    void removeFromSuperlayer();

    void render(graphics::DrawingContext& context) const;

private:
    void change(AnimatedValue& property, double value);

    CGRect m_frame = CGRectZero;
    CGPoint m_anchorPoint{0.5, 0.5};
    bool m_hidden = false;
    AnimatedValue m_opacity{1};
    AnimatedValue m_scale{1};
    std::optional<graphics::Color> m_backgroundColor;
    CGFloat m_cornerRadius = 0;
    ContentDrawer m_contentDrawer;
    std::weak_ptr<Layer> m_superlayer;
    std::vector<std::shared_ptr<Layer>> m_sublayers;
};

// Groups layer changes: inside begin() … commit(), changes animate with the
// transaction's animation, and its completion runs on the main queue once
// the last of them is logically complete (at once, on the main queue, when
// nothing changed). Transactions nest; an inner one without an animation
// takes the outer one's. Main queue only.
class Transaction {
public:
    static void begin(std::optional<Animation> animation = std::nullopt, std::function<void()> completion = {});
    static void commit();
    // The animation changes made now run with, if any.
    static std::optional<Animation> currentAnimation();
    // Records that a change with `animation` began now, for the completion's time.
    static void noteAnimation(const Animation& animation);
};

} // namespace platform::quartz
