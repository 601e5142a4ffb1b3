// FocusRingWindowHub: the focus rings of one window, evaluated again together whenever what decides all of them
// changes, and the window's one splash that shows where the focus went.
#pragma once

// A window keeps its hub alive (an associated object); the hub holds its
// rings weakly and without repeats, in the order they joined. A ring joins
// when its source enters the window and leaves when the source leaves or the
// ring goes. The hub refreshes every ring when the window gains or loses key
// status, the application its activity, tab navigation turns on or off, or
// the accessibility display options change; it lays the shown glows out
// again for a new theme; and on each first-responder change it refreshes the
// rings the change concerns and, while tab navigation runs, starts a splash
// from the glow that was lit to the ring that lights now. A new splash always
// cancels the one before, except that a notification's splash outlives
// changes of the focus conditions while tab navigation is off. Main thread.
//
//     FocusRingWindowHub::hubFor(*window)->addRing(ring);
//     FocusRingWindowHub::existingHubFor(*window)->visibilityChangedIn(*window);   // views were shown or hidden

#include <memory>
#include <unordered_set>
#include <vector>

#include "platform/Observation/NotificationCenter.h"
#include "platform/Observation/Observable.h"

class QXFocusRingSplash;
class QXMarkupFocusRingView;

namespace platform::appkit {
class View;
class Window;
}

class FocusRingWindowHub : public std::enable_shared_from_this<FocusRingWindowHub> {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    static std::shared_ptr<FocusRingWindowHub> existingHubFor(const platform::appkit::Window& window);
    // The existing hub, or a new one associated with the window.
    static std::shared_ptr<FocusRingWindowHub> hubFor(platform::appkit::Window& window);
    explicit FocusRingWindowHub(PassKey) { }
    ~FocusRingWindowHub();
    FocusRingWindowHub(const FocusRingWindowHub&) = delete;
    FocusRingWindowHub& operator=(const FocusRingWindowHub&) = delete;

    // The rings still alive, in the order they joined.
    std::vector<std::shared_ptr<QXMarkupFocusRingView>> rings() const;
    bool containsRing(const QXMarkupFocusRingView& ring) const;
    // A ring that is in already stays where it is.
    void addRing(const std::shared_ptr<QXMarkupFocusRingView>& ring);
    void removeRing(const QXMarkupFocusRingView& ring);

    // Views of `window` were shown or hidden: the rings that could show, and
    // those whose source holds the first responder, are refreshed.
    void visibilityChangedIn(platform::appkit::Window& window);
    // Key state, activity, tab navigation or the accessibility options
    // changed: every ring is refreshed, and without tab navigation the splash
    // goes unless it marks a notification.
    void focusConditionsChanged();
    // The shown glows are laid out and rendered again.
    void themeChanged();
    void firstResponderChanged(platform::appkit::Window& window);

    // Starts a splash toward a ring that got focus without the Tab key (a
    // notification or its model); whether one started. None while
    // animations are not allowed, or when the ring's source has no window
    // or the window no content view.
    bool splashUntabbedFocusWithOnto(QXMarkupFocusRingView& ring);
    const std::shared_ptr<QXFocusRingSplash>& splash() const { return m_splash; }

private:
    void start(platform::appkit::Window& window);
    // The first responder, when it is a view, and every view above it.
    static std::unordered_set<const platform::appkit::View*> responderChain(const platform::appkit::Window& window);
    void refreshRings(const std::unordered_set<const platform::appkit::View*>& chain);
    void replaceSplash(std::shared_ptr<QXFocusRingSplash> splash);

    std::vector<std::weak_ptr<QXMarkupFocusRingView>> m_rings;
    std::shared_ptr<platform::observation::Observable::Observation> m_firstResponderObservation;
    std::vector<std::shared_ptr<platform::observation::NotificationCenter::Observer>> m_observers;
    std::shared_ptr<QXFocusRingSplash> m_splash;
};
