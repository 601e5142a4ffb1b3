// platform::appkit::ViewWindowObservation: hearing which window a view is in, now and after every change.
#pragma once

// The handler hears the view's window (null: none) once at once, when asked
// (Initial), and then after each move of the view, or of a view above it,
// into another window or out of every window: after the views of the moved
// tree heard viewDidMoveToWindow. A move that leaves the window as it was
// is not heard. The view is held weakly and the observation ends when its
// token goes (or is invalidated), so a handler should hold what it calls
// weakly. Main thread.
//
//     m_windowObservation = ViewWindowObservation::observe(*source, ViewWindowObservation::Initial::Yes,
//         [weak](const std::shared_ptr<Window>& window) { if (auto self = weak.lock()) self->sourceWindowChanged(); });

#include <functional>
#include <memory>

namespace platform::appkit {

class View;
class Window;

class ViewWindowObservation {
public:
    using Handler = std::function<void(const std::shared_ptr<Window>& window)>;
    enum class Initial { No, Yes };

    static std::shared_ptr<ViewWindowObservation> observe(View& view, Initial initial, Handler handler);
    ~ViewWindowObservation();

    // No call after this returns, even from a change already under way.
    void invalidate();
    bool isValid() const { return static_cast<bool>(m_handler); }

    struct PassKey {
        explicit PassKey() = default;
    };
    ViewWindowObservation(PassKey, View& view, Handler handler);

private:
    friend struct ViewWindowObservers;
    void viewMoved(const std::shared_ptr<Window>& window);

    std::weak_ptr<Window> m_lastWindow;
    bool m_hadWindow = false;
    Handler m_handler;
};

} // namespace platform::appkit
