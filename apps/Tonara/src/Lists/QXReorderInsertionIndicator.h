// QXReorderInsertionIndicator: the line a drag shows between a list's rows where its rows would land.
#pragma once

// One per drop session, moved from list to list. Main thread only.

#include <memory>

#include "platform/AppKit/View.h"

class TNQXListView;

class QXReorderInsertionIndicator : public platform::appkit::View {
public:
    static constexpr CGFloat kThickness = 2;

    QXReorderInsertionIndicator() : View(CGRectZero) { }
    std::string className() const override { return "QXReorderInsertionIndicator"; }
    // In `list`, across its row column, centred on `y` (the list's own, from the top), shown above the rows.
    void place(TNQXListView& list, CGFloat y);
    // Hidden and out of its list.
    void remove();
    // The y it was placed at, in its list.
    CGFloat markerY() const { return m_markerY; }
    void drawRect(platform::graphics::DrawingContext& context, CGRect dirty) const override;

private:
    CGFloat m_markerY = 0;
};
