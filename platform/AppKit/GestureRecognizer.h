// platform::appkit::GestureRecognizer: a recogniser a view is given, which takes the view's pointer and touch gestures;
// its states, the touches tests make, and the delegate that may refuse them.
#pragma once

// Its presence matters to code that asks a view for its recognisers (a view
// with one is not passive to touches); the recognising itself is the
// subclass's. Main thread.

#include <cstdint>
#include <memory>

#include "platform/Foundation/Geometry.h"

namespace platform::appkit {

class View;
class GestureRecognizer;

enum class GestureRecognizerState { Possible = 0, Began = 1, Changed = 2, Ended = 3, Cancelled = 4, Failed = 5 };

// The kinds of touch a recogniser takes, as a mask of bits.
enum TouchTypeMask : uint32_t { kTouchTypeMaskDirect = 1, kTouchTypeMaskIndirect = 2 };

// A synthetic touch: tests make them; nothing on this system produces real ones.
struct Touch {
    uint32_t identity = 0;
    CGPoint locationInWindow {};
    bool direct = true;
};

class GestureRecognizerDelegate {
public:
    virtual ~GestureRecognizerDelegate() = default;
    // False: the recogniser ignores the touch.
    virtual bool gestureRecognizerShouldReceiveTouch(GestureRecognizer&, const Touch&) { return true; }
    // True: `other` waits for this recogniser to fail before it may recognise.
    virtual bool gestureRecognizerShouldBeRequiredToFailByGestureRecognizer(GestureRecognizer&, GestureRecognizer&)
    {
        return false;
    }
};

class GestureRecognizer {
public:
    virtual ~GestureRecognizer() = default;

    GestureRecognizerState state() const { return m_state; }
    // Borrowed: the delegate outlives the recogniser or clears itself first.
    GestureRecognizerDelegate* delegate() const { return m_delegate; }
    void setDelegate(GestureRecognizerDelegate* delegate) { m_delegate = delegate; }

    // The view it was added to; none before, or after it was removed.
    std::shared_ptr<View> view() const { return m_view.lock(); }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }

protected:
    void setState(GestureRecognizerState state) { m_state = state; }

private:
    friend class View;
    GestureRecognizerState m_state = GestureRecognizerState::Possible;
    GestureRecognizerDelegate* m_delegate = nullptr;
    std::weak_ptr<View> m_view;
    bool m_enabled = true;
};

} // namespace platform::appkit
