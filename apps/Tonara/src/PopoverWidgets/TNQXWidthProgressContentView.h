// TNQXWidthProgressContentView: content of the main popover that fades in or out with the width progress, following
// its window's width by itself.
#pragma once

// Main queue only. Takes its share from its info ("qxExpandedContent",
// "qxCompactContent", "qxWidthProgressEaseIn") whenever it is given info, is
// placed, resized or told, moves to a window, or its window's content width
// changes. Layer-backed, not clipping.
//
//     "nsClass": "TNQXWidthProgressContentView", "qxExpandedContent": true

#include <memory>
#include <optional>

#include "QXDrawView.h"
#include "TNQXWidthProgress.h"

class TNQXWidthProgressContentView : public QXDrawView, public TNQXWidthProgressFollower {
public:
    explicit TNQXWidthProgressContentView(CGRect frame = CGRectZero) : QXDrawView(frame) { }
    ~TNQXWidthProgressContentView() override;
    std::string className() const override { return "TNQXWidthProgressContentView"; }

    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    void flexLayoutPlace(QXFlexLayout& layout, CGRect frame, const std::optional<QXSpring>& spring) override;
    void viewFrameDidChange(CGRect oldFrame) override;
    void viewDidMoveToWindow() override;
    void updateWidthProgress() override { (void)applyWidthProgress(*this, 0, true); }

private:
    void windowDidResize();

    std::shared_ptr<void> m_resizeObserver;
    std::optional<CGFloat> m_observedWindowWidth;
};

// Markup can name the two follower classes from now on, and the width progress is followed; once is enough.
void TNQXRegisterWidthProgressViews();
