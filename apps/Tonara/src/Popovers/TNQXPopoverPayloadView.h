// TNQXPopoverPayloadView: the payload view of every popover a presentation host builds: a flex host laid out by
// constraints rather than by its autoresizing mask.
#pragma once

#include "QXFlexHostView.h"

// Main thread only.
class TNQXPopoverPayloadView : public QXFlexHostView {
public:
    explicit TNQXPopoverPayloadView(CGRect frame = CGRectZero) : QXFlexHostView(frame) { }
    std::string className() const override { return "TNQXPopoverPayloadView"; }

    platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override
    {
        setTranslatesAutoresizingMaskIntoConstraints(false);
        return QXFlexHostView::vlSetInfo(info);
    }
};
