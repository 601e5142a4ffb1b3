// TNQXSectionStackLayoutView: the main popover's sections stacked top to bottom at the heights their layouts ask
// for, squeezed from the bottom up when the popover is too short, with the resize handles between them.
#pragma once

// Main queue only. Its layout node is custom: the view places its shown
// sections (subviews with a layout node that neither the node nor the view
// hides) itself. It measures as the sum of their heights and sets its own
// node's minimum height to the sum of their smallest heights (a section's
// "miny", else its height). Laid out in a rectangle shorter than the sum,
// the excess is taken from the last section up, each down to its smallest
// height only; what cannot be taken overflows at the bottom, and spare
// height stays empty below the last section. A width within half a point of
// the last measured one is not measured again. From system 27 on, a
// finger on a handle (within its touch area) resizes like the mouse, through
// a pan recogniser of direct touches only, which every other recogniser
// inside the sections waits for to fail.
//
//     "nsClass": "TNQXSectionStackLayoutView", "qxChildren": [system, handle0, applications, handle1, excluded]

#include <memory>
#include <optional>
#include <vector>

#include "platform/AppKit/GestureRecognizer.h"

#include "QXDrawView.h"
#include "TNQXSectionResizing.h"

class TNQXSectionResizeHandleView;
class TNQXSectionStackLayoutView;

// The stack's touch recogniser's delegate: it takes only touches that land on a usable handle, and has the
// recognisers inside the sections wait for it.
class SectionTouchResizeDelegate : public platform::appkit::GestureRecognizerDelegate {
public:
    explicit SectionTouchResizeDelegate(const std::shared_ptr<TNQXSectionStackLayoutView>& stack) : m_stack(stack) { }

    bool gestureRecognizerShouldReceiveTouch(platform::appkit::GestureRecognizer& recognizer, const platform::appkit::Touch& touch) override;
    bool gestureRecognizerShouldBeRequiredToFailByGestureRecognizer(
        platform::appkit::GestureRecognizer& recognizer, platform::appkit::GestureRecognizer& other) override;

    // Where the touch that was taken came down, in the stack's coordinates.
    std::optional<CGPoint> touchDownPoint() const { return m_touchDownPoint; }

private:
    std::weak_ptr<TNQXSectionStackLayoutView> m_stack;
    std::optional<CGPoint> m_touchDownPoint;
};

class TNQXSectionStackLayoutView : public QXDrawView {
public:
    // A touch within this height of a handle's middle reaches the handle.
    static constexpr CGFloat kTouchAreaHeight = 36;

    explicit TNQXSectionStackLayoutView(CGRect frame = CGRectZero) : QXDrawView(frame) { }
    std::string className() const override { return "TNQXSectionStackLayoutView"; }

    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    CGSize vlDesiredSize() const override;
    double contentHeightForWidth(double width) override;
    void layoutChildren(
        const std::vector<std::shared_ptr<platform::appkit::View>>& children, CGRect rect, bool animated) override;
    void viewDidMoveToWindow() override;
    // The touch recogniser's action, by its state.
    void touchResizeRecognized(platform::appkit::GestureRecognizer& recognizer);

    // The sections the stack places, in subview order.
    std::vector<std::shared_ptr<QXView>> visibleSections() const;
    // The first usable handle whose touch area holds `point` (the stack's coordinates), or none.
    std::shared_ptr<TNQXSectionResizeHandleView> handleAtPoint(CGPoint point) const;
    // The handle's frame grown in height to the touch area's, evenly above and below.
    static CGRect touchArea(CGRect handleFrame);

    double measuredWidth() const { return m_measuredWidth; }
    const SectionTouchResizeDelegate* touchResizeDelegate() const { return m_touchResizeDelegate.get(); }
    const std::shared_ptr<TNQXSectionResizeHandleView>& touchResizeHandle() const { return m_touchResizeHandle; }
    SectionResizeLimit touchResizeLimit() const { return m_touchResizeLimit; }

    // The heights the sections take in `height` of room, squeezed bottom-up: each from `heights` down to no less
    // than its entry in `minimums`.
    static std::vector<double> squeezed(std::vector<double> heights, const std::vector<double>& minimums, double height);

private:
    // The height of `section` at the last measurement; what its layout was last given when it was not measured.
    double measuredHeight(const QXView& section) const;

    void cancelTouchResize(platform::appkit::GestureRecognizer& recognizer);

    double m_measuredWidth = -1;
    std::unique_ptr<SectionTouchResizeDelegate> m_touchResizeDelegate;
    std::shared_ptr<TNQXSectionResizeHandleView> m_touchResizeHandle;
    SectionResizeLimit m_touchResizeLimit = SectionResizeLimit::None;
    double m_touchResizeStartScreenY = 0;
    // Placing a section makes its layout's measured size the frame it was given, so the heights measured are kept
    // here for the squeeze of the next layout.
    std::vector<std::pair<std::weak_ptr<platform::appkit::View>, double>> m_measuredHeights;
};

// Markup can name the stack, its handles and their dragger from now on; once is enough.
void TNQXRegisterSectionStackViews();
