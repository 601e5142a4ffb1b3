// FocusRingWindowHub: the focus rings of one window, kept where every ring of the window can be reached at once.
#pragma once

// A window keeps its hub alive (an associated object); the hub holds its
// rings weakly and without repeats, in the order they joined. A ring joins
// when its source enters the window and leaves when the source leaves or the
// ring goes. What changes the focus conditions of all rings at once (key
// state, activity, first responder, tab navigation, theme) will reach them
// from here; so far the hub only keeps them. Main thread.
//
//     FocusRingWindowHub::hubFor(window)->addRing(ring);
//     for (const auto& ring : hub->rings()) ring->refreshFocus();

#include <memory>
#include <vector>

class QXMarkupFocusRingView;

namespace platform::appkit {
class Window;
}

class FocusRingWindowHub {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    static std::shared_ptr<FocusRingWindowHub> existingHubFor(const platform::appkit::Window& window);
    // The existing hub, or a new one associated with the window.
    static std::shared_ptr<FocusRingWindowHub> hubFor(platform::appkit::Window& window);
    explicit FocusRingWindowHub(PassKey) { }

    // The rings still alive, in the order they joined.
    std::vector<std::shared_ptr<QXMarkupFocusRingView>> rings() const;
    bool containsRing(const QXMarkupFocusRingView& ring) const;
    // A ring that is in already stays where it is.
    void addRing(const std::shared_ptr<QXMarkupFocusRingView>& ring);
    void removeRing(const QXMarkupFocusRingView& ring);

    // Starts a splash toward a ring that got focus without the Tab key;
    // whether one started. None does yet: the window has no splash to fly.
    bool splashUntabbedFocusWithOnto(QXMarkupFocusRingView& ring);

private:
    std::vector<std::weak_ptr<QXMarkupFocusRingView>> m_rings;
};
