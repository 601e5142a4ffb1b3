// QXFlexHostView: the view that runs the flex layout for the markup views below it, in its own bounds.
#pragma once

// Main queue only. The host owns the root of its subtree's layout (its own
// node): whenever its size changes, or a view below asks (vlTriggerLayout),
// it lays its children out in its bounds. As a window's content view it
// lays out for the window's content layout size, which is the target's
// while the window glides with contentLayoutUsesTarget(). After
// animateNextBoundaryChange() the next change of its size lays out with the
// frames gliding. A host inside another host's tree is laid out as part of
// that tree. Besides, a host has the platform's deferred layout pass:
// setNeedsLayout(true) marks it, and its layout() runs once at the main
// queue's next turn (or at layoutIfNeeded()), as a window's display cycle
// lays marked views out before drawing; the base's pass lays the flex tree
// out in the host's bounds. The frame a root host's markup gives it
// ("qxFrameRect") is kept as its layout's size(), for the code that hosts
// the tree; the host's own frame stays its hosting's to set.
//
//     auto host = vlObjectFromInfo<QXFlexHostView>(info, "QXFlexHostView").value();
//     host->setFrame(CGRectMake(0, 0, 320, 200));   // children placed

#include "QXDrawView.h"

class QXFlexHostView : public QXDrawView {
public:
    explicit QXFlexHostView(CGRect frame = CGRectZero)
        : QXDrawView(frame)
    {
    }
    std::string className() const override { return "QXFlexHostView"; }

    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    bool vlIsFlexDriver() const override { return true; }
    // What its flex layout measures in the room of its size(), open along a
    // side that has none; -1 on an axis where that is no finite length, and
    // on both for a host whose node is a leaf.
    CGSize vlDesiredSize() const override;
    void vlLayoutFlexNow() override;
    // The next change of the host's size glides its children to their places.
    void animateNextBoundaryChange() { m_animateNextBoundaryChange = true; }
    bool animatesNextBoundaryChange() const { return m_animateNextBoundaryChange; }
    void viewFrameDidChange(CGRect oldFrame) override;

    // The deferred layout pass. A mark made during layout() stays for the next turn.
    bool needsLayout() const { return m_needsLayout; }
    void setNeedsLayout(bool needs);
    // Runs the pass now when the host is marked.
    void layoutIfNeeded();
    virtual void layout();

private:
    bool m_animateNextBoundaryChange = false;
    bool m_needsLayout = false;
    bool m_layoutQueued = false;
};
