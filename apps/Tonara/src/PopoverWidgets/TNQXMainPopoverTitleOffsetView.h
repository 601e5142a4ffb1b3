// TNQXMainPopoverTitleOffsetView: the wrapper around the main popover's title that shifts it sideways at the compact
// width, the shift fading out as the popover widens.
#pragma once

// Main queue only. Its value is the shift at the compact width (a number;
// anything else is ignored). Its flex offset is the offset its markup gave
// it, moved across by (1 − width progress) × shift, set again whenever the
// view is measured. A changed shift while shown glides on the layout
// springs of the flex layouts above (0.25 s, 1 s with Shift alone held),
// except the first value, a change while animations are off or the host
// follows a moving boundary, and a change while the popover's own width
// transition may animate, which then carries the title with it; those only
// mark the layout.
//
//     "nsClass": "TNQXMainPopoverTitleOffsetView", "qxValueKey": "titleOffsetX"

#include "QXDrawView.h"

class TNQXMainPopoverTitleOffsetView : public QXDrawView {
public:
    explicit TNQXMainPopoverTitleOffsetView(CGRect frame = CGRectZero) : QXDrawView(frame) { }
    std::string className() const override { return "TNQXMainPopoverTitleOffsetView"; }

    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    CGSize vlDesiredSize() const override;
    bool vlSetViewValue(const std::optional<Value>& value) override;

    CGPoint authoredOffset() const { return m_authoredOffset; }
    CGFloat compactShift() const { return m_compactShift; }
    bool hasSeenValue() const { return m_hasSeenValue; }
    // The flex offset set to the authored one plus the share of the shift at the current width progress.
    void applyTitleOffset();

private:
    bool shouldAnimateShift(bool widthTransitionMayAnimate);

    CGPoint m_authoredOffset = CGPointZero;
    CGFloat m_compactShift = 0;
    bool m_hasSeenValue = false;
};

void TNQXRegisterMainPopoverTitleOffsetView();
