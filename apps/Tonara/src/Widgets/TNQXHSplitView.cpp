// TNQXHSplitView: the width's limits, its storage, the pane frames and the layout of the panes' markup; the native
// split view's divider, grab zone and drag.
#include "TNQXHSplitView.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <utility>

#include "platform/AppKit/ColorCatalog.h"
#include "platform/AppKit/Cursor.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/SystemColors.h"
#include "platform/AppKit/Window.h"
#include "platform/AppKit/WindowCursorRects.h"
#include "platform/CoreGraphics/DrawingContext.h"
#include "platform/CoreGraphics/GraphicsContext.h"
#include "platform/Defaults/StandardDefaults.h"
#include "platform/Dispatch/Queue.h"
#include "platform/ObjectRuntime/ClassRegistry.h"

#include "QXClasses.h"
#include "QXElement.h"
#include "QXMarkupAccessibilityHostView.h"
#include "TNQXListView.h"

using platform::appkit::View;
using platform::foundation::Value;

namespace {

// Keeps a sidebar and a detail pane side by side in a native split view and remembers the
// sidebar's width. Size changes, layout passes and new panes lead to applySidebarWidth, which
// picks a width, clamps it and hands it to setPaneFrames; that places both panes and lays out
// their markup. The native view sends its resizing, layout and divider drags back to its owner
// through a weak reference. Two flags tie this together: m_isApplyingPaneFrames stops re-entry
// while frames are set, and m_didApplyInitialWidth tells whether the pane's present width may be
// trusted over the stored one.
constexpr const char* kResizeCursor = "resizeLeftRight";

// What a key holds, when it is a number of the wrong kind or none, is left as it was.
void readNumber(const QXInfo& info, std::string_view key, double& into)
{
    if (const Value* value = info.objectForKey(key)) {
        if (auto number = value->doubleValue())
            into = *number;
    }
}

bool widerAndTallerThanAPoint(CGRect rect)
{
    return rect.size.width > 1 && rect.size.height > 1;
}

} // namespace

// Creation takes two steps because setUp needs shared_from_this(), which does not work until a
// shared pointer owns the object.
std::shared_ptr<TNQXHSplitView> TNQXHSplitView::create(CGRect frame)
{
    auto view = std::make_shared<TNQXHSplitView>(PassKey{}, frame);
    view->setUp();
    return view;
}

TNQXHSplitView::TNQXHSplitView(PassKey, CGRect frame)
    : QXDrawView(frame)
    , m_splitView(std::make_shared<TNQXNativeHSplitView>())
{
    setFlipped(true);
}

void TNQXHSplitView::setUp()
{
    auto self = std::static_pointer_cast<TNQXHSplitView>(shared_from_this());
    m_splitView->setVertical(true);
    m_splitView->setDividerStyle(platform::appkit::SplitView::DividerStyle::Thin);
    m_splitView->setArrangesAllSubviews(false);
    m_splitView->setDragOwner(self);
    m_splitView->setDelegate(std::static_pointer_cast<platform::appkit::SplitViewDelegate>(self));
    m_splitView->setAutoresizingMask(platform::appkit::kViewWidthSizable | platform::appkit::kViewHeightSizable);
    m_splitView->setTranslatesAutoresizingMaskIntoConstraints(true);
    addSubview(m_splitView);
}

std::vector<std::shared_ptr<View>> TNQXHSplitView::panes() const
{
    // Order gives the panes their roles: the first is the sidebar, the second the detail pane.
    return m_splitView->subviews();
}

platform::Result<void> TNQXHSplitView::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    auto applied = QXDrawView::vlSetInfo(info);
    if (!applied)
        return applied;
    vlFlexLayout()->setCustom(true);
    m_widthKey = info->stringForKey("qxSidebarWidthKey");
    readNumber(*info, "qxSidebarDefaultWidth", m_defaultWidth);
    readNumber(*info, "qxSidebarMinimumWidth", m_minimumWidth);
    readNumber(*info, "qxSidebarMaximumWidth", m_maximumWidth);
    readNumber(*info, "qxDetailMinimumWidth", m_detailMinimumWidth);
    // With new info the present pane width no longer counts, so the next pass starts from the
    // stored or default width again.
    m_didApplyInitialWidth = false;
    std::vector<std::shared_ptr<View>> loaded;
    // Views that sit directly in this view are moved into the split as its panes. When there are
    // none, the panes already in the split stay.
    for (const auto& subview : subviews()) {
        if (subview != m_splitView)
            loaded.push_back(subview);
    }
    if (!loaded.empty())
        setPanes(loaded);
    fitSplitView();
    return {};
}

// A view new to the split is added behind the existing panes, so the order of calls decides which
// becomes the sidebar. One already there keeps its place.
void TNQXHSplitView::addPane(const std::shared_ptr<View>& view)
{
    if (!view || view == m_splitView)
        return;
    view->setTranslatesAutoresizingMaskIntoConstraints(true);
    if (view->superview() != m_splitView)
        m_splitView->addSubview(view);
}

void TNQXHSplitView::setPanes(const std::vector<std::shared_ptr<View>>& views)
{
    std::vector<std::shared_ptr<View>> kept;
    for (const auto& view : views) {
        if (view && view != m_splitView) {
            // The panes are placed by setting frames, which constraints would otherwise override.
            view->setTranslatesAutoresizingMaskIntoConstraints(true);
            kept.push_back(view);
        }
    }
    // This replaces the whole list: a pane missing from `views` leaves the split.
    m_splitView->setSubviews(kept);
}

void TNQXHSplitView::setChildrenAsPanes(const QXChildren& children)
{
    std::vector<std::shared_ptr<View>> views;
    for (const auto& child : children) {
        if (auto view = std::dynamic_pointer_cast<View>(child))
            views.push_back(std::move(view));
    }
    setPanes(views);
    fitSplitView();
}

// Uses the rectangle the layout hands over, where fitSplitView uses the view's own bounds; the
// width is then settled the same way.
void TNQXHSplitView::layoutChildren(const std::vector<std::shared_ptr<View>>&, CGRect rect, bool)
{
    if (!CGRectEqualToRect(m_splitView->frame(), rect))
        m_splitView->setFrame(rect);
    applySidebarWidth();
}

void TNQXHSplitView::viewFrameDidChange(CGRect oldFrame)
{
    QXDrawView::viewFrameDidChange(oldFrame);
    fitSplitView();
}

void TNQXHSplitView::layout()
{
    fitSplitView();
}

void TNQXHSplitView::viewDidMoveToWindow()
{
    QXDrawView::viewDidMoveToWindow();
    fitSplitView();
}

void TNQXHSplitView::viewDidChangeBackingProperties()
{
    QXDrawView::viewDidChangeBackingProperties();
    fitSplitView();
}

CGFloat TNQXHSplitView::splitViewConstrainSplitPosition(platform::appkit::SplitView& splitView, CGFloat proposed, int64_t dividerIndex)
{
    // Divider 0 is the one between sidebar and detail; the limits say nothing about others.
    if (dividerIndex != 0)
        return proposed;
    return constrainedSidebarWidth(proposed, splitView.bounds().size.width);
}

void TNQXHSplitView::splitViewDidResizeSubviews(platform::appkit::SplitView&)
{
    persistSidebarWidth();
}

double TNQXHSplitView::constrainedSidebarWidth(double proposed, double available) const
{
    // The detail pane's minimum lowers the upper limit, but never below the sidebar's minimum.
    // With limits 180 to 400, a detail minimum of 500 and a divider of 1, a split 700 wide allows
    // 199, so a proposed 260 becomes 199. At 600 wide the room would be 99, the limit stays 180
    // and the detail pane gets less than its minimum. An infinite `available` leaves just the
    // fixed limits.
    const double upper
        = std::min(m_maximumWidth, std::max(m_minimumWidth, available - m_splitView->dividerThickness() - m_detailMinimumWidth));
    return std::round(std::min(upper, std::max(proposed, m_minimumWidth)));
}

void TNQXHSplitView::fitSplitView()
{
    if (m_splitView->superview().get() != this)
        return;
    // Setting the frame can lead back here through adjustSubviews, so an equal frame is not set
    // again.
    if (!CGRectEqualToRect(m_splitView->frame(), bounds()))
        m_splitView->setFrame(bounds());
    applySidebarWidth();
}

void TNQXHSplitView::applySidebarWidth()
{
    const auto current = panes();
    // A split without a real size yet would squeeze the sidebar to its minimum, so nothing is
    // decided until there are two panes and room for them.
    if (m_isApplyingPaneFrames || current.size() < 2 || !widerAndTallerThanAPoint(m_splitView->bounds()))
        return;
    double proposed = m_defaultWidth;
    // The width on screen wins once a wanted width has been reached. Until then, or when the
    // sidebar has collapsed to a point or less, a stored number above 0 is taken, else the
    // default.
    if (m_didApplyInitialWidth && current[0]->frame().size.width > 1) {
        proposed = current[0]->frame().size.width;
    } else if (!m_widthKey.empty()) {
        const auto stored = platform::defaults::standardUserDefaults()->objectForKey(m_widthKey);
        const auto number = stored ? stored->doubleValue() : std::nullopt;
        if (number && *number > 0)
            proposed = *number;
    }
    // Take a stored width of 300, limits 180 to 400, a detail minimum of 500 and a divider of 1.
    // At 700 wide the result is 199, short of 300, so the flag below becomes false and
    // persistSidebarWidth writes nothing. At 900 wide the limit is 399, the sidebar gets 300 and
    // the flag turns true. Narrowing the split later clears it again, so widening brings the
    // stored width back.
    const double width = constrainedSidebarWidth(proposed, m_splitView->bounds().size.width);
    // A split still too narrow for the width asked for (its window fitting its content) reads the stored width again
    // at its next size, and stores nothing meanwhile: the user's width would be lost to a passing size.
    m_didApplyInitialWidth = width >= constrainedSidebarWidth(proposed, std::numeric_limits<double>::infinity());
    setPaneFrames(width);
}

// Takes the width as given apart from rounding; the callers in this file clamp it first.
void TNQXHSplitView::setPaneFrames(double width)
{
    const auto current = panes();
    const CGRect bounds = m_splitView->bounds();
    if (m_isApplyingPaneFrames || current.size() < 2 || !widerAndTallerThanAPoint(bounds))
        return;
    // Frame changes and the layout they cause can call back into applySidebarWidth or
    // layoutPanesNeedingLayout. Both return while this is set, so it must stay set until the
    // panes' content is laid out.
    m_isApplyingPaneFrames = true;
    const double sidebar = std::round(width);
    const double divider = m_splitView->dividerThickness();
    double detail = std::max(0.0, bounds.size.width - sidebar - divider);
    // On a 1× screen an odd width would put the detail pane's content between pixels.
    const auto window = m_splitView->window();
    // For example, a split 800 wide with a sidebar of 200 and a divider of 1 leaves 599; at 1× the
    // detail pane becomes 600 wide.
    if (window && window->backingScaleFactor() < 2 && std::fmod(std::round(detail), 2) != 0)
        detail += 1;
    current[0]->setFrame(CGRectMake(0, 0, sidebar, bounds.size.height));
    current[1]->setFrame(CGRectMake(sidebar + divider, 0, detail, bounds.size.height));
    m_splitView->setNeedsDisplay(true);
    // The resize cursor's zone is computed from the sidebar's edge, which has just moved.
    if (window)
        platform::appkit::invalidateCursorRectsForView(*window, *m_splitView);
    layoutResizedPanes();
    m_isApplyingPaneFrames = false;
}

void TNQXHSplitView::persistSidebarWidth()
{
    const auto current = panes();
    // While the wanted width does not fit yet, the frame on screen is a makeshift and must not
    // replace the stored one. An empty key means there is nowhere to store it.
    if (current.size() < 2 || !m_didApplyInitialWidth || m_widthKey.empty())
        return;
    const double width = constrainedSidebarWidth(current[0]->frame().size.width, m_splitView->bounds().size.width);
    (void)platform::defaults::standardUserDefaults()->setObject(m_widthKey, Value(width));
}

void TNQXHSplitView::setSidebarWidth(double width, bool persist)
{
    const double constrained = constrainedSidebarWidth(width, m_splitView->bounds().size.width);
    // Set before the frames, so that a later fit starts from this width and not from the stored
    // one.
    m_didApplyInitialWidth = true;
    setPaneFrames(constrained);
    if (persist && !m_widthKey.empty())
        (void)platform::defaults::standardUserDefaults()->setObject(m_widthKey, Value(constrained));
}

void TNQXHSplitView::layoutResizedPanes()
{
    for (const auto& pane : panes()) {
        const CGSize size = pane->frame().size;
        const auto record = m_laidOutPaneSizes.find(pane);
        // A pane already laid out at this size in the current main-queue turn is skipped, which
        // keeps layout passes that trigger each other from repeating the work.
        if (record != m_laidOutPaneSizes.end() && CGSizeEqualToSize(record->second, size))
            continue;
        // Recorded before the content is laid out, so a nested call already finds the entry.
        m_laidOutPaneSizes[pane] = size;
        // One reset is queued however many panes are recorded. After it runs, a pane is laid out
        // again even at an unchanged size.
        if (!m_laidOutPaneSizesResetScheduled) {
            m_laidOutPaneSizesResetScheduled = true;
            auto weak = std::weak_ptr<TNQXHSplitView>(std::static_pointer_cast<TNQXHSplitView>(shared_from_this()));
            platform::dispatch::Queue::main()->async([weak] {
                if (auto self = weak.lock()) {
                    self->m_laidOutPaneSizesResetScheduled = false;
                    self->m_laidOutPaneSizes.clear();
                }
            });
        }
        // Laying the content out must not move the pane itself.
        const CGRect frame = pane->frame();
        layoutPaneContent(*pane);
        // Carries out now the layout that was merely marked as needed, such as that of lists.
        pane->layoutSubtreeIfNeeded();
        if (!CGRectEqualToRect(pane->frame(), frame))
            pane->setFrame(frame);
    }
}

void TNQXHSplitView::layoutPanesNeedingLayout()
{
    // Called from the native split's layout. A pane whose markup changed keeps its size, so its
    // record has to go before layoutResizedPanes will take it again.
    if (m_isApplyingPaneFrames)
        return;
    bool dropped = false;
    for (const auto& pane : panes()) {
        auto* markup = dynamic_cast<QXView*>(pane.get());
        // The erase stands first in the condition, so it runs for each such pane even after
        // `dropped` has become true.
        if (markup && markup->vlFlexLayout()->needsLayout())
            dropped = m_laidOutPaneSizes.erase(pane) > 0 || dropped;
    }
    if (dropped)
        layoutResizedPanes();
}

// Looks for markup from `view` downwards. A list is just marked, as it lays out its own rows
// later; a markup view is laid out in its bounds and its descendants visited; a plain view is
// searched through its subviews.
void TNQXHSplitView::layoutPaneContent(View& view)
{
    if (auto* list = dynamic_cast<TNQXListView*>(&view)) {
        list->setNeedsLayout(true);
        return;
    }
    if (auto* markup = dynamic_cast<QXView*>(&view)) {
        markup->vlFlexLayout()->layoutInBounds(view.bounds());
        visitDescendants(view);
        return;
    }
    for (const auto& subview : view.subviews())
        layoutPaneContent(*subview);
}

void TNQXHSplitView::visitDescendants(View& view)
{
    auto* markup = dynamic_cast<QXView*>(&view);
    // Below a leaf the flex layout places nothing, so each subview is treated as a fresh starting
    // point.
    if (markup && markup->vlIsLeaf()) {
        for (const auto& subview : view.subviews())
            layoutPaneContent(*subview);
        return;
    }
    // The node placed the direct subviews already; below them the same rules go on.
    for (const auto& subview : view.subviews()) {
        // A nested markup view is visited without another layoutInBounds, since its parent's pass
        // covered it. Under a plain view that pass ends, so the search starts anew with its
        // subviews.
        if (auto* list = dynamic_cast<TNQXListView*>(subview.get()))
            list->setNeedsLayout(true);
        else if (dynamic_cast<QXView*>(subview.get()))
            visitDescendants(*subview);
        else
            for (const auto& inner : subview->subviews())
                layoutPaneContent(*inner);
    }
}

// The native split view.

std::optional<CGFloat> TNQXNativeHSplitView::sidebarEdge() const
{
    // The grab zone, the cursor and the drawn divider are all measured from this edge, in the
    // split's own coordinates, so they stay together when the sidebar's width changes.
    const auto& panes = subviews();
    if (!isVertical() || panes.empty())
        return std::nullopt;
    return CGRectGetMaxX(panes.front()->frame());
}

// Replaces the native proportional resizing: the owner decides the widths, so a wider window gives
// its extra room to the detail pane. Without an owner the panes keep their frames.
void TNQXNativeHSplitView::adjustSubviews()
{
    if (auto owner = m_dragOwner.lock())
        owner->fitSplitView();
}

void TNQXNativeHSplitView::layout()
{
    if (auto owner = m_dragOwner.lock())
        owner->layoutPanesNeedingLayout();
}

std::shared_ptr<View> TNQXNativeHSplitView::hitTest(CGPoint point)
{
    const auto edge = sidebarEdge();
    if (edge && subviews().size() > 1 && !isHidden() && CGRectContainsPoint(frame(), point)) {
        // The point arrives in the superview's coordinates. With a frame origin of 10 and a bounds
        // origin of 0, an x of 212 is 202 here, 2 points from an edge at 200.
        const CGFloat x = point.x - frame().origin.x + bounds().origin.x;
        // The thin divider is hard to hit, so the split claims a band reaching into both panes
        // before their views can take the click.
        if (std::abs(x - *edge) <= kHitPadding)
            return shared_from_this();
    }
    return SplitView::hitTest(point);
}

void TNQXNativeHSplitView::resetCursorRects()
{
    SplitView::resetCursorRects();
    // Covers the same band as hitTest, so the cursor shows where a drag can begin.
    if (const auto edge = sidebarEdge())
        addCursorRect(CGRectMake(*edge - kHitPadding, 0, 2 * kHitPadding, bounds().size.height), kResizeCursor);
}

void TNQXNativeHSplitView::mouseDown(const platform::appkit::Event& event)
{
    const CGPoint point = convertPointFromView(event.locationInWindow, nullptr);
    const auto edge = sidebarEdge();
    if (!edge || std::abs(point.x - *edge) > kHitPadding) {
        SplitView::mouseDown(event);
        return;
    }
    m_draggingDivider = true;
    // The drag is measured from these two starting values and not from step to step, so movement
    // beyond a limit does not add up. Starting at x 200 with width 200 and a maximum of 240, the
    // pointer at 260 gives 240, and back at 230 it gives 230.
    m_dragStartX = point.x;
    m_dragStartSidebarWidth = subviews().front()->frame().size.width;
    // With cursor rects off, the resize cursor stays while the pointer runs ahead of the divider
    // into a pane. mouseUp turns them on again.
    if (auto owner = window())
        platform::appkit::disableCursorRects(*owner);
    platform::appkit::Cursor(kResizeCursor).set();
}

void TNQXNativeHSplitView::mouseDragged(const platform::appkit::Event& event)
{
    if (!m_draggingDivider) {
        SplitView::mouseDragged(event);
        return;
    }
    auto owner = m_dragOwner.lock();
    if (!owner || owner->panes().size() < 2)
        return;
    const CGPoint point = convertPointFromView(event.locationInWindow, nullptr);
    const double proposed = m_dragStartSidebarWidth + (point.x - m_dragStartX);
    const double width = owner->constrainedSidebarWidth(proposed, bounds().size.width);
    // Without this, a layout during the drag could go back to the stored width and pull the
    // divider from under the pointer.
    owner->setDidApplyInitialWidth(true);
    owner->setPaneFrames(width);
}

void TNQXNativeHSplitView::mouseUp(const platform::appkit::Event& event)
{
    if (!m_draggingDivider) {
        SplitView::mouseUp(event);
        return;
    }
    m_draggingDivider = false;
    if (auto owner = window())
        platform::appkit::enableCursorRects(*owner);
    const auto& panes = subviews();
    // Stores the width actually reached, after clamping; the width at the start of the drag serves
    // if the panes are gone.
    const double width = panes.empty() ? m_dragStartSidebarWidth : panes.front()->frame().size.width;
    if (auto owner = m_dragOwner.lock())
        owner->setSidebarWidth(width, true);
}

void TNQXNativeHSplitView::drawRect(platform::graphics::DrawingContext& context, CGRect dirty) const
{
    const auto edge = sidebarEdge();
    if (!edge || subviews().size() < 2) {
        SplitView::drawRect(context, dirty);
        return;
    }
    // The gap setPaneFrames leaves between the panes: it begins at the sidebar's right edge and is
    // one divider thickness wide.
    const CGRect divider = CGRectMake(*edge, 0, dividerThickness(), bounds().size.height);
    if (!CGRectIntersectsRect(divider, dirty))
        return;
    using namespace platform::appkit;
    const DynamicColor fill = ColorCatalog::colorNamed("windowBackground").value_or(SystemColors::windowBackgroundColor());
    const auto appearance = effectiveAppearance();
    const auto current = platform::graphics::GraphicsContext::current();
    // Saving and restoring keeps the blend mode and fill color from carrying over into
    // drawDividerInRect, which draws the line on top of this background.
    context.save();
    context.setBlendMode(current ? current->compositingOperation() : platform::graphics::CompositeOperation::SourceOver);
    context.setFillColor(appearance ? fill.resolvedFor(*appearance) : fill.resolved());
    context.beginPath();
    context.addRect(divider);
    context.fillPath();
    context.restore();
    drawDividerInRect(context, divider);
}

std::optional<platform::appkit::AccessibilityElements> TNQXNativeHSplitView::accessibilityChildren() const
{
    // The native children come first, followed by the elements collected from the markup inside
    // the panes.
    auto children = SplitView::accessibilityChildren().value_or(platform::appkit::AccessibilityElements{});
    // The walk does not change the view; it takes a plain reference only because the walk is shared with editors.
    auto& self = const_cast<TNQXNativeHSplitView&>(*this);
    for (auto& element : QXMarkupAccessibilityHostView::collectChildren(self))
        children.push_back(std::move(element));
    return children;
}

void TNQXHSplitView::vlDidAttachToModel()
{
    QXDrawView::vlDidAttachToModel();
    const std::shared_ptr<QXModelBase>& model = vlHelper().model();
    for (const auto& pane : panes()) {
        // Panes that are not markup views are passed over, and without a model nothing is
        // attached.
        if (auto* markup = dynamic_cast<QXView*>(pane.get()); markup && model)
            vlAttachViewsToModel(*markup, model);
    }
}

std::vector<QXMarkupNode> QXMarkupNodeHSplit(const std::string& widthKey, double defaultWidth, double minimumWidth,
    double maximumWidth, double detailMinimumWidth, const std::vector<QXMarkupNode>& content)
{
    // The class is declared before the node names it. The attributes below are the keys vlSetInfo
    // reads back when the view is made from this node.
    QXDeclareClasses();
    platform::runtime::ClassRegistry::declareClass("TNQXHSplitView", "QXDrawView");
    QXMarkupNode node;
    node.children = content;
    node.generatedNameStem = "hsplit";
    node = node.attribute("nsClass", Value(QXClass("TNQXHSplitView")))
               .attribute("qxSidebarWidthKey", Value(widthKey))
               .attribute("qxSidebarDefaultWidth", Value(defaultWidth))
               .attribute("qxSidebarMinimumWidth", Value(minimumWidth))
               .attribute("qxSidebarMaximumWidth", Value(maximumWidth))
               .attribute("qxDetailMinimumWidth", Value(detailMinimumWidth))
               .grow(1)
               .stretch(QXMarkupAxis::both);
    return {node};
}

void TNQXRegisterHSplitView()
{
    static std::once_flag registered;
    // The slot handler wraps the one installed before it, so a second registration would stack
    // another layer.
    std::call_once(registered, [] {
        QXDeclareClasses();
        platform::runtime::ClassRegistry::declareClass("TNQXHSplitView", "QXDrawView");
        // Goes through create() because a bare constructor call would leave the split view without
        // owner, delegate and superview.
        QXRegisterInfoClass("TNQXHSplitView", [] { return TNQXHSplitView::create(); });
        QXView::vlSetChildrenSlot().install(
            "TNQXHSplitView panes", [](const auto& previous, QXView& view, const QXChildren& children) {
                // Children set on a split view become panes of the native split; for other views
                // the previous handler goes on as before.
                if (auto* split = dynamic_cast<TNQXHSplitView*>(&view))
                    split->setChildrenAsPanes(children);
                else
                    previous(view, children);
            });
    });
}
