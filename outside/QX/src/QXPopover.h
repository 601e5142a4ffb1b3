// QXPopover: a window made from markup that floats beside the control that opened it, and can be torn off into a
// free window and pinned there: its margins, pointer, placement, tear-off distance and outline.
#pragma once

// Main queue only. The content view holds three layers: the background's host
// view at the back, the payload (the markup's views, made from the info's
// "qxContentView") above it, and the foreground's host view on top. A popover
// starts attached (state 0); torn off (1) it is a free window, pinned (2) it
// stays when the user moves on. Tearing off needs the permission
// (setCanTearOff); going back to the anchor is always possible. Closing hides
// the popover and orders it out.
//
//     auto popover = vlObjectFromInfo<QXPopover>(info, "QXPopover").value();
//     popover->setCanTearOff(true);
//     popover->toggleTornOff();          // state 1
//     popover->setState(QXPopover::kStatePinned);
//
// Geometry is in screen coordinates, y upwards. The body is the frame less
// the margins: a transparent room around it where the pointer and the shadow
// are drawn. Attached, the popover sits on the side of the target the
// orientation names (below it by default), its frame's edge on the target's
// edge and its body centred along the target, with the pointer reaching
// across that side's margin to the target. The
// outline (the rounded body and the pointer) becomes the path of the shape
// layers of the content's "popoverBackground" and "popoverForeground" views,
// where markup made them, or of the popover's own hosts.
//
// The members marked as hooks are what a subclass may adjust; each answers
// the toolkit's own rule here, kept simple: placement on the pointer's side,
// the tear-off distance measured from the target, a torn-off state beyond
// kTearOffDistance when tearing off is permitted.

#include "platform/AppKit/Screen.h"
#include "platform/AppKit/Window.h"
#include "platform/CoreGraphics/Path.h"
#include "platform/Foundation/Value.h"

#include "QXInfo.h"
#include "QXObjectFromInfo.h"
#include "QXWindow.h"

#include <memory>
#include <optional>

class QXView;
class QXElement;

class QXPopover : public QXWindow, public QXInfoReceiving {
public:
    // Which side of the target the body sits on.
    static constexpr int kOrientationNone = 0;
    static constexpr int kOrientationBelow = 1;
    static constexpr int kOrientationRight = 2;
    static constexpr int kOrientationAbove = 3;
    static constexpr int kOrientationLeft = 4;
    // How far (points) a drag takes the body from its attached place before the popover tears off.
    static constexpr float kTearOffDistance = 20;
    // The room added on every side while the popover moves, for the spring's overshoot.
    static constexpr double kMotionMargin = 12;

    static constexpr int kStateAttached = 0;
    static constexpr int kStateTornOff = 1;
    static constexpr int kStatePinned = 2;
    static constexpr CGRect kDefaultContentRect = {{0, 0}, {320, 240}};

    // Popovers are made here (not through Window::create alone): the content goes in once the window is owned.
    template<typename T = QXPopover>
    static std::shared_ptr<T> make(CGRect contentRect = kDefaultContentRect)
    {
        auto popover = platform::appkit::Window::create<T>(contentRect);
        popover->setContentView(popover->m_content);
        return popover;
    }

    QXPopover(Key key, CGRect contentRect);
    ~QXPopover() override;
    std::string className() const override { return "QXPopover"; }

    // The base's part first. Two forms. Plain: the payload from "qxContentView"
    // (a plain view without one), between the popover's own hosts. Chrome, when
    // the info also names "qxPayloadClass" or holds "qxChildren" or
    // "qxChildViews": the view made of "qxContentView" becomes the content view
    // (its children named "popoverBackground" and "popoverForeground" are the
    // hosts), and the payload (of the class "qxPayloadClass" names, else a
    // plain view) takes the info's children and "qxFlex" and goes between the
    // two hosts. Either form reads "qxCornerRadius", "qxPointerLength",
    // "qxPointerTipRadius" and "qxHasShadow" when they are numbers.
    platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    const std::shared_ptr<QXInfo>& vlInfo() const { return m_info; }
    // Redraws what the popover shows from its model; subclasses add their own part after the base's.
    virtual void vlUpdate();

    // The content view's binding object: the popover's model is its model.
    QXElement& vlHelper();
    const std::shared_ptr<QXView>& qxContentView() const { return m_content; }
    const std::shared_ptr<QXView>& payloadView() const { return m_payload; }
    const std::shared_ptr<platform::appkit::View>& backgroundHostView() const { return m_background; }
    const std::shared_ptr<platform::appkit::View>& foregroundHostView() const { return m_foreground; }

    // Margins around the body; setting them keeps the frame (the body changes).
    const QXEdgeInsets& margins() const { return m_margins; }
    void setMargins(QXEdgeInsets margins) { m_margins = margins; }
    // ≤ 0: no pointer.
    CGFloat pointerLength() const { return m_pointerLength; }
    void setPointerLength(CGFloat length) { m_pointerLength = length; }
    CGFloat pointerTipRadius() const { return m_pointerTipRadius; }
    void setPointerTipRadius(CGFloat radius) { m_pointerTipRadius = radius; }
    CGFloat cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(CGFloat radius) { m_cornerRadius = radius; }
    // kOrientationNone … kOrientationLeft.
    int orientation() const { return m_orientation; }
    void setOrientation(int orientation) { m_orientation = orientation; }

    // The target: a rectangle of a view (its coordinates), followed as the
    // view's window moves, or a rectangle of the screen.
    void setTargetView(const std::shared_ptr<platform::appkit::View>& view, CGRect rect);
    void setTargetScreenRect(CGRect rect);
    void clearTarget();
    bool hasTarget() const { return m_hasTarget; }
    // Whether a popover places itself against `rect`: a line is an edge to
    // hang from (a menu-bar button reduced to its bottom edge has no height);
    // the null rectangle and one of no extent at all are nowhere.
    static bool isPlaceableTarget(CGRect rect);
    std::shared_ptr<platform::appkit::View> targetView() const { return m_targetView.lock(); }

    // The frame the popover is placed at: where it is going while it glides, else its frame.
    virtual CGRect qxFrame() const { return frameTarget(); }
    // The body of `frame` under the current margins.
    CGRect bodyForFrame(CGRect frame) const;
    // Moves the popover to `frame` at once and redoes its outline when the
    // size differs from the one last drawn: the toolkit's way of moving it,
    // which a subclass may adjust.
    virtual void applyFrame(CGRect frame, bool display);
    // The frame for a body of `size`: attached to a target, placed by it; else the body's top-left corner kept.
    virtual CGRect frameForContentSize(CGSize size);
    CGSize contentBodySize() const { return bodyForFrame(qxFrame()).size; }
    // Sizes the body to the payload's desired size (its fitting size when it has none), gliding when `animated`.
    void updateContentSize(bool animated);
    // The body kept at `size`, as a content handler gives it; the content is
    // laid out again, and told that its size settled once the body is there.
    void setContentBodySize(CGSize size, bool animated);
    // A resize that the content's owner drives step by step: each step puts
    // the body at `size` at once and lays the content out again; the end
    // (settled: the content is told its size settled) closes it, and an end
    // without a resize under way does nothing.
    void resizeContentTo(CGSize size);
    void endContentResize(bool settled);
    bool isResizingContent() const { return m_resizingContent; }
    // The body's size came to rest after a change the toolkit made; a subclass adds its own part after the base's.
    virtual void contentSizeDidSettle() { ++m_settles; }
    int contentSizeSettles() const { return m_settles; }
    // The content must be laid out again: every markup view's layout node
    // is marked and every flex host gets a layout pass. A subclass may mark less.
    virtual void invalidateContentLayout();

    // "state" and "bodyPosition" (the body's top-left corner, [x, y]).
    platform::foundation::Dictionary vlSaveToPlist() const;
    // Restores the state, and a torn-off or pinned popover's body position; entries of the wrong type are skipped.
    void vlUpdateFromPlist(const platform::foundation::Dictionary& plist);
    // Brings the popover forward so that it can be seen; counted.
    void vlLookAtMe();
    int lookAtMeCount() const { return m_lookAtMeCount; }

    // The window server's drag callbacks: `window` is the window being
    // dragged, this popover or another one (its parent, which it follows).
    // Dragging itself, an attached popover tears off when the body has moved
    // far enough from its place (stateForTornDistance), and the outline follows.
    virtual void windowWillDrag(platform::appkit::Window& window);
    // A press on the body that no view took: a popover free of its target
    // (torn off or pinned), or one movable by its background, follows the
    // pointer from the press until the button goes up, the drag callbacks
    // above told of it (each move a step, then the end). Any other press
    // goes on as a window's does.
    void mouseDown(const platform::appkit::Event& event) override;
    virtual void windowDragged(platform::appkit::Window& window, bool isEnding);

    int state() const { return m_state; }
    virtual void setState(int state);
    bool isTornOff() const { return m_state != kStateAttached; }
    bool isPinned() const { return m_state == kStatePinned; }
    bool canTearOff() const { return m_canTearOff; }
    void setCanTearOff(bool can) { m_canTearOff = can; }
    // Attached: torn off, when permitted. Torn off or pinned: back to the anchor.
    void toggleTornOff();

    bool isShown() const { return m_shown; }
    virtual void setShown(bool shown);
    // Set when the window it was shown from hid it with its attached popovers.
    bool closedByParent() const { return m_closedByParent; }
    void setClosedByParent(bool closed) { m_closedByParent = closed; }
    // Shows the popover and orders it front.
    void show();
    virtual void performClose(const void* sender);
    int closeCount() const { return m_closes; }

protected:
    // Hooks. The frame at which the body sits on `orientation`'s side of `target` (none: below).
    virtual CGRect attachedPlacementForFrame(CGRect frame, int orientation, CGRect target);
    // The margins the popover keeps at rest.
    virtual QXEdgeInsets parkedMargins() { return m_margins; }
    // Before a glide: kMotionMargin more on every side, the body kept.
    virtual void expandMarginsForMotion();
    // New margins, the body kept where it is (the frame grows or shrinks around it).
    virtual void applyMargins(QXEdgeInsets margins);
    // The target view's screen; none for a screen rectangle.
    virtual std::shared_ptr<platform::appkit::Screen> targetScreen();
    virtual int stateForTornDistance(float distance);
    // How far the body of `frame` is from its attached place at `target`.
    virtual float tornDistanceWithFrame(CGRect frame, CGRect target);
    // The outline for `frame`, its pointer aimed at `target`'s middle, set on the shape layers.
    virtual void updateShapeWithFrame(CGRect frame, CGRect target);
    // The target on screen; the null rectangle without one.
    virtual CGRect targetRect() const;
    // The room the pointer needs on its side.
    virtual CGFloat pointerMargin() const;
    // How far the body reaches over the target's edge.
    virtual CGFloat placementOverlap() const { return 0; }

    // The outline in the content view's layer coordinates (top left origin, y downwards).
    platform::graphics::Path outlineForFrame(CGRect frame, CGRect target) const;
    CGSize drawnSize() const { return m_drawnSize; }

private:
    platform::Result<void> loadChrome(const std::shared_ptr<QXInfo>& info);
    void readShape(const QXInfo& info);
    void layoutLayers();

    std::shared_ptr<QXInfo> m_info;
    std::shared_ptr<QXView> m_content;
    std::shared_ptr<QXView> m_payload;
    std::shared_ptr<platform::appkit::View> m_background;
    std::shared_ptr<platform::appkit::View> m_foreground;
    QXEdgeInsets m_margins;
    CGFloat m_pointerLength = 0;
    CGFloat m_pointerTipRadius = 0;
    CGFloat m_cornerRadius = 0;
    int m_orientation = kOrientationNone;
    std::weak_ptr<platform::appkit::View> m_targetView;
    CGRect m_targetViewRect = CGRectZero;
    CGRect m_targetScreenRect = CGRectZero;
    bool m_targetIsView = false;
    bool m_hasTarget = false;
    // The frame size the outline was last made for; "_drawnSize" by key-value coding.
    CGSize m_drawnSize = CGSizeZero;
    int m_lookAtMeCount = 0;
    // The content came from chrome markup: the payload is laid out in the body.
    bool m_chrome = false;
    int m_state = kStateAttached;
    bool m_canTearOff = false;
    bool m_shown = false;
    bool m_closedByParent = false;
    int m_closes = 0;
    int m_settles = 0;
    bool m_resizingContent = false;
};
