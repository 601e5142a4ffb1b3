// QXMarkupFocusRingView: attaching and binding rings, the show rules, the reveal, showing and hiding the glow, and the
// markup view's part. Placement and geometry tracking are in QXMarkupFocusRingViewPlacement.cpp.
#include "QXMarkupFocusRingView.h"

#include <cmath>
#include <mutex>

#include "platform/AppKit/AnimationContext.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/ClipView.h"
#include "platform/AppKit/ScrollView.h"
#include "platform/AppKit/ViewFocusRing.h"
#include "platform/AppKit/Window.h"
#include "platform/QuartzCore/Layer.h"

#include "FocusGlowClipView.h"
#include "FocusGlowOverlayView.h"
#include "FocusRingWindowHub.h"
#include "QXElement.h"
#include "QXFocusRingHooks.h"
#include "QXFocusRingTabNavigation.h"
#include "QXInfo.h"
#include "QXMarkupDisclosureView.h"
#include "QXMarkupModifierRuntime.h"
#include "QXMarkupNotificationFocusDriver.h"
#include "QXModelBase.h"
#include "QXObjectFromInfo.h"
#include "QXVoiceOverHooks.h"
#include "TNAnimationStatus.h"
#include "TNQXModifierRuntime.h"
#include "TNQXWindow.h"
#include "TNRunEnvironment.h"
#include "TNVoiceOver.h"

using platform::appkit::AnimationContext;
using platform::appkit::FocusRingType;
using platform::appkit::Responder;
using platform::appkit::View;
using platform::appkit::ViewWindowObservation;
using platform::appkit::Window;

namespace {

// The one key every attached ring is stored under.
const char kAssociatedRingKey = 0;

// In points, tested on each axis by itself: an offset of 0.5 counts as already there, while 0.6 on
// either axis makes revealSource() scroll.
constexpr CGFloat kRevealTolerance = 0.5;

bool animationsAllowed()
{
    return TNAnimationStatus::gateIsOpen();
}

// "vlIsHidden" for markup views, plain hiding for the others.
bool answersHidden(const View& view)
{
    if (const auto* markup = dynamic_cast<const QXView*>(&view))
        return markup->vlIsHidden();
    return view.isHidden();
}

// Every superview is asked through answersHidden(), so a markup ancestor that hides only in its
// own sense counts too. The walk begins with shared_from_this(), so the view must be owned by a
// shared pointer.
bool hiddenItselfOrAbove(const View& view)
{
    for (auto current = view.shared_from_this(); current; current = current->superview())
        if (answersHidden(*current))
            return true;
    return false;
}

// The responder is the view or lies below it.
bool responderInside(const Responder& responder, const View& view)
{
    const auto* responderView = dynamic_cast<const View*>(&responder);
    // A responder that is no view, such as the window itself, fails the cast and counts as
    // outside.
    return responderView && (responderView == &view || responderView->isDescendantOf(view));
}

// The runtime asks every markup view; only those whose info says something of focus rings are the rings' business.
bool holdsFocusKeys(const QXInfo& info)
{
    // A key that is present but false counts as well, so an info that turns "qxDrawsFocusRing" off
    // still reaches applyFocusRingOptions() and can quiet a ring attached earlier.
    for (const char* key : {"qxFocusEffectDisabled", "qxDrawsFocusRing", "qxAlwaysDrawsFocusRing", "qxFocusRingModelKey",
             "qxFocusRingModelSplash"})
        if (info.hasKey(key))
            return true;
    return false;
}

std::shared_ptr<QXMarkupFocusRingView> attachRing(View& view)
{
    auto ring = QXMarkupFocusRingView::create();
    // The association alone holds the ring, which is not added to the view tree here. It knows no
    // source yet, so the caller must follow with bindSource().
    view.setAssociatedObject(&kAssociatedRingKey, ring);
    return ring;
}

} // namespace

// Making and attaching.

std::shared_ptr<QXMarkupFocusRingView> QXMarkupFocusRingView::create(CGRect frame)
{
    return std::make_shared<QXMarkupFocusRingView>(frame);
}

// The renderer is handed this ring while it is still being built, when self() cannot work yet, so
// anything that needs a shared or weak handle to the ring waits for bindSource() or later.
QXMarkupFocusRingView::QXMarkupFocusRingView(CGRect frame)
    : QXDrawView(frame)
    , m_renderer(focusGlowRendererFactory()(*this))
{
}

QXMarkupFocusRingView::~QXMarkupFocusRingView()
{
    // The model was given this ring by reference, so the ring has to be taken off its observers
    // before it goes.
    if (auto model = m_observedModel.lock())
        model->removeObserver(*this);
    if (m_windowObservation)
        m_windowObservation->invalidate();
    m_renderer->stopAppear();
    cancelPendingGlowUpdate();
    // The hub's entry has expired already; leaving sweeps it out.
    if (auto window = m_hubWindow.lock())
        if (auto hub = FocusRingWindowHub::existingHubFor(*window))
            hub->removeRing(*this);
    m_hubWindow.reset();
    unlatchSource();
    // The glow views sit in a host's tree, whose subview list would keep them on screen after the
    // ring's own pointers are gone.
    if (m_loadedGlowView)
        m_loadedGlowView->removeFromSuperview();
    if (m_loadedScrollClip)
        m_loadedScrollClip->removeFromSuperview();
    // The popover's clip goes too: nothing else would ever take it out of the host.
    if (m_loadedGlowClip)
        m_loadedGlowClip->removeFromSuperview();
}

std::shared_ptr<QXMarkupFocusRingView> QXMarkupFocusRingView::self()
{
    return std::static_pointer_cast<QXMarkupFocusRingView>(shared_from_this());
}

std::shared_ptr<QXMarkupFocusRingView> QXMarkupFocusRingView::associatedRing(const View& view)
{
    // The cast relies on nothing but rings being stored under this key; attachRing() is the one
    // place here that stores there. A view without a ring gives null.
    return std::static_pointer_cast<QXMarkupFocusRingView>(view.associatedObject(&kAssociatedRingKey));
}

std::shared_ptr<QXMarkupFocusRingView> QXMarkupFocusRingView::owningRing(const View& view)
{
    if (auto* ring = dynamic_cast<const QXMarkupFocusRingView*>(&view))
        return std::static_pointer_cast<QXMarkupFocusRingView>(const_cast<QXMarkupFocusRingView*>(ring)->shared_from_this());
    if (auto ring = associatedRing(view))
        return ring;
    // The nearest attached ring wins: for a label in a button in a panel, where button and panel
    // both have rings, the button's is returned.
    for (auto above = view.superview(); above; above = above->superview()) {
        if (auto ring = associatedRing(*above))
            return ring;
    }
    return nullptr;
}

// Goes down through rings that wrap rings to the first view that is not one: a ring around a ring
// around a button gives the button. A ring without subviews is returned itself, and null stays
// null.
std::shared_ptr<View> QXMarkupFocusRingView::sourceView(const std::shared_ptr<View>& view)
{
    auto current = view;
    while (current && dynamic_cast<QXMarkupFocusRingView*>(current.get()) && !current->subviews().empty())
        current = current->subviews().front();
    return current;
}

void QXMarkupFocusRingView::revealAnimated(View& view)
{
    const auto target = scrollIntoViewTarget(view, false);
    if (!target)
        return;
    std::shared_ptr<platform::appkit::ScrollView> scrollView = view.enclosingScrollView();
    std::shared_ptr<platform::appkit::ClipView> clip = scrollView->contentView();
    if (!animationsAllowed()) {
        clip->setBoundsOrigin(*target);
        scrollView->reflectScrolledClipView();
        return;
    }
    // The completion runs after the scroll, when the views may be gone. Weak handles keep the
    // animation from prolonging their lives, and the scrollers are brought in line only if both
    // are still there.
    std::weak_ptr<platform::appkit::ScrollView> weakScroll = scrollView;
    std::weak_ptr<platform::appkit::ClipView> weakClip = clip;
    AnimationContext::runAnimationGroup(
        [&](AnimationContext& context) {
            context.setDuration(kRevealDuration);
            context.setAllowsImplicitAnimation(true);
            AnimationContext::animator(*clip).setBoundsOrigin(*target);
        },
        [weakScroll, weakClip] {
            auto scroll = weakScroll.lock();
            if (scroll && weakClip.lock())
                scroll->reflectScrolledClipView();
        });
}

void QXMarkupFocusRingView::applyFocusRingOptions(View& view, const QXInfo& info)
{
    // Disabling wins over drawing: with both keys true this branch runs, no ring is made, and
    // control goes on to the end of the method, where a ring attached earlier is turned off.
    if (info.boolForKey("qxFocusEffectDisabled", false)) {
        platform::appkit::setFocusRingType(view, FocusRingType::None);
    } else if (info.boolForKey("qxDrawsFocusRing", false)) {
        if (dynamic_cast<QXMarkupFocusRingView*>(&view))
            return;
        auto ring = associatedRing(view);
        if (ring) {
            // A ring kept from an earlier info may have been quieted by the last branch below, so
            // both flags are set again here.
            ring->m_focusEffectDisabled = false;
            ring->m_drawsForFirstResponder = true;
        } else {
            ring = attachRing(view);
        }
        ring->m_alwaysDrawsFocusRing = info.boolForKey("qxAlwaysDrawsFocusRing", false);
        const auto* key = info.objectForKey("qxFocusRingModelKey");
        // A missing or non-string key clears the path, so a reused ring stops following the
        // property an earlier info named.
        ring->m_focusedKeyPath = key && key->isString() ? std::optional<std::string>(*key->string()) : std::nullopt;
        ring->m_splashesOnModelFocus = info.boolForKey("qxFocusRingModelSplash", false);
        ring->bindSource(view.weak_from_this().lock());
        return;
    }
    // The ring stays attached, as a notification may still light it, but with
    // m_drawsForFirstResponder off neither the first responder nor the model's flag shows the
    // glow. No ring is made here just to be silent.
    if (auto ring = associatedRing(view)) {
        ring->m_focusEffectDisabled = info.boolForKey("qxFocusEffectDisabled", false);
        ring->m_drawsForFirstResponder = false;
        ring->refreshFocus();
    }
}

void QXMarkupFocusRingView::setNotificationFocused(bool on, View& view)
{
    if (dynamic_cast<QXMarkupFocusRingView*>(&view))
        return;
    auto ring = associatedRing(view);
    if (ring && ring->m_notificationFocused == on)
        return;
    if (!ring) {
        // Turning off the notification focus of a view without a ring has nothing to undo, so no
        // ring is made for it.
        if (!on)
            return;
        ring = attachRing(view);
        // A ring made only for a notification must not light up for keyboard focus too. Its
        // disabled flag is read from the view's info because applyFocusRingOptions() records it
        // only on a ring that already exists.
        ring->m_drawsForFirstResponder = false;
        const auto* markup = dynamic_cast<const QXView*>(&view);
        const auto& info = markup ? markup->vlInfo() : nullptr;
        ring->m_focusEffectDisabled = info && info->boolForKey("qxFocusEffectDisabled", false);
        ring->bindSource(view.weak_from_this().lock());
    }
    ring->m_notificationFocused = on;
    ring->refreshFocus();
}

// Binding.

void QXMarkupFocusRingView::bindSource(const std::shared_ptr<View>& source)
{
    m_boundSource = source;
    if (!source)
        return;
    platform::appkit::setFocusRingType(*source, FocusRingType::None);
    installFocusRingHooks();
    QXFocusRingTabNavigation::installMonitor();
    clearSystemFocusRings(*source);
    // Observing comes last because it asks for an initial report, and sourceWindowChanged() needs
    // the bound source by then to join the right hub and refresh.
    observeWindowOf(source.get());
}

void QXMarkupFocusRingView::observeWindowOf(View* view)
{
    // The old observation ends before another begins, so the ring follows one view's window at a
    // time. A null view just stops the observing.
    if (m_windowObservation)
        m_windowObservation->invalidate();
    m_windowObservation.reset();
    if (!view)
        return;
    // The ring owns the observation, so a strong capture in its callback would keep the ring alive
    // through itself.
    std::weak_ptr<QXMarkupFocusRingView> weak = self();
    m_windowObservation = ViewWindowObservation::observe(*view, ViewWindowObservation::Initial::Yes,
        [weak](const std::shared_ptr<Window>&) {
            if (auto ring = weak.lock())
                ring->sourceWindowChanged();
        });
}

bool QXMarkupFocusRingView::isGlowView(const View& view) const
{
    return &view == m_loadedGlowView.get() || &view == m_loadedScrollClip.get();
}

// Looks for the source in three places: the bound view while it lives, then the first subview,
// then the last sibling in the parent's order. With siblings label, button, ring, the button is
// found. The ring's own glow views are passed over, or the ring would outline its own glow.
std::shared_ptr<View> QXMarkupFocusRingView::resolvedSource() const
{
    if (auto bound = m_boundSource.lock())
        return bound;
    for (const auto& subview : subviews())
        if (!isGlowView(*subview))
            return subview;
    if (auto parent = superview()) {
        const auto& siblings = parent->subviews();
        for (auto sibling = siblings.rbegin(); sibling != siblings.rend(); ++sibling)
            if (sibling->get() != this && !isGlowView(**sibling))
                return *sibling;
    }
    return nullptr;
}

void QXMarkupFocusRingView::clearSystemFocusRings(View& view)
{
    if (isGlowView(view))
        return;
    platform::appkit::setFocusRingType(view, FocusRingType::None);
    // Copied: nothing here changes the tree, but a subview list must not move under the walk.
    const auto subviews = view.subviews();
    for (const auto& subview : subviews)
        clearSystemFocusRings(*subview);
}

// Model focus.

void QXMarkupFocusRingView::refreshFocus()
{
    if (!m_focusedKeyPath) {
        updateGlow();
        return;
    }
    auto source = resolvedSource();
    auto* element = source ? vlHelperMaybe(*source) : nullptr;
    const auto bound = element ? element->baseModel() : nullptr;
    // The source's element can be given another model without any window change, so the observed
    // model is compared at each refresh and swapped only when it differs.
    if (bound != m_observedModel.lock())
        rebindModel();
    // The splash belongs to the moment the model's flag turns on. A first refresh with the flag
    // true sees before as false and may splash; the next sees true and does not. The glow is
    // updated in between because the test below needs m_showingGlow as it now stands. Notification
    // focus is left out, as showGlow() asks for that splash itself.
    const bool before = m_lastModelFocused;
    m_lastModelFocused = modelFocused();
    updateGlow();
    if (!m_splashesOnModelFocus || before || !m_lastModelFocused || !m_showingGlow || m_notificationFocused
        || glowHeldForSplash())
        return;
    if (auto hub = currentHub())
        (void)hub->splashUntabbedFocusWithOnto(*this);
}

bool QXMarkupFocusRingView::modelFocused() const
{
    if (!m_focusedKeyPath)
        return false;
    auto source = resolvedSource();
    auto* element = source ? vlHelperMaybe(*source) : nullptr;
    const auto& model = element ? element->model() : nullptr;
    if (!model)
        return false;
    // The property may arrive as a boolean, one of several number types or a boxed value. Numbers
    // count as focused unless zero, so 2 is true and 0.0 is false; an empty value, a string or
    // anything else is false.
    const auto value = model->valueForKeyPath(*m_focusedKeyPath);
    if (const auto* flag = value.get<bool>())
        return *flag;
    if (const auto* number = value.get<int>())
        return *number != 0;
    if (const auto* number = value.get<int64_t>())
        return *number != 0;
    if (const auto* number = value.get<double>())
        return *number != 0;
    if (const auto* boxed = value.get<platform::foundation::Value>(); boxed && (boxed->isBoolean() || boxed->isNumber()))
        return boxed->boolValue().value_or(false);
    return false;
}

void QXMarkupFocusRingView::rebindModel()
{
    // Leaves the old model first, even when the new one is the same, so the ring does not pile up
    // registrations or hear from a model its source no longer has.
    if (auto old = m_observedModel.lock())
        old->removeObserver(*this);
    auto source = resolvedSource();
    auto* element = source ? vlHelperMaybe(*source) : nullptr;
    auto model = element ? element->baseModel() : nullptr;
    m_observedModel = model;
    if (model)
        model->addChangeObserver(*this);
}

void QXMarkupFocusRingView::modelDidChange(QXModelBase&)
{
    // The model does not say here which property changed, so every change refreshes; the on-edge
    // test in refreshFocus() keeps unrelated changes from splashing again.
    refreshFocus();
}

// Windows and hubs.

std::shared_ptr<FocusRingWindowHub> QXMarkupFocusRingView::currentHub() const
{
    // Only looks up a hub, never makes one; joinHub() is where the ring has a hub made for its
    // window.
    auto window = m_hubWindow.lock();
    return window ? FocusRingWindowHub::existingHubFor(*window) : nullptr;
}

void QXMarkupFocusRingView::leaveHub()
{
    if (auto hub = currentHub())
        hub->removeRing(*this);
    m_hubWindow.reset();
}

void QXMarkupFocusRingView::sourceWindowChanged()
{
    // The old hub must be left while m_hubWindow still names its window, since joinHub()
    // overwrites it.
    leaveHub();
    auto source = resolvedSource();
    auto window = source ? source->window() : nullptr;
    if (!window) {
        rebindModel();
        hideGlow();
        return;
    }
    // The hub is joined before the refresh because a splash started by refreshFocus() or
    // showGlow() is asked of currentHub().
    joinHub(*window);
    rebindModel();
    clearSystemFocusRings(*source);
    refreshFocus();
}

void QXMarkupFocusRingView::joinHub(Window& window)
{
    FocusRingWindowHub::hubFor(window)->addRing(self());
    m_hubWindow = window.weak_from_this();
}

// The show rules.

bool QXMarkupFocusRingView::shouldShowGlow() const
{
    // The checks run from vetoes to reasons. Disabling, a missing window, an inactive window or
    // app, hiding and VoiceOver each keep the glow off, even for a notification; only after them
    // do the reasons to show count.
    if (m_focusEffectDisabled)
        return false;
    auto source = resolvedSource();
    auto window = source ? source->window() : nullptr;
    if (!window)
        return false;
    // Previews are excused from the key window and active app test, so a glow can show there
    // without either.
    if (!isRunningForPreviews() && (!window->isKeyWindow() || !platform::appkit::Application::shared().isActive()))
        return false;
    if (hiddenItselfOrAbove(*source))
        return false;
    if (TNVoiceOverState::shared()->active.get())
        return false;
    if (m_notificationFocused)
        return true;
    if (m_drawsForFirstResponder) {
        // The model's flag is enough without Tab navigation. The first responder needs Tab
        // navigation or m_alwaysDrawsFocusRing: a field focused by a click while both are off gets
        // no glow.
        if (modelFocused())
            return true;
        if (m_alwaysDrawsFocusRing || QXFocusRingTabNavigation::active())
            return firstResponderInSource();
        return false;
    }
    return false;
}

bool QXMarkupFocusRingView::firstResponderInSource() const
{
    auto source = resolvedSource();
    auto window = source ? source->window() : nullptr;
    auto responder = window ? window->firstResponder() : nullptr;
    if (!responder || !responderInside(*responder, *source))
        return false;
    // The innermost ring takes the focus: when a button with its own ring is first responder
    // inside a ringed panel, the button glows and the panel does not.
    return !responderClaimedByNestedRing(*source, *responder);
}

bool QXMarkupFocusRingView::responderClaimedByNestedRing(const View& view, const Responder& responder) const
{
    for (const auto& subview : view.subviews()) {
        if (isGlowView(*subview))
            continue;
        if (dynamic_cast<const QXMarkupFocusRingView*>(subview.get())) {
            // An attached ring claims the responder only if it draws for first responders; one
            // that exists just for notifications leaves the focus to the ring outside it.
            if (responderInside(responder, *subview))
                return true;
        } else if (auto ring = associatedRing(*subview); ring && ring.get() != this && ring->m_drawsForFirstResponder) {
            if (responderInside(responder, *subview))
                return true;
        }
        // A nested ring may lie at any depth, so the search goes on below views that hold none.
        if (responderClaimedByNestedRing(*subview, responder))
            return true;
    }
    return false;
}

// The glow's life.

void QXMarkupFocusRingView::updateGlow()
{
    if (m_showingGlow) {
        auto source = resolvedSource();
        auto* window = source ? dynamic_cast<TNQXWindow*>(source->window().get()) : nullptr;
        // While the window holds its key appearance, a glow already showing is left exactly as it
        // is, ahead of the show rules, which could otherwise hide it.
        if (window && window->holdsKeyAppearance())
            return;
    }
    if (!shouldShowGlow()) {
        if (m_revealingScroll) {
            m_revealingScroll = false;
            // Moving the generation on cuts off the running scroll's completion: one started as 4
            // finds 5 and returns without refreshing the ring.
            ++m_revealGeneration;
        }
        hideGlow();
        return;
    }
    // The reveal's completion refreshes the ring, so the glow waits for it instead of appearing on
    // a source that is still moving.
    if (m_revealingScroll)
        return;
    // A glow already on is only drawn again, without a reveal, so a refresh does not pull back a
    // view that was scrolled away since.
    if (m_showingGlow) {
        showGlow();
        return;
    }
    // True means an animated scroll has begun and its completion will come back through
    // refreshFocus(); false means the source is in place, or cannot be revealed, and the glow
    // shows now.
    if (!revealSource())
        showGlow();
}

bool QXMarkupFocusRingView::revealSource()
{
    if (!QXFocusRingTabNavigation::active())
        return false;
    auto source = resolvedSource();
    if (!source)
        return false;
    auto scrollView = source->enclosingScrollView();
    if (!scrollView || !scrollView->documentView())
        return false;
    std::shared_ptr<platform::appkit::ClipView> clip = scrollView->contentView();
    const auto target = scrollIntoViewTarget(*source, false);
    // Where the scroll would end within half a point of where it is, there is nothing to reveal: the
    // reveal's end refreshes the ring, which would otherwise reveal again for ever.
    const CGPoint shown = clip->bounds().origin;
    if (!target || (std::abs(target->x - shown.x) <= kRevealTolerance && std::abs(target->y - shown.y) <= kRevealTolerance))
        return false;
    if (!animationsAllowed()) {
        clip->setBoundsOrigin(*target);
        scrollView->reflectScrolledClipView();
        // The jump is already done, so the caller is told there is nothing to wait for.
        return false;
    }
    const int generation = ++m_revealGeneration;
    m_revealingScroll = true;
    std::weak_ptr<QXMarkupFocusRingView> weak = self();
    std::weak_ptr<platform::appkit::ScrollView> weakScroll = scrollView;
    AnimationContext::runAnimationGroup(
        [&](AnimationContext& context) {
            context.setDuration(kRevealDuration);
            context.setAllowsImplicitAnimation(true);
            AnimationContext::animator(*clip).setBoundsOrigin(*target);
        },
        [weak, weakScroll, generation] {
            if (auto scroll = weakScroll.lock())
                scroll->reflectScrolledClipView();
            auto ring = weak.lock();
            if (!ring || ring->m_revealGeneration != generation)
                return;
            // The flag has to drop before the refresh, or updateGlow() would take the reveal as
            // still running and return without showing the glow.
            ring->m_revealingScroll = false;
            ring->refreshFocus();
        });
    return true;
}

bool QXMarkupFocusRingView::isGlowHeldBy(const void* splash) const
{
    auto held = m_splashHold.lock();
    // An expired hold matches nothing, not even a null splash.
    return held && static_cast<const void*>(held.get()) == splash;
}

bool QXMarkupFocusRingView::glowAnimationsAllowed() const
{
    return animationsAllowed();
}

std::shared_ptr<View> QXMarkupFocusRingView::glowOverlay()
{
    if (!m_loadedGlowView)
        m_loadedGlowView = FocusGlowOverlayView::create();
    return m_loadedGlowView;
}

void QXMarkupFocusRingView::showGlow()
{
    const bool wasShowing = m_showingGlow;
    m_showingGlow = true;
    latchSource();
    auto overlay = glowOverlay();
    overlay->setHidden(false);
    if (wasShowing) {
        // A refresh during a splash must not uncover the glow early, so its opacity stays 0 until
        // the hold ends.
        overlay->setAlphaValue(glowHeldForSplash() ? 0 : kShownGlowAlpha);
        installGlowViews();
        m_renderer->renderGlow(false);
        return;
    }
    // The source may have changed while the glow was hidden, so a fresh show does not reuse an
    // earlier capture.
    m_renderer->clearCapture();
    // When the hub starts a splash onto this ring, the rest of the glow's appearance is left to
    // that splash, and no appear spring is started here to compete with it.
    if (m_notificationFocused && !glowHeldForSplash())
        if (auto hub = currentHub(); hub && hub->splashUntabbedFocusWithOnto(*this))
            return;
    if (glowHeldForSplash()) {
        m_renderer->holdForSplash();
        return;
    }
    if (animationsAllowed()) {
        m_renderer->startAppearAnimation(0);
        return;
    }
    // No spring runs to move the progress when animation is off, so it is set to its end by hand
    // and the glow is drawn whole at once.
    m_renderer->setAppearProgress(1);
    installGlowViews();
    m_renderer->renderGlow(false);
    overlay->setAlphaValue(kShownGlowAlpha);
}

void QXMarkupFocusRingView::hideGlow()
{
    const bool overlayPlaced = m_loadedGlowView && m_loadedGlowView->superview();
    // Hiding is asked for often, so it returns early, but only when nothing is left behind: an
    // overlay still placed, or a source still latched, is cleaned up even if the glow is not
    // marked as showing.
    if (!m_showingGlow && !overlayPlaced && m_latchedSourceView.expired() && m_latchObservers.empty())
        return;
    m_showingGlow = false;
    m_renderer->restoreSourceShadows();
    m_pendingRecapture = false;
    cancelPendingGlowUpdate();
    m_renderer->stopAppear();
    // A render begun on the renderer's queue may finish after this; forgetting it keeps an old
    // image from landing on the layer emptied below.
    m_renderer->forgetRenders();
    m_renderer->setAppearProgress(1);
    unlatchSource();
    if (m_loadedGlowView) {
        if (const auto& layer = m_loadedGlowView->layer()) {
            layer->removeAllAnimations();
            layer->setContents(nullptr);
            layer->setMask(nullptr);
        }
        m_loadedGlowView->setAlphaValue(0);
        m_loadedGlowView->setHidden(true);
        // The overlay leaves the tree but the ring keeps it, and glowOverlay() hands the same view
        // out at the next show.
        m_loadedGlowView->removeFromSuperview();
    }
    if (m_loadedScrollClip)
        m_loadedScrollClip->removeFromSuperview();
    if (m_loadedGlowClip)
        m_loadedGlowClip->removeFromSuperview();
}

// The markup view's part.

platform::Result<void> QXMarkupFocusRingView::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    // If the base class refuses the info, its error is passed on before any of the ring's own
    // setup runs.
    if (auto result = QXDrawView::vlSetInfo(info); !result)
        return result;
    adoptBackingLayer();
    platform::appkit::setFocusRingType(*this, FocusRingType::None);
    setClipsToBounds(false);
    if (const auto& backing = layer())
        backing->setMasksToBounds(false);
    installFocusRingHooks();
    QXFocusRingTabNavigation::installMonitor();
    auto source = resolvedSource();
    // A binding that is still alive is kept. A ring never bound counts as expired, so the first
    // info that finds a source binds it, while later ones only clear system rings again.
    if (m_boundSource.expired() && source)
        bindSource(source);
    else
        clearSystemFocusRings(source ? *source : *this);
    return {};
}

// True for a ring without content of its own; the glow views do not count, or showing the glow
// would change the answer.
bool QXMarkupFocusRingView::vlIsSelfPlaced() const
{
    for (const auto& subview : subviews())
        if (!isGlowView(*subview))
            return false;
    return true;
}

std::shared_ptr<View> QXMarkupFocusRingView::hitTest(CGPoint point)
{
    // A ring without content can lie over the view it outlines, so clicks pass through it to what
    // is beneath.
    if (vlIsSelfPlaced())
        return nullptr;
    return QXDrawView::hitTest(point);
}

void QXMarkupFocusRingView::viewDidMoveToWindow()
{
    QXDrawView::viewDidMoveToWindow();
    // A source found among subviews or siblings can change when the ring moves, so it is looked up
    // again and its window observed afresh.
    auto source = resolvedSource();
    if (!source) {
        observeWindowOf(nullptr);
        return;
    }
    observeWindowOf(source.get());
}

void QXMarkupFocusRingView::viewDidChangeEffectiveAppearance()
{
    QXDrawView::viewDidChangeEffectiveAppearance();
    if (!m_showingGlow)
        return;
    // The image on screen was made under the old appearance, so a showing glow is placed and
    // rendered again.
    installGlowViews();
    m_renderer->renderGlow(false);
}

void QXMarkupFocusRingView::layout()
{
    // Subviews added since the last pass may still have system rings, so the whole source is
    // cleared at each layout.
    if (auto source = resolvedSource())
        clearSystemFocusRings(*source);
    if (m_showingGlow)
        reflowGlow();
}

void QXMarkupFocusRingView::viewFrameDidChange(CGRect oldFrame)
{
    QXDrawView::viewFrameDidChange(oldFrame);
    // Called directly, so the glow follows a frame change without waiting for a layout pass.
    layout();
}

void QXRegisterFocusRingView()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        QXRegisterInfoClass("QXMarkupFocusRingView", [] { return QXMarkupFocusRingView::create(); });
        setFocusRingHooksInstaller(&QXFocusRingHooks::install);
        QXMarkupDisclosureView::setHiddenStateListener([](QXMarkupDisclosureView& disclosure) {
            if (auto window = disclosure.window())
                if (auto hub = FocusRingWindowHub::existingHubFor(*window))
                    hub->visibilityChangedIn(*window);
        });
        auto& callouts = modifierCallouts();
        // Each callout is filled only while empty, so one set before registration stays in force.
        if (!callouts.notificationFocusDriver)
            callouts.notificationFocusDriver = &QXMarkupNotificationFocusDriver::attachIfNeededTo;
        if (!callouts.focusRingSettings)
            callouts.focusRingSettings = [](View& view, const QXInfo& info) {
                if (holdsFocusKeys(info))
                    QXMarkupFocusRingView::applyFocusRingOptions(view, info);
            };
    });
}
