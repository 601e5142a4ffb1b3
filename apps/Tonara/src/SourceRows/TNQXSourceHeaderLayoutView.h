// TNQXSourceHeaderLayoutView: the line of a source row that always shows, its nine cells placed on the popover's
// column grid at every width, its name cell wiped in from the left and faded with the window mode's expanded flag.
#pragma once

// The cells, in order: two small leading cells, the icon, the name (120 by
// 28, clipped to the name column), the volume slider, the boost toggle, the
// alert column (16 wide, as opaque as the alert column is open), the device
// column and the chevron. Fewer than nine children are left where they are.
// The name fades in over 0.15 s per unit of opacity (0.6 s while Shift alone
// is held) when the window mode turns expanded, and out when it turns
// compact; inside the main popover, when its width change may animate, the
// change moves the cells, else the header animates its own relayout on the
// modifier spring. Main thread.
//
//     auto header = vlObjectFromInfo<TNQXSourceHeaderLayoutView>(info, "TNQXSourceHeaderLayoutView").value();
//     header->vlFlexLayout()->layoutInBounds(CGRectMake(0, 0, WindowMode::expandedWidth, 40));

#include <memory>

#include "platform/Combine/AnyCancellable.h"

#include "QXDrawView.h"
#include "TNQXWidthProgress.h"

namespace platform::quartz {
class Layer;
}

class TNQXSourceHeaderLayoutView : public QXDrawView, public TNQXWidthProgressFollower {
public:
    static constexpr size_t kCells = 9;
    static constexpr size_t kTitleCell = 3;
    static constexpr size_t kAlertCell = 6;
    static constexpr const char* kTitleFadeKey = "tnTitleFade";

    explicit TNQXSourceHeaderLayoutView(CGRect frame = CGRectZero) : QXDrawView(frame) { }
    std::string className() const override { return "TNQXSourceHeaderLayoutView"; }

    // Lays the children out itself; the first time, follows the window mode's expanded flag.
    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    void layoutChildren(const std::vector<std::shared_ptr<platform::appkit::View>>& children, CGRect rect,
        bool animated) override;
    // The alert column's opacity and the name's clip, for the width now.
    void updateWidthProgress() override;

    void windowExpandedDidChange(bool expanded);
    // The name's layer takes the opacity of the expanded flag, faded when `animated`.
    void updateTitleFade(bool animated);
    // Shows `titleWidth` points of the name's layer from its left edge.
    void updateTitleClip(double titleWidth);

    bool windowExpanded() const { return m_windowExpanded; }
    bool hasSeenWindowMode() const { return m_hasSeenWindowMode; }

private:
    platform::quartz::Layer* titleLayer() const;

    bool m_windowExpanded = true;
    bool m_hasSeenWindowMode = false;
    bool m_observingWindowMode = false;
    platform::combine::AnyCancellable m_windowModeObserver;
    std::shared_ptr<platform::quartz::Layer> m_titleMask;
};
