// TNQXSectionResizeHandleView: the strip between two sections of the main popover that resizes them when dragged:
// it takes the pointer only while usable, shows the row-resize cursor for the ways it may move and a grab bar while
// pointed at or dragged.
#pragma once

// Main queue only. Usable while the main popover's model's installed
// answer says the handle's pair ("qxSectionResizePair", 0 or 1) is
// active, and the handle is in a window; otherwise clicks go through to
// what lies below, no bar shows and the cursor stays the arrow. A mouse
// drag runs the dragger its info names under "qxDragger" (the section
// resize dragger without one), which reports to the main popover's
// controller. The bar is 2 points high, 10 points in from each side, in
// the accent colour at half alpha; a handle 20 points wide or narrower has
// none.
//
//     "nsClass": "TNQXSectionResizeHandleView", "qxSectionResizePair": 1, "qxFlex": {"sizey": 10}

#include <memory>
#include <optional>

#include "platform/AppKit/Cursor.h"

#include "QXDrawView.h"
#include "TNQXSectionResizing.h"

class QXDragger;
class TNQXMainPopoverController;

class TNQXSectionResizeHandleView : public QXDrawView {
public:
    static constexpr const char* kAccessibilityLabel = "Section resize handle";
    static constexpr CGFloat kBarInset = 10;
    static constexpr CGFloat kBarHeight = 2;

    explicit TNQXSectionResizeHandleView(CGRect frame = CGRectZero) : QXDrawView(frame) { }
    ~TNQXSectionResizeHandleView() override;
    std::string className() const override { return "TNQXSectionResizeHandleView"; }

    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    std::shared_ptr<platform::appkit::View> hitTest(CGPoint point) override;
    bool mouseDownCanMoveWindow() const override { return false; }
    bool acceptsFirstMouse(const platform::appkit::Event*) const override { return true; }
    bool isAccessibilityElement() const override { return true; }
    std::optional<std::string> accessibilityLabel() const override { return kAccessibilityLabel; }

    void viewWillMoveToWindow(const std::shared_ptr<platform::appkit::Window>& window) override;
    void viewDidMoveToWindow() override;
    void updateTrackingAreas() override;
    void viewDidHide() override;
    void viewDidUnhide() override;
    void viewFrameDidChange(CGRect oldFrame) override;
    void mouseEntered(const platform::appkit::Event& event) override;
    void mouseMoved(const platform::appkit::Event& event) override;
    void mouseExited(const platform::appkit::Event& event) override;
    void mouseDown(const platform::appkit::Event& event) override;
    void mouseDragged(const platform::appkit::Event& event) override;
    void mouseUp(const platform::appkit::Event& event) override;
    void drawRect(platform::graphics::DrawingContext& context, CGRect dirty) const override;

    TNQXSectionResizePair pair() const { return m_pair; }
    void setPair(TNQXSectionResizePair pair) { m_pair = pair; }
    bool isDragging() const { return m_isDragging; }
    void setDragging(bool dragging) { m_isDragging = dragging; }
    bool indicatorDrawn() const { return m_indicatorDrawn; }
    const std::optional<platform::appkit::TrackingArea>& trackingArea() const { return m_trackingArea; }

    // The main model answered (TNQXSectionResizeActivityAnswer), the handle is in a window and its pair is active.
    bool isActive() const;
    // The ways the handle may move now, as its popover's controller answers; none while it is not active.
    SectionResizeDirections allowedDirections() const;
    // The handle shows in a visible window and the pointer lies in its bounds.
    bool mouseIsInside() const;
    // The arrow for no direction, else the row-resize cursor of exactly those directions.
    static platform::appkit::Cursor cursorForDirections(SectionResizeDirections directions);
    // That cursor made the current one for the ways the handle may move now.
    void setCursorForAllowedDirections() const;

    // The main popover's controller when the handle is in the main popover window and the controller lives.
    std::shared_ptr<TNQXMainPopoverController> popoverController() const;

private:
    void replaceTrackingArea();
    void windowOcclusionChanged() { setNeedsDisplay(true); }

    TNQXSectionResizePair m_pair = TNQXSectionResizePair::BelowSystem;
    std::optional<platform::appkit::TrackingArea> m_trackingArea;
    bool m_isDragging = false;
    mutable bool m_indicatorDrawn = false;
    std::shared_ptr<void> m_occlusionObserver;
    std::shared_ptr<QXDragger> m_dragger;
};

