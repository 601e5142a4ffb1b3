// platform::appkit::View: a view in a window's tree: frame, bounds, flipping, hiding, conversions, hit testing and
// visible rectangles, tracking areas and cursor rectangles, sizes and constraints, the key-view loop, appearance, and
// a layer slot.
#pragma once

// A view's frame is in its superview's coordinates (the window's for a
// content view); its bounds are its own coordinate system, the frame's size
// at the origin unless set. A flipped view's y grows downwards from its top.
// Conversions go through the window's coordinates (origin at the content's
// bottom left, y upwards) and scale by frame size over bounds size.
// A view's next responder is its superview (its window for a content view)
// unless set otherwise. Constraints are records (LayoutConstraint.h); only
// the sizes of views that do not turn their autoresizing mask into
// constraints are resolved from them, by layoutSubtreeIfNeeded(). Main thread.
//
//     auto view = View::create(CGRectMake(0, 0, 352, 149));
//     window->contentView()->addSubview(view);
//     CGRect inWindow = view->convertRectToView(view->bounds(), nullptr);

#include "platform/AppKit/Responder.h"
#include "platform/AppKit/AccessibilityObject.h"
#include "platform/AppKit/DraggingInfo.h"
#include "platform/AppKit/HitTestContext.h"
#include "platform/Foundation/Geometry.h"
#include "platform/Foundation/Result.h"
#include "platform/Foundation/Value.h"
#include "platform/ObjectRuntime/HookSlot.h"
#include "platform/Observation/AssociatedObjects.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::quartz {
class Layer;
}

namespace platform::graphics {
class Bitmap;
class DrawingContext;
}

namespace platform::appkit {

class Appearance;
class GestureRecognizer;
class LayoutConstraint;
class MenuItemObject;
class ScrollView;
class ViewLayerDelegate;
class Window;
enum class WindowOrderingMode;

// A rectangle of a view whose pointer events its owner hears.
using TrackingAreaOptions = uint64_t;
inline constexpr TrackingAreaOptions kTrackingMouseEnteredAndExited = 0x01;
inline constexpr TrackingAreaOptions kTrackingMouseMoved = 0x02;
inline constexpr TrackingAreaOptions kTrackingCursorUpdate = 0x04;
inline constexpr TrackingAreaOptions kTrackingActiveWhenFirstResponder = 0x10;
inline constexpr TrackingAreaOptions kTrackingActiveInKeyWindow = 0x20;
inline constexpr TrackingAreaOptions kTrackingActiveInActiveApp = 0x40;
inline constexpr TrackingAreaOptions kTrackingActiveAlways = 0x80;
inline constexpr TrackingAreaOptions kTrackingAssumeInside = 0x100;
inline constexpr TrackingAreaOptions kTrackingInVisibleRect = 0x200;
inline constexpr TrackingAreaOptions kTrackingEnabledDuringMouseDrag = 0x400;

struct TrackingArea {
    CGRect rect;
    TrackingAreaOptions options = 0;
    std::weak_ptr<Responder> owner;
    foundation::Value userInfo;
};

struct CursorRect {
    CGRect rect;
    std::string cursor;   // "arrow", "resizeLeftRight", "dragCopy", "operationNotAllowed" …
};

using AutoresizingMask = uint32_t;
inline constexpr AutoresizingMask kViewNotSizable = 0;
inline constexpr AutoresizingMask kViewMinXMargin = 1;
inline constexpr AutoresizingMask kViewWidthSizable = 2;
inline constexpr AutoresizingMask kViewMaxXMargin = 4;
inline constexpr AutoresizingMask kViewMinYMargin = 8;
inline constexpr AutoresizingMask kViewHeightSizable = 16;
inline constexpr AutoresizingMask kViewMaxYMargin = 32;

inline constexpr const char* kViewFrameDidChangeNotification = "NSViewFrameDidChangeNotification";
// Posted likewise, while asked to, after the bounds changed (by the frame's size or by setBounds).
inline constexpr const char* kViewBoundsDidChangeNotification = "NSViewBoundsDidChangeNotification";

// A size with no intrinsic value along an axis.
inline constexpr CGFloat kViewNoIntrinsicMetric = -1;

// Other code may attach values to a view (AssociatedObjects), released with
// it; what the view says to assistive technologies is its AccessibilityObject
// part, where a view derives its parent, children, frame and hit test from
// its tree unless told otherwise.
class View : public Responder,
             public AccessibilityObject,
             public observation::AssociatedObjects,
             public std::enable_shared_from_this<View> {
public:
    explicit View(CGRect frame);
    ~View() override;
    static std::shared_ptr<View> create(CGRect frame = CGRectZero) { return std::make_shared<View>(frame); }

    // The platform's name of the view's class ("NSView"); subclasses answer theirs.
    virtual std::string className() const { return "NSView"; }

    CGRect frame() const { return m_frame; }
    // Keeps the bounds' origin and gives them the frame's new size.
    void setFrame(CGRect frame);
    void setFrameOrigin(CGPoint origin) { setFrame(CGRectMake(origin.x, origin.y, m_frame.size.width, m_frame.size.height)); }
    void setFrameSize(CGSize size) { setFrame(CGRectMake(m_frame.origin.x, m_frame.origin.y, size.width, size.height)); }
    CGRect bounds() const { return m_bounds; }
    void setBounds(CGRect bounds);
    bool postsBoundsChangedNotifications() const { return m_postsBoundsChanges; }
    void setPostsBoundsChangedNotifications(bool posts) { m_postsBoundsChanges = posts; }
    // Heard after every setFrame, the same frame included, with the one before.
    virtual void viewFrameDidChange(CGRect /*oldFrame*/) { }
    // While set, a change of the frame (origin or size) is posted on the
    // default notification centre as kViewFrameDidChangeNotification with the
    // view as object, after viewFrameDidChange. Off by default.
    bool postsFrameChangedNotifications() const { return m_postsFrameChanges; }
    void setPostsFrameChangedNotifications(bool posts) { m_postsFrameChanges = posts; }
    // Heard by every view of a tree around a change of the window it is in
    // (`window` null: none), whether the view or an ancestor moved.
    virtual void viewWillMoveToWindow(const std::shared_ptr<Window>& /*window*/) { }
    virtual void viewDidMoveToWindow() { }
    // "viewDidMoveToWindow" as the tree sends it: the slot's original calls
    // the member above, so code may add to every view's, however its class
    // overrides it.
    static runtime::HookSlot<void(View&)>& viewDidMoveToWindowHook();
    // Heard by the view itself (not its subviews) before addSubview() takes it
    // into `superview`, or before removeFromSuperview() lets it go (null). A
    // plain pointer: the superview may be in the making, not yet shared.
    virtual void viewWillMoveToSuperview(View* /*superview*/) { }
    // Heard by the view itself once addSubview() has taken it in, or once
    // removeFromSuperview() has let it go, after the window moves were heard.
    virtual void viewDidMoveToSuperview() { }

    bool isFlipped() const { return m_flipped; }
    void setFlipped(bool flipped) { m_flipped = flipped; }
    // Which way the view's content reads; left to right unless set. Not inherited.
    enum class LayoutDirection { leftToRight, rightToLeft };
    LayoutDirection userInterfaceLayoutDirection() const { return m_layoutDirection; }
    void setUserInterfaceLayoutDirection(LayoutDirection direction) { m_layoutDirection = direction; }
    bool isHidden() const { return m_hidden; }
    // Goes through setHiddenHook(), whose original only stores the flag.
    void setHidden(bool hidden);
    // "setHidden:", for code that must follow every view being hidden or shown.
    static runtime::HookSlot<void(View&, bool)>& setHiddenHook();
    // Hidden itself or under a hidden view.
    bool isHiddenOrHasHiddenAncestor() const;
    // Heard by each view that setHidden() on it or an ancestor hid or
    // showed in fact (isHiddenOrHasHiddenAncestor() changed), the view set
    // first, then its subviews; subtrees hidden on their own hear nothing.
    virtual void viewDidHide() { }
    virtual void viewDidUnhide() { }
    CGFloat alphaValue() const { return m_alpha; }
    void setAlphaValue(CGFloat alpha) { m_alpha = alpha; }

    std::shared_ptr<View> superview() const { return m_superview.lock(); }
    const std::vector<std::shared_ptr<View>>& subviews() const { return m_subviews; }
    // Moves `view` here from wherever it was, on top of the others.
    void addSubview(const std::shared_ptr<View>& view);
    // Moves `view` here, just above or below `relativeTo` (a subview), or at
    // the very front or back without one (or with one that is no subview).
    // Out adds nothing.
    void addSubview(const std::shared_ptr<View>& view, WindowOrderingMode place, const std::shared_ptr<View>& relativeTo);
    // Makes `views` the subviews, back to front: the others leave, the new
    // ones come from wherever they were. When they are the subviews already,
    // in that order, nothing happens: no view moves or hears of a window.
    void setSubviews(const std::vector<std::shared_ptr<View>>& views);
    void removeFromSuperview();
    bool isDescendantOf(const View& view) const;
    // The window of the tree's root, or none.
    std::shared_ptr<Window> window() const;

    // `view` null means the window's coordinates. Views of different windows
    // (or without one) convert through the window coordinates of each.
    CGPoint convertPointToView(CGPoint point, const View* view) const;
    CGPoint convertPointFromView(CGPoint point, const View* view) const;
    CGRect convertRectToView(CGRect rect, const View* view) const;
    CGRect convertRectFromView(CGRect rect, const View* view) const;

    // The responder chain: the set next responder, else the superview, else the window.
    std::shared_ptr<Responder> nextResponder() const override;

    // The deepest view under `point` (in the superview's coordinates), this
    // one included; none outside it or when hidden. Later subviews are on top.
    virtual std::shared_ptr<View> hitTest(CGPoint point);
    // "hitTest:" as windows and hit tests of superviews send it: the slot's
    // original calls the member above. A view answering ignoreHitTest is
    // passed over itself, its subviews still tested.
    static runtime::HookSlot<std::shared_ptr<View>(View&, CGPoint)>& hitTestHook();
    // "ignoreHitTest", private: whether hit testing passes over the view
    // itself. No view does unless code says so. It may be missing.
    static runtime::HookSlot<bool(const View&)>& ignoreHitTestHook();
    // "hitTestForContext:", private: the hit test the system runs after a
    // touch, at the context's point (window coordinates), none without one.
    // It may run on any thread, and may be missing.
    static runtime::HookSlot<std::shared_ptr<View>(View&, const HitTestContext&)>& hitTestForContextHook();
    // "_needsToBecomeFirstResponderOnTouchDown", private: whether a touch
    // down on the view makes it its window's first responder; what
    // acceptsFirstResponder answers unless code says otherwise. It may be missing.
    static runtime::HookSlot<bool(View&)>& needsToBecomeFirstResponderOnTouchDownHook();
    // The part of the bounds that no ancestor's bounds cut off; empty without a window or when hidden.
    CGRect visibleRect() const;
    std::shared_ptr<ScrollView> enclosingScrollView() const;
    // Asks the enclosing scroll view to bring `rect` (in these bounds) into
    // view; false when there is none or it is already visible.
    bool scrollRectToVisible(CGRect rect);
    virtual bool acceptsFirstMouse(const Event*) const { return false; }
    virtual bool mouseDownCanMoveWindow() const { return true; }
    // Key equivalents go down the tree, subviews first: true when one took it.
    bool performKeyEquivalent(const Event& event) override;

    void addTrackingArea(TrackingArea area) { m_trackingAreas.push_back(std::move(area)); }
    // Removes the areas of `owner` with this rectangle and options.
    void removeTrackingArea(const TrackingArea& area);
    const std::vector<TrackingArea>& trackingAreas() const { return m_trackingAreas; }
    // Called when the view's geometry or window changes: areas are made again here.
    virtual void updateTrackingAreas() { }
    // "updateTrackingAreas" for code that has a view make its areas again:
    // the slot's original calls the member above.
    static runtime::HookSlot<void(View&)>& updateTrackingAreasHook();
    // Heard by the owner of an area tracking entering and exiting, when it is
    // a view, as the pointer moves into or out of the area (Window.h says when).
    virtual void mouseEntered(const Event& /*event*/) { }
    virtual void mouseExited(const Event& /*event*/) { }
    void addCursorRect(CGRect rect, std::string cursor) { m_cursorRects.push_back({rect, std::move(cursor)}); }
    void discardCursorRects() { m_cursorRects.clear(); }
    const std::vector<CursorRect>& cursorRects() const { return m_cursorRects; }
    // Called when the window's cursor rectangles are made again.
    virtual void resetCursorRects() { }
    // The cursor the rectangles of this view and those above it give `point`
    // (window coordinates); none where no rectangle lies.
    std::optional<std::string> cursorAtPoint(CGPoint point);

    // The key-view loop. Setting the next key view makes this its previous one.
    std::shared_ptr<View> nextKeyView() const { return m_nextKeyView.lock(); }
    void setNextKeyView(const std::shared_ptr<View>& view);
    std::shared_ptr<View> previousKeyView() const { return m_previousKeyView.lock(); }
    // The nearest view after (before) this one along the loop that can become
    // the key view now: it answers yes through canBecomeKeyViewHook, is shown
    // and is in a window. This view itself when the loop comes back to it and
    // it can; none when the loop ends, runs in a circle that misses this view,
    // or holds no such view.
    std::shared_ptr<View> nextValidKeyView() const;
    std::shared_ptr<View> previousValidKeyView() const;
    // Accepts first responder and can be seen.
    virtual bool canBecomeKeyView() const;
    // "canBecomeKeyView" as the key-view loop asks it: the slot's original calls the member above.
    static runtime::HookSlot<bool(const View&)>& canBecomeKeyViewHook();

    virtual void viewWillStartLiveResize() { m_inLiveResize = true; }
    virtual void viewDidEndLiveResize() { m_inLiveResize = false; }
    bool inLiveResize() const { return m_inLiveResize; }

    // Sizes and constraints.
    virtual CGSize intrinsicContentSize() const { return {kViewNoIntrinsicMetric, kViewNoIntrinsicMetric}; }
    // The smallest size the view's constraints and intrinsic size allow, in whole points.
    CGSize fittingSize() const;
    bool translatesAutoresizingMaskIntoConstraints() const { return m_translatesMask; }
    void setTranslatesAutoresizingMaskIntoConstraints(bool translates) { m_translatesMask = translates; }
    AutoresizingMask autoresizingMask() const { return m_autoresizingMask; }
    void setAutoresizingMask(AutoresizingMask mask) { m_autoresizingMask = mask; }
    bool autoresizesSubviews() const { return m_autoresizesSubviews; }
    void setAutoresizesSubviews(bool autoresizes) { m_autoresizesSubviews = autoresizes; }
    // The constraints held by this view (those it was given, or activated on it).
    const std::vector<std::shared_ptr<LayoutConstraint>>& constraints() const { return m_constraints; }
    void addConstraint(const std::shared_ptr<LayoutConstraint>& constraint);
    void removeConstraint(const std::shared_ptr<LayoutConstraint>& constraint);
    float contentHuggingPriority(bool vertical) const { return m_hugging[vertical]; }
    void setContentHuggingPriority(float priority, bool vertical) { m_hugging[vertical] = priority; }
    float contentCompressionResistancePriority(bool vertical) const { return m_compression[vertical]; }
    void setContentCompressionResistancePriority(float priority, bool vertical) { m_compression[vertical] = priority; }
    // Once per layout pass, before sizes are resolved.
    virtual void updateConstraints() { }
    // "updateConstraints" as a layout pass sends it: the slot's original calls the member above.
    static runtime::HookSlot<void(View&)>& updateConstraintsHook();
    // Resolves the sizes of this view and its descendants from their constraints.
    void layoutSubtreeIfNeeded();
    bool clipsToBounds() const { return m_clipsToBounds; }
    void setClipsToBounds(bool clips) { m_clipsToBounds = clips; }

    // The appearance set here, or null to take the superview's (then the window's and the application's).
    const std::shared_ptr<const Appearance>& appearance() const { return m_appearance; }
    void setAppearance(std::shared_ptr<const Appearance> appearance);
    std::shared_ptr<const Appearance> effectiveAppearance() const;
    // Heard by each view whose effective appearance now has another name:
    // after an appearance was set on it, an ancestor, its window or (on the
    // main thread) the application, or after it moved into another tree.
    // Superviews hear before their subviews.
    virtual void viewDidChangeEffectiveAppearance() { }
    // Heard by every view of a window's tree when the window's backing scale
    // changed (it moved to a screen of another scale), superviews first.
    virtual void viewDidChangeBackingProperties() { }

    // The gesture recognisers the view was given, in order; a recogniser is on one view at a time.
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return m_gestureRecognizers; }
    void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
    void removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);

    // The menu item drawn by this view or by one above it (MenuItemObject::setView); none otherwise.
    std::shared_ptr<MenuItemObject> enclosingMenuItem() const;

    // Draws the view's own content. The context's origin is the view's top
    // left, y downwards, as layers draw, whatever the view's flipping; `dirty`
    // is the part asked for in those coordinates.
    virtual void drawRect(graphics::DrawingContext&, CGRect /*dirty*/) const { }
    // Sent before the view draws; a view may prepare its content here.
    virtual void viewWillDraw() { }

    // The layer the view is backed by, made and kept by the layer's owner.
    bool wantsLayer() const { return m_wantsLayer; }
    void setWantsLayer(bool wants) { m_wantsLayer = wants; }
    const std::shared_ptr<quartz::Layer>& layer() const { return m_layer; }
    void setLayer(std::shared_ptr<quartz::Layer> layer) { m_layer = std::move(layer); }
    // Only stored, in the platform's numbers (redraw 1: when marked as
    // needing display; placement 0: both axes scaled independently): these
    // layers draw afresh at every render.
    int64_t layerContentsRedrawPolicy() const { return m_layerContentsRedrawPolicy; }
    void setLayerContentsRedrawPolicy(int64_t policy) { m_layerContentsRedrawPolicy = policy; }
    int64_t layerContentsPlacement() const { return m_layerContentsPlacement; }
    void setLayerContentsPlacement(int64_t placement) { m_layerContentsPlacement = placement; }
    // Marks the view's drawing as out of date.
    bool needsDisplay() const { return m_needsDisplay; }
    void setNeedsDisplay(bool needs);

    // Layer backing as the platform does it. adoptBackingLayer() backs the
    // view by makeBackingLayer() (an "NSViewBackingLayer" whose delegate is
    // the view) unless it has a layer already; setWantsLayer() only records
    // the wish, for views whose owners make their layers. A backing layer
    // displays through displayLayer(): updateLayer() when the view wants
    // it, else drawRect() into the layer's contents at the window's backing
    // scale (the layer's own without a window), which then stand for the
    // view's drawing; no sublayer holds it. The redraw policy says what marks
    // the layer for display: never (0) nothing after its first display, 1
    // setNeedsDisplay(), 2 a new size as well. A marked layer displays once,
    // before the next commit of the tree.
    virtual std::shared_ptr<quartz::Layer> makeBackingLayer();
    void adoptBackingLayer();
    bool hasBackingLayer() const;
    virtual bool wantsUpdateLayer() const { return false; }
    virtual void updateLayer() { }
    void displayLayer();
    // A point of the bounds in the layer's coordinates: from its top left, y downwards.
    CGPoint convertPointToLayer(CGPoint point) const;
    // The view's drawing and its subviews' within `rect` (bounds coordinates)
    // at `scale` pixels a point; an error for a rectangle with no pixels or
    // too many.
    [[nodiscard]] Result<graphics::Bitmap> cacheDisplayInRect(CGRect rect, CGFloat scale) const;
    // The text shown while the pointer rests on the view; none when it has none.
    const std::optional<std::string>& toolTip() const { return m_toolTip; }
    void setToolTip(std::optional<std::string> toolTip) { m_toolTip = std::move(toolTip); }

    // Accessibility, as the view's tree gives it.
    std::shared_ptr<AccessibilityObject> accessibilityObjectPointer() override { return weak_from_this().lock(); }
    // The parent set, else the unignored ancestor of the superview.
    std::shared_ptr<AccessibilityObject> accessibilityParent() const override;
    // The children set, else the elements below the view that are not
    // hidden: each subview that is an element, and the children so found
    // below each one that is not.
    std::optional<AccessibilityElements> accessibilityChildren() const override;
    // The bounds on the screen (in window coordinates without a window).
    CGRect accessibilityFrame() const override;
    // None outside the frame or while hidden.
    std::shared_ptr<AccessibilityObject> accessibilityHitTest(CGPoint point) override;
    // These three go through their slots, whose originals answer what the
    // view was told: code may wrap them for every view at once. A subclass
    // that overrides one without calling it here leaves the slot out, as it
    // would leave out an exchanged implementation.
    std::optional<std::vector<std::string>> accessibilityActionNames() const override;
    bool accessibilityPerformAction(const std::string& action) override;
    std::optional<AccessibilityCustomActions> accessibilityCustomActions() const override;
    static runtime::HookSlot<std::optional<std::vector<std::string>>(const View&)>& accessibilityActionNamesHook();
    static runtime::HookSlot<bool(View&, const std::string&)>& accessibilityPerformActionHook();
    static runtime::HookSlot<std::optional<AccessibilityCustomActions>(const View&)>& accessibilityCustomActionsHook();

    // Dragging destinations. The window server offers a drag to the deepest
    // view under the pointer, or the nearest one above it, that registered
    // for one of the drag pasteboard's types (OutsideDrag.h runs such a drag).
    // Registering again adds the new types; the order of first registration is kept.
    void registerForDraggedTypes(const std::vector<std::string>& types);
    void unregisterDraggedTypes() { m_draggedTypes.clear(); }
    const std::vector<std::string>& registeredDraggedTypes() const { return m_draggedTypes; }
    // The view's own answers, which the slots below send.
    virtual DragOperation draggingEntered(const DraggingInfo& /*sender*/) { return kDragOperationNone; }
    virtual DragOperation draggingUpdated(const DraggingInfo& /*sender*/) { return kDragOperationNone; }
    // `sender` may be null, as the platform may send it without one.
    virtual void draggingExited(const DraggingInfo* /*sender*/) { }
    virtual bool prepareForDragOperation(const DraggingInfo& /*sender*/) { return true; }
    virtual bool performDragOperation(const DraggingInfo& /*sender*/) { return false; }
    virtual bool wantsPeriodicDraggingUpdates() const { return true; }
    // "draggingEntered:", "draggingUpdated:", "draggingExited:",
    // "prepareForDragOperation:", "performDragOperation:" and
    // "wantsPeriodicDraggingUpdates" as the window server sends them: each
    // slot's original calls the member above. A slot may be missing, as a
    // class may not implement the message: the window server then does not
    // send it (OutsideDrag.h says what it assumes instead), and code that adds
    // the message under that name (setMissing(false), then install) must not
    // call `previous` for it, since nothing of the class's own stands behind it.
    static runtime::HookSlot<DragOperation(View&, const DraggingInfo&)>& draggingEnteredHook();
    static runtime::HookSlot<DragOperation(View&, const DraggingInfo&)>& draggingUpdatedHook();
    static runtime::HookSlot<void(View&, const DraggingInfo*)>& draggingExitedHook();
    static runtime::HookSlot<bool(View&, const DraggingInfo&)>& prepareForDragOperationHook();
    static runtime::HookSlot<bool(View&, const DraggingInfo&)>& performDragOperationHook();
    static runtime::HookSlot<bool(View&)>& wantsPeriodicDraggingUpdatesHook();

    // "NS_viewVisibleRectDidChange": what a backed view's layer is told when
    // the view's frame or bounds change its visible rectangle; it may be missing.
    static runtime::HookSlot<void(View&)>& visibleRectDidChangeHook();

private:
    friend class Window;
    friend class MenuItemObject;
    enum class WindowMove { Will, Did };
    // Tells this view and its descendants of a change of window.
    void noteWindowMove(WindowMove move, const std::shared_ptr<Window>& window);
    void detachFromSuperview();
    CGPoint toSuperview(CGPoint point) const;
    CGPoint fromSuperview(CGPoint point) const;
    bool superviewIsFlipped() const;
    static void noteVisibleRectDidChange(View& view);

    CGRect m_frame;
    CGRect m_bounds;
    bool m_postsFrameChanges = false;
    bool m_postsBoundsChanges = false;
    bool m_flipped = false;
    LayoutDirection m_layoutDirection = LayoutDirection::leftToRight;
    bool m_hidden = false;
    CGFloat m_alpha = 1;
    bool m_wantsLayer = false;
    int64_t m_layerContentsRedrawPolicy = 0;
    int64_t m_layerContentsPlacement = 0;
    std::shared_ptr<quartz::Layer> m_layer;
    bool m_needsDisplay = false;
    std::shared_ptr<ViewLayerDelegate> m_layerDelegate;   // Set while backed by a layer of its own.
    std::weak_ptr<View> m_superview;
    std::vector<std::shared_ptr<View>> m_subviews;
    std::weak_ptr<Window> m_window;   // Set on a window's content view only.
    std::vector<TrackingArea> m_trackingAreas;
    std::vector<CursorRect> m_cursorRects;
    std::weak_ptr<View> m_nextKeyView;
    std::weak_ptr<View> m_previousKeyView;
    bool m_inLiveResize = false;
    bool m_translatesMask = true;
    AutoresizingMask m_autoresizingMask = kViewNotSizable;
    bool m_autoresizesSubviews = true;
    bool m_clipsToBounds = false;
    std::vector<std::shared_ptr<LayoutConstraint>> m_constraints;
    float m_hugging[2] = {250, 250};
    float m_compression[2] = {750, 750};
    std::shared_ptr<const Appearance> m_appearance;
    std::optional<std::string> m_toolTip;
    std::weak_ptr<MenuItemObject> m_menuItem;   // Set on the view an item was given.
    std::vector<std::shared_ptr<GestureRecognizer>> m_gestureRecognizers;
    std::vector<std::string> m_draggedTypes;
};

} // namespace platform::appkit
