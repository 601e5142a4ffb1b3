// platform::appkit::SplitView: panes side by side (vertical) or stacked, with dividers between them and a delegate
// that constrains where a divider may go.
#pragma once

// The subviews are the panes, in order, with a divider after each but the
// last. The view is flipped. A change of its size lays the panes out again
// (adjustSubviews(), which shares the room out in proportion to the panes'
// sizes, equally when they have none) and then tells the delegate that the
// panes were resized. Each divider
// is drawn by drawDividerInRect() in a thin grey line. Dragging a divider is
// left to subclasses here: mouse events go on along the responder chain.
// Main thread.
//
//     auto split = SplitView::create(CGRectMake(0, 0, 700, 400));
//     split->setVertical(true);
//     split->setDividerStyle(SplitView::DividerStyle::Thin);
//     split->addSubview(sidebar);
//     split->addSubview(detail);
//     split->adjustSubviews();

#include <cstdint>
#include <memory>

#include "platform/AppKit/View.h"

namespace platform::appkit {

class SplitView;

class SplitViewDelegate {
public:
    virtual ~SplitViewDelegate() = default;
    // Where divider `dividerIndex` goes when it is proposed at `proposed` (along the split, in the view's bounds).
    virtual CGFloat splitViewConstrainSplitPosition(SplitView& /*splitView*/, CGFloat proposed, int64_t /*dividerIndex*/)
    {
        return proposed;
    }
    // After the panes were given new frames by the split view.
    virtual void splitViewDidResizeSubviews(SplitView& /*splitView*/) { }
};

class SplitView : public View {
public:
    // The platform's numbers.
    enum class DividerStyle : int64_t { Thick = 1, Thin = 2, PaneSplitter = 3 };

    static std::shared_ptr<SplitView> create(CGRect frame = CGRectZero) { return std::make_shared<SplitView>(frame); }
    explicit SplitView(CGRect frame);
    std::string className() const override { return "NSSplitView"; }

    // Vertical: the dividers stand upright and the panes sit side by side. False unless set.
    bool isVertical() const { return m_vertical; }
    void setVertical(bool vertical) { m_vertical = vertical; }
    DividerStyle dividerStyle() const { return m_dividerStyle; }
    void setDividerStyle(DividerStyle style) { m_dividerStyle = style; }
    // 1 point for the thin style, 9 for the thick one, 10 for the pane splitter.
    virtual CGFloat dividerThickness() const;
    // Whether every subview is a pane the view arranges (true unless set); only recorded here.
    bool arrangesAllSubviews() const { return m_arrangesAllSubviews; }
    void setArrangesAllSubviews(bool arranges) { m_arrangesAllSubviews = arranges; }
    // Held weakly.
    std::shared_ptr<SplitViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<SplitViewDelegate> delegate) { m_delegate = std::move(delegate); }

    // Lays the panes out across the bounds.
    virtual void adjustSubviews();
    // Draws one divider; `rect` is in the drawing's coordinates (from the top left).
    virtual void drawDividerInRect(graphics::DrawingContext& context, CGRect rect) const;
    // Each divider between the panes.
    void drawRect(graphics::DrawingContext& context, CGRect dirty) const override;

    void viewFrameDidChange(CGRect oldFrame) override;

private:
    bool m_vertical = false;
    DividerStyle m_dividerStyle = DividerStyle::Thick;
    bool m_arrangesAllSubviews = true;
    std::weak_ptr<SplitViewDelegate> m_delegate;
};

} // namespace platform::appkit
