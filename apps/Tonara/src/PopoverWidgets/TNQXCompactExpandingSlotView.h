// TNQXCompactExpandingSlotView: a slot of the main popover whose width runs from a compact to an expanded value with
// the width progress, its content pinned to the right edge and cut off at the left as it narrows.
#pragma once

// Main queue only. Its width is compactWidth + (expandedWidth −
// compactWidth) × progress ("qxCompactWidth", default 48, and
// "qxExpandedWidth", default 100). It places its children itself: each
// right-aligned and centred across, a child that hugs its width at its own
// width where that is wider than the slot. Between the two end points it
// hands the progress only to the views below it that follow the progress,
// collected once; at the end points it walks its whole subtree, so views
// added meanwhile are caught. A slot is in the registry while it is in a
// window; updateSlots() brings the slots of one window up to date, as a
// window being resized or moved needs before its layout.
//
//     "nsClass": "TNQXCompactExpandingSlotView", "qxCompactWidth": 48, "qxExpandedWidth": 100

#include <memory>
#include <optional>
#include <vector>

#include "QXDrawView.h"
#include "TNQXWidthProgress.h"

namespace platform::observation {
class NotificationCenter;
}

class TNQXCompactExpandingSlotView : public QXDrawView, public TNQXWidthProgressFollower {
public:
    static constexpr CGFloat kDefaultCompactWidth = 48;
    static constexpr CGFloat kDefaultExpandedWidth = 100;

    explicit TNQXCompactExpandingSlotView(CGRect frame = CGRectZero) : QXDrawView(frame) { }
    ~TNQXCompactExpandingSlotView() override;
    std::string className() const override { return "TNQXCompactExpandingSlotView"; }

    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    CGSize vlDesiredSize() const override;
    void layoutChildren(
        const std::vector<std::shared_ptr<platform::appkit::View>>& children, CGRect rect, bool animated) override;
    void flexLayoutPlace(QXFlexLayout& layout, CGRect frame, const std::optional<QXSpring>& spring) override;
    void viewFrameDidChange(CGRect oldFrame) override;
    void viewDidMoveToWindow() override;
    void updateWidthProgress() override { refreshProgress(); }

    // The slots in `window` whose progress moved since they last heard of it follow it.
    static void updateSlots(platform::appkit::Window* window);
    // The slots in a window now; entries of slots that went are left out.
    static std::vector<std::shared_ptr<TNQXCompactExpandingSlotView>> registeredSlots();

    CGFloat compactWidth() const { return m_compactWidth; }
    CGFloat expandedWidth() const { return m_expandedWidth; }
    // The width the slot asks for at `progress`.
    CGFloat desiredWidth(CGFloat progress) const { return m_compactWidth + (m_expandedWidth - m_compactWidth) * progress; }
    // The progress handed to the views below; -1 before the first.
    CGFloat appliedOpacityProgress() const { return m_appliedOpacityProgress; }
    // The views collected between the end points, none at them.
    const std::optional<std::vector<std::weak_ptr<platform::appkit::View>>>& progressViews() const { return m_progressViews; }

    void applyOpacityProgress();
    // The progress handed on, and the slot laid out again when its width is more than half a point off.
    void refreshProgress();

private:
    void windowDidResize();

    CGFloat m_compactWidth = kDefaultCompactWidth;
    CGFloat m_expandedWidth = kDefaultExpandedWidth;
    std::shared_ptr<void> m_resizeObserver;
    CGFloat m_observedProgress = -1;
    std::optional<CGFloat> m_observedWindowWidth;
    CGFloat m_appliedOpacityProgress = -1;
    std::optional<std::vector<std::weak_ptr<platform::appkit::View>>> m_progressViews;
};
