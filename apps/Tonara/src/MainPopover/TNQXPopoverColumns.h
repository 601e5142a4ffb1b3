// TNQXPopoverColumns: the column grid of the popover's rows at a width, and the layout view that places the
// five column titles over those columns.
#pragma once

// The grid follows WindowMode: the alert column's share comes from its
// alert flags (read with observation), the width progress from the width
// between the compact and the expanded one. The source rows' header line is
// laid out on the same grid by the source rows' own layout view. Main thread.
//
//     const TNQXColumnMetrics metrics = popoverColumnMetrics(WindowMode::expandedWidth);   // progress 1

#include "QXDrawView.h"

struct TNQXColumnMetrics {
    double titleWidth = 0; // x1: the name column.
    double wideColumnWidth = 0; // x2: the device column.
    double alertFraction = 0; // a: 0 without the alert column, 1 with it.
    double widthProgress = 0; // b: 0 compact, 1 expanded; not clamped.
};
TNQXColumnMetrics popoverColumnMetrics(double width);

// With five children or more, places the first five (the captions of
// "Volume", "Boost", the alert gap, the device column and "FX") at the
// grid's columns, centred on its height, and fades them in over the last
// 60 % of the width change.
class TNQXColumnTitlesLayoutView : public QXDrawView {
public:
    explicit TNQXColumnTitlesLayoutView(CGRect frame = CGRectZero)
        : QXDrawView(frame)
    {
    }
    std::string className() const override { return "TNQXColumnTitlesLayoutView"; }

    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    void layoutChildren(const std::vector<std::shared_ptr<platform::appkit::View>>& children, CGRect rect,
        bool animated) override;
};
