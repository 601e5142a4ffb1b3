// QXMarkupPopoverWindow: the markup toolkit's popover window: margins from markup, pointer room, a one-point attach
// edge, pinning on tear-off, its own drags, leaving its parent while Option is held, and the content masked to its outline.
#pragma once

// Main thread only. The application's popovers derive from this class.
// Geometry is in screen coordinates, y upwards; the body is the frame less
// the margins. The pointer and the tear-off distance are measured against a
// strip one point thick along the side of the target the popover attaches
// to (attachEdgeTargetRect), so the pointer's tip lands on that edge.
//
// A popover that pins on tear-off and is dragged by itself stays attached
// until its body has moved more than tnPinDistance() from where the drag
// began, then pins; a shorter drag leaves it attached on the orientation it
// had. While Option is held over such a popover, attached and visible, it
// leaves its parent window (stops following it) and rejoins it when Option
// goes up, or at the end of a drag that Option outlasted.
//
//     auto popover = QXPopover::make<QXMarkupPopoverWindow>();
//     popover->setPinOnTearOff(true);
//     popover->setOnWillHide([weak] { return refusesToHide(weak); });
//     popover->setShown(true);

#include <functional>
#include <limits>
#include <memory>

#include "platform/CoreGraphics/Path.h"

#include "QXPopover.h"

class QXMarkupPopoverWindow : public QXPopover {
public:
    QXMarkupPopoverWindow(Key key, CGRect contentRect);
    ~QXMarkupPopoverWindow() override;
    std::string className() const override { return "QXMarkupPopoverWindow"; }
    // Markup can name the class (and the chrome's layer hosts) from now on; once is enough, more is harmless.
    static void registerInfoClass();

    // After the base: margins from "qxPopoverMargins", when present, and the outline redone for them.
    platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    // Showing seeds the frame first; hiding asks onWillHide unless allowHide().
    void setShown(bool shown) override;
    // onStateChanged hears only a real change.
    void setState(int state) override;
    void windowWillDrag(platform::appkit::Window& window) override;
    void windowDragged(platform::appkit::Window& window, bool isEnding) override;

    bool allowHide() const { return m_allowHide; }
    void setAllowHide(bool allow) { m_allowHide = allow; }
    bool pinOnTearOff() const { return m_pinOnTearOff; }
    void setPinOnTearOff(bool pin) { m_pinOnTearOff = pin; }
    // Frozen margins: neither parked nor expanded for motion.
    bool tnHoldsMargins() const { return m_holdsMargins; }
    void setTnHoldsMargins(bool holds) { m_holdsMargins = holds; }
    // An unspecified orientation in placement keeps the current one.
    bool keepsAttachedOrientation() const { return m_keepsAttachedOrientation; }
    void setKeepsAttachedOrientation(bool keeps) { m_keepsAttachedOrientation = keeps; }
    // Called after the popover was hidden.
    void setOnHidden(std::function<void()> handler) { m_onHidden = std::move(handler); }
    // Called with the new state after it changed.
    void setOnStateChanged(std::function<void(int)> handler) { m_onStateChanged = std::move(handler); }
    // Answers true to refuse a hide.
    void setOnWillHide(std::function<bool()> handler) { m_onWillHide = std::move(handler); }

    CGRect targetScreenRect() const { return targetRect(); }
    CGFloat tnPointerMargin() const { return pointerMargin(); }
    CGFloat tnPlacementOverlap() const { return placementOverlap(); }
    const QXEdgeInsets& tnMargins() const { return margins(); }
    // Subclasses answer these: the application's popover while its editor resizes, the main popover hanging from the menu bar.
    virtual bool tnEditorIsResizing() const { return false; }
    virtual bool tnAttachesTopMiddleOnly() const { return false; }
    // The highest top the body may have while attached; the greatest finite double: no limit.
    virtual double tnAttachedBodyMaxY() const { return std::numeric_limits<double>::max(); }

    // The markup's margins, with pointer room, into `margins`; false (and `margins` untouched) when there are none.
    bool markupMargins(QXEdgeInsets& margins) const;
    // `insets` with room for the pointer on each side of the body the attach point lies beyond.
    QXEdgeInsets marginsWithPointerRoom(QXEdgeInsets insets) const;
    // The strip one point thick along the side of `target` the popover attaches to; an empty target as it is.
    CGRect attachEdgeTargetRect(CGRect target) const;
    // New margins and frame at once, the outline redrawn whatever size was drawn last.
    void tnSetMargins(QXEdgeInsets margins, CGRect frame);
    void tnFollowFrameWithShape();
    // A window too small to show sized to its content.
    void fitHugContentIfNeeded();
    // Placed on its target at its orientation (below when none) before it first shows.
    void seedFrameAtPreferredOrientation();

    // A touch drag moving the window: the drag callbacks as for a mouse drag.
    void tnBeginTouchDrag();
    void tnTrackOwnDrag();
    // max(2, pointer length).
    CGFloat tnPinDistance() const;
    // Whether the drag being tracked can pin the popover.
    bool tnDragPins() const;
    bool tracksOwnDrag() const { return m_tracksOwnDrag; }
    bool dragPassedPinDistance() const { return m_dragPassedPinDistance; }

    // Installs, once per process, the monitors that tell every markup popover when Option goes down or up.
    static void tnObserveOptionKey();
    void tnOptionKeyHeld(bool held);
    void tnRejoinOptionParent();
    std::shared_ptr<platform::appkit::Window> optionParent() const { return m_optionParent.lock(); }

protected:
    CGRect attachedPlacementForFrame(CGRect frame, int orientation, CGRect target) override;
    QXEdgeInsets parkedMargins() override;
    void expandMarginsForMotion() override;
    std::shared_ptr<platform::appkit::Screen> targetScreen() override;
    int stateForTornDistance(float distance) override;
    float tornDistanceWithFrame(CGRect frame, CGRect target) override;
    // The toolkit's outline against the attach edge, then the content masked to it.
    void updateShapeWithFrame(CGRect frame, CGRect target) override;

private:
    CGPoint bodyTopLeft() const;
    void maskContentToBackground();

    std::optional<platform::graphics::Path> m_maskedShapePath;
    std::weak_ptr<platform::appkit::View> m_maskedContentView;
    CGSize m_maskedContentSize = CGSizeZero;
    CGPoint m_dragStartTopLeft = CGPointZero;
    int m_dragStartOrientation = kOrientationNone;
    bool m_tracksOwnDrag = false;
    bool m_dragPassedPinDistance = false;
    std::weak_ptr<platform::appkit::Window> m_optionParent;
    bool m_allowHide = false;
    bool m_pinOnTearOff = false;
    bool m_holdsMargins = false;
    bool m_keepsAttachedOrientation = false;
    std::function<void()> m_onHidden;
    std::function<void(int)> m_onStateChanged;
    std::function<bool()> m_onWillHide;
};

// Whether layer geometry lags view geometry anywhere from `view` up to
// `root`: a layer's bounds size differs from its view's, or (below the root)
// its frame from its view's frame. A missing view answers false.
bool TNPopoverLayerGeometryLags(const platform::appkit::View* view, const platform::appkit::View& root);
