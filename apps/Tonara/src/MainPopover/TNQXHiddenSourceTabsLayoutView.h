// TNQXHiddenSourceTabsLayoutView: places the two tabs that point at playing sources scrolled out of a section list,
// the one above at the list's top and the one below at its bottom, right-aligned to the rows' volume column.
#pragma once

// The tabs follow the rows' column grid at the layout's width, and glide to
// a new width of their own (a source joined or left them) on the modifier
// spring; a change of the popover's width moves them at once, unless the
// layout itself animates. Ghosts of removed tabs are not placed. Main thread.
//
//     const CGRect above = TNQXHiddenSourceTabsLayoutView::tabFrame(bounds, metrics, 0, measuredWidth);

#include <array>

#include "QXDrawView.h"

#include "TNQXPopoverColumns.h"

class TNQXHiddenSourceTabsLayoutView : public QXDrawView {
public:
    static constexpr CGFloat kTabHeight = 20;
    static constexpr CGFloat kMinimumTabWidth = 30;

    explicit TNQXHiddenSourceTabsLayoutView(CGRect frame = CGRectZero)
        : QXDrawView(frame)
    {
    }
    std::string className() const override { return "TNQXHiddenSourceTabsLayoutView"; }

    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    void layoutChildren(const std::vector<std::shared_ptr<platform::appkit::View>>& children, CGRect rect,
        bool animated) override;

    // The frame of the tab at `position` (0 above, 1 below) `width` wide within `bounds`: right-aligned to the volume
    // column's right edge, never left of the column where a narrow popover's names end; at least 30 wide.
    static CGRect tabFrame(CGRect bounds, const TNQXColumnMetrics& metrics, int position, CGFloat width);
    // The widths last given to the tab above and the one below.
    const std::array<CGFloat, 2>& tabWidths() const { return m_tabWidths; }

private:
    bool glidesToNewWidth(CGFloat widthDelta, CGFloat widthChange) const;

    std::array<CGFloat, 2> m_tabWidths {0, 0};
    CGFloat m_lastBoundsWidth = -1;
};
