// platform::appkit::ClipView: the view of a scroll view that shows part of its document view.
#pragma once

// Its bounds' origin is the scrolled-to point in the document's coordinates,
// kept so that the bounds stay inside the document where the document is the
// larger. Every way of moving it (setBounds, setBoundsOrigin, scrollToPoint,
// and the scroll view's own scrolling, which goes through scrollToPoint) and
// the constraint are members a subclass may replace, so that one clip view can
// keep an axis fixed; setBounds on the clip view as a plain View bypasses that.
// Main thread.

#include "platform/AppKit/View.h"

namespace platform::appkit {

// Distances in from each edge, in points.
struct EdgeInsets {
    CGFloat top = 0;
    CGFloat left = 0;
    CGFloat bottom = 0;
    CGFloat right = 0;
    bool operator==(const EdgeInsets&) const = default;
};

class ClipView : public View {
public:
    explicit ClipView(CGRect frame) : View(frame) { setClipsToBounds(true); }
    static std::shared_ptr<ClipView> create(CGRect frame = CGRectZero) { return std::make_shared<ClipView>(frame); }
    std::string className() const override { return "NSClipView"; }

    std::shared_ptr<View> documentView() const { return subviews().empty() ? nullptr : subviews().front(); }
    void setDocumentView(const std::shared_ptr<View>& view);
    // The part of the document shown, in the document's coordinates.
    CGRect documentVisibleRect() const;
    virtual void scrollToPoint(CGPoint point);
    // `bounds` moved inside the document where it fits.
    virtual CGRect constrainBoundsRect(CGRect bounds) const;
    virtual void setBounds(CGRect bounds) { View::setBounds(bounds); }
    virtual void setBoundsOrigin(CGPoint origin);
    // Whether the clip view fills its bounds behind the document; on until set.
    bool drawsBackground() const { return m_drawsBackground; }
    void setDrawsBackground(bool draws) { m_drawsBackground = draws; }
    // Room kept free around the document, and whether the platform sets it itself; on until set.
    const EdgeInsets& contentInsets() const { return m_contentInsets; }
    void setContentInsets(EdgeInsets insets) { m_contentInsets = insets; }
    bool automaticallyAdjustsContentInsets() const { return m_adjustsContentInsets; }
    void setAutomaticallyAdjustsContentInsets(bool adjusts) { m_adjustsContentInsets = adjusts; }

private:
    EdgeInsets m_contentInsets;
    bool m_drawsBackground = true;
    bool m_adjustsContentInsets = true;
};

} // namespace platform::appkit
