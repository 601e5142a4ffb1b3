// FocusRingWindowHub: the association with the window, the weak ring table, the notices that re-evaluate every ring,
// and the splash that follows a first-responder change.
#include "FocusRingWindowHub.h"

#include <algorithm>
#include <utility>

#include "platform/AppKit/Application.h"
#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"
#include "platform/AppKit/Workspace.h"

#include "MWAppThemeCenter.h"
#include "QXFocusRingSplash.h"
#include "QXFocusRingTabNavigation.h"
#include "QXMarkupFocusRingView.h"

using platform::appkit::View;
using platform::appkit::Window;
using platform::observation::NotificationCenter;

namespace {
// Keeps one hub per window, stored on the window under this key's address, and turns window,
// application and theme notices into work on the rings that joined it. A change of general
// conditions refreshes every live ring, while a first-responder change passes over dark rings it
// cannot light. That change also notes which rings were lit before the refresh and looks for a
// newly lit one after it, so that a splash can lead from one to the other. Rings are held weakly;
// the current splash is owned.
const char kHubKey = 0;
}

std::shared_ptr<FocusRingWindowHub> FocusRingWindowHub::existingHubFor(const Window& window)
{
    return std::static_pointer_cast<FocusRingWindowHub>(window.associatedObject(&kHubKey));
}

std::shared_ptr<FocusRingWindowHub> FocusRingWindowHub::hubFor(Window& window)
{
    if (auto hub = existingHubFor(window))
        return hub;
    auto hub = std::make_shared<FocusRingWindowHub>(PassKey());
    // start() needs weak_from_this(), which is empty until a shared_ptr owns the hub, so it runs
    // here and not in the constructor.
    hub->start(window);
    window.setAssociatedObject(&kHubKey, hub);
    return hub;
}

FocusRingWindowHub::~FocusRingWindowHub()
{
    if (m_firstResponderObservation)
        m_firstResponderObservation.reset();
    m_observers.clear();
}

void FocusRingWindowHub::start(Window& window)
{
    // The window owns the hub and the hub owns these observations, so a closure holding either of
    // them strongly could keep both alive in a cycle.
    std::weak_ptr<FocusRingWindowHub> weak = weak_from_this();
    std::weak_ptr<Window> weakWindow = std::static_pointer_cast<Window>(window.shared_from_this());
    m_firstResponderObservation =
        window.observe("firstResponder", platform::observation::Observable::New, [weak, weakWindow](const auto&) {
            auto hub = weak.lock();
            auto observed = weakWindow.lock();
            if (hub && observed)
                hub->firstResponderChanged(*observed);
        });
    const auto conditions = [weak](const platform::observation::Notification&) {
        if (auto hub = weak.lock())
            hub->focusConditionsChanged();
    };
    auto& centre = NotificationCenter::defaultCenter();
    // The two key-window notices are narrowed to this window; the others pass null because they do
    // not concern one window alone.
    const void* self = &window;
    // Heard at once, as they are posted: a ring must not show a moment longer than its conditions allow.
    m_observers.push_back(centre.addObserver(platform::appkit::kWindowDidBecomeKeyNotification, self, nullptr, conditions));
    m_observers.push_back(centre.addObserver(platform::appkit::kWindowDidResignKeyNotification, self, nullptr, conditions));
    m_observers.push_back(
        centre.addObserver(platform::appkit::kApplicationDidBecomeActiveNotification, nullptr, nullptr, conditions));
    m_observers.push_back(
        centre.addObserver(platform::appkit::kApplicationDidResignActiveNotification, nullptr, nullptr, conditions));
    m_observers.push_back(
        centre.addObserver(kQXFocusRingTabNavigationDidChangeNotification, nullptr, nullptr, conditions));
    m_observers.push_back(centre.addObserver(MWAppThemeDidChangeNotification, nullptr, nullptr,
        [weak](const platform::observation::Notification&) {
            if (auto hub = weak.lock())
                hub->themeChanged();
        }));
    m_observers.push_back(platform::appkit::Workspace::shared().notificationCenter().addObserver(
        platform::appkit::WorkspaceAccessibilityDisplayOptionsDidChangeNotification, nullptr, nullptr, conditions));
}

std::vector<std::shared_ptr<QXMarkupFocusRingView>> FocusRingWindowHub::rings() const
{
    // The strong references in a vector of its own let callers walk the rings while a refresh adds
    // to or removes from m_rings.
    std::vector<std::shared_ptr<QXMarkupFocusRingView>> alive;
    for (const auto& weak : m_rings)
        if (auto ring = weak.lock())
            alive.push_back(std::move(ring));
    return alive;
}

bool FocusRingWindowHub::containsRing(const QXMarkupFocusRingView& ring) const
{
    // An expired entry locks to null, so it cannot be taken for a live ring that now sits at the
    // same address.
    return std::any_of(m_rings.begin(), m_rings.end(), [&](const auto& weak) { return weak.lock().get() == &ring; });
}

void FocusRingWindowHub::addRing(const std::shared_ptr<QXMarkupFocusRingView>& ring)
{
    std::erase_if(m_rings, [](const auto& weak) { return weak.expired(); });
    if (ring && !containsRing(*ring))
        m_rings.push_back(ring);
}

void FocusRingWindowHub::removeRing(const QXMarkupFocusRingView& ring)
{
    // A ring that is going has expired already; it leaves with the others that did.
    std::erase_if(m_rings, [&](const auto& weak) {
        auto held = weak.lock();
        return !held || held.get() == &ring;
    });
}

// Re-evaluating.

std::unordered_set<const View*> FocusRingWindowHub::responderChain(const Window& window)
{
    std::unordered_set<const View*> chain;
    auto responder = window.firstResponder();
    auto view = std::dynamic_pointer_cast<View>(responder);
    // A first responder that is not a view leaves the set empty, and then only rings that are lit,
    // revealing or latched are refreshed.
    for (; view; view = view->superview())
        chain.insert(view.get());
    return chain;
}

void FocusRingWindowHub::refreshRings(const std::unordered_set<const View*>& chain)
{
    // A ring that is dark, still and unlatched can only light through the
    // first responder; the others may have to go dark, so they all look again.
    for (const auto& ring : rings()) {
        if (!ring->showingGlow() && !ring->revealingScroll() && !ring->latchedSourceView()) {
            auto source = ring->resolvedSource();
            if (!source || !chain.contains(source.get()))
                continue;
        }
        ring->refreshFocus();
    }
}

void FocusRingWindowHub::visibilityChangedIn(Window& window)
{
    // Holds the hub through the loop, since refreshing calls out to the rings and could let go of
    // the window's reference.
    auto keep = shared_from_this();
    refreshRings(responderChain(window));
}

void FocusRingWindowHub::focusConditionsChanged()
{
    auto keep = shared_from_this();
    for (const auto& ring : rings())
        ring->refreshFocus();
    if (QXFocusRingTabNavigation::active() || !m_splash || m_splash->forNotification())
        return;
    // Moved out before the cancel, so m_splash is already empty for any code that cancel()
    // reaches.
    auto splash = std::move(m_splash);
    splash->cancel();
}

void FocusRingWindowHub::themeChanged()
{
    for (const auto& ring : rings()) {
        if (!ring->showingGlow())
            continue;
        ring->installGlowViews();
        ring->renderer().renderGlow(false);
    }
}

void FocusRingWindowHub::replaceSplash(std::shared_ptr<QXFocusRingSplash> splash)
{
    // The new splash is in place before the old one is cancelled, so whatever runs during the
    // cancel sees the new one as current.
    auto previous = std::exchange(m_splash, std::move(splash));
    if (previous)
        previous->cancel();
}

bool FocusRingWindowHub::splashUntabbedFocusWithOnto(QXMarkupFocusRingView& ring)
{
    if (!QXFocusRingSplash::animates())
        return false;
    auto source = ring.resolvedSource();
    auto window = source ? source->window() : nullptr;
    auto content = window ? window->contentView() : nullptr;
    if (!content)
        return false;
    auto target = std::static_pointer_cast<QXMarkupFocusRingView>(ring.shared_from_this());
    // No drain is given, as no lit glow is being left. When a splash cannot be made the current
    // one keeps running, because replaceSplash() is reached only on success.
    auto splash = QXFocusRingSplash::create(std::nullopt, target, content, true);
    if (!splash)
        return false;
    replaceSplash(std::move(splash));
    return true;
}

void FocusRingWindowHub::firstResponderChanged(Window& window)
{
    auto keep = shared_from_this();
    const auto chain = responderChain(window);
    auto content = window.contentView();
    const bool splashes = content && QXFocusRingSplash::isEnabled();
    std::vector<std::shared_ptr<QXMarkupFocusRingView>> previouslyFocused;
    std::optional<QXFocusRingSplash::Drain> drain;
    if (splashes) {
        // Gathered before refreshRings(), which may darken these rings; afterwards there would be
        // no glow to drain and no telling a newly lit ring from one that was lit already.
        for (const auto& ring : rings())
            if (ring->renderer().showsTabFocus())
                previouslyFocused.push_back(ring);
        for (const auto& ring : previouslyFocused) {
            auto source = ring->resolvedSource();
            if (!source || source->window() != content->window())
                continue;
            // The first lit ring that yields a drain is enough; the remaining ones are not asked.
            if ((drain = QXFocusRingSplash::makeDrain(*ring, *content)))
                break;
        }
    }

    // Taken out of the member so that splashes started or dropped while the rings refresh do not
    // touch it; unless the next step puts it back, it is cancelled below on either way out.
    auto taken = std::move(m_splash);
    // A notification's splash has nothing to hand over to; it stays, uncancelled.
    if (!drain && taken && taken->forNotification())
        m_splash = std::move(taken);

    refreshRings(chain);

    // Either a glow to drain or an interrupted splash is reason for a new one. With neither, the
    // ring that gained focus lights without a splash.
    if (splashes && (drain || taken)) {
        for (const auto& ring : rings()) {
            const bool wasFocused = std::find(previouslyFocused.begin(), previouslyFocused.end(), ring)
                != previouslyFocused.end();
            // When focus moves from ring A to ring B, A is among the previously focused and passed
            // over, and B, lit by the refresh, becomes the target of the splash drained from A.
            if (wasFocused || !(ring->renderer().showsTabFocus() || ring->revealingScroll()))
                continue;
            auto splash = QXFocusRingSplash::create(drain, ring, content, false);
            if (!splash)
                break;
            replaceSplash(std::move(splash));
            if (taken)
                taken->cancel();
            return;
        }
    }
    if (taken)
        taken->cancel();
}
