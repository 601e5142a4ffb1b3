// platform::appkit::View: the tree, conversions, hit testing, visible rectangles, cursors, the key-view loop,
// appearance and the size pass.
#include "platform/AppKit/View.h"

#include "platform/Observation/NotificationCenter.h"

#include "platform/AppKit/Appearance.h"
#include "platform/AppKit/AppearanceChange.h"
#include "platform/AppKit/GestureRecognizer.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/LayoutConstraint.h"
#include "platform/AppKit/MainThreadChecker.h"
#include "platform/AppKit/MenuItemObject.h"
#include "platform/AppKit/ScrollView.h"
#include "platform/AppKit/ViewLayerDelegate.h"
#include "platform/AppKit/Window.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/QuartzCore/Layer.h"
#include "platform/QuartzCore/MediaTime.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace platform::appkit {

// The bounds start at the origin with the frame's size, so one unit inside the view equals one in
// its superview until setBounds() gives the bounds another size.
View::View(CGRect frame) : m_frame(frame), m_bounds(CGRectMake(0, 0, frame.size.width, frame.size.height)) { }

View::~View() = default;

// The slot's original writes the flag and nothing else; setHidden() does the telling around it. A
// replacement that doesn't call the previous function leaves m_hidden as it was, and setHidden()
// then sees no change.
runtime::HookSlot<void(View&, bool)>& View::setHiddenHook()
{
    // Never destroyed: views may be shown or hidden while the process exits.
    static auto* slot = new runtime::HookSlot<void(View&, bool)>("setHidden:", [](View& view, bool hidden) { view.m_hidden = hidden; });
    return *slot;
}

namespace {

// The view and the descendants that share its hidden state, to be told once the change is made: telling them may
// change the tree, so they are held.
void collectSharingHiddenState(const std::shared_ptr<View>& view, std::vector<std::shared_ptr<View>>& into)
{
    into.push_back(view);
    // A subview hidden by its own flag ends the descent: it and everything below it stay hidden
    // whatever happens to the ancestor, so they have nothing to hear.
    for (const auto& subview : view->subviews()) {
        if (!subview->isHidden())
            collectSharingHiddenState(subview, into);
    }
}

} // namespace

void View::setHidden(bool hidden)
{
    // The effective state is compared, not the flag. Under a hidden superview, setHidden(true)
    // sets m_hidden but gives true before and after, so nobody is told.
    const bool wasHidden = isHiddenOrHasHiddenAncestor();
    setHiddenHook()(*this, hidden);
    const bool nowHidden = isHiddenOrHasHiddenAncestor();
    if (nowHidden == wasHidden)
        return;
    std::vector<std::shared_ptr<View>> told;
    for (const auto& subview : m_subviews) {
        if (!subview->isHidden())
            collectSharingHiddenState(subview, told);
    }
    // A view in the making is not shared yet: its owner holds it.
    nowHidden ? viewDidHide() : viewDidUnhide();
    for (const auto& view : told)
        nowHidden ? view->viewDidHide() : view->viewDidUnhide();
}

// Keeps the bounds' origin but overwrites their size, so a scale made with setBounds() is lost:
// frame 100 wide with bounds 50 wide, then a frame 200 wide, gives bounds 200 wide and scale 1.
void View::setFrame(CGRect frame)
{
    const CGRect old = m_frame;
    const CGRect oldBounds = m_bounds;
    m_frame = frame;
    m_bounds.size = frame.size;
    if (hasBackingLayer()) {
        // The layer's frame stays at the origin because drawTree() has already translated the
        // context to the view's place; the frame's origin here would count twice.
        m_layer->setFrame(CGRectMake(0, 0, frame.size.width, frame.size.height));
        const bool resized = old.size.width != frame.size.width || old.size.height != frame.size.height;
        // Under policy 2 a change of width or height marks the layer for display. A plain move
        // keeps its contents.
        if (resized && m_layerContentsRedrawPolicy == 2)
            m_layer->setNeedsDisplay();
        if (!CGRectEqualToRect(old, frame))
            noteVisibleRectDidChange(*this);
    }
    // Called even when the new frame equals the old one, unlike the notifications below. Overrides
    // that need a real change must compare with the old frame themselves.
    viewFrameDidChange(old);
    if (m_postsFrameChanges && !CGRectEqualToRect(old, frame)) {
        // The notification carries a shared pointer to the view, so a view that no shared pointer
        // owns yet posts nothing.
        if (auto self = weak_from_this().lock())
            observation::NotificationCenter::defaultCenter().post(kViewFrameDidChangeNotification, self);
    }
    // Compared with the bounds as they stand after viewFrameDidChange(), so the test sees the size
    // set above together with what an override did to the bounds.
    if (m_postsBoundsChanges && !CGRectEqualToRect(oldBounds, m_bounds)) {
        if (auto self = weak_from_this().lock())
            observation::NotificationCenter::defaultCenter().post(kViewBoundsDidChangeNotification, self);
    }
}

// Leaves the frame alone. A changed origin shifts what shows of the content, and a changed size
// scales it: bounds 50 wide in a frame 100 wide make toSuperview() multiply x distances by 2.
void View::setBounds(CGRect bounds)
{
    const CGRect old = m_bounds;
    m_bounds = bounds;
    if (hasBackingLayer() && !CGRectEqualToRect(old, bounds))
        noteVisibleRectDidChange(*this);
    if (m_postsBoundsChanges && !CGRectEqualToRect(old, bounds)) {
        if (auto self = weak_from_this().lock())
            observation::NotificationCenter::defaultCenter().post(kViewBoundsDidChangeNotification, self);
    }
}

void View::noteWindowMove(WindowMove move, const std::shared_ptr<Window>& window)
{
    // A hook may change the tree: walk a copy, and keep this view alive meanwhile.
    auto self = weak_from_this().lock();
    // The view hears of the move before its subviews do. The "will" half calls the virtual method
    // directly; the "did" half passes through the hook slot.
    if (move == WindowMove::Will)
        viewWillMoveToWindow(window);
    else
        viewDidMoveToWindowHook()(*this);
    // Copied after this view's own callback, so the walk follows the subviews as that callback
    // left them.
    const auto subviews = m_subviews;
    for (const auto& subview : subviews)
        subview->noteWindowMove(move, window);
}

bool View::isHiddenOrHasHiddenAncestor() const
{
    for (const View* view = this; view; view = view->m_superview.lock().get()) {
        if (view->m_hidden)
            return true;
    }
    return false;
}

void View::addSubview(const std::shared_ptr<View>& view)
{
    requireMainThread("NSView addSubview");
    // Adding a view to itself or to one of its descendants would close a circle, and the loops
    // that climb m_superview would not end. isDescendantOf() answers that question from this side.
    if (!view || view.get() == this || isDescendantOf(*view))
        return;
    view->viewWillMoveToSuperview(this);
    // Both windows are read while the view is still in its old place, since window() climbs to the
    // root. Moving within one window sends the superview callbacks but no window callbacks.
    auto before = view->window();
    auto after = window();
    if (before != after)
        view->noteWindowMove(WindowMove::Will, after);
    // A view without its own appearance takes it from its ancestors, so the change of superview is
    // made inside changeEffectiveAppearance(), with the moved view named as the one affected.
    changeEffectiveAppearance({view.get()}, [&] {
        // Detaching is silent, so a move between superviews gives one will/did pair rather than a
        // removal followed by an addition. Adding a view again to the same superview moves it to
        // the top.
        view->detachFromSuperview();
        view->m_superview = weak_from_this();
        // The end of the list is the front: drawTree() draws it last and hitTest() asks it first.
        m_subviews.push_back(view);
    });
    if (before != after)
        view->noteWindowMove(WindowMove::Did, after);
    view->viewDidMoveToSuperview();
}

void View::addSubview(const std::shared_ptr<View>& view, WindowOrderingMode place, const std::shared_ptr<View>& relativeTo)
{
    requireMainThread("NSView addSubview:positioned:relativeTo:");
    if (place == WindowOrderingMode::Out || !view || view.get() == this || isDescendantOf(*view))
        return;
    if (view == relativeTo)
        return;
    addSubview(view);
    // addSubview() put it on top; now move it into its place among its siblings.
    auto added = std::find(m_subviews.begin(), m_subviews.end(), view);
    // The callbacks run by addSubview() may have taken the view out again; then there is nothing
    // to place.
    if (added == m_subviews.end())
        return;
    // Erased before the anchor is looked up, because erasing shifts the elements and invalidates
    // iterators. With [A, B, C] and V placed above B, the list goes [A, B, C, V], [A, B, C], then
    // [A, B, V, C].
    m_subviews.erase(added);
    auto anchor = std::find(m_subviews.begin(), m_subviews.end(), relativeTo);
    // Without a sibling to go by, or with one that isn't a subview here, the view goes above or
    // below all its siblings.
    if (!relativeTo || anchor == m_subviews.end())
        anchor = place == WindowOrderingMode::Above ? m_subviews.end() : m_subviews.begin();
    else if (place == WindowOrderingMode::Above)
        ++anchor;
    m_subviews.insert(anchor, view);
}

void View::setSubviews(const std::vector<std::shared_ptr<View>>& views)
{
    requireMainThread("NSView setSubviews:");
    if (views == m_subviews)
        return;
    // removeFromSuperview() edits m_subviews, so the loop runs over a copy.
    auto current = m_subviews;
    for (const auto& view : current) {
        if (std::find(views.begin(), views.end(), view) == views.end())
            view->removeFromSuperview();
    }
    for (const auto& view : views) {
        // Views already here are left in place and get no callbacks; the final list alone gives
        // them their new position.
        if (view && view->superview().get() != this)
            addSubview(view);
    }
    // Every view of `views` is a subview now, and only those: put them in order.
    std::vector<std::shared_ptr<View>> ordered;
    ordered.reserve(views.size());
    for (const auto& view : views) {
        // Drops nulls, repeats and views that addSubview() refused. From [A, B], asking for [C, A,
        // C] removes B, adds C to give [A, C], and ends as [C, A].
        if (view && view->superview().get() == this && std::find(ordered.begin(), ordered.end(), view) == ordered.end())
            ordered.push_back(view);
    }
    m_subviews = std::move(ordered);
}

void View::removeFromSuperview()
{
    if (m_superview.expired())
        return;
    // The view may be let go by the tree below: keep it alive until it has heard everything.
    auto self = weak_from_this().lock();
    viewWillMoveToSuperview(nullptr);
    // viewWillMoveToSuperview() may itself have removed the view, in which case that inner call
    // has already sent the remaining callbacks.
    if (m_superview.expired())
        return;
    // Must be read before detaching: afterwards window() would start from this view as the root
    // and no longer reach the old window.
    auto before = window();
    if (before)
        noteWindowMove(WindowMove::Will, nullptr);
    detachFromSuperview();
    if (before)
        noteWindowMove(WindowMove::Did, nullptr);
    viewDidMoveToSuperview();
}

// Cuts both links and tells nobody; addSubview() and removeFromSuperview() send the callbacks. The
// caller must hold the view, since erasing it from the siblings may drop another owner's last
// reference before m_superview is reset.
void View::detachFromSuperview()
{
    auto superview = m_superview.lock();
    if (!superview)
        return;
    auto& siblings = superview->m_subviews;
    siblings.erase(std::remove_if(siblings.begin(), siblings.end(), [this](const auto& view) { return view.get() == this; }),
        siblings.end());
    m_superview.reset();
}

bool View::isDescendantOf(const View& view) const
{
    // Starts at the view itself, so a view counts as its own descendant. scrollRectToVisible() and
    // addSubview() rely on the climb through m_superview ending at a root.
    for (const View* ancestor = this; ancestor; ancestor = ancestor->m_superview.lock().get()) {
        if (ancestor == &view)
            return true;
    }
    return false;
}

std::shared_ptr<Window> View::window() const
{
    // The root's m_window decides for the whole tree, so moving a subtree needs no update of a
    // window pointer in each view.
    const View* root = this;
    while (auto superview = root->m_superview.lock())
        root = superview.get();
    return root->m_window.lock();
}

bool View::superviewIsFlipped() const
{
    auto superview = m_superview.lock();
    // A root has no superview and answers false, which places it in window coordinates with y
    // running upwards.
    return superview && superview->m_flipped;
}

// The point's distance from the view's bottom-left corner, in the superview's
// scale, then placed in the superview's coordinates (the window's for a root).
CGPoint View::toSuperview(CGPoint point) const
{
    // A side of zero length uses scale 1 instead of dividing by zero. For a flipped view with
    // frame (10, 20, 100, 50) and bounds (0, 0, 50, 50), point (5, 10) gives dx 10, dy 10 and up
    // 40: (20, 60) in an unflipped superview, (20, 30) in a flipped one.
    CGFloat scaleX = m_bounds.size.width != 0 ? m_frame.size.width / m_bounds.size.width : 1;
    CGFloat scaleY = m_bounds.size.height != 0 ? m_frame.size.height / m_bounds.size.height : 1;
    CGFloat dx = (point.x - m_bounds.origin.x) * scaleX;
    CGFloat dy = (point.y - m_bounds.origin.y) * scaleY;
    CGFloat up = m_flipped ? m_frame.size.height - dy : dy;
    CGFloat y = superviewIsFlipped() ? m_frame.origin.y + (m_frame.size.height - up) : m_frame.origin.y + up;
    return CGPointMake(m_frame.origin.x + dx, y);
}

// Undoes toSuperview(), so the two must change together. With the same frame and bounds, (20, 60)
// from an unflipped superview gives up 40, dy 10 and the point (5, 10) again. Heights are turned
// over in frame units and scaled last.
CGPoint View::fromSuperview(CGPoint point) const
{
    CGFloat scaleX = m_frame.size.width != 0 ? m_bounds.size.width / m_frame.size.width : 1;
    CGFloat scaleY = m_frame.size.height != 0 ? m_bounds.size.height / m_frame.size.height : 1;
    CGFloat up = superviewIsFlipped() ? m_frame.size.height - (point.y - m_frame.origin.y) : point.y - m_frame.origin.y;
    CGFloat dy = m_flipped ? m_frame.size.height - up : up;
    return CGPointMake(m_bounds.origin.x + (point.x - m_frame.origin.x) * scaleX, m_bounds.origin.y + dy * scaleY);
}

// Goes by way of window coordinates: up to the root, then down to the target, so the two views may
// sit in different branches of one tree. A null view means the window's coordinates, and passing
// null on ends the mutual calls after one step.
CGPoint View::convertPointToView(CGPoint point, const View* view) const
{
    for (const View* step = this; step; step = step->m_superview.lock().get())
        point = step->toSuperview(point);
    return view ? view->convertPointFromView(point, nullptr) : point;
}

CGPoint View::convertPointFromView(CGPoint point, const View* view) const
{
    if (view)
        point = view->convertPointToView(point, nullptr);
    // Gathered from the view up but applied from the root down, because each fromSuperview()
    // expects a point in its own superview's coordinates.
    std::vector<const View*> chain;
    for (const View* step = this; step; step = step->m_superview.lock().get())
        chain.push_back(step);
    for (auto step = chain.rbegin(); step != chain.rend(); ++step)
        point = (*step)->fromSuperview(point);
    return point;
}

// Two opposite corners are converted and the result is standardized, as a change of flipping swaps
// top and bottom. In a flipped view 50 high at its unflipped superview's origin, (0, 0, 10, 10)
// gives corners (0, 50) and (10, 40), hence (0, 40, 10, 10).
CGRect View::convertRectToView(CGRect rect, const View* view) const
{
    rect = CGRectStandardize(rect);
    CGPoint a = convertPointToView(rect.origin, view);
    CGPoint b = convertPointToView(CGPointMake(CGRectGetMaxX(rect), CGRectGetMaxY(rect)), view);
    return CGRectStandardize(CGRectMake(a.x, a.y, b.x - a.x, b.y - a.y));
}

CGRect View::convertRectFromView(CGRect rect, const View* view) const
{
    rect = CGRectStandardize(rect);
    CGPoint a = convertPointFromView(rect.origin, view);
    CGPoint b = convertPointFromView(CGPointMake(CGRectGetMaxX(rect), CGRectGetMaxY(rect)), view);
    return CGRectStandardize(CGRectMake(a.x, a.y, b.x - a.x, b.y - a.y));
}

std::shared_ptr<Responder> View::nextResponder() const
{
    // A responder set explicitly comes before the superview; the window is reached from a view
    // without one.
    if (auto set = Responder::nextResponder())
        return set;
    if (auto superview = m_superview.lock())
        return superview;
    return m_window.lock();
}

// Takes the point in the superview's coordinates, or the window's for a root. A point outside the
// bounds finds nothing, not even a subview that reaches out there.
std::shared_ptr<View> View::hitTest(CGPoint point)
{
    if (m_hidden)
        return nullptr;
    const CGPoint local = fromSuperview(point);
    if (!CGRectContainsPoint(m_bounds, local))
        return nullptr;
    // Front to back, since the last subview lies on top. Each subview is asked through the hook,
    // so an installed hook sees the descent at every level.
    for (auto subview = m_subviews.rbegin(); subview != m_subviews.rend(); ++subview) {
        if (auto hit = hitTestHook()(**subview, local))
            return hit;
    }
    // The ignore hook makes just this view step aside, after its subviews had their chance.
    // shared_from_this() needs the view to be owned by a shared pointer and throws otherwise.
    return ignoreHitTestHook()(*this) ? nullptr : shared_from_this();
}

runtime::HookSlot<std::shared_ptr<View>(View&, CGPoint)>& View::hitTestHook()
{
    // Never destroyed, as the other slots: hit tests ask it until the process ends.
    static auto* slot = new runtime::HookSlot<std::shared_ptr<View>(View&, CGPoint)>(
        "hitTest:", [](View& view, CGPoint point) { return view.hitTest(point); });
    return *slot;
}

runtime::HookSlot<bool(const View&)>& View::ignoreHitTestHook()
{
    static auto* slot = new runtime::HookSlot<bool(const View&)>("ignoreHitTest", [](const View&) { return false; });
    return *slot;
}

runtime::HookSlot<std::shared_ptr<View>(View&, const HitTestContext&)>& View::hitTestForContextHook()
{
    static auto* slot = new runtime::HookSlot<std::shared_ptr<View>(View&, const HitTestContext&)>(
        "hitTestForContext:", [](View& view, const HitTestContext& context) -> std::shared_ptr<View> {
            // The context is passed down unchanged, so its point stays in window coordinates and
            // each view converts it for itself, where hitTest() hands on a local point. Overrides
            // of hitTest() are not asked on this path.
            if (!context.point || view.m_hidden)
                return nullptr;
            if (!CGRectContainsPoint(view.m_bounds, view.convertPointFromView(*context.point, nullptr)))
                return nullptr;
            for (auto subview = view.m_subviews.rbegin(); subview != view.m_subviews.rend(); ++subview) {
                if (auto hit = hitTestForContextHook()(**subview, context))
                    return hit;
            }
            return ignoreHitTestHook()(view) ? nullptr : view.shared_from_this();
        });
    return *slot;
}

runtime::HookSlot<bool(View&)>& View::needsToBecomeFirstResponderOnTouchDownHook()
{
    // The original follows acceptsFirstResponderHook(), so a hook installed there changes this
    // answer too.
    static auto* slot = new runtime::HookSlot<bool(View&)>(
        "_needsToBecomeFirstResponderOnTouchDown", [](View& view) { return acceptsFirstResponderHook()(view); });
    return *slot;
}

// The original calls the virtual method, so a subclass's override runs inside an installed hook.
// Calling viewDidMoveToWindow() directly would pass the hook by; noteWindowMove() therefore goes
// through the slot. The tracking, dragging and constraint slots below are built the same way.
runtime::HookSlot<void(View&)>& View::viewDidMoveToWindowHook()
{
    static auto* slot = new runtime::HookSlot<void(View&)>("viewDidMoveToWindow", [](View& view) { view.viewDidMoveToWindow(); });
    return *slot;
}

runtime::HookSlot<void(View&)>& View::updateTrackingAreasHook()
{
    static auto* slot = new runtime::HookSlot<void(View&)>("updateTrackingAreas", [](View& view) { view.updateTrackingAreas(); });
    return *slot;
}

runtime::HookSlot<bool(const View&)>& View::canBecomeKeyViewHook()
{
    static auto* slot
        = new runtime::HookSlot<bool(const View&)>("canBecomeKeyView", [](const View& view) { return view.canBecomeKeyView(); });
    return *slot;
}

// Adds to the types registered before rather than replacing them, and keeps the order of first
// registration.
void View::registerForDraggedTypes(const std::vector<std::string>& types)
{
    for (const std::string& type : types) {
        if (std::find(m_draggedTypes.begin(), m_draggedTypes.end(), type) == m_draggedTypes.end())
            m_draggedTypes.push_back(type);
    }
}

runtime::HookSlot<DragOperation(View&, const DraggingInfo&)>& View::draggingEnteredHook()
{
    static auto* slot = new runtime::HookSlot<DragOperation(View&, const DraggingInfo&)>(
        "draggingEntered:", [](View& view, const DraggingInfo& sender) { return view.draggingEntered(sender); });
    return *slot;
}

runtime::HookSlot<DragOperation(View&, const DraggingInfo&)>& View::draggingUpdatedHook()
{
    static auto* slot = new runtime::HookSlot<DragOperation(View&, const DraggingInfo&)>(
        "draggingUpdated:", [](View& view, const DraggingInfo& sender) { return view.draggingUpdated(sender); });
    return *slot;
}

// The sender is a pointer here, a reference in the other dragging slots, so a hook has to allow
// for null.
runtime::HookSlot<void(View&, const DraggingInfo*)>& View::draggingExitedHook()
{
    static auto* slot = new runtime::HookSlot<void(View&, const DraggingInfo*)>(
        "draggingExited:", [](View& view, const DraggingInfo* sender) { view.draggingExited(sender); });
    return *slot;
}

runtime::HookSlot<bool(View&, const DraggingInfo&)>& View::prepareForDragOperationHook()
{
    static auto* slot = new runtime::HookSlot<bool(View&, const DraggingInfo&)>("prepareForDragOperation:",
        [](View& view, const DraggingInfo& sender) { return view.prepareForDragOperation(sender); });
    return *slot;
}

runtime::HookSlot<bool(View&, const DraggingInfo&)>& View::performDragOperationHook()
{
    static auto* slot = new runtime::HookSlot<bool(View&, const DraggingInfo&)>("performDragOperation:",
        [](View& view, const DraggingInfo& sender) { return view.performDragOperation(sender); });
    return *slot;
}

runtime::HookSlot<bool(View&)>& View::wantsPeriodicDraggingUpdatesHook()
{
    static auto* slot = new runtime::HookSlot<bool(View&)>(
        "wantsPeriodicDraggingUpdates", [](View& view) { return view.wantsPeriodicDraggingUpdates(); });
    return *slot;
}

runtime::HookSlot<void(View&)>& View::updateConstraintsHook()
{
    static auto* slot = new runtime::HookSlot<void(View&)>("updateConstraints", [](View& view) { view.updateConstraints(); });
    return *slot;
}

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer)
{
    if (!recognizer)
        return;
    // A recognizer belongs to one view at a time. Removal by the old owner clears m_view, so it
    // has to come before the new link is set below.
    if (auto owner = recognizer->view(); owner && owner.get() != this)
        owner->removeGestureRecognizer(recognizer);
    if (std::find(m_gestureRecognizers.begin(), m_gestureRecognizers.end(), recognizer) == m_gestureRecognizers.end())
        m_gestureRecognizers.push_back(recognizer);
    recognizer->m_view = weak_from_this();
}

void View::removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer)
{
    // A recognizer that isn't in this view's list keeps its m_view, which may point to another
    // view.
    if (!recognizer || std::find(m_gestureRecognizers.begin(), m_gestureRecognizers.end(), recognizer) == m_gestureRecognizers.end())
        return;
    std::erase(m_gestureRecognizers, recognizer);
    recognizer->m_view.reset();
}

// Answers in the view's own coordinates. A view 100 wide placed at x 80 in a superview 100 wide
// sees the superview's bounds start at -80, and the overlap leaves 20 visible.
CGRect View::visibleRect() const
{
    if (isHiddenOrHasHiddenAncestor() || !window())
        return CGRectZero;
    CGRect visible = m_bounds;
    for (auto superview = m_superview.lock(); superview; superview = superview->superview()) {
        const CGRect inSuperview = convertRectFromView(superview->bounds(), superview.get());
        visible = CGRectIntersection(visible, inSuperview);
        // An empty overlap can't grow again further up, and returning here turns a null rectangle
        // into a plain zero one.
        if (CGRectIsNull(visible) || CGRectIsEmpty(visible))
            return CGRectZero;
    }
    return visible;
}

std::shared_ptr<ScrollView> View::enclosingScrollView() const
{
    // Begins at the superview, so a scroll view asked for its enclosing one finds an outer scroll
    // view, not itself.
    for (auto view = m_superview.lock(); view; view = view->superview()) {
        if (auto scroll = std::dynamic_pointer_cast<ScrollView>(view))
            return scroll;
    }
    return nullptr;
}

bool View::scrollRectToVisible(CGRect rect)
{
    auto scroll = enclosingScrollView();
    auto document = scroll ? scroll->documentView() : nullptr;
    // The view must be the document or lie within it. Other views under the scroll view don't move
    // with the document, so scrolling could not reveal them.
    if (!document || !(document.get() == this || isDescendantOf(*document)))
        return false;
    const CGRect target = convertRectToView(rect, document.get());
    const CGRect shown = scroll->contentView()->bounds();
    CGPoint origin = shown.origin;
    // Moves as little as needed. With 0 to 100 shown, a target from 150 to 180 gives start 80. A
    // target from 50 to 250 is too long to fit, and the minimum picks 50, so its beginning shows.
    auto bring = [](CGFloat& start, CGFloat length, CGFloat from, CGFloat extent) {
        if (from < start)
            start = from;
        else if (from + extent > start + length)
            start = std::min(from, from + extent - length);
    };
    bring(origin.x, shown.size.width, target.origin.x, target.size.width);
    bring(origin.y, shown.size.height, target.origin.y, target.size.height);
    // False also means that the rectangle needed no scrolling, so the result tells whether
    // something moved, not whether the rectangle is visible.
    if (origin.x == shown.origin.x && origin.y == shown.origin.y)
        return false;
    scroll->contentView()->scrollToPoint(origin);
    scroll->reflectScrolledClipView();
    return true;
}

bool View::performKeyEquivalent(const Event& event)
{
    for (const auto& subview : m_subviews) {
        // Subviews are asked in list order, back to front, and the first that handles the event
        // ends the search.
        if (!subview->isHidden() && subview->performKeyEquivalent(event))
            return true;
    }
    return false;
}

void View::removeTrackingArea(const TrackingArea& area)
{
    // Areas are matched by value, so a copy will do, and equal entries go together. Owners that no
    // longer exist compare equal to each other, as both lock to null.
    std::erase_if(m_trackingAreas, [&](const TrackingArea& mine) {
        return CGRectEqualToRect(mine.rect, area.rect) && mine.options == area.options
            && mine.owner.lock() == area.owner.lock();
    });
}

std::optional<std::string> View::cursorAtPoint(CGPoint point)
{
    // The point comes in window coordinates, but a hit test wants the superview's. For a root the
    // two are the same.
    auto hit = hitTestHook()(*this, m_superview.lock() ? m_superview.lock()->convertPointFromView(point, nullptr) : point);
    // Climbs from the view hit to this one and no further; within a view the last rectangle in the
    // list wins over earlier ones.
    for (auto view = hit; view; view = view->superview()) {
        const CGPoint local = view->convertPointFromView(point, nullptr);
        for (auto rect = view->m_cursorRects.rbegin(); rect != view->m_cursorRects.rend(); ++rect) {
            if (CGRectContainsPoint(rect->rect, local))
                return rect->cursor;
        }
        if (view.get() == this)
            break;
    }
    return std::nullopt;
}

void View::setNextKeyView(const std::shared_ptr<View>& view)
{
    // The old next view's back link is cleared only if it still points here, as another view may
    // have claimed it since. A view that already leads to the new one keeps its forward link; the
    // back link moves here.
    if (auto previous = m_nextKeyView.lock(); previous && previous->m_previousKeyView.lock().get() == this)
        previous->m_previousKeyView.reset();
    m_nextKeyView = view;
    if (view)
        view->m_previousKeyView = weak_from_this();
}

namespace {

bool isValidKeyView(const View& view)
{
    // Visibility and window are checked again after the hook, so a hook that answers true can't
    // bring in a hidden or windowless view.
    return View::canBecomeKeyViewHook()(view) && !view.isHiddenOrHasHiddenAncestor() && view.window() != nullptr;
}

// Loops are linked by hand as well as by the window, so one may lead into a
// circle that never returns to `from`: each view is visited once.
std::shared_ptr<View> validKeyViewAlongLoop(const View& from, bool forwards)
{
    auto step = [forwards](const View& view) { return forwards ? view.nextKeyView() : view.previousKeyView(); };
    std::unordered_set<const View*> visited {&from};
    for (auto view = step(from); view; view = step(*view)) {
        // A full circle without another candidate: the starting view is its own answer if it is
        // valid.
        if (view.get() == &from)
            return isValidKeyView(*view) ? view : nullptr;
        // With A to B, B to C and C back to B, a search from A that finds neither B nor C valid
        // meets B again and stops here.
        if (!visited.insert(view.get()).second)
            return nullptr;
        if (isValidKeyView(*view))
            return view;
    }
    return nullptr;
}

} // namespace

std::shared_ptr<View> View::nextValidKeyView() const
{
    return validKeyViewAlongLoop(*this, true);
}

std::shared_ptr<View> View::previousValidKeyView() const
{
    return validKeyViewAlongLoop(*this, false);
}

bool View::canBecomeKeyView() const
{
    return acceptsFirstResponderHook()(*this) && !isHiddenOrHasHiddenAncestor() && window() != nullptr;
}

CGSize View::fittingSize() const
{
    auto fit = [this](bool vertical) {
        // As small as the constraints allow: start from nothing.
        const CGFloat size = resolveLayoutDimension(*this, vertical, 0, *this);
        // Rounded up, so a fraction is never cut off: 99.2 becomes 100.
        return std::ceil(size);
    };
    return {fit(false), fit(true)};
}

void View::addConstraint(const std::shared_ptr<LayoutConstraint>& constraint)
{
    if (!constraint || std::find(m_constraints.begin(), m_constraints.end(), constraint) != m_constraints.end())
        return;
    // A constraint has one holder. The old holder lets go first, because removeConstraint() clears
    // m_holder and would undo a link set before it.
    if (auto holder = constraint->m_holder.lock(); holder && holder.get() != this)
        holder->removeConstraint(constraint);
    m_constraints.push_back(constraint);
    constraint->m_holder = weak_from_this();
}

void View::removeConstraint(const std::shared_ptr<LayoutConstraint>& constraint)
{
    // Held here: `constraint` may be the very element of constraints() that is erased.
    const auto held = constraint;
    std::erase(m_constraints, held);
    // The back link is cleared only when it names this view; a constraint held elsewhere is left
    // untouched.
    if (held && held->m_holder.lock().get() == this)
        held->m_holder.reset();
}

void View::layoutSubtreeIfNeeded()
{
    // A list in tree order, made with a stack instead of recursion. Subviews are pushed in reverse
    // so the first comes off first: a view with [A, B], where A holds C, gives this, A, C, B. The
    // pointers are plain, so no hook below may release a view of the subtree.
    std::vector<View*> views;
    std::vector<View*> pending {this};
    while (!pending.empty()) {
        View* view = pending.back();
        pending.pop_back();
        views.push_back(view);
        for (auto subview = view->m_subviews.rbegin(); subview != view->m_subviews.rend(); ++subview)
            pending.push_back(subview->get());
    }
    // Constraints of the whole subtree are brought up to date before the first size is resolved,
    // since a constraint may tie a view to one that comes later in the list.
    for (View* view : views)
        updateConstraintsHook()(*view);
    for (View* view : views) {
        // Views that translate their mask keep the frame they were given.
        if (view->m_translatesMask)
            continue;
        const CGFloat width = resolveLayoutDimension(*view, false, view->m_frame.size.width, *this);
        const CGFloat height = resolveLayoutDimension(*view, true, view->m_frame.size.height, *this);
        view->setFrameSize(CGSizeMake(width, height));
    }
}

void View::setAppearance(std::shared_ptr<const Appearance> appearance)
{
    // The new value is stored inside the block, so changeEffectiveAppearance() has the view in
    // hand on both sides of the change.
    changeEffectiveAppearance({this}, [&] { m_appearance = std::move(appearance); });
}

std::shared_ptr<const Appearance> View::effectiveAppearance() const
{
    // The nearest view with an appearance wins, then the window's, then the application's.
    for (const View* view = this; view; view = view->m_superview.lock().get()) {
        if (view->m_appearance)
            return view->m_appearance;
    }
    if (auto window = this->window(); window && window->appearance())
        return window->appearance();
    return Application::shared().effectiveAppearance();
}

std::shared_ptr<MenuItemObject> View::enclosingMenuItem() const
{
    for (const View* view = this; view; view = view->m_superview.lock().get()) {
        if (auto item = view->m_menuItem.lock())
            return item;
    }
    return nullptr;
}

void View::setNeedsDisplay(bool needs)
{
    m_needsDisplay = needs;
    // Under policy 0 the view's flag is set but the layer is not marked. Clearing the flag doesn't
    // take back a mark the layer already has.
    if (needs && hasBackingLayer() && m_layerContentsRedrawPolicy != 0)
        m_layer->setNeedsDisplay();
}

namespace {

// The layer makeBackingLayer() gives a view by default. It finds its view through the delegate
// when drawing, so it needs no pointer of its own.
class ViewBackingLayer final : public quartz::Layer {
public:
    ViewBackingLayer() : Layer(PassKey{}) { }

protected:
    std::string ownClassName() const override { return "NSViewBackingLayer"; }
    // Contents a view set itself sit as its placement says: pinned unscaled to
    // the top left or bottom left corner (the platform's 11 and 9); any other
    // placement goes by the layer's gravity.
    void drawOwnContents(graphics::DrawingContext& context) const override
    {
        constexpr int64_t kBottomLeft = 9, kTopLeft = 11;
        const auto view = ViewLayerDelegate::viewOf(*this);
        const int64_t placement = view ? view->layerContentsPlacement() : 0;
        const auto& picture = contents();
        if (!picture || (placement != kTopLeft && placement != kBottomLeft)) {
            Layer::drawOwnContents(context);
            return;
        }
        // Pixels become points: 200 pixels at scale 2 take 100 points. In bounds 150 high, a
        // bottom-left picture 100 high starts at y 50, as y runs downwards here.
        const CGSize size{picture->width() / contentsScale(), picture->height() / contentsScale()};
        const CGFloat y = placement == kTopLeft ? 0 : bounds().size.height - size.height;
        context.drawImage(*picture, CGRectMake(0, y, size.width, size.height));
    }
};

// Pixels of `size` points at `scale`, or none when not finite, empty or past the bitmap limit.
std::optional<std::pair<int, int>> pixelSize(CGSize size, CGFloat scale)
{
    const double width = std::ceil(size.width * scale), height = std::ceil(size.height * scale);
    // Checked before the conversion to int, which is undefined for values out of range. !(scale >
    // 0) also turns away NaN. Fractions round up, so 100.5 points at scale 2 make 201 pixels.
    if (!std::isfinite(width) || !std::isfinite(height) || !(scale > 0) || width < 1 || height < 1
        || width > graphics::Bitmap::kMaxSide || height > graphics::Bitmap::kMaxSide)
        return std::nullopt;
    return std::pair{int(width), int(height)};
}

// Where a subview's bounds' top left lies in its superview's drawing space (top left, y downwards).
CGPoint drawingOrigin(const View& superview, const View& subview)
{
    const CGRect bounds = superview.bounds(), frame = subview.frame();
    const CGFloat x = frame.origin.x - bounds.origin.x;
    // A subview at y 10 and 30 high in an unflipped superview 100 high has its top at 100 - 10 -
    // 30 = 60; in a flipped one it is at 10.
    const CGFloat y = superview.isFlipped() ? frame.origin.y - bounds.origin.y
                                            : bounds.size.height - (frame.origin.y - bounds.origin.y) - frame.size.height;
    return {x, y};
}

// Expects the context's origin at the view's top left. Draws the view, then its subviews in list
// order so later ones cover earlier ones. No clip is set here, and a hidden view takes its subtree
// with it.
void drawTree(const View& view, graphics::DrawingContext& context)
{
    if (view.isHidden())
        return;
    const CGRect bounds = view.bounds();
    // A backing layer that an animation moves carries the subviews along, as a superlayer carries its sublayers.
    CGPoint moved{0, 0};
    if (view.hasBackingLayer()) {
        const auto& layer = view.layer();
        layer->render(context);
        if (!layer->animationKeys().empty()) {
            // The layer draws its own animation, but the subviews are not its sublayers, so they
            // get the offset by hand: a position of 0 shown at 30 shifts them by 30.
            const CGPoint shown = layer->presentation(CACurrentMediaTime()).position, model = layer->position();
            moved = {shown.x - model.x, shown.y - model.y};
        }
    } else {
        view.drawRect(context, CGRectMake(0, 0, bounds.size.width, bounds.size.height));
    }
    for (const auto& subview : view.subviews()) {
        const CGPoint origin = drawingOrigin(view, *subview);
        // Saved and restored around each subview, so that the translations of siblings don't add
        // up.
        context.save();
        context.translate(origin.x + moved.x, origin.y + moved.y);
        drawTree(*subview, context);
        context.restore();
    }
}

} // namespace

void View::noteVisibleRectDidChange(View& view)
{
    auto& hook = visibleRectDidChangeHook();
    if (!hook.isMissing())
        hook(view);
}

runtime::HookSlot<void(View&)>& View::visibleRectDidChangeHook()
{
    // The original does nothing: the layer keeps its contents while only what shows of it moves.
    static auto& slot = *new runtime::HookSlot<void(View&)>("NS_viewVisibleRectDidChange", [](View&) { });
    return slot;
}

std::shared_ptr<quartz::Layer> View::makeBackingLayer()
{
    return std::make_shared<ViewBackingLayer>();
}

bool View::hasBackingLayer() const
{
    // True for a layer that adoptBackingLayer() installed and whose delegate is still this view's
    // own. With any other layer, setFrame() leaves the layer alone and drawTree() uses drawRect().
    return m_layerDelegate && m_layer && m_layer->delegate() == m_layerDelegate;
}

void View::adoptBackingLayer()
{
    if (m_layer)
        return;
    auto layer = makeBackingLayer();
    // An override of makeBackingLayer() may answer null, and the view then goes on without a
    // layer.
    if (!layer)
        return;
    // The view owns the delegate and the delegate gets a weak reference back, so there is no
    // cycle. That reference is empty until a shared pointer owns the view, which rules out calling
    // this from a constructor.
    m_layerDelegate = std::make_shared<ViewLayerDelegate>(weak_from_this());
    layer->setDelegate(m_layerDelegate);
    // With the anchor in the corner, the layer's position is its frame's origin, which drawTree()
    // compares with the shown position.
    layer->setAnchorPoint(CGPointMake(0, 0));
    layer->setFrame(CGRectMake(0, 0, m_frame.size.width, m_frame.size.height));
    m_layer = std::move(layer);
    m_wantsLayer = true;
    // Every policy draws the first time.
    m_layer->setNeedsDisplay();
}

void View::displayLayer()
{
    if (!m_layer)
        return;
    // Runs before the flag is cleared, so a setNeedsDisplay() made in it is covered by this
    // drawing, while one made during drawRect() stays set for the next.
    viewWillDraw();
    m_needsDisplay = false;
    if (wantsUpdateLayer()) {
        updateLayer();
        return;
    }
    const auto owner = window();
    const CGFloat scale = owner ? owner->backingScaleFactor() : m_layer->contentsScale();
    const auto pixels = pixelSize(m_bounds.size, scale);
    // Only the view's own drawing: the subviews draw themselves.
    auto own = pixels ? graphics::Bitmap::create(pixels->first, pixels->second) : Result<graphics::Bitmap>(Error{});
    // A size without usable pixels ends here as well. Clearing the contents keeps a picture of the
    // former size from being shown.
    if (!own.ok()) {
        m_layer->setContents(nullptr);
        return;
    }
    {
        // The inner scope ends the context before the bitmap it draws into is moved away and
        // frozen.
        graphics::CairoDrawingContext context(*own, scale);
        drawRect(context, CGRectMake(0, 0, m_bounds.size.width, m_bounds.size.height));
    }
    m_layer->setContentsScale(scale);
    m_layer->setContents(graphics::Bitmap::freeze(std::move(*own)));
}

// Turns bounds coordinates into the layer's, measured from the top left downwards: in unflipped
// bounds 100 high, y 30 becomes 70.
CGPoint View::convertPointToLayer(CGPoint point) const
{
    const CGFloat x = point.x - m_bounds.origin.x;
    const CGFloat y = m_flipped ? point.y - m_bounds.origin.y : m_bounds.size.height - (point.y - m_bounds.origin.y);
    return {x, y};
}

// Draws this view and its subviews afresh, without what lies behind them. A hidden view still
// gives a bitmap, with nothing drawn by the tree.
Result<graphics::Bitmap> View::cacheDisplayInRect(CGRect rect, CGFloat scale) const
{
    const auto pixels = pixelSize(rect.size, scale);
    if (!pixels)
        return Error{"NSCocoaErrorDomain", 0, "a view's cached drawing needs a rectangle of 1 to 16384 pixels a side"};
    auto bitmap = graphics::Bitmap::create(pixels->first, pixels->second);
    if (!bitmap.ok())
        return bitmap.error();
    {
        graphics::CairoDrawingContext context(*bitmap, scale);
        // `rect` is in bounds coordinates; the drawing space runs from the bounds' top left, y downwards.
        const CGFloat top = m_flipped ? rect.origin.y - m_bounds.origin.y
                                      : m_bounds.size.height - (rect.origin.y - m_bounds.origin.y) - rect.size.height;
        // Brings the rectangle's top left to the bitmap's origin. In unflipped bounds 100 high, a
        // rectangle at y 20 and 30 high has its top at 50, so the drawing moves up by 50.
        context.translate(-(rect.origin.x - m_bounds.origin.x), -top);
        drawTree(*this, context);
    }
    return std::move(*bitmap);
}

} // namespace platform::appkit

namespace platform::appkit {

std::shared_ptr<AccessibilityObject> View::accessibilityParent() const
{
    // A parent set explicitly wins; otherwise the nearest ancestor that accessibility doesn't
    // ignore stands in.
    if (auto parent = AccessibilityObject::accessibilityParent())
        return parent;
    auto superview = m_superview.lock();
    return superview ? accessibilityUnignoredAncestor(superview) : nullptr;
}

namespace {

void appendElementsBelow(const View& view, AccessibilityElements& elements)
{
    for (const auto& subview : view.subviews()) {
        if (subview->isHidden())
            continue;
        // An element is listed itself and hides what is below it; a view that is no element is
        // replaced by its children. An ignored group holding two buttons thus contributes both
        // buttons in its place.
        if (AccessibilityObject::isAccessibilityElementHook()(*subview))
            elements.push_back(subview);
        else if (auto children = subview->accessibilityChildren())
            elements.insert(elements.end(), children->begin(), children->end());
    }
}

} // namespace

std::optional<AccessibilityElements> View::accessibilityChildren() const
{
    if (auto children = AccessibilityObject::accessibilityChildren())
        return children;
    AccessibilityElements elements;
    appendElementsBelow(*this, elements);
    // No elements means no value, not an empty list, so callers can't count on a list being there.
    if (elements.empty())
        return std::nullopt;
    return elements;
}

CGRect View::accessibilityFrame() const
{
    const CGRect inWindow = convertRectToView(m_bounds, nullptr);
    auto window = this->window();
    // In screen coordinates, or the window's when the tree has no window. accessibilityHitTest()
    // compares its point with this frame, so the point must be in the same space.
    return window ? window->convertRectToScreen(inWindow) : inWindow;
}

std::shared_ptr<AccessibilityObject> View::accessibilityHitTest(CGPoint point)
{
    if (m_hidden || !CGRectContainsPoint(accessibilityFrame(), point))
        return nullptr;
    return AccessibilityObject::accessibilityHitTest(point);
}

// The original names AccessibilityObject's version explicitly. A virtual call would return to
// View::accessibilityActionNames(), which asks this slot again, without end. The two slots after
// it follow the same rule.
runtime::HookSlot<std::optional<std::vector<std::string>>(const View&)>& View::accessibilityActionNamesHook()
{
    // Never destroyed, like the other slots: views answer while the process exits.
    static auto* slot = new runtime::HookSlot<std::optional<std::vector<std::string>>(const View&)>(
        "accessibilityActionNames", [](const View& view) { return view.AccessibilityObject::accessibilityActionNames(); });
    return *slot;
}

runtime::HookSlot<bool(View&, const std::string&)>& View::accessibilityPerformActionHook()
{
    static auto* slot = new runtime::HookSlot<bool(View&, const std::string&)>("accessibilityPerformAction:",
        [](View& view, const std::string& action) { return view.AccessibilityObject::accessibilityPerformAction(action); });
    return *slot;
}

runtime::HookSlot<std::optional<AccessibilityCustomActions>(const View&)>& View::accessibilityCustomActionsHook()
{
    static auto* slot = new runtime::HookSlot<std::optional<AccessibilityCustomActions>(const View&)>(
        "accessibilityCustomActions", [](const View& view) { return view.AccessibilityObject::accessibilityCustomActions(); });
    return *slot;
}

std::optional<std::vector<std::string>> View::accessibilityActionNames() const
{
    return accessibilityActionNamesHook()(*this);
}

bool View::accessibilityPerformAction(const std::string& action)
{
    return accessibilityPerformActionHook()(*this, action);
}

std::optional<AccessibilityCustomActions> View::accessibilityCustomActions() const
{
    return accessibilityCustomActionsHook()(*this);
}

} // namespace platform::appkit
