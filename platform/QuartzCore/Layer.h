// platform::quartz::Layer: a node of the layer tree: geometry, opacity, scale, background, drawn contents and sublayers, presented as animations run.
#pragma once

// A layer's frame is in its superlayer's coordinates, top left origin, y
// downwards, as drawing is. Opacity and scale (about the anchor point, in
// unit coordinates of the frame, 0.5 0.5 by default) animate when changed
// inside a Transaction that carries an animation, and jump otherwise, or when
// the layer's delegate answers that the property ("opacity", "transform.scale")
// has no action.
// render() (the platform's renderInContext:) draws the tree as presented at
// the Dispatch clock's now: each layer's background, then its contents (the
// contents picture, then the content drawer's drawing, in the layer's own
// coordinates), then its sublayers by z position; hidden layers and their
// sublayers are skipped. Main queue only.
//
//     auto layer = Layer::create();
//     layer->setFrame(CGRectMake(30, 10, 292, 64));
//     layer->setContentDrawer([](DrawingContext& context, CGRect bounds) { ... });
//     Transaction::begin(Animation::easeInOut(300ms), [] { ... });
//     layer->setOpacity(1);
//     Transaction::commit();

#include <functional>
#include <map>
#include <string>
#include <memory>
#include <optional>
#include <vector>

#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/Color.h"
#include "platform/CoreGraphics/DrawingContext.h"
#include "platform/Foundation/Geometry.h"
#include "platform/Foundation/Value.h"
#include "platform/QuartzCore/AnimatedValue.h"
#include "platform/QuartzCore/Transaction.h"

namespace platform::quartz {

// How contents fill the bounds: stretched, centred at their own size, or
// scaled to fit whole or to fill, keeping their aspect.
enum class ContentsGravity { Resize, Center, ResizeAspect, ResizeAspectFill };

class Layer;

// What a layer asks before it animates a change of its own: false, and the change jumps (the platform's null action).
class LayerDelegate {
public:
    virtual ~LayerDelegate() = default;
    virtual bool runsActionForKey(const Layer& layer, const std::string& key) const = 0;
};

class Layer : public std::enable_shared_from_this<Layer> {
protected:
    struct PassKey { };

public:
    using ContentDrawer = std::function<void(graphics::DrawingContext& context, CGRect bounds)>;

    static std::shared_ptr<Layer> create();
    explicit Layer(PassKey) { }
    virtual ~Layer() = default;

    // The platform's name of the layer's class ("CALayer"); layer walks compare it.
    virtual std::string className() const { return "CALayer"; }
    const std::string& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }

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

    // A picture drawn under the content drawer's drawing, placed by the gravity;
    // its pixels are contentsScale() per point.
    const std::shared_ptr<const graphics::Bitmap>& contents() const { return m_contents; }
    void setContents(std::shared_ptr<const graphics::Bitmap> contents) { m_contents = std::move(contents); }
    ContentsGravity contentsGravity() const { return m_contentsGravity; }
    void setContentsGravity(ContentsGravity gravity) { m_contentsGravity = gravity; }
    CGFloat contentsScale() const { return m_contentsScale; }
    // Not finite or not positive: left as it was.
    void setContentsScale(CGFloat scale);
    // Contents and sublayers are cut to the (rounded) bounds.
    bool masksToBounds() const { return m_masksToBounds; }
    void setMasksToBounds(bool masks) { m_masksToBounds = masks; }
    // Sublayers draw in ascending z position, in order among equals.
    CGFloat zPosition() const { return m_zPosition; }
    void setZPosition(CGFloat position) { m_zPosition = position; }

    // The shadow is recorded, not drawn.
    float shadowOpacity() const { return m_shadowOpacity; }
    void setShadowOpacity(float opacity) { m_shadowOpacity = opacity; }
    CGFloat shadowRadius() const { return m_shadowRadius; }
    void setShadowRadius(CGFloat radius) { m_shadowRadius = radius; }
    CGSize shadowOffset() const { return m_shadowOffset; }
    void setShadowOffset(CGSize offset) { m_shadowOffset = offset; }

    // Values under keys of the caller's own, as layers keep any key; nothing
    // removes the key.
    std::optional<foundation::Value> valueForKey(const std::string& key) const;
    void setValueForKey(const std::string& key, std::optional<foundation::Value> value);

    // Held weakly, as the platform holds it.
    std::shared_ptr<LayerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<LayerDelegate> delegate) { m_delegate = std::move(delegate); }

    std::shared_ptr<Layer> superlayer() const { return m_superlayer.lock(); }
    const std::vector<std::shared_ptr<Layer>>& sublayers() const { return m_sublayers; }
    // Moves `layer` here from wherever it was, above the others.
    void addSublayer(const std::shared_ptr<Layer>& layer);
    void removeFromSuperlayer();

    void render(graphics::DrawingContext& context) const;

protected:
    // What the layer itself shows between its background and its sublayers.
    virtual void drawOwnContents(graphics::DrawingContext& context) const;

private:
    void change(AnimatedValue& property, const std::string& key, double value);

    CGRect m_frame = CGRectZero;
    CGPoint m_anchorPoint{0.5, 0.5};
    bool m_hidden = false;
    AnimatedValue m_opacity{1};
    AnimatedValue m_scale{1};
    std::optional<graphics::Color> m_backgroundColor;
    CGFloat m_cornerRadius = 0;
    ContentDrawer m_contentDrawer;
    std::string m_name;
    std::shared_ptr<const graphics::Bitmap> m_contents;
    ContentsGravity m_contentsGravity = ContentsGravity::Resize;
    CGFloat m_contentsScale = 1;
    bool m_masksToBounds = false;
    CGFloat m_zPosition = 0;
    float m_shadowOpacity = 0;
    CGFloat m_shadowRadius = 3;
    CGSize m_shadowOffset{0, -3};
    std::map<std::string, foundation::Value> m_values;
    std::weak_ptr<LayerDelegate> m_delegate;
    std::weak_ptr<Layer> m_superlayer;
    std::vector<std::shared_ptr<Layer>> m_sublayers;
};

} // namespace platform::quartz
