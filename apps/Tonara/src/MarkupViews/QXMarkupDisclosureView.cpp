// QXMarkupDisclosureView: the show or hide request, its animation gate, deferred content, the forced full update,
// the published hidden state, the width catch-up, and the process's clipping disclosures.
#include "QXMarkupDisclosureView.h"

#include <algorithm>
#include <mutex>

#include "platform/AppKit/ScrollView.h"
#include "platform/AppKit/Window.h"
#include "platform/AppKit/Workspace.h"
#include "platform/Defaults/StandardDefaults.h"
#include "platform/Defaults/UserDefaults.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/QuartzCore/MediaTime.h"

#include "MWVoiceOver.h"
#include "MarkupAnimationTempo.h"
#include "QXBindingHide.h"
#include "QXElement.h"
#include "QXFlexHostView.h"
#include "QXInfo.h"
#include "QXMarkupTransition.h"
#include "QXMarkupTransitionGhost.h"
#include "QXMotion.h"
#include "QXViewLookups.h"
#include "QXWindow.h"
#include "TNAnimationStatus.h"
#include "WindowMode.h"

using platform::appkit::View;

namespace {

constexpr const char* kHiddenRequestKey = "QXMarkupDisclosureView";

// A depth instead of a flag, because forced updates nest: updating a child disclosure can build
// its deferred content, which forces an update of its own. The end of the inner one must not end
// the outer.
int& forcedUpdateDepth()
{
    static int depth = 0;
    return depth;
}

// Empty means the default has not been read yet.
std::optional<bool>& eagerContentRead()
{
    static std::optional<bool> eager;
    return eager;
}

bool eagerContent()
{
    auto& eager = eagerContentRead();
    if (!eager) {
        // Read on first use and then kept, so a later change of the default goes unnoticed. A
        // missing or non-boolean value counts as false.
        const auto stored = platform::defaults::standardUserDefaults()->objectForKey(
            QXMarkupDisclosureView::kEagerContentDefault);
        eager = stored && stored->boolValue().value_or(false);
    }
    return *eager;
}

QXMarkupDisclosureView::HiddenStateListener& hiddenStateListener()
{
    // Allocated and never destroyed, so a view that goes away during process exit can still reach
    // it.
    static auto& listener = *new QXMarkupDisclosureView::HiddenStateListener;
    return listener;
}

QXMarkupDisclosureView::WidthProgressListener& widthProgressListener()
{
    static auto& listener = *new QXMarkupDisclosureView::WidthProgressListener;
    return listener;
}

bool deferredInInfo(const QXInfo& info)
{
    return info.boolForKey("qxDeferContent", false);
}

// The info without its children, so that the runtime's part makes none.
std::shared_ptr<QXInfo> withoutChildren(const QXInfo& info)
{
    const auto* dictionary = info.dictionary().dictionary();
    // Null makes vlSetInfo() fall back to the whole info, deferring nothing.
    if (!dictionary)
        return nullptr;
    platform::foundation::Dictionary stripped = *dictionary;
    stripped.remove(platform::foundation::Value("qxChildren"));
    stripped.remove(platform::foundation::Value("qxChildViews"));
    return QXInfo::infoWithDictionary(platform::foundation::Value(std::move(stripped)));
}

// Every visible view of the subtree under `view` redraws; hidden subtrees are left.
void redisplayVisibleDescendants(View& view)
{
    for (const auto& child : view.subviews()) {
        if (child->isHidden())
            continue;
        child->setNeedsDisplay(true);
        redisplayVisibleDescendants(*child);
    }
}

// Layouts of the subtree waiting for a pass are marked through to their leaves, and their views for layout.
void forceMarkNeedsLayoutIfNeeded(View& view)
{
    vlForViewAndSubviews(view, [](View& each) {
        auto* markup = dynamic_cast<QXView*>(&each);
        if (!markup)
            return;
        if (const auto& flex = markup->vlFlexLayout(); flex->needsLayout()) {
            flex->forceMarkNeedsLayout();
            if (auto* host = dynamic_cast<QXFlexHostView*>(&each))
                host->setNeedsLayout(true);
        }
    });
}

void notifyWidthProgressFollowers(View& view)
{
    if (const auto& listener = widthProgressListener())
        listener(view);
}

// Views that are not markup get no update but are still walked through for markup below them.
// Hiddenness is asked after the update, so a child its own bindings have just shown is entered and
// one just hidden is not.
void forceUpdateSubtree(View& view)
{
    for (const auto& child : view.subviews()) {
        if (dynamic_cast<QXMarkupTransitionGhost*>(child.get()) || dynamic_cast<platform::appkit::ScrollView*>(child.get())
            || dynamic_cast<QXCollectionView*>(child.get()))
            continue;
        if (auto* markup = dynamic_cast<QXView*>(child.get())) {
            markup->vlHelper().setForceFullUpdate(true);
            markup->vlUpdate();
        }
        if (!child->isHidden())
            forceUpdateSubtree(*child);
    }
}

} // namespace

void QXRegisterDisclosureView()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        QXRegisterInfoClass("QXMarkupDisclosureView", [] { return std::make_shared<QXMarkupDisclosureView>(); });
    });
}

QXMarkupDisclosureView::QXMarkupDisclosureView(CGRect frame)
    : QXDrawView(frame)
{
    installHiddenRequest();
}

// The slot serves every QXView's vlSetHidden(), so the handler hands on views that are not
// disclosures, and disclosures already passing a request to the runtime. The static makes the
// first constructor install it and later ones do nothing.
void QXMarkupDisclosureView::installHiddenRequest()
{
    static const bool installed = [] {
        QXView::vlSetHiddenSlot().install(kHiddenRequestKey,
            [](const auto& previous, QXView& view, bool hidden, bool animated) {
                auto* disclosure = dynamic_cast<QXMarkupDisclosureView*>(&view);
                if (!disclosure || disclosure->m_passThrough)
                    return previous(view, hidden, animated);
                // A binding's hide or show is a request like any other, which may clip; only a caller's own
                // unanimated call sets the first state.
                disclosure->m_applyingFirstState = !animated && !QXElementHidesFromBinding();
                disclosure->applyHidden(hidden);
                disclosure->m_applyingFirstState = false;
            });
        return true;
    }();
    (void)installed;
}

void QXMarkupDisclosureView::setHiddenThroughRuntime(bool hidden, bool animated)
{
    // The previous value is restored, not false, so a nested call does not end the pass-through of
    // the outer one.
    const bool outer = m_passThrough;
    m_passThrough = true;
    vlSetHidden(hidden, animated);
    m_passThrough = outer;
}

platform::Result<void> QXMarkupDisclosureView::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    // A view that already has subviews is never deferred: its content exists, and loading later
    // would add to it.
    const bool defer = info && !eagerContent() && deferredInInfo(*info) && subviews().empty();
    auto childless = defer ? withoutChildren(*info) : nullptr;
    if (!childless)
        return QXDrawView::vlSetInfo(info);
    auto done = QXDrawView::vlSetInfo(childless);
    // The bindings, styles and children to come are the markup's own.
    vlHelper().setInfo(info);
    m_contentDeferred = true;
    return done;
}

bool QXMarkupDisclosureView::buildDeferredContent()
{
    if (!m_contentDeferred)
        return false;
    // Cleared before the children load, so a request arriving during the loading finds nothing
    // left to build.
    m_contentDeferred = false;
    (void)vlLoadChildren();
    auto& helper = vlHelper();
    // These children were made after the view was given its model, so each markup child is
    // attached to it here.
    if (const auto& model = helper.model())
        for (const auto& child : subviews())
            if (auto* markup = dynamic_cast<QXView*>(child.get()))
                vlAttachViewsToModel(*markup, model);
    vlFlexLayout()->markNeedsLayout();
    return true;
}

bool QXMarkupDisclosureView::vlUpdateCustom()
{
    const bool changed = QXDrawView::vlUpdateCustom();
    // A disclosure being hidden (its key said no as it was bound) waits for its first showing too.
    if (vlIsHidden() || !vlHelper().model() || !buildDeferredContent())
        return changed;
    forceFullUpdate();
    relayoutContent();
    return true;
}

bool QXMarkupDisclosureView::vlIsLeaf() const
{
    // As a leaf, the clipping view keeps the layout from going into its children, which stay at
    // full size while the view's own frame shrinks or grows.
    return m_clipAwayActive || QXDrawView::vlIsLeaf();
}

CGSize QXMarkupDisclosureView::vlDesiredSize() const
{
    auto size = QXDrawView::vlDesiredSize();
    // In a vertical flow a clipping view without a specified width asks for none, so content 300
    // wide does not hold its parent at 300 while it is covered.
    if (m_clipAwayActive && !mainAxisIsWidth() && vlSpecifiedSize().width < 0)
        size.width = 0;
    return size;
}

double QXMarkupDisclosureView::contentHeightForWidth(double /*width*/)
{
    // The full height stands whatever width is offered, but never below 1: a height of 240 answers
    // 240, one of 0 answers 1.
    return std::max<double>(m_fullContentHeight, 1);
}

double QXMarkupDisclosureView::contentWidthForHeight(double /*height*/)
{
    return std::max<double>(m_fullContentWidth, 1);
}

std::shared_ptr<View> QXMarkupDisclosureView::hitTest(CGPoint point)
{
    // Neither the view nor anything in it can be hit while an edge is moving across it.
    if (m_clipAwayActive)
        return nullptr;
    return QXDrawView::hitTest(point);
}

void QXMarkupDisclosureView::viewDidHide()
{
    QXDrawView::viewDidHide();
    m_catchUpWhenUncovered = false;
    // Remembers the main window's width count at the time of hiding, for catchUpWithWidth() to
    // compare. In a horizontal flow no catch-up is made, so nothing is kept.
    if (mainAxisIsWidth())
        m_hiddenAtWidthChange.reset();
    else
        m_hiddenAtWidthChange = WindowMode::shared().widthChangeCount();
    pushHiddenState();
}

void QXMarkupDisclosureView::viewDidUnhide()
{
    QXDrawView::viewDidUnhide();
    redisplayVisibleDescendants(*this);
    pushHiddenState();
    if (mainAxisIsWidth())
        return;
    catchUpWithWidth();
}

void QXMarkupDisclosureView::catchUpWithWidth()
{
    // Taking the count out makes it good for one showing. Hidden at count 4 and shown at 4, the
    // content is only laid out again; shown at 5, the followers are told and waiting layouts
    // marked first.
    const auto hiddenAt = std::exchange(m_hiddenAtWidthChange, std::nullopt);
    if (!hiddenAt || *hiddenAt == WindowMode::shared().widthChangeCount()) {
        relayoutContent();
        return;
    }
    notifyWidthProgressFollowers(*this);
    forceMarkNeedsLayoutIfNeeded(*this);
    relayoutContent();
    m_catchUpWhenUncovered = true;
    // What the new width starts below may settle only after this turn: once more on the next.
    platform::dispatch::Queue::main()->async(
        [weak = std::weak_ptr<View>(shared_from_this())] {
            // Held weakly and checked again, since by the next turn the view may be gone or
            // hidden.
            auto self = weak.lock();
            if (!self || self->isHiddenOrHasHiddenAncestor())
                return;
            notifyWidthProgressFollowers(*self);
            forceMarkNeedsLayoutIfNeeded(*self);
        });
}

void QXMarkupDisclosureView::repeatWidthCatchUp()
{
    notifyWidthProgressFollowers(*this);
    forceMarkNeedsLayoutIfNeeded(*this);
    relayoutContent();
}

bool QXMarkupDisclosureView::mainAxisIsWidth() const
{
    // A superview that is not a markup view counts as a vertical flow.
    auto* parent = dynamic_cast<QXView*>(superview().get());
    return parent && parent->vlFlexLayout()->style().flow == QXFlexAxis::Horizontal;
}

bool QXMarkupDisclosureView::animationsAllowed()
{
    if (!TNAnimationStatus::gateIsOpen() || forcedFullUpdateInProgress() || m_applyingFirstState)
        return false;
    if (vlHelper().animDisabled())
        return false;
    if (auto parent = vlParent())
        if (auto* element = vlHelperMaybe(*parent); element && element->animEffectivelyDisabled())
            return false;
    // Having no window, or one that is not a QXWindow, does not forbid animation here;
    // isOnScreen() asks for a window separately.
    auto* window = dynamic_cast<QXWindow*>(vlWindow().get());
    return !window || !window->viewAnimationsDisabled();
}

bool QXMarkupDisclosureView::parentCollapses()
{
    auto* parent = dynamic_cast<QXView*>(superview().get());
    if (!parent || vlFlexLayout()->style().anchored)
        return false;
    // Hugging is asked along the parent's own flow: a column must hug its height, a row its width.
    // Otherwise the parent would not shrink as the view is covered.
    const auto& style = parent->vlFlexLayout()->style();
    return style.hugs(style.flow);
}

bool QXMarkupDisclosureView::isOnScreen() const
{
    auto host = window();
    auto parent = superview();
    if (!host || !host->isVisible() || !parent)
        return false;
    // The parent is measured, not this view, which may have no size yet when it is about to be
    // shown. A parent 0.4 points high counts as having no room.
    const auto bounds = parent->bounds();
    return bounds.size.width > 0.5 && bounds.size.height > 0.5 && !CGRectIsEmpty(parent->visibleRect());
}

void QXMarkupDisclosureView::applyHidden(bool hidden)
{
    // Built before any branch, so that a reveal has real content to measure. The result matters
    // only on the unanimated path, because the animated reveal forces a full update anyway.
    const bool built = !hidden && buildDeferredContent();
    // Set before publishing, because during a clip the published state is derived from it.
    m_desiredHidden = hidden;
    pushHiddenState();
    if (m_clipAwayActive) {
        // Mid-clip: the same clip turns, keeping its poller and its start.
        m_exiting = hidden;
        vlFlexLayout()->setHidden(hidden);
        ensurePoller();
        applyClipFrame();
        vlSetNeedsDisplay();
        // Asked before the layout runs: the layouts here run at once, and the spring is for this one.
        animateNextLayout(*this);
        vlFlexLayout()->markNeedsLayout();
        vlTriggerLayout();
        return;
    }
    if (isHidden() == hidden)
        return;
    const bool allowed = animationsAllowed();
    // Clipping needs all four conditions; a parent of fixed height, for example, sends the request
    // to the runtime's own hide or show below.
    if (allowed && parentCollapses() && isOnScreen() && !QXMarkupTransition::lookup(*this)) {
        if (hidden) {
            // The full size must be taken before the clip frame is applied, which cuts the very
            // bounds it is read from. The view itself stays unhidden while it is being covered.
            captureFullSize();
            beginClipAway(true);
            applyClipFrame();
            vlHelper().pushEffectiveAnimDisabled();
            vlSetNeedsDisplay();
            animateNextLayout(*this);
            vlFlexLayout()->markNeedsLayout();
            vlTriggerLayout();
            return;
        }
        // The order matters: unhidden first, then updated in full, then measured, so the clip runs
        // towards the size of current content. During the forced update no disclosure animates, so
        // nested ones settle at once and are measured in their final state.
        setHidden(false);
        pushHiddenState();
        vlHelper().pushEffectiveAnimDisabled();
        forceFullUpdate();
        measureFullContent();
        beginClipAway(false);
        applyClipFrame();
        vlSetNeedsDisplay();
        animateNextLayout(*this);
        vlFlexLayout()->markNeedsLayout();
        vlTriggerLayout();
    } else {
        endClipAway();
        if (!hidden)
            m_pendingAnimatedReveal = allowed;
        if (allowed && isOnScreen())
            animateNextLayout(*this);
        // Passing through keeps this vlSetHidden() from coming back into applyHidden(). Only a
        // first state is set without animation.
        setHiddenThroughRuntime(hidden, !m_applyingFirstState);
        if (built) {
            forceFullUpdate();
            relayoutContent();
        }
    }
    if (hidden)
        return;
    // A fresh motion has its frame and full opacity finished at once, unless an insertion
    // transition takes over the first frame.
    if (auto* motion = vlHelper().motionIfExists(); motion && motion->fresh()
        && !QXMarkupTransition::insertOnFirstFrame(*this, frame())) {
        motion->setTargetFrame(frame(), 0);
        motion->finishChannels(QXMotion::kFrameChannels);
        motion->setTarget(1, QXMotion::kOpacity, false);
        motion->finishChannels(QXMotion::kOpacity);
    }
    // During a reveal this 1 is replaced by the uncovered part in setOpacity().
    setOpacity(1);
}

void QXMarkupDisclosureView::setOpacity(double opacity)
{
    // While clipping, the view's opacity is the part of it uncovered.
    QXView::vlSetOpacity(m_clipAwayActive ? visibleFraction() : opacity);
    // The motion is given the opacity asked for, not the uncovered part, and a fresh one is left
    // alone.
    if (auto* motion = vlHelper().motionIfExists(); motion && !motion->fresh()) {
        motion->setTarget(opacity, QXMotion::kOpacity, false);
        motion->finishChannels(QXMotion::kOpacity);
    }
}

void QXMarkupDisclosureView::pushHiddenState()
{
    // A view being covered already counts as hidden although isHidden() is still false. When the
    // clip ends and the view is really hidden the value stays true, so nothing is published twice.
    const bool effective = isHidden() || (m_clipAwayActive && m_desiredHidden);
    if (m_pushedHidden == effective)
        return;
    // Recorded even without a window, where the listener is not called; entering a window later
    // does not by itself make up for that call.
    m_pushedHidden = effective;
    vlHelper().pushEffectiveAnimDisabled();
    if (window())
        if (const auto& listener = hiddenStateListener())
            listener(*this);
}

void QXMarkupDisclosureView::forceFullUpdate()
{
    ++forcedUpdateDepth();
    forceUpdateSubtree(*this);
    --forcedUpdateDepth();
}

bool QXMarkupDisclosureView::forcedFullUpdateInProgress()
{
    return forcedUpdateDepth() > 0;
}

void QXMarkupDisclosureView::setHiddenStateListener(HiddenStateListener listener)
{
    // Replaces the previous listener; an empty one turns the notices off.
    hiddenStateListener() = std::move(listener);
}

void QXMarkupDisclosureView::setWidthProgressListener(WidthProgressListener listener)
{
    widthProgressListener() = std::move(listener);
}

void QXMarkupDisclosureView::setEagerContentForTesting(std::optional<bool> eager)
{
    // Without a value, the next eagerContent() reads the default again.
    eagerContentRead() = eager;
}
