// platform::quartz::Layer: the tree, animated changes and rendering.
#include "platform/Dispatch/Seconds.h"
#include "platform/QuartzCore/Layer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/Check.h"
#include "platform/QuartzCore/MediaTime.h"

namespace platform::quartz {

// Keeps a tree of layers, brings their pictures up to date and draws them as they look at one
// instant. Setters write model fields; presentation() copies these and applies the keyed
// animations in the layer's own time, and renderAt() draws the result, then does the same for the
// sublayers at the same media time. Marked layers go on one shared list, which a pre-commit
// handler empties by displaying them. Hooks of a run-time class come before the layer's own
// display behaviour, which in turn asks the delegate. Layers have to be owned by a shared_ptr,
// since parent links and marks use weak_from_this().
std::shared_ptr<Layer> Layer::create()
{
    return std::make_shared<Layer>(PassKey{});
}

// The delegate is asked only when the transaction carries an animation, and it can only veto: a
// missing or expired delegate lets the animation through.
std::optional<Animation> Layer::actionForKey(const std::string& key) const
{
    auto animation = Transaction::currentAnimation();
    if (auto delegate = m_delegate.lock(); animation && delegate && !delegate->runsActionForKey(*this, key))
        return std::nullopt;
    return animation;
}

// Shared path of the opacity and scale setters. The transaction is told of the animation only when
// one really starts; a jump leaves nothing to report.
void Layer::change(AnimatedValue& property, const std::string& key, double value)
{
    auto animation = actionForKey(key);
    if (animation) {
        property.animate(value, *animation);
        Transaction::noteAnimation(*animation);
    } else {
        property.set(value);
    }
}

void Layer::setOpacity(double opacity)
{
    change(m_opacity, "opacity", std::clamp(opacity, 0.0, 1.0));
}

void Layer::setScale(double scale)
{
    change(m_scale, "transform.scale", scale);
}

void Layer::setFrame(CGRect frame)
{
    // Compared before m_frame is overwritten. A pure move keeps the picture valid, so only a new
    // size asks for a redraw.
    const bool resized = frame.size.width != m_frame.size.width || frame.size.height != m_frame.size.height;
    m_frame = frame;
    if (resized && m_needsDisplayOnBoundsChange)
        setNeedsDisplay();
}

// A frame at (30, 10) sized 292 by 64 with the anchor at 0.5, 0.5 has its position at (176, 42).
CGPoint Layer::position() const
{
    return {m_frame.origin.x + m_anchorPoint.x * m_frame.size.width, m_frame.origin.y + m_anchorPoint.y * m_frame.size.height};
}

// Inverse of position(): the size stays and only the origin moves, so a size change has to be made
// before the position is set.
void Layer::setPosition(CGPoint position)
{
    m_frame.origin = {position.x - m_anchorPoint.x * m_frame.size.width, position.y - m_anchorPoint.y * m_frame.size.height};
}

void Layer::setMask(std::shared_ptr<Layer> mask)
{
    platform::check(mask.get() != this, "a layer cannot be its own mask");
    // A mask is drawn by clipToMaskAt() alone; left among some layer's sublayers it would be drawn
    // there as well. The by-value pointer keeps it alive while it leaves that tree.
    if (mask)
        mask->removeFromSuperlayer();
    m_mask = std::move(mask);
}

void Layer::addSublayer(const std::shared_ptr<Layer>& layer)
{
    platform::check(layer.get() != this, "a layer cannot be its own sublayer");
    // Leaving the old parent first keeps a layer in one list at a time; adding a layer that is
    // already here moves it to the top.
    layer->removeFromSuperlayer();
    layer->m_superlayer = weak_from_this();
    m_sublayers.push_back(layer);
}

void Layer::insertSublayerAbove(const std::shared_ptr<Layer>& layer, const Layer* sibling)
{
    platform::check(layer.get() != this, "a layer cannot be its own sublayer");
    layer->removeFromSuperlayer();
    layer->m_superlayer = weak_from_this();
    // Searched after the removal, since taking the layer out of this same list would shift the
    // places and invalidate the iterator.
    auto at = std::find_if(m_sublayers.begin(), m_sublayers.end(), [&](const auto& sublayer) { return sublayer.get() == sibling; });
    m_sublayers.insert(at == m_sublayers.end() ? at : at + 1, layer);
}

void Layer::removeFromSuperlayer()
{
    auto superlayer = m_superlayer.lock();
    if (!superlayer)
        return;
    auto& siblings = superlayer->m_sublayers;
    // The locked pointer above keeps the superlayer alive while its list is edited.
    siblings.erase(std::remove_if(siblings.begin(), siblings.end(), [this](const auto& layer) { return layer.get() == this; }),
        siblings.end());
    m_superlayer.reset();
}

void Layer::setContentsScale(CGFloat scale)
{
    // The scale divides pixel counts when contents are drawn, so zero must not get in.
    if (std::isfinite(scale) && scale > 0)
        m_contentsScale = scale;
}

std::optional<foundation::Value> Layer::valueForKey(const std::string& key) const
{
    auto found = m_values.find(key);
    if (found == m_values.end())
        return std::nullopt;
    return found->second;
}

void Layer::setValueForKey(const std::string& key, std::optional<foundation::Value> value)
{
    if (value)
        m_values.insert_or_assign(key, std::move(*value));
    else
        m_values.erase(key);
}

namespace {

// Layers marked for display, displayed in the pre-commit phase of the next commit of the tree.
struct PendingDisplay {
    // Weak, so a mark does not keep a layer alive: one destroyed before the commit is passed over.
    std::vector<std::weak_ptr<Layer>> layers;
    bool handlerAdded = false;
};

PendingDisplay& pendingDisplay()
{
    // Allocated on first use and never freed, so the list stays valid while statics are destroyed
    // at exit.
    static auto* shared = new PendingDisplay;
    return *shared;
}

void displayPending()
{
    auto& pending = pendingDisplay();
    // Reset before anything is displayed, so that a layer marked during the loop registers a new
    // handler.
    pending.handlerAdded = false;
    // Displaying may mark more layers: those wait for the next commit.
    auto layers = std::move(pending.layers);
    pending.layers.clear();
    for (const auto& weak : layers) {
        // A layer that was displayed directly after being marked is no longer marked, and is not
        // drawn a second time.
        if (auto layer = weak.lock())
            layer->displayIfNeeded();
    }
}

void scheduleDisplay()
{
    // One handler serves all marked layers. The flag also stays set while the queued block below
    // waits, so marks made meanwhile just join the list.
    auto& pending = pendingDisplay();
    if (pending.handlerAdded)
        return;
    pending.handlerAdded = true;
    if (!Transaction::addCommitHandler(displayPending, TransactionPhase::PreCommit)) {
        // Marked during a commit past its pre-commit phase: the next commit displays it.
        dispatch::Queue::main()->async([] {
            Transaction::addCommitHandler(displayPending, TransactionPhase::PreCommit);
        });
    }
}

// Pixels of a contents picture: a side past the bitmap limit, or not finite, is no picture.
std::optional<std::pair<int, int>> contentsPixels(CGSize size, CGFloat scale)
{
    // Rounded up so that a part pixel at the edge is kept: 10.2 points at scale 2 give 21 pixels.
    // The limits are tested before the conversion, as a double outside the range of int has no
    // defined result.
    const double width = std::ceil(size.width * scale), height = std::ceil(size.height * scale);
    if (!std::isfinite(width) || !std::isfinite(height) || width < 1 || height < 1 || width > graphics::Bitmap::kMaxSide
        || height > graphics::Bitmap::kMaxSide)
        return std::nullopt;
    return std::pair{int(width), int(height)};
}

} // namespace

void Layer::setNeedsDisplay()
{
    // A hook that does not call the `super` it is handed leaves the layer unmarked.
    if (m_runtimeClass && m_runtimeClass->setNeedsDisplay)
        m_runtimeClass->setNeedsDisplay(*this, [this] { ownSetNeedsDisplay(); });
    else
        ownSetNeedsDisplay();
}

void Layer::ownSetNeedsDisplay()
{
    // Set even when the layer is already marked, so a full mark widens an earlier partial one;
    // only the queueing below is skipped.
    m_dirtyRect = bounds();
    if (m_needsDisplay)
        return;
    m_needsDisplay = true;
    pendingDisplay().layers.push_back(weak_from_this());
    scheduleDisplay();
}

void Layer::setNeedsDisplayInRect(CGRect rect)
{
    // Worked out before setNeedsDisplay(), which overwrites the dirty rectangle with the whole
    // bounds. On a layer already marked the new rectangle is joined to the old one.
    const CGRect dirty = m_needsDisplay ? CGRectUnion(m_dirtyRect, rect) : rect;
    setNeedsDisplay();
    m_dirtyRect = dirty;
}

void Layer::displayIfNeeded()
{
    if (m_needsDisplay)
        display();
}

void Layer::display()
{
    // Marks set while displaying ask for another display.
    m_needsDisplay = false;
    if (m_runtimeClass && m_runtimeClass->display)
        m_runtimeClass->display(*this, [this] { ownDisplay(); });
    else
        ownDisplay();
    // Cleared after the drawing, so that drawing code can still read dirtyRect().
    m_dirtyRect = CGRectZero;
}

void Layer::ownDisplay()
{
    // A delegate that answers true has dealt with the contents itself, and m_contents is left as
    // it set it.
    if (auto delegate = m_delegate.lock(); delegate && delegate->displayLayer(*this))
        return;
    const auto pixels = contentsPixels(m_frame.size, m_contentsScale);
    // A layer with no usable size drops its old picture; otherwise the stale one would be
    // stretched or placed at the next render.
    if (!pixels) {
        m_contents.reset();
        return;
    }
    auto bitmap = graphics::Bitmap::create(pixels->first, pixels->second);
    if (!bitmap.ok()) {
        m_contents.reset();
        return;
    }
    {
        // The inner scope ends the context before the bitmap it draws into is moved away and
        // frozen.
        graphics::CairoDrawingContext context(*bitmap, m_contentsScale);
        drawInContext(context);
    }
    m_contents = graphics::Bitmap::freeze(std::move(*bitmap));
}

void Layer::drawInContext(graphics::DrawingContext& context)
{
    if (m_runtimeClass && m_runtimeClass->drawInContext)
        m_runtimeClass->drawInContext(*this, context, [this, &context] { ownDrawInContext(context); });
    else
        ownDrawInContext(context);
}

void Layer::ownDrawInContext(graphics::DrawingContext& context)
{
    // Without a delegate nothing is drawn, and display() ends with a blank picture.
    if (auto delegate = m_delegate.lock())
        delegate->drawLayer(*this, context);
}

// A layer without a superlayer runs on media time. That includes a mask, which therefore does not
// follow the speed or offset of the layer it masks.
double Layer::superlayerTime(double mediaTime) const
{
    auto superlayer = m_superlayer.lock();
    return superlayer ? superlayer->localTime(mediaTime) : mediaTime;
}

double Layer::localTime(double mediaTime) const
{
    // With begin time 10, speed 2 and offset 0.5, a superlayer time of 12 becomes (12 - 10) * 2 +
    // 0.5 = 4.5.
    return (superlayerTime(mediaTime) - m_beginTime) * m_speed + m_timeOffset;
}

// Undoes localTime() step by step up to the root: the 4.5 of a layer with begin 10, speed 2 and
// offset 0.5 goes back to 12.
double Layer::mediaTimeOfLocal(double local) const
{
    // A layer whose time stands still maps every media time to one of its own: take its begin.
    const double outer = m_speed != 0 ? (local - m_timeOffset) / m_speed + m_beginTime : m_beginTime;
    auto superlayer = m_superlayer.lock();
    return superlayer ? superlayer->mediaTimeOfLocal(outer) : outer;
}

double Layer::convertTime(double time, const Layer* layer) const
{
    // Media time is the common ground, so the two layers need not be in the same tree.
    const double media = layer ? layer->mediaTimeOfLocal(time) : time;
    return localTime(media);
}

void Layer::addAnimation(const std::shared_ptr<const LayerAnimation>& animation, const std::string& key)
{
    if (!animation)
        return;
    // The copy cuts the tie to the caller's object, whose later changes have no effect here, and
    // lets the begin time be filled in.
    auto copied = animation->copy();
    const double now = CACurrentMediaTime();
    // A begin time of 0 stands for now. It is stored in the layer's time, as the end time is
    // compared with local times later.
    if (copied->beginTime() == 0)
        copied->setBeginTime(localTime(now));
    auto existing = std::find_if(m_animations.begin(), m_animations.end(), [&](const auto& entry) { return entry.key == key; });
    // The replacement goes to the end of the list, so it is applied after the animations already
    // there.
    if (existing != m_animations.end())
        m_animations.erase(existing);
    m_animations.push_back({key, copied});
    // The transaction's completion waits for the animation's end, in media time; one held all but for ever (a
    // duration of the largest double, as a held drawing uses) holds it no more than one held for ever does.
    constexpr double kLongestAwaitedSeconds = 1e9;
    // Converted so that the layers' speeds count: one second of local time at speed 2 holds the
    // transaction for half a second.
    const double end = mediaTimeOfLocal(copied->endTime());
    if (std::isfinite(end) && end > now && end - now < kLongestAwaitedSeconds)
        Transaction::noteDuration(dispatch::durationFromSeconds(end - now));
}

// Run by the calls that read the list, hence the mutable list in a const method. presentation()
// skips ended entries without erasing them, since it may be asked about a time other than now.
void Layer::pruneEndedAnimations() const
{
    const double local = localTime(CACurrentMediaTime());
    std::erase_if(m_animations, [local](const KeyedAnimation& entry) {
        return entry.animation->isRemovedOnCompletion() && local >= entry.animation->endTime();
    });
}

std::vector<std::string> Layer::animationKeys() const
{
    pruneEndedAnimations();
    std::vector<std::string> keys;
    for (const auto& entry : m_animations)
        keys.push_back(entry.key);
    return keys;
}

std::shared_ptr<const LayerAnimation> Layer::animationForKey(const std::string& key) const
{
    pruneEndedAnimations();
    for (const auto& entry : m_animations) {
        if (entry.key == key)
            return entry.animation;
    }
    return nullptr;
}

void Layer::removeAnimationForKey(const std::string& key)
{
    std::erase_if(m_animations, [&](const KeyedAnimation& entry) { return entry.key == key; });
}

void Layer::removeAllAnimations()
{
    m_animations.clear();
}

PresentedProperties Layer::presentation(double mediaTime) const
{
    PresentedProperties properties;
    properties.transform = m_transform;
    // Now exactly when asked for now: seconds as a double would round the clock's nanoseconds.
    const bool now = mediaTime == CACurrentMediaTime();
    properties.opacity = now ? m_opacity.presentationValue() : m_opacity.presentationValueAt(timePointOfMediaTime(mediaTime));
    properties.position = position();
    properties.bounds = bounds();
    properties.contents = m_contents;
    properties.shadowOpacity = m_shadowOpacity;
    // The subclass adds its values before the loop, so that the animations find them to act on.
    presentOwnProperties(properties);
    const double local = localTime(mediaTime);
    for (const auto& entry : m_animations) {
        // One that ended and goes on completion shows nothing, whether or not it has left yet.
        if (entry.animation->isRemovedOnCompletion() && local >= entry.animation->endTime())
            continue;
        // Applied in the order added, each on the result of those before it.
        entry.animation->apply(local, properties);
    }
    return properties;
}

std::shared_ptr<Layer> Layer::makeEmptyCopy() const
{
    // The copy constructor is protected, out of reach of make_shared. All fields are copied, links
    // included; presentationLayer() cuts those that must not be shared.
    return std::shared_ptr<Layer>(new Layer(*this));
}

std::shared_ptr<Layer> Layer::presentationLayer() const
{
    const auto presented = presentation(CACurrentMediaTime());
    auto copy = makeEmptyCopy();
    copy->m_superlayer.reset();
    // The sublayers still name the original as their superlayer, so the copy must not list them.
    copy->m_sublayers.clear();
    copy->m_animations.clear();
    copy->m_needsDisplay = false;
    copy->m_transform = presented.transform;
    copy->m_opacity.set(presented.opacity);
    copy->m_scale.set(presentationScale());
    // The size goes first, because setPosition() derives the origin from it.
    copy->m_frame.size = presented.bounds.size;
    copy->setPosition(presented.position);
    copy->m_contents = presented.contents;
    return copy;
}

namespace {

// Where contents of `size` points go in `bounds` under `gravity`.
CGRect placeContents(CGSize size, CGRect bounds, ContentsGravity gravity)
{
    // An empty picture is sent to the bounds here, which also keeps the divisions below from
    // meeting a zero.
    if (gravity == ContentsGravity::Resize || size.width <= 0 || size.height <= 0)
        return bounds;
    if (gravity == ContentsGravity::Left)
        return CGRectMake(bounds.origin.x, bounds.origin.y + (bounds.size.height - size.height) / 2, size.width, size.height);
    double scale = 1;
    if (gravity != ContentsGravity::Center) {
        // Contents of 100 by 50 in bounds of 200 by 200 give 2 across and 4 down. ResizeAspect
        // takes 2, for 200 by 100 placed 50 down; ResizeAspectFill takes 4, for 400 by 200
        // starting at x = -100.
        const double across = bounds.size.width / size.width, down = bounds.size.height / size.height;
        scale = gravity == ContentsGravity::ResizeAspect ? std::min(across, down) : std::max(across, down);
    }
    const CGFloat width = size.width * scale, height = size.height * scale;
    return CGRectMake(bounds.origin.x + (bounds.size.width - width) / 2, bounds.origin.y + (bounds.size.height - height) / 2,
        width, height);
}

} // namespace

void Layer::drawOwnContents(graphics::DrawingContext& context) const
{
    if (m_contents) {
        // Pixels back to points: a picture 584 pixels wide at scale 2 takes 292 points.
        const CGSize size{m_contents->width() / m_contentsScale, m_contents->height() / m_contentsScale};
        context.drawImage(*m_contents, placeContents(size, bounds(), m_contentsGravity));
    }
    if (m_contentDrawer) {
        // Saved and restored so that clips, colours or transforms set by the drawer do not reach
        // the sublayers and border.
        context.save();
        m_contentDrawer(context, bounds());
        context.restore();
    }
}

void Layer::render(graphics::DrawingContext& context) const
{
    // The clock is read once and handed down, so the whole tree is drawn at one instant.
    renderAt(context, CACurrentMediaTime());
}

void Layer::render(graphics::DrawingContext& context, double mediaTime) const
{
    renderAt(context, mediaTime);
}

void Layer::clipToMask(graphics::DrawingContext& context) const
{
    clipToMaskAt(context, CACurrentMediaTime());
}

// Needs a context already in this layer's own coordinates. The mask is rendered as a tree of its
// own into a bitmap, so its animations and sublayers count too.
void Layer::clipToMaskAt(graphics::DrawingContext& context, double mediaTime) const
{
    if (!m_mask)
        return;
    // The mask is drawn at the device's pixels, so its edge is as sharp as the layer's.
    const CGPoint origin = context.convertPointToDeviceSpace(CGPointMake(0, 0));
    // A width of 100 points whose corners land 200 device pixels apart gives a scale of 2, and so
    // a mask bitmap 200 pixels wide.
    const CGPoint corner = context.convertPointToDeviceSpace(CGPointMake(m_frame.size.width, m_frame.size.height));
    const CGFloat deviceScale = m_frame.size.width > 0 ? std::abs(corner.x - origin.x) / m_frame.size.width : 1;
    if (auto pixels = contentsPixels(m_frame.size, deviceScale > 0 ? deviceScale : 1)) {
        if (auto maskBitmap = graphics::Bitmap::create(pixels->first, pixels->second); maskBitmap.ok()) {
            {
                graphics::CairoDrawingContext maskContext(*maskBitmap, deviceScale > 0 ? deviceScale : 1);
                m_mask->renderAt(maskContext, mediaTime);
            }
            context.clipToMask(*maskBitmap, bounds());
        }
    }
}

void Layer::renderAt(graphics::DrawingContext& context, double mediaTime) const
{
    if (m_hidden)
        return;
    const auto presented = presentation(mediaTime);
    context.save();
    // An animation of the bounds draws the layer at the size it presents; its contents keep their gravity.
    const CGRect shown = CGRectMake(0, 0, presented.bounds.size.width, presented.bounds.size.height);
    const CGFloat anchorX = m_anchorPoint.x * shown.size.width, anchorY = m_anchorPoint.y * shown.size.height;
    // Transform and scale sit between a move to the position and a move back by the anchor, so the
    // anchor point stays put. At position (176, 42) with an anchor offset of (146, 32) and scale
    // 2, the layer's corner lands at (-116, -22).
    context.translate(presented.position.x, presented.position.y);
    if (!CATransform3DIsIdentity(presented.transform))
        context.concatenateTransform(CATransform3DGetAffineTransform(presented.transform));
    const double scale = mediaTime == CACurrentMediaTime() ? m_scale.presentationValue()
                                                            : m_scale.presentationValueAt(timePointOfMediaTime(mediaTime));
    if (scale != 1)
        context.scale(scale, scale);
    context.translate(-anchorX, -anchorY);
    // setOpacity() limits only the model value; an animation's result is limited here.
    context.setAlpha(std::clamp(presented.opacity, 0.0, 1.0));
    // Comes before all drawing, so that background, contents, sublayers and border are all cut by
    // the mask.
    clipToMaskAt(context, mediaTime);
    if (m_backgroundColor) {
        context.setFillColor(*m_backgroundColor);
        context.beginPath();
        context.addRoundedRect(shown, m_cornerRadius, m_cornerCurve);
        context.fillPath();
    }
    // The clip follows the background, which already has this shape, and lasts until the closing
    // restore().
    if (m_masksToBounds) {
        context.beginPath();
        context.addRoundedRect(shown, m_cornerRadius, m_cornerCurve);
        context.clipToPath();
    }
    // presentation() starts from m_contents, so a different pointer means an animation put its own
    // picture there, or none.
    if (presented.contents != m_contents) {
        // An animation of the contents shows its picture in place of the layer's own.
        if (presented.contents) {
            const CGSize size{presented.contents->width() / m_contentsScale, presented.contents->height() / m_contentsScale};
            context.drawImage(*presented.contents, placeContents(size, shown, m_contentsGravity));
        }
    } else {
        drawPresentedContents(context, presented);
    }
    std::vector<const Layer*> ordered;
    for (const auto& sublayer : m_sublayers)
        ordered.push_back(sublayer.get());
    // Sorts a list of borrowed pointers, so the order of m_sublayers, which decides among equal z
    // positions, is left alone.
    std::stable_sort(ordered.begin(), ordered.end(), [](const Layer* a, const Layer* b) { return a->m_zPosition < b->m_zPosition; });
    if (!ordered.empty()) {
        // Keeps the sublayer transform and the flip away from the border drawn afterwards.
        context.save();
        if (!CATransform3DIsIdentity(m_sublayerTransform)) {
            context.translate(anchorX, anchorY);
            context.concatenateTransform(CATransform3DGetAffineTransform(m_sublayerTransform));
            context.translate(-anchorX, -anchorY);
        }
        if (m_geometryFlipped) {
            // Maps y to height - y: in a layer 64 high, a sublayer point at y = 10 is drawn at 54.
            context.translate(0, shown.size.height);
            context.scale(1, -1);
        }
        for (const Layer* sublayer : ordered)
            sublayer->renderAt(context, mediaTime);
        context.restore();
    }
    if (m_borderWidth > 0 && m_borderColor) {
        const CGFloat inset = m_borderWidth / 2;
        context.setStrokeColor(*m_borderColor);
        context.setLineWidth(m_borderWidth);
        context.beginPath();
        context.addRoundedRect(CGRectInset(shown, inset, inset), std::max(m_cornerRadius - inset, CGFloat(0)), m_cornerCurve);
        context.strokePath();
    }
    context.restore();
}

} // namespace platform::quartz
