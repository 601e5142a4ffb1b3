// TNQXDeviceNameLabelView: the device button's name label, fading out as its row gets too narrow to read it.
#pragma once

// Main queue only. A name squeezed into a few letters says nothing, so below
// 40 points the label fades, linearly, to nothing at 16 points. The fade is
// applied only when it moves by more than 0.001, so the sub-point resizes of
// a width transition do not restart the label's opacity glide each frame.

#include <string>
#include <string_view>
#include <vector>

#include "QXLabelView.h"
#include "QXMarkupNode.h"

class TNQXDeviceNameLabelView : public QXLabelView {
public:
    explicit TNQXDeviceNameLabelView(CGRect frame = CGRectZero) : QXLabelView(frame) { }
    std::string className() const override { return "TNQXDeviceNameLabelView"; }

    // (width - 16) / 24, held to 0...1.
    static double opacityForWidth(double width);
    void viewFrameDidChange(CGRect oldFrame) override;
};

// The device's icon slot (the image at `iconKey`, a spinner in its place
// while the model's "deviceConnecting" is true), then the name label bound to `nameKey`.
std::vector<QXMarkupNode> deviceIconAndName(std::string_view iconKey, std::string_view nameKey);
