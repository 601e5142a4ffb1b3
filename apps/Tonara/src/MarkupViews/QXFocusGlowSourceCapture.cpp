// QXFocusGlowSourceCapture: the capture cascade of a focus ring's source.
#include "QXFocusGlowSourceCapture.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/CoreGraphics/GraphicsContext.h"
#include "platform/CoreImage/FilterImage.h"
#include "platform/QuartzCore/Layer.h"
#include "platform/QuartzCore/LayerGeometry.h"
#include "platform/QuartzCore/Transaction.h"

#include "QXElement.h"
#include "QXInfo.h"
#include "QXLayerBridgeView.h"
#include "QXPainter.h"
#include "QXView.h"

#include "QXFocusGlowInk.h"
#include "QXMarkupFocusRingCapture.h"

using platform::appkit::View;
using platform::graphics::Bitmap;
using platform::graphics::CairoDrawingContext;
using platform::graphics::DrawingContext;
using platform::graphics::GraphicsContext;
using platform::quartz::Layer;

namespace {

// A width or height of zero, below zero or NaN means no area. The layer code below divides by such
// sides only after this test has passed.
bool hasArea(CGSize size)
{
    return size.width > 0 && size.height > 0;
}

// The image when something was drawn into it, else none.
QXFocusGlowSourceCapture::Image inked(Bitmap bitmap)
{
    // The ink is looked for before the bitmap is moved into its frozen, shared form. An empty
    // drawing thus comes back as null, which sends the cascade on to its next way.
    if (!QXFocusGlowInk::hasInk(bitmap))
        return nullptr;
    return Bitmap::freeze(std::move(bitmap));
}

std::optional<std::pair<int, int>> pixelSize(CGSize size, CGFloat scale)
{
    const double width = std::ceil(size.width * scale), height = std::ceil(size.height * scale);
    // The limits are tested while the sizes are still doubles, because casting a non-finite or too
    // large double to int is undefined.
    if (!std::isfinite(width) || !std::isfinite(height) || !(width >= 1) || !(height >= 1))
        return std::nullopt;
    // A capture goes through the filters whole, so their bounds are its bounds.
    using platform::filters::FilterImage;
    // The product is taken in double as well, so two long sides cannot overflow an int before the
    // comparison.
    if (width > FilterImage::kMaxSide || height > FilterImage::kMaxSide || width * height > double(FilterImage::kMaxPixels))
        return std::nullopt;
    return std::make_pair(static_cast<int>(width), static_cast<int>(height));
}

} // namespace

// The window's scale wins over the layer's even when the two differ. The methods that make an
// image all ask here, so every way of the cascade gives the same pixel density for a view.
CGFloat QXFocusGlowSourceCapture::captureScale(const View& view)
{
    CGFloat scale = 2;
    if (auto window = view.window())
        scale = window->backingScaleFactor();
    else if (view.layer())
        scale = view.layer()->contentsScale();
    // A layer at 0.5 is captured at 1, and a scale that is not finite also becomes 1, so callers
    // can multiply by the result without a check of their own.
    return std::isfinite(scale) ? std::max<CGFloat>(scale, 1) : 1;
}

std::optional<Bitmap> QXFocusGlowSourceCapture::captureBitmap(CGSize size, CGFloat scale)
{
    // The scale needs its own test: a negative size times a negative scale would give a positive
    // pixel count and pass pixelSize().
    if (!std::isfinite(scale) || !(scale > 0))
        return std::nullopt;
    const auto pixels = pixelSize(size, scale);
    if (!pixels)
        return std::nullopt;
    auto bitmap = Bitmap::create(pixels->first, pixels->second);
    if (!bitmap.ok())
        return std::nullopt;
    return std::move(bitmap.value());
}

// Each way returns null when it has nothing to show, and the first image ends the cascade. The
// order matters, since a later way can draw more than the bare shape an earlier one gives.
QXFocusGlowSourceCapture::Image QXFocusGlowSourceCapture::renderSourceImage(View& source)
{
    if (!hasArea(source.bounds().size))
        return nullptr;
    // Layout comes first because the ways below read bounds and subviews, which a pending layout
    // could still change.
    source.layoutSubtreeIfNeeded();
    // The scope lasts until this method returns. Meanwhile the focus ring hooks ignore mask
    // changes and layer displays, so drawing for a capture does not ask the ring for another
    // update.
    QXMarkupFocusRingCapture::Scope capturing;
    for (const char* slot : {"qxBackPainter", "qxForePainter", "qxClipPainter"})
        if (auto image = renderPainterSlot(slot, source))
            return image;
    if (auto image = renderBridgeLayers(source))
        return image;
    const auto& subviews = source.subviews();
    // drawRect() draws the view without its subviews, so a visible subview would be missing from
    // the shape. Hidden ones do not matter and leave this way open.
    const bool showsSubview = std::any_of(subviews.begin(), subviews.end(), [](const auto& view) { return !view->isHidden(); });
    if (!showsSubview)
        if (auto image = renderDrawRect(source))
            return image;
    return renderCachedDisplay(source);
}

// The helper's cached painter is preferred; without one, a painter is made from the view's markup
// info. A view that is not a QXView has neither and gives null.
QXFocusGlowSourceCapture::Image QXFocusGlowSourceCapture::renderPainterSlot(const std::string& slot, View& view)
{
    auto* markupView = dynamic_cast<QXView*>(&view);
    if (!markupView)
        return nullptr;
    QXElement* helper = vlHelperMaybe(view);
    std::shared_ptr<QXPainter> painter;
    if (helper) {
        const auto& cached = helper->cachedPainters();
        if (auto found = cached.find(slot); found != cached.end())
            painter = found->second;
    }
    // The helper may be null here, in which case the painter is made with empty styles. The new
    // painter is not put into the helper's cache by this method.
    if (!painter && markupView->vlInfo()) {
        auto made = QXPainter::painterForKey(*markupView->vlInfo(), slot, helper ? helper->styles() : QXInfo::Styles{});
        if (made.ok())
            painter = made.value();
    }
    if (!painter)
        return nullptr;
    // Such a painter draws nothing while a ring captures; skipping it says so
    // here without drawing into a bitmap that would stay empty.
    if (painter->info && painter->info->boolForKey("qxFocusRingIgnored", false))
        return nullptr;

    const CGSize size = view.bounds().size;
    const CGFloat scale = captureScale(view);
    auto bitmap = captureBitmap(size, scale);
    if (!bitmap)
        return nullptr;
    {
        // drawInRect() is given no context, so the bitmap's context has to be the current one
        // while the painter draws. The block closes the scope before the bitmap is moved away.
        GraphicsContext::Scope current(GraphicsContext::withBitmap(*bitmap, scale));
        std::optional<platform::foundation::Value> value;
        // The other slots get no value; the fore painter needs the one the element displays to
        // draw its content.
        if (slot == "qxForePainter" && helper)
            value = helper->displayValue();
        painter->drawInRect(CGRectMake(0, 0, size.width, size.height), value);
    }
    return inked(std::move(*bitmap));
}

QXFocusGlowSourceCapture::Image QXFocusGlowSourceCapture::renderDrawRect(View& view)
{
    const CGSize size = view.bounds().size;
    const CGFloat scale = captureScale(view);
    auto bitmap = captureBitmap(size, scale);
    if (!bitmap)
        return nullptr;
    {
        // drawRect() is handed the context, but painters inside it draw into the current one.
        auto context = GraphicsContext::withBitmap(*bitmap, scale);
        GraphicsContext::Scope current(context);
        view.drawRect(*context->drawingContext(), CGRectMake(0, 0, size.width, size.height));
    }
    return inked(std::move(*bitmap));
}

// The view is drawn by its own display machinery, so its subviews are included. The result skips
// the ink test: as the last way, it may be blank.
QXFocusGlowSourceCapture::Image QXFocusGlowSourceCapture::renderCachedDisplay(View& view)
{
    const CGRect bounds = view.bounds();
    const CGFloat scale = captureScale(view);
    // Only the size check is wanted here, as cacheDisplayInRect() makes the bitmap. It stands
    // before the clipping changes, so this early return has nothing to put back.
    if (!pixelSize(bounds.size, scale))
        return nullptr;
    // Parts of the source drawn outside a clipping ancestor still belong to its shape.
    const bool sourceClips = view.clipsToBounds();
    view.setClipsToBounds(false);
    std::vector<std::shared_ptr<View>> unclipped;
    for (auto each = view.superview(); each; each = each->superview())
        if (each->clipsToBounds()) {
            each->setClipsToBounds(false);
            // Just the ancestors that did clip are remembered, so setting them all to true later
            // restores the former state exactly.
            unclipped.push_back(each);
        }
    auto cached = view.cacheDisplayInRect(bounds, scale);
    // Clipping is put back before the result is looked at, so a failed capture leaves the views as
    // they were too.
    view.setClipsToBounds(sourceClips);
    for (const auto& each : unclipped)
        each->setClipsToBounds(true);
    if (!cached.ok())
        return nullptr;
    return Bitmap::freeze(std::move(cached.value()));
}

// The order found is the order drawn: bridges of later subviews are painted over those of earlier
// ones.
std::vector<std::shared_ptr<View>> QXFocusGlowSourceCapture::layerBridgeViews(View& view)
{
    if (dynamic_cast<QXLayerBridgeView*>(&view))
        return {view.shared_from_this()};
    std::vector<std::shared_ptr<View>> bridges;
    for (const auto& subview : view.subviews()) {
        auto found = layerBridgeViews(*subview);
        bridges.insert(bridges.end(), found.begin(), found.end());
    }
    return bridges;
}

QXFocusGlowSourceCapture::Image QXFocusGlowSourceCapture::renderBridgeLayers(View& source)
{
    const auto bridges = layerBridgeViews(source);
    if (bridges.empty())
        return nullptr;
    // Layer changes still waiting in a transaction are committed first, so that the drawing shows
    // the current layer tree.
    platform::quartz::Transaction::flush();
    const CGRect bounds = source.bounds();
    const CGFloat scale = captureScale(source);
    auto bitmap = captureBitmap(bounds.size, scale);
    if (!bitmap)
        return nullptr;
    bool rendered = false;
    {
        CairoDrawingContext context(*bitmap, scale);
        for (const auto& bridge : bridges) {
            const auto& layer = bridge->layer();
            if (!layer)
                continue;
            // The bridge's place in the drawing, which runs from the source's top left, y downwards.
            const CGRect rect = bridge->convertRectToView(bridge->bounds(), &source);
            // In an unflipped source 100 points high, a bridge from y 10 to 40 has its top at 100
            // - 40 = 60 in the drawing.
            const CGFloat top = source.isFlipped() ? CGRectGetMinY(rect) - CGRectGetMinY(bounds)
                                                   : CGRectGetMaxY(bounds) - CGRectGetMaxY(rect);
            context.save();
            context.translate(CGRectGetMinX(rect) - CGRectGetMinX(bounds), top);
            const CGRect layerBounds = layer->bounds();
            // Layer units are stretched to the bridge's size: a layer 20 wide in a bridge 40 wide
            // is drawn at 2. An empty side skips the scaling and so the division by zero.
            if (hasArea(rect.size) && hasArea(layerBounds.size))
                context.scale(rect.size.width / layerBounds.size.width, rect.size.height / layerBounds.size.height);
            // The call stands left of the || so that it runs for every bridge; the other way
            // round, the first success would skip the rest.
            rendered = renderPausedLayers(*layer, *layer, context) || rendered;
            context.restore();
        }
    }
    if (!rendered)
        return nullptr;
    return inked(std::move(*bitmap));
}

// A running layer is not drawn itself, only searched. A paused one is rendered together with what
// is below it, so the search goes no deeper there.
bool QXFocusGlowSourceCapture::renderPausedLayers(const Layer& layer, const Layer& root, DrawingContext& context)
{
    if (layer.speed() != 0) {
        bool any = false;
        for (const auto& sublayer : layer.sublayers())
            any = renderPausedLayers(*sublayer, root, context) || any;
        return any;
    }
    // A layer whose time stands still shows one moment of an animation (a
    // symbol's state); drawn at the current time, that is the moment it holds.
    const CGRect own = layer.bounds();
    const CGPoint origin = platform::quartz::convertLayerPoint(CGPointMake(0, 0), layer, root);
    const CGPoint corner = platform::quartz::convertLayerPoint(CGPointMake(own.size.width, own.size.height), layer, root);
    // Between layers of opposite flip the corner can lie above the origin: y 50 and 20 give height
    // -30, which becomes y 20 and height 30.
    const CGRect target = CGRectStandardize(CGRectMake(origin.x, origin.y, corner.x - origin.x, corner.y - origin.y));
    if (hasArea(own.size)) {
        context.save();
        context.translate(target.origin.x, target.origin.y);
        context.scale(target.size.width / own.size.width, target.size.height / own.size.height);
        // render() places the layer at its position in its superlayer; this puts its bounds at the target instead.
        const CGPoint anchor = layer.anchorPoint();
        const CGPoint position = layer.position();
        // With a 20 by 20 layer, anchor 0.5 and position (50, 40), render() would start at (40,
        // 30); this shift of (-40, -30) brings it back to zero.
        context.translate(anchor.x * own.size.width - position.x, anchor.y * own.size.height - position.y);
        layer.render(context);
        context.restore();
    }
    // An empty paused layer counts as well; whether anything visible came out is left to the ink
    // test in renderBridgeLayers().
    return true;
}
