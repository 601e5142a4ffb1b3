// QXFlippedView: a plain flipped view that loads its markup children itself and stretches each to its bounds.
#pragma once

// Main queue only. A leaf to the layout: its children are not placed by the
// flex layout but given its bounds, whenever it takes its info or its frame
// changes, once it is at least a point wide and high. It has no layer of its
// own and does not clip.

#include "QXView.h"

class QXFlippedView : public QXView {
public:
    explicit QXFlippedView(CGRect frame = CGRectZero);
    std::string className() const override { return "QXFlippedView"; }

    bool vlIsLeaf() const override { return true; }
    // The base loads the children; the view then stretches them.
    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    void viewFrameDidChange(CGRect oldFrame) override;
    // Gives every subview whose frame differs the view's bounds; nothing below a point on either side.
    void fillSubviewsToBounds();
};
