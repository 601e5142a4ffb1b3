// TouchExtendSelectionDelegate: what a list's two-finger selection recogniser asks: whether the gesture may begin
// where the fingers are, and whether it waits for the same gesture of a list nested inside.
#pragma once

// Made only with its list, which keeps it (the recogniser borrows it); the
// inner of nested lists wins, since the outer one's gesture waits for the
// inner's to fail. Main thread.

#include <memory>

#include "platform/AppKit/GestureRecognizer.h"

class TNQXListView;

class TouchExtendSelectionDelegate : public platform::appkit::GestureRecognizerDelegate {
public:
    // A list is required: none stops the process.
    explicit TouchExtendSelectionDelegate(const std::shared_ptr<TNQXListView>& list);
    ~TouchExtendSelectionDelegate() override;

    std::shared_ptr<TNQXListView> list() const { return m_list.lock(); }
    std::shared_ptr<platform::appkit::GestureRecognizer> gesture() const { return m_gesture.lock(); }
    void setGesture(const std::shared_ptr<platform::appkit::GestureRecognizer>& gesture) { m_gesture = gesture; }

    bool gestureRecognizerShouldBegin(platform::appkit::GestureRecognizer& recognizer) override;
    bool gestureRecognizerShouldRequireFailureOfGestureRecognizer(
        platform::appkit::GestureRecognizer& recognizer, platform::appkit::GestureRecognizer& other) override;

private:
    std::weak_ptr<TNQXListView> m_list;
    std::weak_ptr<platform::appkit::GestureRecognizer> m_gesture;
};
