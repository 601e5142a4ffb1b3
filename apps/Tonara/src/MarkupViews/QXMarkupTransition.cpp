// QXMarkupTransition: the boxes and lookup, the gate, the displacement, the insertion (sweep, frames, finish), the
// opacity exchange and the installer.
#include "QXMarkupTransition.h"

#include <algorithm>
#include <cmath>

#include "platform/AppKit/Workspace.h"
#include "platform/Defaults/StandardDefaults.h"
#include "platform/Defaults/UserDefaults.h"
#include "platform/QuartzCore/Layer.h"
#include "platform/QuartzCore/MediaTime.h"
#include "platform/QuartzCore/Transaction.h"

#include "MWVoiceOver.h"
#include "MarkupAnimationTempo.h"
#include "QXElement.h"
#include "QXElementFrameExchange.h"
#include "QXKeyViewLoopExchange.h"
#include "QXInfo.h"
#include "QXMarkupScaleDriver.h"
#include "QXMarkupSpringSampling.h"
#include "QXMotion.h"
#include "QXView.h"
#include "QXWindow.h"
#include "TNAnimationStatus.h"
#include "TNQXModifierRuntime.h"
#include "TNSweeps.h"

using platform::appkit::View;
using platform::quartz::Transaction;

namespace {

// Associated-object keys.
const char kTransitionBox = 0;
// Only the addresses of these two constants serve as keys, so their equal values do not matter,
// but they must stay two separate objects.
const char kRunningInsertion = 0;

// Velocity first, then distance, in units of progress. animateFrame() ends its stepping on the
// same two numbers, so change them together or the sweep and the stepped motion will settle at
// different points.
constexpr QXMarkupSpringRest kInsertionRest {0.01, 0.001};
constexpr double kFrame = 1.0 / 60;
constexpr const char* kExchangeKey = "qx_tr";

CGFloat clamp01(CGFloat value)
{
    return std::clamp<CGFloat>(value, 0, 1);
}

bool reduceMotion()
{
    return platform::appkit::Workspace::shared().accessibilityDisplayShouldReduceMotion();
}

void setAlphaIfDifferent(View& view, CGFloat alpha)
{
    if (view.alphaValue() != alpha)
        view.setAlphaValue(alpha);
}

// Does nothing without a layer. Actions are disabled because a bare transform change could start
// Core Animation's implicit animation, which would trail behind the value set here.
void setLayerTransform(View& view, const CGAffineTransform& transform)
{
    const auto& layer = view.layer();
    if (!layer)
        return;
    Transaction::begin();
    Transaction::setDisableActions(true);
    layer->setTransform(CATransform3DMakeAffineTransform(transform));
    Transaction::commit();
}

} // namespace

// The insertion.

std::shared_ptr<QXMarkupTransitionInsertion> QXMarkupTransitionInsertion::create(
    View& view, const QXTransition::Effect& effect, CGSize size, CGFloat response, CGFloat damping)
{
    // The displacement is kept twice: in the superview's coordinates, where a ghost can take it
    // over, and in layer coordinates for the transform. The view is held weakly because it owns
    // the insertion through its association, and a strong pointer back would keep both alive.
    auto insertion = std::make_shared<QXMarkupTransitionInsertion>(PassKey {});
    insertion->m_view = view.weak_from_this();
    insertion->m_fades = effect.opacity;
    insertion->m_scale = effect.scale;
    insertion->m_hasGeometry = effect.hasGeometry();
    auto superview = view.superview();
    insertion->m_superviewOffset = QXMarkupTransition::displacement(effect, size, superview.get());
    insertion->m_layerOffset = QXMarkupTransition::offsetInLayer(insertion->m_superviewOffset, superview.get());
    insertion->m_spring = QXSpringMake(response * QXMarkupTransition::slowMotionFactor(), damping);
    return insertion;
}

// The raw pointer is passed because shared_from_this() no longer works once destruction has begun.
QXMarkupTransitionInsertion::~QXMarkupTransitionInsertion()
{
    if (m_running)
        QXAnimationDriver::driver()->stopAnimatingObject(this);
}

// Progress is the distance still to go: 1 is fully displaced, 0 is in place. During a sweep it is
// read from the sampled path at the current media time, since the tick value already stands at the
// end.
CGFloat QXMarkupTransitionInsertion::progress() const
{
    return m_sweep ? m_sweep->value(CACurrentMediaTime()) : m_tickProgress;
}

// The opacity share seen on screen now. The clamp matters when the spring overshoots: progress
// -0.05 would otherwise give 1.05.
CGFloat QXMarkupTransitionInsertion::opacityFactor() const
{
    return m_fades ? clamp01(1 - progress()) : 1;
}

// The share to write into the view's own alpha. During a sweep that is 1, because the model
// already holds the end value and the layer animation shows the fade; otherwise it follows the
// stepped progress.
CGFloat QXMarkupTransitionInsertion::modelOpacityFactor() const
{
    return m_sweep || !m_fades ? 1 : clamp01(1 - m_tickProgress);
}

CGSize QXMarkupTransitionInsertion::currentSuperviewOffset() const
{
    const CGFloat p = progress();
    return CGSizeMake(m_superviewOffset.width * p, m_superviewOffset.height * p);
}

// Scales about the middle of the bounds, then adds the part of the displacement still left. With
// m_scale 0.5, progress 1 gives 0.5, progress 0.5 gives 0.75 and progress 0 gives 1. For bounds of
// 100 by 40 at the origin, the middle moves from (50, 20) to the origin, is scaled there and moves
// back, shifted by the offset times p. The floor of 0.001 keeps the matrix invertible when the
// scale reaches zero or an overshoot takes it below.
CGAffineTransform QXMarkupTransitionInsertion::transformAt(CGFloat p, CGRect bounds) const
{
    const CGFloat s = std::max<CGFloat>(0.001, (m_scale - 1) * p + 1);
    const CGFloat midX = CGRectGetMidX(bounds), midY = CGRectGetMidY(bounds);
    CGAffineTransform transform = CGAffineTransformMakeTranslation(-midX, -midY);
    transform = CGAffineTransformConcat(transform, CGAffineTransformMakeScale(s, s));
    return CGAffineTransformConcat(transform,
        CGAffineTransformMakeTranslation(midX + m_layerOffset.width * p, midY + m_layerOffset.height * p));
}

// Writes the model state for the current tick progress. The transform is left alone when the
// effect has no geometry, as it may belong to someone else, such as the scale driver.
void QXMarkupTransitionInsertion::applyModel()
{
    auto view = m_view.lock();
    if (!view)
        return;
    setAlphaIfDifferent(*view, m_baseOpacity * modelOpacityFactor());
    if (m_hasGeometry)
        setLayerTransform(*view, transformAt(m_tickProgress, view->bounds()));
}

// Hands the whole motion to Core Animation as sampled values. It returns false, with nothing
// changed, when the view is gone, has no layer or is off screen; the caller then steps frames
// instead.
bool QXMarkupTransitionInsertion::startSweep()
{
    auto view = m_view.lock();
    if (!view || !view->layer() || !TNViewIsOnScreenForAnimation(*view))
        return false;
    const double rate = QXMarkupSweepFrameRate(*view);
    TNSweepPath path {CACurrentMediaTime(), 1 / rate, QXMarkupSampleSpring(m_spring, 1, 0, 0, rate, kInsertionRest)};
    // The completion below remembers this number. finish() raises it, so the completion of a sweep
    // that was ended early finds a different number and does nothing.
    const uint64_t generation = ++m_sweepGeneration;
    m_sweep = path;
    // With m_sweep set and the tick progress at 0, applyModel() writes full base opacity and an
    // identity transform. The view is then already at rest underneath, and nothing jumps when the
    // animations go away.
    m_tickProgress = 0;
    applyModel();
    auto& layer = *view->layer();
    // The completion is given as the transaction opens, before the sweeps are added, because Core
    // Animation ties it to the animations added after it. It holds the insertion weakly, so a
    // pending sweep does not keep it alive.
    Transaction::begin(std::nullopt, [weak = weak_from_this(), generation] {
        auto self = weak.lock();
        if (self && self->m_sweepGeneration == generation)
            self->finish();
    });
    if (m_hasGeometry)
        TNAddTransformSweep(layer, path, m_scale, m_layerOffset, view->bounds());
    if (m_fades)
        TNAddOpacitySweep(layer, path, m_baseOpacity, true);
    Transaction::commit();
    return true;
}

// The starting state is applied before the first tick; otherwise the view could show once in its
// final place and then jump back.
void QXMarkupTransitionInsertion::startFrames()
{
    applyModel();
    m_running = true;
    QXAnimationDriver::driver()->startAnimatingObject(shared_from_this());
}

// Ends either kind of motion, whether it came to rest or was cut short, and leaves the view at its
// base opacity and, if it had geometry, at the identity transform.
void QXMarkupTransitionInsertion::finish()
{
    auto self = shared_from_this();   // The association may hold the last reference.
    if (m_running) {
        m_running = false;
        QXAnimationDriver::driver()->stopAnimatingObject(this);
    }
    auto view = m_view.lock();
    if (m_sweep) {
        m_sweep.reset();
        // Raised before the animations are removed, since their removal also triggers the
        // transaction's completion, which would call finish() a second time.
        ++m_sweepGeneration;
        if (view && view->layer()) {
            view->layer()->removeAnimationForKey(TNTransformSweepKey);
            view->layer()->removeAnimationForKey(TNOpacitySweepKey);
        }
    }
    m_tickProgress = 0;
    m_velocity = 0;
    if (!view)
        return;
    view->setAlphaValue(m_baseOpacity);
    if (m_hasGeometry)
        setLayerTransform(*view, CGAffineTransformIdentity);
    // Cleared only if this insertion is still the registered one, so a newer one is not dropped.
    if (QXMarkupTransition::runningInsertion(*view).get() == this)
        QXMarkupTransition::setRunningInsertion(*view, nullptr);
}

// Each call advances the spring by a fixed 1/60 second and ignores the frame time. It returns true
// once the motion has ended, including when the view has left its window.
bool QXMarkupTransitionInsertion::animateFrame(double, bool shouldStop)
{
    auto view = m_view.lock();
    if (shouldStop || !view || !view->window()) {
        // Cleared before finish() so that finish() does not ask the driver to stop this object
        // from inside the driver's own callback; the true result reports the end instead.
        m_running = false;
        finish();
        return true;
    }
    double x = m_tickProgress, v = m_velocity;
    QXMarkupStepSpring(m_spring, x, v, 0, kFrame);
    m_tickProgress = x;
    m_velocity = v;
    applyModel();
    if (std::abs(x) < 0.001 && std::abs(v) < 0.01) {
        m_running = false;
        finish();
        return true;
    }
    return false;
}

// Boxes, lookup and the gate.

void QXMarkupTransition::attachFromInfo(View& view, const QXInfo& info)
{
    // A missing key, or a value that is not a transition box, stores null, which removes a box
    // left by an earlier info.
    const auto* value = info.objectForKey("qxTransition");
    auto box = value ? std::dynamic_pointer_cast<QXMarkupTransitionBox>(value->object()) : nullptr;
    view.setAssociatedObject(&kTransitionBox, box);
}

std::optional<QXTransition> QXMarkupTransition::boxedTransition(const View& view)
{
    auto box = std::static_pointer_cast<QXMarkupTransitionBox>(view.associatedObject(&kTransitionBox));
    if (!box)
        return std::nullopt;
    return box->transition();
}

// The view's own transition wins. Failing that, a view with exactly one subview takes that
// child's, so a plain wrapper moves as its content asks. The search goes one level deep, and a
// ghost does not count as content.
std::optional<QXTransition> QXMarkupTransition::lookup(const View& view)
{
    if (auto own = boxedTransition(view))
        return own;
    const auto& subviews = view.subviews();
    if (subviews.size() != 1 || dynamic_cast<const QXMarkupTransitionGhost*>(subviews.front().get()))
        return std::nullopt;
    return boxedTransition(*subviews.front());
}

std::shared_ptr<QXMarkupTransitionInsertion> QXMarkupTransition::runningInsertion(const View& view)
{
    return std::static_pointer_cast<QXMarkupTransitionInsertion>(view.associatedObject(&kRunningInsertion));
}

void QXMarkupTransition::setRunningInsertion(View& view, std::shared_ptr<QXMarkupTransitionInsertion> insertion)
{
    view.setAssociatedObject(&kRunningInsertion, std::move(insertion));
}

// Each check can veto on its own: the launch setting, reduced motion, VoiceOver, a missing window,
// the view's or container's element, and the window's own switch. The container may be null, and a
// window that is not a QXWindow has no switch to veto with.
bool QXMarkupTransition::animationsAllowed(View& view, View* container)
{
    if (TNAnimationStatus::disabledByLaunch() || reduceMotion() || MWIsVoiceOverActive() || !view.window())
        return false;
    if (auto* element = vlHelperMaybe(view); element && element->animEffectivelyDisabled())
        return false;
    if (container)
        if (auto* element = vlHelperMaybe(*container); element && element->animEffectivelyDisabled())
            return false;
    auto* markup = dynamic_cast<QXView*>(&view);
    auto window = markup ? markup->vlWindow() : view.window();
    auto* qxWindow = dynamic_cast<QXWindow*>(window.get());
    return !qxWindow || !qxWindow->viewAnimationsDisabled();
}

// Computes the offset of the fully displaced state in the superview's coordinates. Edges add to
// the effect's own offset, so opposite edges cancel. A view 200 wide with a leading edge gets x =
// -200 left to right and +200 right to left.
CGSize QXMarkupTransition::displacement(const QXTransition::Effect& effect, CGSize size, const View* superview)
{
    CGFloat x = effect.offset.width, y = effect.offset.height;
    const bool rightToLeft
        = superview && superview->userInterfaceLayoutDirection() == View::LayoutDirection::rightToLeft;
    const CGFloat d = rightToLeft ? size.width : -size.width;
    for (QXEdge edge : effect.edges) {
        switch (edge) {
        case QXEdge::leading:
            x += d;
            break;
        case QXEdge::trailing:
            x -= d;
            break;
        case QXEdge::bottom:
            y += size.height;
            break;
        case QXEdge::top:
            y -= size.height;
            break;
        }
    }
    // Up to here y grows downwards. A bottom edge on a view 50 high gives +50, which becomes -50
    // in an unflipped superview, still meaning below. A null superview counts as unflipped.
    if (!superview || !superview->isFlipped())
        y = -y;
    return CGSizeMake(x, y);
}

CGSize QXMarkupTransition::offsetInLayer(CGSize offset, const View* superview)
{
    if ((offset.width == 0 && offset.height == 0) || !superview || !superview->layer())
        return offset;
    // An offset is a direction, not a point, so the converted origin is subtracted to drop any
    // translation and leave only the axes. If the layer's y axis runs the other way, (0, 1) maps
    // to one less than the origin, and an offset of (10, 5) becomes (10, -5).
    const CGPoint origin = superview->convertPointToLayer(CGPointMake(0, 0));
    const CGPoint xAxis = superview->convertPointToLayer(CGPointMake(1, 0));
    const CGPoint yAxis = superview->convertPointToLayer(CGPointMake(0, 1));
    const CGFloat ax = xAxis.x - origin.x, ay = xAxis.y - origin.y;
    const CGFloat bx = yAxis.x - origin.x, by = yAxis.y - origin.y;
    return CGSizeMake(offset.width * ax + offset.height * bx, offset.width * ay + offset.height * by);
}

CGFloat QXMarkupTransition::slowMotionFactor()
{
    // Multiplies the spring's response, so 0.25 becomes 1 while the key is held. Insertions and
    // ghosts read it once, when they are created.
    return MarkupAnimationTempo::shiftAloneHeld() ? 4 : 1;
}

// Insertion on the first frame.

bool QXMarkupTransition::insertOnFirstFrame(View& view, CGRect frame)
{
    // False means nothing was touched and the caller still has to place the view; true means the
    // frame is set, whether or not anything plays. Only a motion that is still fresh qualifies.
    auto* element = vlHelperMaybe(view);
    auto* motion = element ? element->motionIfExists() : nullptr;
    if (!motion || !motion->fresh())
        return false;
    auto transition = lookup(view);
    if (!transition || !animationsAllowed(view, view.superview().get()))
        return false;
    QXTransition::Effect effect = transition->insertion.reducedForMotion(reduceMotion());
    // The scale driver owns the layer's transform.
    if (effect.hasGeometry() && QXMarkupScaleDriver::driverFor(view))
        effect = QXTransition::Effect {effect.opacity, {}, CGSizeZero, 1};

    // Frame and opacity go to their final values at once. The insertion then plays purely through
    // alpha and the layer transform, without the motion's channels animating the same change.
    motion->setTargetFrame(frame, 0);
    motion->finishChannels(QXMotion::kFrameChannels);
    motion->setTarget(1.0, QXMotion::kOpacity, false);
    motion->finishChannels(QXMotion::kOpacity);
    if (effect.isIdentity())
        return true;

    // Edges displace by the view's size, so an empty frame would give an edge no distance; the
    // view's current size is used then.
    const CGSize size = CGRectIsEmpty(frame) ? view.frame().size : frame.size;
    const QXAnimation animation = transition->animation();
    // An earlier insertion is finished first, so that its base opacity and identity transform are
    // back before the new one reads the view.
    if (auto running = runningInsertion(view))
        running->finish();
    view.setWantsLayer(true);
    auto insertion = QXMarkupTransitionInsertion::create(view, effect, size, animation.response, animation.damping);
    // Must follow the steps above: an alpha read in mid-fade would become the opacity the view
    // settles at.
    insertion->setBaseOpacity(view.alphaValue());
    // The association keeps the insertion alive after this method returns. Without it, a sweep's
    // weak completion would find nothing to finish.
    setRunningInsertion(view, insertion);
    if (!insertion->startSweep())
        insertion->startFrames();
    return true;
}

// An empty frame is the sign of a view not yet laid out, so a view that already has a size is
// turned down here. The slot is allocated and never freed, which keeps it usable during static
// destruction at exit.
platform::runtime::HookSlot<bool(View&)>& QXMarkupTransition::flexHostShouldAnimateSlot()
{
    static auto& slot = *new platform::runtime::HookSlot<bool(View&)>("flexHostShouldAnimate:", [](View& view) {
        if (!CGRectIsEmpty(view.frame()))
            return false;
        auto transition = lookup(view);
        if (!transition || transition->insertion.isIdentity())
            return false;
        return animationsAllowed(view, view.superview().get());
    });
    return slot;
}

platform::runtime::HookSlot<bool(View&)>& QXMarkupTransition::insertOnFirstFrameSlot()
{
    static auto& slot = *new platform::runtime::HookSlot<bool(View&)>(
        "insertOnFirstFrame:", [](View& view) { return insertOnFirstFrame(view, view.frame()); });
    return slot;
}

// Ghosts.

std::shared_ptr<QXMarkupTransitionGhost> QXMarkupTransition::makeGhost(
    View& view, const QXTransition& transition, View& container)
{
    // Call this while the view is still visible and in place, and before its insertion is
    // finished: the picture, the opacity and the offset are all read from the live state.
    const QXTransition::Effect effect = transition.removal.reducedForMotion(reduceMotion());
    auto insertion = runningInsertion(view);
    // A view caught in mid-insertion leaves from what is on screen. With base opacity 0.8 and
    // progress 0.25 of a fade, the ghost takes 0.8 × 0.75 = 0.6.
    const CGFloat opacity = insertion ? insertion->baseOpacity() * insertion->opacityFactor() : view.alphaValue();
    const CGRect bounds = view.bounds();
    // Null means there is nothing worth playing: no effect, animations off, or a view that is
    // hidden, almost transparent or under one point in size. Callers then let the view go without
    // a ghost.
    if (effect.isIdentity() || !animationsAllowed(view, &container) || view.isHiddenOrHasHiddenAncestor()
        || opacity <= 0.01 || bounds.size.width < 1 || bounds.size.height < 1)
        return nullptr;
    auto window = view.window();
    auto snapshot = view.cacheDisplayInRect(bounds, window ? window->backingScaleFactor() : 1);
    if (!snapshot.ok())
        return nullptr;

    QXMarkupTransitionGhost::Removal removal;
    removal.image = std::make_shared<const platform::graphics::Bitmap>(std::move(snapshot.value()));
    removal.restFrame = view.frame();
    removal.startAlpha = view.layer() ? opacity : 1;
    // Start and end offsets are both in the container's coordinates, so a ghost replacing a
    // running insertion continues from the displaced position.
    removal.startOffset = insertion ? insertion->currentSuperviewOffset() : CGSizeZero;
    const QXAnimation animation = transition.animation();
    removal.spring = QXSpringMake(animation.response * slowMotionFactor(), animation.damping);
    removal.endOffset = displacement(effect, removal.restFrame.size, &container);
    removal.endScale = effect.scale;
    removal.fades = effect.opacity;
    return QXMarkupTransitionGhost::create(std::move(removal));
}

void QXMarkupTransition::placeGhost(View& container, platform::appkit::WindowOrderingMode place,
    const std::shared_ptr<View>& relativeTo, const std::shared_ptr<QXMarkupTransitionGhost>& ghost)
{
    // The neighbour may have left the container since it was chosen. Without it, the ghost goes
    // above or below all the subviews, as `place` says.
    const bool stillThere = relativeTo && relativeTo->superview().get() == &container;
    container.addSubview(ghost, place, stillThere ? relativeTo : nullptr);
    // Layer-backed wherever the container's tree is.
    if (container.layer() && !ghost->layer())
        ghost->adoptBackingLayer();
    // A ghost already in motion is only put in place; starting it again would replay its way out.
    if (ghost->isRunning() || ghost->isSweeping())
        return;
    if (!ghost->startSweep())
        ghost->startFrames();
}

// The result holds strong references, so the ghosts survive a replacement of the children that
// drops them from the view.
std::vector<std::shared_ptr<QXMarkupTransitionGhost>> QXMarkupTransition::ghostSubviews(const View& view)
{
    std::vector<std::shared_ptr<QXMarkupTransitionGhost>> ghosts;
    for (const auto& subview : view.subviews())
        if (auto ghost = std::dynamic_pointer_cast<QXMarkupTransitionGhost>(subview))
            ghosts.push_back(std::move(ghost));
    return ghosts;
}

// Ghosts still in the container are skipped, which keeps their stacking order, and finished ones
// are not brought back.
void QXMarkupTransition::readdGhosts(const std::vector<std::shared_ptr<QXMarkupTransitionGhost>>& ghosts,
    View& container, platform::appkit::WindowOrderingMode place)
{
    for (const auto& ghost : ghosts)
        if (!ghost->isFinished() && ghost->superview().get() != &container)
            container.addSubview(ghost, place, nullptr);
}

namespace {

void hideLeavingGhost(const std::function<void(QXView&, bool, bool)>& previous, QXView& view, bool hidden, bool animated)
{
    auto superview = view.superview();
    // Only a change from visible to hidden, inside a superview, can leave a ghost. Showing a view,
    // or hiding it again, goes straight to the previous setter.
    auto transition = hidden && !view.vlIsHidden() && superview ? QXMarkupTransition::lookup(view) : std::nullopt;
    if (!transition) {
        previous(view, hidden, animated);
        return;
    }
    // The order matters: the ghost copies the running insertion's state, finish() then resets that
    // state, and only afterwards is the view hidden, since a hidden view yields no ghost.
    auto ghost = QXMarkupTransition::makeGhost(view, *transition, *superview);
    if (auto insertion = QXMarkupTransition::runningInsertion(view))
        insertion->finish();
    // The ghost plays the way out: the view itself goes at once.
    previous(view, true, ghost ? false : animated);
    if (ghost)
        QXMarkupTransition::placeGhost(*superview, platform::appkit::WindowOrderingMode::Above,
            std::static_pointer_cast<View>(view.shared_from_this()), ghost);
}

void replaceChildrenLeavingGhosts(const std::function<void(QXView&, const QXChildren&, bool)>& previous,
    QXView& container, const QXChildren& children, bool animated)
{
    using platform::appkit::WindowOrderingMode;
    // Collected before the children change, because the previous setter may remove ghosts that are
    // still playing. They are put back even when this change is not animated.
    const auto running = QXMarkupTransition::ghostSubviews(container);
    struct Left {
        std::shared_ptr<QXMarkupTransitionGhost> ghost;
        std::shared_ptr<View> anchor;
    };
    std::vector<Left> left;
    if (animated) {
        std::vector<const platform::appkit::Responder*> kept;
        for (const auto& child : children)
            kept.push_back(child.get());
        auto isKept = [&](const View* view) { return std::find(kept.begin(), kept.end(), view) != kept.end(); };
        // A copy with strong references, which leaves old ghosts out so that they are neither
        // treated as leaving children nor used as anchors.
        std::vector<std::shared_ptr<View>> listed;
        for (const auto& subview : container.subviews())
            if (!dynamic_cast<QXMarkupTransitionGhost*>(subview.get()))
                listed.push_back(subview);
        for (size_t i = 0; i < listed.size(); ++i) {
            View& subview = *listed[i];
            if (isKept(&subview))
                continue;
            auto transition = QXMarkupTransition::lookup(subview);
            auto ghost = transition ? QXMarkupTransition::makeGhost(subview, *transition, container) : nullptr;
            if (!ghost)
                continue;
            if (auto insertion = QXMarkupTransition::runningInsertion(subview))
                insertion->finish();
            // The anchor is the next sibling above that stays. If A, B, C, D becomes A, D, the
            // ghosts of B and C both anchor to D. Each is inserted directly below D, B first, so
            // the order stays A, B, C, D. With no such sibling the ghost goes on top.
            std::shared_ptr<View> anchor;
            for (size_t j = i + 1; j < listed.size() && !anchor; ++j)
                if (isKept(listed[j].get()))
                    anchor = listed[j];
            left.push_back({std::move(ghost), std::move(anchor)});
        }
    }
    // Ghosts are added only after the children are replaced, when the kept views have their final
    // places to anchor to.
    previous(container, children, animated);
    QXMarkupTransition::readdGhosts(running, container, WindowOrderingMode::Above);
    for (const auto& each : left) {
        if (each.anchor)
            QXMarkupTransition::placeGhost(container, WindowOrderingMode::Below, each.anchor, each.ghost);
        else
            QXMarkupTransition::placeGhost(container, WindowOrderingMode::Above, nullptr, each.ghost);
    }
}

} // namespace

// The exchanges.

namespace {

std::vector<std::string>& installedExchanges()
{
    static auto& rows = *new std::vector<std::string>;
    return rows;
}

// Only exchanges that report success are listed, so the list shows what is really in place.
void noteInstalled(bool installed, const char* row)
{
    if (installed)
        installedExchanges().push_back(row);
}

} // namespace

void TNQXInstallTransitionExchanges()
{
    noteInstalled(QXView::vlSetHiddenSlot().install(kExchangeKey, &hideLeavingGhost), "NSView vlSetHidden: qx_tr_vlSetHidden:");
    noteInstalled(QXView::vlSetChildrenAnimatedSlot().install(kExchangeKey, &replaceChildrenLeavingGhosts),
        "NSView vlSetChildren:animated: qx_tr_vlSetChildren:animated:");
    noteInstalled(QXView::vlSetOpacitySlot().install(kExchangeKey,
                      [](const auto& previous, QXView& view, double opacity) {
                          auto insertion = QXMarkupTransition::runningInsertion(view);
                          if (!insertion) {
                              previous(view, opacity);
                              return;
                          }
                          // While an insertion runs, the new opacity becomes its base and the
                          // previous setter is not called, as it would overwrite the fade. Setting
                          // 0.5 at stepped progress 0.4 of a fade writes 0.5 × 0.6 = 0.3; finish()
                          // later writes the full 0.5.
                          insertion->setBaseOpacity(opacity);
                          setAlphaIfDifferent(view, opacity * insertion->modelOpacityFactor());
                      }),
        "NSView vlSetOpacity: qx_tr_vlSetOpacity:");
    QXKeyViewLoopExchange::install(&noteInstalled);
    // A missing default, or one that does not read as a boolean, counts as off.
    auto glideOnAppear = platform::defaults::standardUserDefaults()->objectForKey("TNGlideOnAppear");
    QXElementFrameExchange::install(glideOnAppear && glideOnAppear->boolValue().value_or(false), &noteInstalled);
}

const std::vector<std::string>& TNQXInstalledTransitionExchanges()
{
    return installedExchanges();
}

void TNQXResetTransitionExchangesForTesting()
{
    // Restoring uses the same key as installing. The list is cleared too, so a later install does
    // not record its rows twice.
    QXView::vlSetHiddenSlot().restore(kExchangeKey);
    QXView::vlSetChildrenAnimatedSlot().restore(kExchangeKey);
    QXView::vlSetOpacitySlot().restore(kExchangeKey);
    QXKeyViewLoopExchange::uninstallForTesting();
    QXElementFrameExchange::uninstallForTesting();
    installedExchanges().clear();
    resetTransitionSwizzlesForTesting();
}

void TNQXRegisterMarkupTransitions()
{
    auto& callouts = modifierCallouts();
    // A callout that is already set is kept. The exchanges are not made here: the installer is
    // only handed over, to be run later.
    if (!callouts.transitionBox)
        callouts.transitionBox = &QXMarkupTransition::attachFromInfo;
    setTransitionSwizzlesInstaller(&TNQXInstallTransitionExchanges);
}
