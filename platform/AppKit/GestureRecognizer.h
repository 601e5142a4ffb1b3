// platform::appkit::GestureRecognizer: a recogniser a view is given, which takes the view's pointer and touch gestures.
#pragma once

// Only its presence matters to code that asks a view for its recognisers
// (a view with one is not passive to touches); the recognising itself is the
// subclass's. Main thread.

#include <memory>

namespace platform::appkit {

class View;

class GestureRecognizer {
public:
    virtual ~GestureRecognizer() = default;

    // The view it was added to; none before, or after it was removed.
    std::shared_ptr<View> view() const { return m_view.lock(); }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }

private:
    friend class View;
    std::weak_ptr<View> m_view;
    bool m_enabled = true;
};

} // namespace platform::appkit
