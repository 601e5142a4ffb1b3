// QXMarkupFocusRingView placement: the glow's host, its clips and overlay, what part of the glow the user may see,
// and keeping all of it in step with the source's geometry.
#include "QXMarkupFocusRingView.h"

#include "platform/AppKit/Window.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/QuartzCore/ShapeLayer.h"

#include "FocusGlowClipView.h"
#include "FocusGlowOverlayView.h"
#include "QXAfterAnimationTick.h"
#include "QXFocusGlowGeometry.h"
#include "TNQXShapeMask.h"
#include "TNRunEnvironment.h"

using platform::appkit::View;
using platform::appkit::WindowOrderingMode;
using platform::dispatch::RunLoop;
using platform::observation::NotificationCenter;
using platform::quartz::ShapeLayer;

namespace {

constexpr const char* kPopoverBackgroundName = "popoverBackground";

// What a notice names its sender by: the view as a view, whatever class holds it.
const void* identity(const View* view)
{
    // The parameter type has already turned the pointer into a View, so a class with several bases
    // yields the address of its View part, and two pointers taken this way compare equal for the
    // same view.
    return static_cast<const void*>(view);
}

// The notice came from a clip view above the source (the object is compared, never cast: it may be a window).
bool isEnclosingClipView(const void* object, const View* source, const View* ring)
{
    // The clip views are gathered again for each notice, so a source that has moved in the tree is
    // judged by where it is now, not by where it was when latched.
    for (const auto& clip : QXFocusGlowGeometry::enclosingClipViews(source, ring))
        if (identity(clip.get()) == object)
            return true;
    return false;
}

// Main run loop activity order of the update: with the other before-waiting work of the pass, in the order asked.
constexpr int64_t kUpdateObserverOrder = 0;

} // namespace

std::shared_ptr<View> QXMarkupFocusRingView::glowHost() const
{
    auto source = resolvedSource();
    // In previews the glow goes into the source's direct parent instead of the window's content
    // view; a source without a parent falls through to the window.
    if (isRunningForPreviews() && source)
        if (auto parent = source->superview())
            return parent;
    // An attached ring is not in the view tree and so has no window of its own; the source's
    // window is therefore asked first and the ring's is only the fallback. With neither there is
    // no host, and installGlowViews() and layoutGlow() do nothing.
    auto window = source ? source->window() : nullptr;
    if (!window)
        window = this->window();
    return window ? window->contentView() : nullptr;
}

std::shared_ptr<ShapeLayer> QXMarkupFocusRingView::popoverBackgroundShape(View& host)
{
    std::shared_ptr<QXView> background;
    if (auto* markup = dynamic_cast<QXView*>(&host)) {
        background = vlSubviewWithName(*markup, kPopoverBackgroundName);
    } else {
        // A plain host (a window's content view) holds the markup's views: each is looked at, then below it.
        for (const auto& subview : host.subviews()) {
            // A subview that is not a QXView is passed over together with everything below it.
            auto child = std::dynamic_pointer_cast<QXView>(subview);
            if (!child)
                continue;
            background = child->vlName() == kPopoverBackgroundName ? child : vlSubviewWithName(*child, kPopoverBackgroundName);
            if (background)
                break;
        }
    }
    // Null also when the background is found but its layer is not a shape layer;
    // popoverClipChild() then takes the host for a popover only if it syncs its own mask.
    return background ? std::dynamic_pointer_cast<ShapeLayer>(background->layer()) : nullptr;
}

std::shared_ptr<View> QXMarkupFocusRingView::popoverClipChild(const View& host) const
{
    auto& mutableHost = const_cast<View&>(host);
    // Either sign is enough: a host that syncs a popover mask itself, or one with a drawn popover
    // background. Any other host gives null, which callers read as "no outer clip needed".
    if (!dynamic_cast<const TNQXPopoverMaskSyncing*>(&host) && !popoverBackgroundShape(mutableHost))
        return nullptr;
    // Climbs from the source to the ancestor sitting directly in the host. With host > A > B >
    // source the result is A; a source placed directly in the host is its own result; a source
    // outside the host gives null.
    for (auto view = resolvedSource(); view; view = view->superview())
        if (view->superview().get() == &host)
            return view;
    return nullptr;
}

// Builds host > glow clip > scroll clip > overlay for a popover, and host > scroll clip > overlay
// otherwise. Each step compares the superview first, so reflowGlow() can call this on every update
// without adding views again or disturbing their order.
void QXMarkupFocusRingView::installGlowViews()
{
    auto host = glowHost();
    if (!host)
        return;
    host->setWantsLayer(true);
    auto overlay = glowOverlay();
    overlay->setWantsLayer(true);
    if (!m_loadedScrollClip)
        m_loadedScrollClip = FocusGlowClipView::create();
    if (popoverClipChild(*host)) {
        if (!m_loadedGlowClip)
            m_loadedGlowClip = FocusGlowClipView::create();
        if (m_loadedGlowClip->superview() != host)
            host->addSubview(m_loadedGlowClip, WindowOrderingMode::Above, nullptr);
        // The inner clip copies the outer one's flip: layoutGlow() passes between them by
        // subtracting origins alone, which needs both to count y in the same direction.
        m_loadedScrollClip->setFlip(m_loadedGlowClip->flip());
        if (m_loadedScrollClip->superview() != m_loadedGlowClip)
            m_loadedGlowClip->addSubview(m_loadedScrollClip);
    } else {
        // The member keeps the glow clip for a later popover host. The scroll clip may still be
        // inside it here; the superview test below then moves it to the host.
        if (m_loadedGlowClip)
            m_loadedGlowClip->removeFromSuperview();
        if (m_loadedScrollClip->superview() != host) {
            auto source = resolvedSource();
            // A source directly in the host can serve as the ordering reference, so the glow goes
            // just beneath it and does not cover it. A deeper source is no sibling of the clip, so
            // the clip goes on top.
            if (source && source->superview() == host)
                host->addSubview(m_loadedScrollClip, WindowOrderingMode::Below, source);
            else
                host->addSubview(m_loadedScrollClip, WindowOrderingMode::Above, nullptr);
        }
    }
    if (overlay->superview() != m_loadedScrollClip)
        m_loadedScrollClip->addSubview(overlay);
}

void QXMarkupFocusRingView::layoutGlow(CGSize pointSize)
{
    auto host = glowHost();
    // Written as a negated comparison so that a NaN size is turned away along with zero and
    // negative ones.
    if (!host || !(pointSize.width > 0) || !(pointSize.height > 0))
        return;
    if (!m_loadedScrollClip)
        installGlowViews();
    auto source = resolvedSource();
    // Without a source the glow is laid out around the ring's own bounds.
    const View& shape = source ? *source : *this;
    const CGRect sourceRect = shape.convertRectToView(shape.bounds(), host.get());
    CGRect glowFrame = QXFocusGlowGeometry::centredGlowFrame(sourceRect, pointSize);

    auto clipChild = popoverClipChild(*host);
    std::shared_ptr<View> container = host;
    if (clipChild && m_loadedGlowClip) {
        const CGRect childFrame = clipChild->frame();
        // The outer clip covers exactly the popover child holding the source. The glow frame, so
        // far in host coordinates, must then be shifted into the clip: a glow at (110, 60) with
        // the child at (100, 50) lands at (10, 10).
        m_loadedGlowClip->setFrame(childFrame);
        glowFrame = CGRectOffset(glowFrame, -childFrame.origin.x, -childFrame.origin.y);
        container = m_loadedGlowClip;
    }

    // The container must be the view whose coordinates glowFrame now uses, the glow clip or the
    // host, because the two are combined below.
    const CGRect visible = QXFocusGlowGeometry::visibleGlowRect(source.get(), this, *container);
    const bool empty = CGRectIsEmpty(visible);
    // With nothing to see the clip is hidden and collapsed to zero, but the overlay is still
    // placed, and the next layout computes both again.
    m_loadedScrollClip->setHidden(empty);
    m_loadedScrollClip->setFrame(empty ? CGRectZero : visible);

    auto overlay = glowOverlay();
    // The overlay's frame is relative to the clip, so the clip must have its new frame first. With
    // the clip at (40, 30) and the glow at (25, 30) the overlay sits at (-15, 0), and its left 15
    // points fall outside the clip.
    const CGPoint clipOrigin = m_loadedScrollClip->frame().origin;
    overlay->setFrame(CGRectOffset(glowFrame, -clipOrigin.x, -clipOrigin.y));

    if (!clipChild)
        return;
    // A host that manages its own mask takes precedence; otherwise the overlay is masked with the
    // path of the drawn background.
    if (auto* shaped = dynamic_cast<TNQXPopoverMaskSyncing*>(host.get())) {
        shaped->syncPopoverMask(*overlay);
    } else if (auto background = popoverBackgroundShape(*host)) {
        TNQXApplyShapeMask(*overlay, background->path(), background);
    }
}

void QXMarkupFocusRingView::latchSource()
{
    // Earlier observations go first, so latching again never leaves two handlers for one notice.
    unlatchSource();
    auto& center = NotificationCenter::defaultCenter();
    std::weak_ptr<QXMarkupFocusRingView> weak = self();
    auto observe = [&](const char* name, const void* object) {
        m_latchObservers.push_back(center.addObserver(name, object, nullptr, [weak](const auto& notification) {
            if (auto ring = weak.lock())
                ring->geometryChanged(notification);
        }));
    };
    // A view posts its frame or bounds notices only while the matching flag is on, so the flags
    // are set along with the observers.
    setPostsFrameChangedNotifications(true);
    observe(platform::appkit::kViewFrameDidChangeNotification, identity(this));
    auto source = resolvedSource();
    m_latchedSourceView = source;
    if (source) {
        source->setPostsFrameChangedNotifications(true);
        source->setPostsBoundsChangedNotifications(true);
        observe(platform::appkit::kViewFrameDidChangeNotification, identity(source.get()));
        observe(platform::appkit::kViewBoundsDidChangeNotification, identity(source.get()));
    }
    // Scrolling changes the bounds of a clip view and leaves the source's own frame and bounds
    // alone, so every clip view above the source has to be observed.
    for (const auto& clip : QXFocusGlowGeometry::enclosingClipViews(source.get(), this)) {
        clip->setPostsBoundsChangedNotifications(true);
        observe(platform::appkit::kViewBoundsDidChangeNotification, identity(clip.get()));
    }
    auto window = source ? source->window() : nullptr;
    if (!window)
        window = this->window();
    if (window)
        observe(platform::appkit::kWindowDidResizeNotification, window.get());
}

void QXMarkupFocusRingView::unlatchSource()
{
    m_latchedSourceView.reset();
    // The tokens take their observations with them.
    m_latchObservers.clear();
}

void QXMarkupFocusRingView::geometryChanged(const platform::observation::Notification& notification)
{
    auto source = resolvedSource();
    const void* object = notification.object.get();
    // Only a notice from the source itself can mean that the captured image no longer fits; the
    // ring, a clip view or the window merely moves the glow or changes what is visible.
    const bool recapture = source && object == identity(source.get());
    // A scroll re-places the existing image right away so the glow does not trail the content.
    // This needs a captured image, since its point size is what gets laid out.
    if (m_showingGlow && m_renderer->capturedBoundsSize() && isEnclosingClipView(object, source.get(), this))
        layoutGlow(m_renderer->glowPointSize());
    scheduleGlowUpdate(recapture);
}

void QXMarkupFocusRingView::scheduleGlowUpdate(bool recapture)
{
    // Requests only raise the flag, so one recapture among several notices is enough: false, true,
    // false still recaptures in the single update that follows.
    if (recapture)
        m_pendingRecapture = true;
    installAnimationTickHook();
    std::weak_ptr<QXMarkupFocusRingView> weak = self();
    // During an animation tick the update waits for that tick's end instead of the idle observer,
    // and no token is stored.
    if (insideAnimationTick()) {
        enqueueAfterAnimationTick(this, [weak] {
            if (auto ring = weak.lock())
                ring->runGlowUpdate();
        });
        return;
    }
    // The observer already waiting will serve this request too; its recapture flag was merged
    // above.
    if (m_pendingGlowUpdate)
        return;
    m_pendingGlowUpdate = RunLoop::main().addIdleObserver(
        [weak] {
            if (auto ring = weak.lock())
                ring->runGlowUpdate();
        },
        RunLoop::kCommonModes, kUpdateObserverOrder, false);
    // Without this a sleeping main loop would not reach its next before-waiting point, and the
    // update would wait for some unrelated event.
    RunLoop::main().wakeUp();
}

void QXMarkupFocusRingView::cancelPendingGlowUpdate()
{
    if (m_pendingGlowUpdate)
        RunLoop::main().removeIdleObserver(*m_pendingGlowUpdate);
    m_pendingGlowUpdate.reset();
}

void QXMarkupFocusRingView::runGlowUpdate()
{
    // From a frame's end the observer of the pass may still wait; it must not run the update twice.
    cancelPendingGlowUpdate();
    // The flag is taken before the showing test, so a request made for a glow since hidden is
    // dropped, not carried over to a later update.
    const bool recapture = std::exchange(m_pendingRecapture, false);
    if (!m_showingGlow)
        return;
    if (recapture)
        m_renderer->clearCapture();
    reflowGlow();
}

void QXMarkupFocusRingView::reflowGlow()
{
    if (!m_showingGlow)
        return;
    auto source = resolvedSource();
    auto latched = m_latchedSourceView.lock();
    // A missing source, or a latched one that has died, counts as a change as well, so the
    // observers are set up anew and the old image is discarded.
    if (!source || !latched || source != latched) {
        m_renderer->clearCapture();
        latchSource();
    }
    installGlowViews();
    const auto captured = m_renderer->capturedBoundsSize();
    const CGSize size = source ? source->bounds().size : CGSizeZero;
    // The image depends on the source's size, not its position. Captured at 100 x 40, a source
    // that only moved is laid out again; one now 120 x 40 is rendered again.
    if (!captured || captured->width != size.width || captured->height != size.height)
        m_renderer->renderGlow(false);
    else
        layoutGlow(m_renderer->glowPointSize());
}
