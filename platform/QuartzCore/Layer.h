// platform::quartz::Layer: a node of the layer tree: geometry, transform, opacity, scale, background, border, mask, drawn contents and sublayers, presented as animations run.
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
// Animations added by key (LayerAnimation) are presented at a media time
// (CACurrentMediaTime, the Dispatch clock) converted into the layer's time
// space: each layer's time is its superlayer's, less its begin time, times
// its speed, plus its time offset. One that has ended and is removed on
// completion leaves the layer's list the next time the list is read. Added
// inside a transaction, an animation holds the transaction's completion
// until it ends.
//
// Display: setNeedsDisplay() marks the layer, and every marked layer is
// displayed in the pre-commit phase of the next commit of the tree.
// display() asks the delegate to display the layer, else draws
// drawInContext() into a new contents picture of the bounds at the contents
// scale. A run-time class (LayerRuntimeClass) may take over the class name
// and the three display members, reaching the layer's own behaviour
// through the `super` it is handed.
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
#include "platform/CoreGraphics/Path.h"
#include "platform/QuartzCore/AnimatedValue.h"
#include "platform/QuartzCore/LayerAnimation.h"
#include "platform/QuartzCore/Transform3D.h"
#include "platform/QuartzCore/Transaction.h"

namespace platform::quartz {

// How contents fill the bounds: stretched, centred at their own size, at
// their own size against the left edge (centred down), or scaled to fit
// whole or to fill, keeping their aspect.
enum class ContentsGravity { Resize, Center, Left, ResizeAspect, ResizeAspectFill };

class Layer;

// What a layer asks before it animates a change of its own: false, and the change jumps (the platform's null action).
class LayerDelegate {
public:
    virtual ~LayerDelegate() = default;
    virtual bool runsActionForKey(const Layer& layer, const std::string& key) const = 0;
    // True when the delegate displayed the layer itself (set its contents).
    virtual bool displayLayer(Layer& /*layer*/) { return false; }
    // Draws the layer's contents when display() draws them.
    virtual void drawLayer(Layer& /*layer*/, graphics::DrawingContext& /*context*/) { }
};

// Members a run-time subclass replaces on one layer; each missing one is the layer's own.
struct LayerRuntimeClass {
    std::string name;
    std::function<void(Layer& layer, const std::function<void()>& super)> display;
    std::function<void(Layer& layer, graphics::DrawingContext& context, const std::function<void()>& super)> drawInContext;
    std::function<void(Layer& layer, const std::function<void()>& super)> setNeedsDisplay;
};

class Layer : public std::enable_shared_from_this<Layer> {
protected:
    struct PassKey { };

public:
    using ContentDrawer = std::function<void(graphics::DrawingContext& context, CGRect bounds)>;

    static std::shared_ptr<Layer> create();
    explicit Layer(PassKey) { }
    virtual ~Layer() = default;

    // The platform's name of the layer's class ("CALayer"), or its run-time class's; layer walks compare it.
    virtual std::string className() const { return m_runtimeClass ? m_runtimeClass->name : ownClassName(); }
    const std::shared_ptr<const LayerRuntimeClass>& runtimeClass() const { return m_runtimeClass; }
    void setRuntimeClass(std::shared_ptr<const LayerRuntimeClass> runtimeClass) { m_runtimeClass = std::move(runtimeClass); }
    const std::string& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }

    CGRect frame() const { return m_frame; }
    // With needsDisplayOnBoundsChange, a new size marks the layer for display.
    void setFrame(CGRect frame);
    // The anchor point in the superlayer: the frame's origin plus the anchor's share of its size.
    CGPoint position() const;
    void setPosition(CGPoint position);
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

    // Applied about the anchor point; layers draw its affine part.
    const CATransform3D& transform() const { return m_transform; }
    void setTransform(const CATransform3D& transform) { m_transform = transform; }
    // Applied to the sublayers (not the layer's own contents), about the
    // anchor point; drawn by its affine part.
    const CATransform3D& sublayerTransform() const { return m_sublayerTransform; }
    void setSublayerTransform(const CATransform3D& transform) { m_sublayerTransform = transform; }

    std::optional<graphics::Color> backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(std::optional<graphics::Color> color) { m_backgroundColor = color; }
    CGFloat cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(CGFloat radius) { m_cornerRadius = radius; }
    graphics::CornerStyle cornerCurve() const { return m_cornerCurve; }
    void setCornerCurve(graphics::CornerStyle curve) { m_cornerCurve = curve; }
    // Drawn inside the bounds, over the sublayers.
    CGFloat borderWidth() const { return m_borderWidth; }
    void setBorderWidth(CGFloat width) { m_borderWidth = width; }
    std::optional<graphics::Color> borderColor() const { return m_borderColor; }
    void setBorderColor(std::optional<graphics::Color> color) { m_borderColor = color; }
    // The layer and its sublayers show only where the mask (in the layer's
    // coordinates) is opaque. The mask has no superlayer.
    const std::shared_ptr<Layer>& mask() const { return m_mask; }
    void setMask(std::shared_ptr<Layer> mask);
    // Clips `context`, in the layer's own coordinates, to where the mask as
    // presented now is opaque, as render() does; nothing without a mask. A
    // view's subviews drawn outside the layer tree are clipped so too.
    void clipToMask(graphics::DrawingContext& context) const;
    // Sublayers are laid out with y upwards when set.
    bool isGeometryFlipped() const { return m_geometryFlipped; }
    void setGeometryFlipped(bool flipped) { m_geometryFlipped = flipped; }
    void setContentDrawer(ContentDrawer drawer) { m_contentDrawer = std::move(drawer); }

    // A picture drawn under the content drawer's drawing, placed by the gravity;
    // its pixels are contentsScale() per point.
    const std::shared_ptr<const graphics::Bitmap>& contents() const { return m_contents; }
    void setContents(std::shared_ptr<const graphics::Bitmap> contents) { m_contents = std::move(contents); }
    // The stretchable part of the contents, in unit coordinates; recorded.
    CGRect contentsCenter() const { return m_contentsCenter; }
    void setContentsCenter(CGRect center) { m_contentsCenter = center; }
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
    graphics::Color shadowColor() const { return m_shadowColor; }
    void setShadowColor(graphics::Color color) { m_shadowColor = color; }
    // The shape the shadow is cast from; none casts it from the layer's content.
    const std::optional<graphics::Path>& shadowPath() const { return m_shadowPath; }
    void setShadowPath(std::optional<graphics::Path> path) { m_shadowPath = std::move(path); }

    // Values under keys of the caller's own, as layers keep any key; nothing
    // removes the key.
    std::optional<foundation::Value> valueForKey(const std::string& key) const;
    void setValueForKey(const std::string& key, std::optional<foundation::Value> value);

    // Held weakly, as the platform holds it.
    std::shared_ptr<LayerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<LayerDelegate> delegate) { m_delegate = std::move(delegate); }

    // The change's animation for `key` in the current transaction: none (the
    // null action) while actions are disabled, outside an animated
    // transaction, or when the delegate answers that the key has no action.
    std::optional<Animation> actionForKey(const std::string& key) const;

    bool needsDisplayOnBoundsChange() const { return m_needsDisplayOnBoundsChange; }
    void setNeedsDisplayOnBoundsChange(bool needs) { m_needsDisplayOnBoundsChange = needs; }
    bool needsDisplay() const { return m_needsDisplay; }
    void setNeedsDisplay();
    // The layer redraws whole; the rectangle is kept as the dirty part.
    void setNeedsDisplayInRect(CGRect rect);
    CGRect dirtyRect() const { return m_dirtyRect; }
    void display();
    void drawInContext(graphics::DrawingContext& context);
    // Displays the layer if it is marked; the commit does this for every marked layer.
    void displayIfNeeded();

    // The layer's time space.
    double beginTime() const { return m_beginTime; }
    void setBeginTime(double seconds) { m_beginTime = seconds; }
    double speed() const { return m_speed; }
    void setSpeed(double speed) { m_speed = speed; }
    double timeOffset() const { return m_timeOffset; }
    void setTimeOffset(double seconds) { m_timeOffset = seconds; }
    // `time` of `layer`'s time space (null: media time) in this layer's.
    double convertTime(double time, const Layer* layer) const;
    // This layer's time at the media time `mediaTime`.
    double localTime(double mediaTime) const;

    // Copies `animation` and adds it under `key`, replacing what was there.
    void addAnimation(const std::shared_ptr<const LayerAnimation>& animation, const std::string& key);
    // In the order added; ended animations that are removed on completion have left.
    std::vector<std::string> animationKeys() const;
    // The layer's copy; not to be changed.
    std::shared_ptr<const LayerAnimation> animationForKey(const std::string& key) const;
    void removeAnimationForKey(const std::string& key);
    void removeAllAnimations();

    // The model values with the animations applied at `mediaTime`.
    PresentedProperties presentation(double mediaTime) const;
    // A copy of the layer, without sublayers or animations, as it is presented now.
    std::shared_ptr<Layer> presentationLayer() const;

    std::shared_ptr<Layer> superlayer() const { return m_superlayer.lock(); }
    const std::vector<std::shared_ptr<Layer>>& sublayers() const { return m_sublayers; }
    // Moves `layer` here from wherever it was, above the others.
    void addSublayer(const std::shared_ptr<Layer>& layer);
    // Moves `layer` here, directly above `sibling` (above all when `sibling` is not a sublayer).
    void insertSublayerAbove(const std::shared_ptr<Layer>& layer, const Layer* sibling);
    void removeFromSuperlayer();

    void render(graphics::DrawingContext& context) const;
    // The tree as its animations present it at `mediaTime`.
    void render(graphics::DrawingContext& context, double mediaTime) const;

protected:
    Layer(const Layer&) = default;
    virtual std::string ownClassName() const { return "CALayer"; }
    virtual std::shared_ptr<Layer> makeEmptyCopy() const;
    // What the layer itself shows between its background and its sublayers.
    virtual void drawOwnContents(graphics::DrawingContext& context) const;
    // A subclass's own animatable properties, as the model holds them, for animations to act on.
    virtual void presentOwnProperties(PresentedProperties& /*properties*/) const { }
    // What it shows as `presented` (its own properties animated); the model's contents unless overridden.
    virtual void drawPresentedContents(graphics::DrawingContext& context, const PresentedProperties& /*presented*/) const
    {
        drawOwnContents(context);
    }

private:
    struct KeyedAnimation {
        std::string key;
        std::shared_ptr<LayerAnimation> animation;
    };

    void ownDisplay();
    void ownDrawInContext(graphics::DrawingContext& context);
    void ownSetNeedsDisplay();
    void pruneEndedAnimations() const;
    // Media time → time of the superlayer (media time for a root).
    double superlayerTime(double mediaTime) const;
    // A time of this layer back in media time.
    double mediaTimeOfLocal(double local) const;
    void renderAt(graphics::DrawingContext& context, double mediaTime) const;
    void clipToMaskAt(graphics::DrawingContext& context, double mediaTime) const;
    void change(AnimatedValue& property, const std::string& key, double value);

    CGRect m_frame = CGRectZero;
    CATransform3D m_transform = CATransform3DIdentity;
    CATransform3D m_sublayerTransform = CATransform3DIdentity;
    graphics::CornerStyle m_cornerCurve = graphics::CornerStyle::Circular;
    CGFloat m_borderWidth = 0;
    std::optional<graphics::Color> m_borderColor;
    std::shared_ptr<Layer> m_mask;
    bool m_geometryFlipped = false;
    CGRect m_contentsCenter = CGRectMake(0, 0, 1, 1);
    bool m_needsDisplayOnBoundsChange = false;
    bool m_needsDisplay = false;
    CGRect m_dirtyRect = CGRectZero;
    double m_beginTime = 0;
    double m_speed = 1;
    double m_timeOffset = 0;
    mutable std::vector<KeyedAnimation> m_animations;
    std::shared_ptr<const LayerRuntimeClass> m_runtimeClass;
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
    graphics::Color m_shadowColor = graphics::Color::black();
    std::optional<graphics::Path> m_shadowPath;
    std::map<std::string, foundation::Value> m_values;
    std::weak_ptr<LayerDelegate> m_delegate;
    std::weak_ptr<Layer> m_superlayer;
    std::vector<std::shared_ptr<Layer>> m_sublayers;
};

} // namespace platform::quartz
