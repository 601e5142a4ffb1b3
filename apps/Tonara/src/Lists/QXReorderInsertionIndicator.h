// QXReorderInsertionIndicator: the line a drag shows between a list's rows where its rows would land.
#pragma once

// One per drop session, moved from list to list. Main thread only. It
// stands in the list's clip view (in the list itself without a scroll
// view), above the rows, so that rows placed since never cover it: a small
// ring at its left end and a line to its right end, in the accent colour.

#include <memory>

#include "platform/AppKit/View.h"

class TNQXListView;

class QXReorderInsertionIndicator : public platform::appkit::View {
public:
    static constexpr CGFloat kHeight = 8;
    static constexpr CGFloat kMinimumWidth = 8;
    static constexpr CGFloat kLineWidth = 2;

    QXReorderInsertionIndicator();
    std::string className() const override { return "QXReorderInsertionIndicator"; }
    // Never opaque: the rows show around its ring and line.
    bool isOpaque() const { return false; }
    // Across `list`'s row column (inside its insets, 2 points in from each), centred on `y` (the list's own).
    void show(TNQXListView& list, CGFloat y);
    // Hidden and out of its container.
    void remove();
    // The y it was shown at, in its list.
    CGFloat markerY() const { return m_markerY; }
    void drawRect(platform::graphics::DrawingContext& context, CGRect dirty) const override;

private:
    CGFloat m_markerY = 0;
};
