// TNQXFlexSpacerView: the view of the markup's spacer, a runtime spacer that receives the installed layer update.
#pragma once

// Main queue only. No state or behaviour of its own: it differs from the
// runtime's spacer only in its class, which the plain views' layer update
// is installed into (TNQXLayerPainting.h).

#include "QXFlexSpacerView.h"

class TNQXFlexSpacerView : public QXFlexSpacerView {
public:
    explicit TNQXFlexSpacerView(CGRect frame = CGRectZero)
        : QXFlexSpacerView(frame)
    {
    }
    std::string className() const override { return "TNQXFlexSpacerView"; }
};
