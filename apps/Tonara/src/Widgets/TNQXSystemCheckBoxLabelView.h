// TNQXSystemCheckBoxLabelView: the label beside a system check box, which clicks the box with the usual press and
// release.
#pragma once

// Main queue only. A press on the label, when a sibling check box (the first
// TNQXSystemCheckBoxButton among its superview's subviews) is there and
// enabled and the label is in a window, highlights the box, follows the
// pointer's drags (the box highlighted while the pointer is over the label)
// and, released over the label, clicks the box. Events end the tracking when
// the release arrives, or when the queue holds no more (then nothing is
// clicked). Without such a box the label's own handling runs.

#include <memory>

#include "QXLabelView.h"

class TNQXSystemCheckBoxButton;

class TNQXSystemCheckBoxLabelView : public QXLabelView {
public:
    explicit TNQXSystemCheckBoxLabelView(CGRect frame = CGRectZero) : QXLabelView(frame) { }
    std::string className() const override { return "TNQXSystemCheckBoxLabelView"; }

    void mouseDown(const platform::appkit::Event& event) override;
    // The box this label clicks, or none.
    std::shared_ptr<TNQXSystemCheckBoxButton> checkBox() const;
};
