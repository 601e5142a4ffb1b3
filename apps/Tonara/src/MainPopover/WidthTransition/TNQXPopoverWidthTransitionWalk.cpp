// TNQXPopoverWidthTransition's layer walk: each captured layer carried from what it showed to where it is now:
// moved, appearing or vanishing with its slot or its neighbour, faded, reshaped and unmasked gradually, its drawing
// kept from stretching, and stand-ins for labels and views that went.
#include <algorithm>
#include <cmath>

#include "platform/AppKit/ClipView.h"
#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"
#include "platform/QuartzCore/KeyframeAnimation.h"
#include "platform/QuartzCore/LayerSnapshot.h"
#include "platform/QuartzCore/ShapeLayer.h"
#include "platform/QuartzCore/SpringAnimation.h"

#include "QXInfo.h"
#include "QXLabelView.h"
#include "QXMarkupClipMaskLayer.h"
#include "QXView.h"
#include "TNQXCompactExpandingSlotView.h"
#include "TNQXContainerView.h"
#include "TNQXPopoverColumns.h"
#include "TNQXPopoverWidthTransition.h"
#include "TNQXPopupMenuHostView.h"
#include "TNQXTransitionLayerTree.h"

using platform::appkit::View;
using platform::quartz::AnimationValue;
using platform::quartz::Layer;

struct TNQXPopoverWidthTransition::WalkInputs {
    TNQXTransitionLayerTree tree;
    ExclusionSet excluded;
    TNQXProgressSamples samples;
};

namespace {

// The same limit as LayerState::shown uses: an opacity of 0.001 counts as invisible, and a smaller
// change of opacity gets no fade.
constexpr double kOpacityThreshold = 0.001;
// Per coordinate, so a layer that ends 0.005 away from its start is treated as unmoved and gets no
// animation.
constexpr double kGeometryThreshold = 0.01;
// Half a unit of width, coarser than the geometry threshold: it decides whether a view fills its
// slot and whether a drawing grows or shrinks, where rounding in layout must not tip the answer.
constexpr double kSpanThreshold = 0.5;
// The platform's "left" layer contents placement: the drawing keeps its place against the left edge.
constexpr int64_t kLeftContentsPlacement = 10;
// Stretches only a line through the middle: the rounded ends keep their size while the bounds change.
const CGRect kMiddleStretch = CGRectMake(0.5, 0, 0, 1);

bool pointsDiffer(CGPoint a, CGPoint b)
{
    return std::abs(a.x - b.x) > kGeometryThreshold || std::abs(a.y - b.y) > kGeometryThreshold;
}

bool framesDiffer(CGRect a, CGRect b)
{
    return std::abs(a.origin.x - b.origin.x) > kGeometryThreshold || std::abs(a.origin.y - b.origin.y) > kGeometryThreshold
        || std::abs(a.size.width - b.size.width) > kGeometryThreshold || std::abs(a.size.height - b.size.height) > kGeometryThreshold;
}

bool skipsTransition(const Layer& layer)
{
    // A layer without the key, or with a value that has no boolean reading, counts as unmarked and
    // takes part.
    const auto value = layer.valueForKey(TNQXPopoverWidthTransition::kSkipsKey);
    return value && value->boolValue().value_or(false);
}

bool isClipView(const View* view)
{
    return dynamic_cast<const platform::appkit::ClipView*>(view) != nullptr;
}

// A list row or a clip view: its vertical movement is animated apart, for a scroll to drop.
bool isScrolledPart(const View* view)
{
    if (!view)
        return false;
    if (isClipView(view))
        return true;
    // A row is recognised by its depth alone: its grandparent must be the clip view, with one view
    // between them. A view nested deeper inside a row is not a scrolled part and moves with its
    // row.
    auto superview = view->superview();
    auto above = superview ? superview->superview() : nullptr;
    return isClipView(above.get());
}

bool sameDrawnValue(const std::optional<platform::foundation::Value>& a, const std::optional<platform::foundation::Value>& b)
{
    // Two missing values count as equal, while one missing value differs from any present one.
    if (!a || !b)
        return !a && !b;
    return *a == *b;
}

} // namespace

std::shared_ptr<platform::quartz::LayerAnimation> TNQXPopoverWidthTransition::spring(const std::string& keyPath, AnimationValue from,
    AnimationValue to) const
{
    auto animation = platform::quartz::SpringAnimation::animationWithKeyPath(keyPath);
    animation->setStiffness(m_spring.spring.stiffness);
    animation->setDamping(m_spring.spring.damping);
    animation->setMass(m_spring.spring.mass);
    animation->setInitialVelocity(0);
    animation->setFromValue(std::move(from));
    animation->setToValue(std::move(to));
    // The settling time follows from stiffness, damping, mass and initial velocity, so it is read
    // only after all four are set.
    animation->setDuration(animation->settlingDuration());
    // Filling backwards shows the from value before the animation begins. Nothing is held after
    // the end, so the layer then shows its model value, which must already be the final one.
    animation->setFillMode(platform::quartz::FillMode::Backwards);
    return animation;
}

void TNQXPopoverWidthTransition::runLayerWalk(double dx)
{
    auto window = m_window.lock();
    const auto& content = window->contentView();
    WalkInputs inputs{TNQXTransitionLayerTree(*content), chromeExclusions(), m_spring.progressSamples(m_startFrame.size.width, m_endFrame.size.width)};
    const auto& root = inputs.tree.root();
    if (!root)
        return;
    // Set before the recursion, which reads it for top-level layers.
    m_walkDx = dx;
    for (const auto& child : inputs.tree.children(*root))
        animateLayerTree(inputs, child, true);
}

void TNQXPopoverWidthTransition::animateLayerTree(const WalkInputs& inputs, const std::shared_ptr<Layer>& layer, bool topLevel)
{
    if (std::find(inputs.excluded.begin(), inputs.excluded.end(), layer.get()) != inputs.excluded.end() || skipsTransition(*layer))
        return;
    auto found = m_startLayers.find(layer.get());
    const LayerState* state = found == m_startLayers.end() ? nullptr : &found->second;
    // Only the direct children of the root take the shift. Deeper positions are relative to a
    // parent that already carries it, so adding it again would move them twice.
    const double dx = topLevel ? m_walkDx : 0;
    const bool shown = inputs.tree.shownNow(*layer);
    // Invisible at both ends, or invisible now and never captured: there is nothing to show, and
    // the whole subtree is passed over.
    if (!shown && (!state || !state->shown()))
        return;
    const bool ownLayer = inputs.tree.view(*layer) != nullptr;
    // A view that was showing and is now hidden is replaced by a picture of itself, and its
    // subtree is then not walked. If no picture can be made, the layer falls through to the
    // ordinary animations below.
    if (state && state->shown() && inputs.tree.hiddenNow(*layer) && ownLayer) {
        if (animateVanishingView(inputs, layer, *state, dx))
            return;
    }
    // A layer captured under a hidden ancestor was not on screen, so its old state is no starting
    // point. Its children are still visited, but neither it nor its mask is animated. A layer with
    // no captured state also gets no animation itself, though both its children and its mask are
    // visited.
    const bool walkOnly = state && !state->ancestorsShown;
    if (state && !walkOnly) {
        // Must precede animateOpacity: holdDrawing, reached from here, fills m_heldStandIns, which
        // the fade consults to choose its target.
        animateGeometry(inputs, layer, *state, dx);
        animateOpacity(inputs, layer, *state);
        animatePath(inputs, *layer, *state);
        animateMask(inputs, layer, *state);
    }
    for (const auto& child : inputs.tree.children(*layer))
        animateLayerTree(inputs, child, false);
    if (walkOnly)
        return;
    // A mask that was captured is animated here like any other layer, which is why animateMask
    // leaves it alone. A mask that animateMask has just added has no captured state, so it is not
    // animated a second time.
    if (const auto& mask = layer->mask())
        animateLayerTree(inputs, mask, false);
}

// Fades out a picture of the view, drawn at its captured bounds, while it travels with its slot or
// its nearest usable neighbour. Returns false, having added nothing, when the layer has no parent
// or view or the picture cannot be made; the caller then animates the layer itself.
bool TNQXPopoverWidthTransition::animateVanishingView(const WalkInputs& inputs, const std::shared_ptr<Layer>& layer, const LayerState& state, double dx)
{
    auto superlayer = inputs.tree.parent(*layer);
    auto view = inputs.tree.view(*layer);
    if (!superlayer || !view)
        return false;
    auto snapshot = platform::quartz::renderLayerSnapshot(*layer, state.bounds, backingScale(*layer, view.get()),
        layer->isGeometryFlipped() || view->isFlipped());
    if (!snapshot)
        return false;
    const CGPoint start{state.position.x + dx, state.position.y};
    CGPoint displacement{0, 0};
    if (auto slot = slotGeometry(inputs, *layer, state, true)) {
        const CGPoint anchor = layer->anchorPoint();
        // Positions are those of the anchor point, so a change of size moves them too. With anchor
        // 0.5, a frame going from x 0, width 100 to x 0, width 60 gives 0 + 0.5 * (60 - 100) =
        // -20.
        displacement = {slot->second.origin.x - slot->first.origin.x + anchor.x * (slot->second.size.width - slot->first.size.width),
            slot->second.origin.y - slot->first.origin.y + anchor.y * (slot->second.size.height - slot->first.size.height)};
    } else if (auto moved = siblingDisplacement(inputs, *layer)) {
        displacement = *moved;
    }
    const CGPoint end{start.x + displacement.x, start.y + displacement.y};
    auto container = platform::quartz::makeProxyLayer(*layer, snapshot, backingScale(*layer, view.get()), state.bounds, end,
        CGRectMake(0, 0, state.bounds.size.width, state.bounds.size.height));
    container->setMasksToBounds(false);
    container->setOpacity(0);
    superlayer->insertSublayerAbove(container, layer.get());
    m_standIns.push_back(container);
    addAnimation(*container, spring("position", start, end), "tnWidthPosition");
    if (auto easing = opacityEasing(inputs, *layer)) {
        auto fade = platform::quartz::KeyframeAnimation::animationWithKeyPath("opacity");
        std::vector<AnimationValue> values;
        // One opacity for each progress sample, so the values pair up with the key times taken
        // from the same samples.
        for (double progress : inputs.samples.progress)
            values.emplace_back((*easing)(progress));
        fade->setValues(std::move(values));
        fade->setKeyTimes(inputs.samples.keyTimes);
        fade->setDuration(inputs.samples.duration);
        fade->setFillMode(platform::quartz::FillMode::Backwards);
        addAnimation(*container, fade, "tnWidthOpacity");
    } else {
        addAnimation(*container, spring("opacity", state.opacity, 0.0), "tnWidthOpacity");
    }
    return true;
}

// Gives the start and end frames, in the slot's coordinates, of a layer lying directly in a
// compact-expanding slot. One end is known, the captured frame when vanishing and the present
// frame when appearing, and the other is derived from the slot's width at that time; y and height
// stay the same. Empty when the parent is no such slot or was not captured.
std::optional<std::pair<CGRect, CGRect>> TNQXPopoverWidthTransition::slotGeometry(const WalkInputs& inputs, const Layer& layer,
    const LayerState& state, bool vanishing) const
{
    auto superlayer = inputs.tree.parent(layer);
    if (!superlayer)
        return std::nullopt;
    auto slotView = inputs.tree.view(*superlayer);
    if (!dynamic_cast<TNQXCompactExpandingSlotView*>(slotView.get()))
        return std::nullopt;
    auto captured = m_startLayers.find(superlayer.get());
    if (captured == m_startLayers.end())
        return std::nullopt;
    const double oldSlot = captured->second.bounds.size.width;
    const double newSlot = inputs.tree.bounds(*superlayer).size.width;
    const CGPoint anchor = layer.anchorPoint();
    if (vanishing) {
        const CGRect start = CGRectMake(state.position.x - anchor.x * state.bounds.size.width, state.position.y - anchor.y * state.bounds.size.height,
            state.bounds.size.width, state.bounds.size.height);
        // A view that filled the old slot, within 0.5, keeps filling it; any other keeps its width
        // and ends against the slot's right edge. For a slot going from 100 to 60, a view 100 wide
        // ends at x 0, width 60, and one 40 wide ends at x 20.
        const CGRect end = std::abs(start.size.width - oldSlot) <= kSpanThreshold
            ? CGRectMake(0, start.origin.y, std::max(newSlot, 0.0), start.size.height)
            : CGRectMake(newSlot - start.size.width, start.origin.y, start.size.width, start.size.height);
        return std::pair{start, end};
    }
    const CGPoint position = inputs.tree.position(layer);
    const CGRect bounds = inputs.tree.bounds(layer);
    const CGRect end = CGRectMake(position.x - anchor.x * bounds.size.width, position.y - anchor.y * bounds.size.height, bounds.size.width, bounds.size.height);
    // The mirror case for appearing: the present width is compared with the new slot and the start
    // is laid out in the old one. With the slot going from 100 to 60, a view now 40 wide starts at
    // x 60.
    const CGRect start = std::abs(end.size.width - newSlot) <= kSpanThreshold
        ? CGRectMake(0, end.origin.y, std::max(oldSlot, 0.0), end.size.height)
        : CGRectMake(oldSlot - end.size.width, end.origin.y, end.size.width, end.size.height);
    return std::pair{start, end};
}

// Tells how far a neighbour has moved since capture, for a layer that has no usable place of its
// own at one end. Later siblings are tried first, nearest first, then earlier ones, nearest first;
// empty when none qualifies.
std::optional<CGPoint> TNQXPopoverWidthTransition::siblingDisplacement(const WalkInputs& inputs, const Layer& layer) const
{
    auto superlayer = inputs.tree.parent(layer);
    if (!superlayer)
        return std::nullopt;
    const auto siblings = inputs.tree.children(*superlayer);
    auto at = std::find_if(siblings.begin(), siblings.end(), [&](const auto& sibling) { return sibling.get() == &layer; });
    if (at == siblings.end())
        return std::nullopt;
    std::vector<std::pair<std::shared_ptr<Layer>, bool>> candidates;   // (layer, before the layer)
    for (auto next = at + 1; next != siblings.end(); ++next)
        candidates.emplace_back(*next, false);
    // The iterator is stepped back before it is read, so the layer itself is not among the
    // candidates.
    for (auto previous = at; previous != siblings.begin();)
        candidates.emplace_back(*--previous, true);
    for (const auto& [candidate, before] : candidates) {
        auto captured = m_startLayers.find(candidate.get());
        if (captured == m_startLayers.end())
            continue;
        const LayerState& was = captured->second;
        const CGRect bounds = inputs.tree.bounds(*candidate);
        // A neighbour that is hidden or has no height at either end has no reliable place, so the
        // next candidate is tried.
        if (was.hidden || inputs.tree.hiddenNow(*candidate) || !(was.bounds.size.height > 0) || !(bounds.size.height > 0))
            continue;
        const CGPoint anchor = candidate->anchorPoint();
        const CGPoint position = inputs.tree.position(*candidate);
        // A later sibling is measured at its origin corner, an earlier one at its far corner, the
        // side facing the layer. An earlier sibling at y 0 growing from height 20 to 30 thus gives
        // a displacement of 10, although its origin stayed put.
        const double share = before ? 1 : 0;
        const CGPoint oldCorner{was.position.x - anchor.x * was.bounds.size.width + share * was.bounds.size.width,
            was.position.y - anchor.y * was.bounds.size.height + share * was.bounds.size.height};
        const CGPoint newCorner{position.x - anchor.x * bounds.size.width + share * bounds.size.width,
            position.y - anchor.y * bounds.size.height + share * bounds.size.height};
        return CGPoint{newCorner.x - oldCorner.x, newCorner.y - oldCorner.y};
    }
    return std::nullopt;
}

void TNQXPopoverWidthTransition::animateGeometry(const WalkInputs& inputs, const std::shared_ptr<Layer>& layer, const LayerState& state, double dx)
{
    const CGPoint now = inputs.tree.position(*layer);
    const CGRect bounds = inputs.tree.bounds(*layer);
    const bool hiddenNow = inputs.tree.hiddenNow(*layer);
    const double oldHeight = state.bounds.size.height, newHeight = bounds.size.height;
    enum class Case { Move, Appear, Vanish };
    // Zero height counts as absent, much like hidden. For a layer visible at both ends, height 0
    // to 24 is Appear, 24 to 0 is Vanish and 24 to 30 is Move. Hidden at both ends stays Move.
    Case which = Case::Move;
    if (state.hidden) {
        which = hiddenNow || (newHeight == 0 && oldHeight > 0) ? Case::Move : Case::Appear;
    } else if (oldHeight == 0) {
        if (!hiddenNow)
            which = newHeight > 0 ? Case::Appear : Case::Move;
        else
            which = newHeight > 0 ? Case::Move : Case::Vanish;
    } else if (hiddenNow) {
        which = Case::Vanish;
    } else if (oldHeight > 0 && newHeight == 0) {
        which = Case::Vanish;
    }
    const CGPoint start{state.position.x + dx, state.position.y};
    CGPoint from = start, to = now;
    CGRect fromBounds = state.bounds, toBounds = bounds;
    const CGPoint anchor = layer->anchorPoint();
    // Turns a pair of frames into anchor-point positions and bounds. The bounds origin is taken
    // from the layer's own bounds, since a frame says nothing about it.
    auto placeFrames = [&](const std::pair<CGRect, CGRect>& frames, CGRect ownBounds) {
        from = {frames.first.origin.x + anchor.x * frames.first.size.width, frames.first.origin.y + anchor.y * frames.first.size.height};
        to = {frames.second.origin.x + anchor.x * frames.second.size.width, frames.second.origin.y + anchor.y * frames.second.size.height};
        fromBounds = CGRectMake(ownBounds.origin.x, ownBounds.origin.y, frames.first.size.width, frames.first.size.height);
        toBounds = CGRectMake(ownBounds.origin.x, ownBounds.origin.y, frames.second.size.width, frames.second.size.height);
    };
    if (which == Case::Appear) {
        if (auto slot = slotGeometry(inputs, *layer, state, false)) {
            placeFrames(*slot, bounds);
        } else {
            const CGPoint d = siblingDisplacement(inputs, *layer).value_or(CGPoint{0, 0});
            // Starts where the layer would have been had it moved along with its neighbour: if
            // that went 30 to the right, the layer starts 30 to the left of its present place.
            // Without a neighbour it appears in place, at its final size.
            from = {now.x - d.x, now.y - d.y};
            fromBounds = bounds;
        }
    } else if (which == Case::Vanish) {
        if (auto slot = slotGeometry(inputs, *layer, state, true)) {
            placeFrames(*slot, state.bounds);
        } else {
            const CGPoint d = siblingDisplacement(inputs, *layer).value_or(CGPoint{0, 0});
            // Leaves with its neighbour and keeps its old size, so it is not squeezed towards its
            // collapsed bounds on the way out.
            to = {start.x + d.x, start.y + d.y};
            toBounds = state.bounds;
        }
    }
    const auto view = inputs.tree.view(*layer);
    const bool scrolled = isScrolledPart(view.get());
    // The second test matters when from and to coincide but the model position is elsewhere, as
    // for a vanishing layer without a neighbour. Without an animation it would jump to the model
    // position at once.
    if (pointsDiffer(from, to) || pointsDiffer(to, now)) {
        const CGPoint ownFrom = inputs.tree.layerSpace(*layer, from), ownTo = inputs.tree.layerSpace(*layer, to);
        if (scrolled) {
            addAnimation(*layer, spring("position.x", ownFrom.x, ownTo.x), "tnWidthPosition");
            if (std::abs(from.y - to.y) > kGeometryThreshold)
                addAnimation(*layer, spring("position.y", ownFrom.y, ownTo.y), "tnWidthPositionY");
        } else {
            addAnimation(*layer, spring("position", ownFrom, ownTo), "tnWidthPosition");
        }
    }
    if (framesDiffer(fromBounds, toBounds) || framesDiffer(toBounds, bounds)) {
        // For a clip view the bounds origin is the scroll offset, so size and origin get separate
        // animations and the origin one exists only when the offset changed.
        if (isClipView(view.get())) {
            addAnimation(*layer, spring("bounds.size", fromBounds.size, toBounds.size), "tnWidthBounds");
            if (std::abs(fromBounds.origin.y - toBounds.origin.y) > kGeometryThreshold)
                addAnimation(*layer, spring("bounds.origin", fromBounds.origin, toBounds.origin), "tnWidthBoundsOrigin");
        } else {
            addAnimation(*layer, spring("bounds", fromBounds, toBounds), "tnWidthBounds");
        }
        holdDrawing(inputs, layer, state, from, to, toBounds);
    }
}

// Gives the opacity as a function of the transition's progress, or nothing when the plain spring
// between old and new opacity should be used. The curves ignore the captured opacity altogether.
std::optional<std::function<double(double)>> TNQXPopoverWidthTransition::opacityEasing(const WalkInputs& inputs, const Layer& layer) const
{
    auto view = inputs.tree.view(layer);
    if (!view)
        return std::nullopt;
    if (dynamic_cast<TNQXColumnTitlesLayoutView*>(view->superview().get()))
        return [](double p) { return std::clamp((p - 0.4) / 0.6, 0.0, 1.0); };
    auto* markup = dynamic_cast<QXView*>(view.get());
    const auto& info = markup ? markup->vlInfo() : nullptr;
    if (info && info->boolForKey("qxWidthProgressEaseIn", false)) {
        // Expanded content comes in late and the other kind leaves early: at progress 0.5 both
        // stand at 0.125, the first rising to 1 and the second falling to 0.
        if (info->boolForKey("qxExpandedContent", false))
            return [](double p) { return p * p * p; };
        return [](double p) { return (1 - p) * (1 - p) * (1 - p); };
    }
    return std::nullopt;
}

void TNQXPopoverWidthTransition::animateOpacity(const WalkInputs& inputs, const std::shared_ptr<Layer>& layer, const LayerState& state)
{
    // A hidden layer cannot show its fade-out, so it is unhidden for the duration and noted in
    // m_revealed to be hidden again.
    if (layer->isHidden() && state.shown()) {
        layer->setHidden(false);
        m_revealed.push_back(layer);
    }
    const bool shown = inputs.tree.shownNow(*layer);
    double from = state.opacity;
    // A layer that was hidden starts from 0 whatever its opacity property said, as nothing of it
    // was on screen.
    if (shown)
        from = state.hidden ? 0 : state.opacity;
    else if (!state.shown())
        return;
    const double to = inputs.tree.opacityNow(*layer);
    // An unchanged opacity gets no fade, even where opacityEasing has a curve for the layer.
    if (std::abs(from - to) <= kOpacityThreshold)
        return;
    // The keys that animateGeometry has just added begin with the prefix, so they do not stop the
    // fade.
    for (const auto& key : layer->animationKeys()) {
        if (key.rfind("tnWidth", 0) != 0)
            return;   // Something else animates it: the transition does not fight it.
    }
    auto held = m_heldStandIns.find(layer.get());
    Layer& target = held != m_heldStandIns.end() ? *held->second : *layer;
    if (auto easing = opacityEasing(inputs, *layer)) {
        auto fade = platform::quartz::KeyframeAnimation::animationWithKeyPath("opacity");
        std::vector<AnimationValue> values;
        for (double progress : inputs.samples.progress)
            values.emplace_back((*easing)(progress));
        fade->setValues(std::move(values));
        fade->setKeyTimes(inputs.samples.keyTimes);
        fade->setDuration(inputs.samples.duration);
        fade->setFillMode(platform::quartz::FillMode::Backwards);
        fade->setCalculationMode(platform::quartz::CalculationMode::Linear);
        addAnimation(target, fade, "tnWidthOpacity");
    } else {
        addAnimation(target, spring("opacity", from, to), "tnWidthOpacity");
    }
}

void TNQXPopoverWidthTransition::animatePath(const WalkInputs&, Layer& layer, const LayerState& state)
{
    auto* shape = dynamic_cast<platform::quartz::ShapeLayer*>(&layer);
    // A path needs both ends: a shape that had none at capture or has none now simply shows its
    // present state.
    if (!shape || !state.path || !shape->path() || *state.path == *shape->path())
        return;
    addAnimation(layer, spring("path", *state.path, *shape->path()), "tnWidthPath");
}

void TNQXPopoverWidthTransition::animateMask(const WalkInputs& inputs, const std::shared_ptr<Layer>& layer, const LayerState& state)
{
    auto animateFrames = [this](Layer& mask, CGRect from, CGRect to) {
        // Changing the anchor point alone would shift the frame, so the position is set right
        // after it, to the middle of the target: a frame at 0, 0 of 200 by 40 gets the position
        // 100, 20.
        mask.setAnchorPoint(CGPointMake(0.5, 0.5));
        mask.setPosition(CGPointMake(CGRectGetMidX(to), CGRectGetMidY(to)));
        addAnimation(mask, spring("position", CGPointMake(CGRectGetMidX(from), CGRectGetMidY(from)), CGPointMake(CGRectGetMidX(to), CGRectGetMidY(to))),
            "tnWidthPosition");
        addAnimation(mask, spring("bounds", CGRectMake(0, 0, from.size.width, from.size.height), CGRectMake(0, 0, to.size.width, to.size.height)),
            "tnWidthBounds");
    };
    if (const auto& mask = layer->mask()) {
        if (m_startLayers.count(mask.get()) || skipsTransition(*mask))
            return;
        // Content that had no mask before was visible over its full bounds, so the new clipping
        // closes in from there.
        const CGRect from = state.maskFrame.value_or(state.bounds);
        const CGRect to = mask->frame();
        if (framesDiffer(from, to))
            animateFrames(*mask, from, to);
        return;
    }
    if (!state.maskFrame)
        return;
    const CGRect bounds = inputs.tree.bounds(*layer);
    const CGRect to = CGRectMake(0, 0, bounds.size.width, bounds.size.height);
    // The old mask already covered exactly the present bounds, so losing it changes nothing
    // visible.
    if (!framesDiffer(*state.maskFrame, to))
        return;
    // The content that lost its clipping is unclipped gradually.
    auto added = Layer::create();
    // A mask works by its alpha, so an opaque fill lets through everything inside its frame.
    added->setBackgroundColor(platform::graphics::Color::black());
    added->setFrame(to);
    layer->setMask(added);
    // The list holds the layers that were given a mask, not the masks themselves.
    m_addedMasks.push_back(layer);
    animateFrames(*added, *state.maskFrame, to);
}

void TNQXPopoverWidthTransition::holdDrawing(const WalkInputs& inputs, const std::shared_ptr<Layer>& layer, const LayerState& state,
    CGPoint from, CGPoint to, CGRect toBounds)
{
    const double w0 = state.bounds.size.width, w1 = toBounds.size.width;
    const bool growing = w1 > w0 + kSpanThreshold, shrinking = w1 < w0 - kSpanThreshold;
    // Reads the layer's settings before anything below changes them; these copies are what can be
    // restored later.
    DrawingSettings settings{layer, std::nullopt, layer->contentsGravity(), layer->contentsCenter(), layer->masksToBounds(), nullptr, nullptr};
    if (auto clipMask = std::dynamic_pointer_cast<QXMarkupClipMaskLayer>(layer)) {
        if (growing && state.contents) {
            clipMask->setHeldContents(state.contents);
            clipMask->setContents(state.contents);
            settings.heldMask = clipMask;
        }
        clipMask->setContentsCenter(kMiddleStretch);
        m_drawingSettings.push_back(std::move(settings));
        return;
    }
    auto view = inputs.tree.view(*layer);
    if (!view || inputs.tree.hiddenNow(*layer))
        return;
    if (auto* label = dynamic_cast<QXLabelView*>(view.get())) {
        settings.placement = view->layerContentsPlacement();
        m_drawingSettings.push_back(std::move(settings));
        layer->setMasksToBounds(true);
        view->setLayerContentsPlacement(kLeftContentsPlacement);
        layer->setContentsGravity(platform::quartz::ContentsGravity::Left);
        auto superlayer = inputs.tree.parent(*layer);
        if (!shrinking || !superlayer || !state.drawing || !sameDrawnValue(state.drawnValue, label->displayValue()))
            return;
        // The old text, at its old size, is cut off by the narrowing stand-in instead of squeezed.
        auto proxy = platform::quartz::makeProxyLayer(*layer, state.drawing, backingScale(*layer, view.get()), toBounds, to,
            CGRectMake(0, 0, state.bounds.size.width, state.bounds.size.height));
        superlayer->insertSublayerAbove(proxy, layer.get());
        addAnimation(*proxy, spring("position", from, to), "tnWidthPosition");
        addAnimation(*proxy, spring("bounds", state.bounds, toBounds), "tnWidthBounds");
        holdLabel(layer);
        m_standIns.push_back(proxy);
        // Read by animateOpacity, which runs after this for the same layer.
        m_heldStandIns[layer.get()] = proxy;
        return;
    }
    if (!layer->contents())
        return;
    auto* container = dynamic_cast<TNQXContainerView*>(view.get());
    // The class name is compared as well, so a subclass of the container does not count as one
    // here and is left alone unless it is a popup menu host.
    const bool exactContainer = container && view->className() == "TNQXContainerView";
    if (!exactContainer && !dynamic_cast<TNQXPopupMenuHostView*>(view.get()))
        return;
    if (growing && exactContainer && state.contents) {
        holdContainer(*container);
        layer->setContents(state.contents);
        // The static cast holds because exactContainer is true only after the dynamic cast above
        // has succeeded.
        settings.heldCard = std::static_pointer_cast<TNQXContainerView>(view);
    }
    layer->setContentsCenter(kMiddleStretch);
    m_drawingSettings.push_back(std::move(settings));
}
