// TNQXPixelCenteringView: a container that centres each child in its bounds with the child's origin on whole device
// pixels, so that glyphs and thin strokes in it stay sharp at any size and backing scale.
#pragma once

// Main queue only. Its layout node is custom: the view places its children
// itself (layoutChildren), each measured for the rectangle it is given, its
// size capped by that rectangle and not rounded, its origin floored to the
// window's pixels across, and down or up ("tnPixelCenterFavorsBottom": up,
// towards larger y) along the height. Hidden children and subviews without a
// layout node keep their frames. A view out of a window counts pixels at
// scale 1. Moving to a screen of another scale lays the children out again.
// It measures as its largest shown child.
//
//     auto view = vlObjectFromInfo<TNQXPixelCenteringView>(info, "TNQXPixelCenteringView").value();

#include "QXDrawView.h"

class TNQXPixelCenteringView : public QXDrawView {
public:
    explicit TNQXPixelCenteringView(CGRect frame = CGRectZero) : QXDrawView(frame) { }
    std::string className() const override { return "TNQXPixelCenteringView"; }

    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    void layoutChildren(
        const std::vector<std::shared_ptr<platform::appkit::View>>& children, CGRect rect, bool animated) override;
    void viewDidChangeBackingProperties() override;
    double contentWidthForHeight(double height) override;
    double contentHeightForWidth(double width) override;

    bool favorsBottom() const { return m_favorsBottom; }
    void setFavorsBottom(bool favorsBottom) { m_favorsBottom = favorsBottom; }

    // The child's frame for a measured size (w, h) in `rect` at `scale` pixels a point.
    static CGRect centredFrame(CGSize measured, CGRect rect, double scale, bool favorsBottom);

private:
    // The layout node of a child this view places, or none.
    static QXFlexLayout* placedNode(platform::appkit::View& child);

    bool m_favorsBottom = false;
};

void TNQXRegisterPixelCenteringView();
