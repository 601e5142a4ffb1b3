// platform::appkit::ProgressIndicator: a bar or a spinner, determinate or not, animating while started.
#pragma once

// A determinate bar shows its value between its bounds; the value is kept
// within them. An indeterminate one, or a spinner, animates between
// startAnimation and stopAnimation, and unless displayedWhenStopped it is not
// drawn while stopped. Main thread.

#include "platform/AppKit/View.h"

namespace platform::appkit {

enum class ProgressIndicatorStyle { Bar = 0, Spinning = 1 };

class ProgressIndicator : public View {
public:
    explicit ProgressIndicator(CGRect frame) : View(frame) { }
    static std::shared_ptr<ProgressIndicator> create(CGRect frame = CGRectZero) { return std::make_shared<ProgressIndicator>(frame); }
    std::string className() const override { return "NSProgressIndicator"; }

    ProgressIndicatorStyle style() const { return m_style; }
    void setStyle(ProgressIndicatorStyle style) { m_style = style; }
    bool isIndeterminate() const { return m_indeterminate || m_style == ProgressIndicatorStyle::Spinning; }
    void setIndeterminate(bool indeterminate) { m_indeterminate = indeterminate; }
    double minValue() const { return m_min; }
    double maxValue() const { return m_max; }
    // Bounds the wrong way round are swapped.
    void setRange(double minimum, double maximum);
    double doubleValue() const { return m_value; }
    void setDoubleValue(double value);
    void incrementBy(double delta) { setDoubleValue(m_value + delta); }

    void startAnimation() { m_animating = true; }
    void stopAnimation() { m_animating = false; }
    bool isAnimating() const { return m_animating; }
    bool isDisplayedWhenStopped() const { return m_displayedWhenStopped; }
    void setDisplayedWhenStopped(bool displayed) { m_displayedWhenStopped = displayed; }
    // Whether anything is drawn now.
    bool isShown() const { return !isHidden() && (m_animating || m_displayedWhenStopped || !isIndeterminate()); }
    // 0 … 1 along the bar, for a determinate one.
    double fraction() const { return m_max > m_min ? (m_value - m_min) / (m_max - m_min) : 0; }

private:
    ProgressIndicatorStyle m_style = ProgressIndicatorStyle::Bar;
    bool m_indeterminate = true;
    double m_min = 0;
    double m_max = 100;
    double m_value = 0;
    bool m_animating = false;
    bool m_displayedWhenStopped = false;
};

} // namespace platform::appkit
