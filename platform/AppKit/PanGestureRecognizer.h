// platform::appkit::PanGestureRecognizer: a recogniser of fingers dragged over a view: where they are and how far
// they went, with the number of fingers it needs set by key.
#pragma once

// Possible until the touches move while at least the minimum number of them
// (key "minimumNumberOfTouches", 1 unless set) and no more than the maximum
// ("maximumNumberOfTouches", no limit unless set) are down: then began, and
// changed with every move after. It ends when fewer than the minimum stay
// down, fails when the fingers leave before it began or more than the
// maximum come down first, and is cancelled with its touches. Its location
// is the centre of the fingers down. Main thread.
//
//     auto pan = std::make_shared<PanGestureRecognizer>([](GestureRecognizer& r) { ... });
//     pan->setValueForKey(2, "minimumNumberOfTouches");
//     list->addGestureRecognizer(pan);

#include "platform/AppKit/GestureRecognizer.h"

#include <limits>
#include <map>

namespace platform::appkit {

class PanGestureRecognizer : public GestureRecognizer {
public:
    static constexpr std::string_view kMinimumNumberOfTouchesKey = "minimumNumberOfTouches";
    static constexpr std::string_view kMaximumNumberOfTouchesKey = "maximumNumberOfTouches";

    explicit PanGestureRecognizer(Action action = {}) : GestureRecognizer(std::move(action)) { }

    // The two counts take values of 1 and more.
    bool setValueForKey(long value, std::string_view key) override;
    std::optional<long> valueForKey(std::string_view key) const override;

    CGPoint locationInWindow() const override { return m_location; }
    // How far the fingers' centre went since the gesture could begin, in `view`'s coordinates (none: the window's).
    CGPoint translationInView(const View* view) const;

    void touchesBegan(const TouchEvent& event) override;
    void touchesMoved(const TouchEvent& event) override;
    void touchesEnded(const TouchEvent& event) override;
    void touchesCancelled(const TouchEvent& event) override;
    void reset() override;

private:
    void follow(const TouchEvent& event, uint32_t phases);
    size_t touchingCount() const { return m_down.size(); }

    long m_minimumTouches = 1;
    long m_maximumTouches = std::numeric_limits<long>::max();
    std::map<uint32_t, CGPoint> m_down;
    std::optional<CGPoint> m_start;
    CGPoint m_location = CGPointZero;
};

} // namespace platform::appkit
