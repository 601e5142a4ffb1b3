// QXFlexSpacerView: an empty markup view that only takes room in the flex layout.
#pragma once

// Main queue only. It draws nothing and has no content: the room it takes
// is what its "qxFlex" gives it (a growing spacer pushes its neighbours
// apart; a sized one keeps a fixed distance).

#include "QXView.h"

class QXFlexSpacerView : public QXView {
public:
    explicit QXFlexSpacerView(CGRect frame = CGRectZero)
        : QXView(frame)
    {
    }
    std::string className() const override { return "QXFlexSpacerView"; }
    bool vlIsLeaf() const override { return true; }
};
