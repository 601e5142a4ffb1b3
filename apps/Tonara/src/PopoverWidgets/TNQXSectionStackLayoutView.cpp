// TNQXSectionStackLayoutView: measuring the sections, squeezing them and finding the handle under a touch.
#include "TNQXSectionStackLayoutView.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "platform/AppKit/Cursor.h"
#include "platform/AppKit/PanGestureRecognizer.h"
#include "platform/AppKit/Window.h"

#include "MWOperatingSystem.h"

#include "QXClasses.h"
#include "TNQXMainPopoverController.h"
#include "TNQXMainPopoverWindow.h"
#include "TNQXSectionResizeDragger.h"
#include "TNQXSectionResizeHandleView.h"
#include "WindowMode.h"

using platform::appkit::GestureRecognizer;
using platform::appkit::GestureRecognizerState;
using platform::appkit::View;

namespace {

// The section's smallest height when it lies between 0 and `height`, else `height`.
double smallestHeight(const QXFlexLayout& node, double height)
{
    // With a height of 120, a minimum of 80 gives 80. A minimum of 150, a negative one or none
    // gives 120, so the section has nothing to give up in the squeeze. The result never exceeds a
    // non-negative `height`, which squeezed() relies on.
    const auto& minimum = node.style().minimum[int(QXFlexAxis::Vertical)];
    const double smallest = minimum ? *minimum : height;
    return smallest >= 0 && smallest <= height ? smallest : height;
}

} // namespace

platform::Result<void> TNQXSectionStackLayoutView::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    if (auto base = QXDrawView::vlSetInfo(info); !base)
        return base;
    vlFlexLayout()->setCustom(true);
    // A stack that cannot be squeezed far enough overflows at the bottom, and that part still has
    // to be drawn.
    setClipsToBounds(false);
    return {};
}

CGSize TNQXSectionStackLayoutView::vlDesiredSize() const
{
    return CGSizeMake(WindowMode::shared().currentWidth(), -1);
}

std::vector<std::shared_ptr<QXView>> TNQXSectionStackLayoutView::visibleSections() const
{
    // Measuring and placing both take their sections from here, so they agree on which ones count
    // and in what order.
    std::vector<std::shared_ptr<QXView>> sections;
    for (const auto& subview : subviews()) {
        auto section = std::dynamic_pointer_cast<QXView>(subview);
        if (section && !section->vlFlexLayout()->isHidden() && !section->vlIsHidden())
            sections.push_back(std::move(section));
    }
    return sections;
}

double TNQXSectionStackLayoutView::contentHeightForWidth(double width)
{
    // Width and heights are replaced together: layoutChildren compares its own width with this one
    // to decide whether the kept heights still hold.
    m_measuredWidth = width;
    m_measuredHeights.clear();
    double heights = 0;
    double smallest = 0;
    for (const auto& section : visibleSections()) {
        QXFlexLayout& node = *section->vlFlexLayout();
        // The unlimited height lets a section report what it wants, not what is free. Negative
        // answers count as 0 so they cannot shrink the sum.
        const double height = std::max(0.0, node.measure(CGSizeMake(width, std::numeric_limits<double>::max())).height);
        heights += height;
        smallest += smallestHeight(node, height);
        m_measuredHeights.emplace_back(section, height);
    }
    const auto& own = vlFlexLayout();
    auto& minimum = own->style().minimum[int(QXFlexAxis::Vertical)];
    // An unset minimum also differs from the number, so the first measurement writes it. Later
    // ones touch the node's style only when the sum has changed.
    if (minimum != smallest) {
        QXFlexStyle style = own->style();
        style.minimum[int(QXFlexAxis::Vertical)] = smallest;
        own->setStyle(std::move(style));
    }
    return heights;
}

std::vector<double> TNQXSectionStackLayoutView::squeezed(
    std::vector<double> heights, const std::vector<double>& minimums, double height)
{
    // Heights 100, 80, 60 with minimums 50, 40, 60 in 190 of room start with an excess of 50. The
    // last section gives 0, the middle one 40 and the first 10, leaving 90, 40, 60. With room to
    // spare the excess is not positive and the heights come back unchanged.
    double excess = -height;
    for (const double each : heights)
        excess += each;
    // The index is tested before it is decremented, so the unsigned count can run down to 0 and an
    // empty list is skipped. `minimums` needs an entry for each height, none larger than that
    // height, or the section would grow instead of shrink.
    for (size_t index = heights.size(); index-- > 0 && excess > 0;) {
        const double taken = std::min(excess, heights[index] - minimums[index]);
        heights[index] -= taken;
        excess -= taken;
    }
    return heights;
}

void TNQXSectionStackLayoutView::layoutChildren(const std::vector<std::shared_ptr<View>>&, CGRect rect, bool animated)
{
    // Called for what it stores, not for the sum it returns. The measured width starts at -1, so
    // the first layout measures even if nothing asked for the height before.
    if (std::abs(rect.size.width - m_measuredWidth) > 0.5)
        (void)contentHeightForWidth(rect.size.width);
    const auto sections = visibleSections();
    std::vector<double> heights;
    std::vector<double> minimums;
    for (const auto& section : sections) {
        const QXFlexLayout& node = *section->vlFlexLayout();
        const double height = measuredHeight(*section);
        heights.push_back(height);
        minimums.push_back(smallestHeight(node, height));
    }
    heights = squeezed(std::move(heights), minimums, rect.size.height);
    double y = rect.origin.y;
    for (size_t index = 0; index < sections.size(); ++index) {
        QXFlexLayout& node = *sections[index]->vlFlexLayout();
        // Has to come before layoutInBounds, the layout it is meant for.
        if (animated)
            node.setAnimateNextLayout(true);
        node.layoutInBounds(CGRectMake(rect.origin.x, y, rect.size.width, heights[index]));
        // Advancing by the squeezed height keeps the sections touching: heights 90, 40, 60 from y
        // 0 land at 0, 90 and 130.
        y += heights[index];
    }
}

double TNQXSectionStackLayoutView::measuredHeight(const QXView& section) const
{
    // Locking the weak pointer keeps a destroyed section's entry from matching a new section that
    // was allocated at the same address.
    for (const auto& [weak, height] : m_measuredHeights)
        if (weak.lock().get() == &section)
            return height;
    return std::max(0.0, const_cast<QXView&>(section).vlFlexLayout()->measuredSize().height);
}

void TNQXSectionStackLayoutView::viewDidMoveToWindow()
{
    QXDrawView::viewDidMoveToWindow();
    // The delegate doubles as the mark that the recogniser is installed, so moving between windows
    // does not add a second one. Leaving a window installs nothing.
    if (!MWOperatingSystemSupports2700() || !window() || m_touchResizeDelegate)
        return;
    auto self = std::static_pointer_cast<TNQXSectionStackLayoutView>(shared_from_this());
    m_touchResizeDelegate = std::make_unique<SectionTouchResizeDelegate>(self);
    // The view holds the recogniser, so the action holds the view weakly to avoid a cycle that
    // would keep both alive.
    auto recognizer = std::make_shared<platform::appkit::PanGestureRecognizer>(
        [weak = std::weak_ptr<TNQXSectionStackLayoutView>(self)](GestureRecognizer& recognizer) {
            if (auto stack = weak.lock())
                stack->touchResizeRecognized(recognizer);
        });
    recognizer->setButtonMask(0);
    recognizer->setAllowedTouchTypes(platform::appkit::kTouchTypeMaskDirect);
    recognizer->setValueForKey(1, platform::appkit::PanGestureRecognizer::kMaximumNumberOfTouchesKey);
    // Handed over as a plain pointer: m_touchResizeDelegate owns the delegate and must keep it
    // while the recogniser is in use.
    recognizer->setDelegate(m_touchResizeDelegate.get());
    addGestureRecognizer(recognizer);
}

void TNQXSectionStackLayoutView::cancelTouchResize(GestureRecognizer& recognizer)
{
    // Disabling a recogniser cancels the gesture in progress, and enabling it again readies it for
    // the next touch.
    recognizer.setEnabled(false);
    recognizer.setEnabled(true);
}

void TNQXSectionStackLayoutView::touchResizeRecognized(GestureRecognizer& recognizer)
{
    const auto inWindow = window();
    const auto* popover = dynamic_cast<const TNQXMainPopoverWindow*>(inWindow.get());
    const auto controller = popover ? popover->controller() : nullptr;
    // Dereferences `popover`, so it may be called only once `controller` is known to be set, which
    // implies a popover. Screen coordinates stay comparable while the window changes size under
    // the finger.
    const auto screenY = [&] { return popover->convertPointToScreen(recognizer.locationInWindow()).y; };
    switch (recognizer.state()) {
    case GestureRecognizerState::Began: {
        // A pan begins only after the finger has moved, by which time it may have left the handle.
        // The point where it came down decides, with the current location as fallback.
        const std::optional<CGPoint> down = m_touchResizeDelegate ? m_touchResizeDelegate->touchDownPoint() : std::nullopt;
        auto handle = handleAtPoint(down ? *down : recognizer.locationInView(this));
        if (!handle || !controller || !controller->beginSectionResize(handle->pair())) {
            cancelTouchResize(recognizer);
            return;
        }
        // Stored only after the controller has accepted the resize, so the later states do nothing
        // for a refused drag.
        m_touchResizeHandle = handle;
        m_touchResizeLimit = SectionResizeLimit::None;
        m_touchResizeStartScreenY = screenY();
        handle->setDragging(true);
        handle->setCursorForAllowedDirections();
        handle->setNeedsDisplay(true);
        return;
    }
    case GestureRecognizerState::Changed:
        if (m_touchResizeHandle && controller)
            TNQXSectionResizeDragger::resizeStep(
                *controller, m_touchResizeHandle->pair(), m_touchResizeStartScreenY, screenY(), m_touchResizeLimit);
        return;
    default:
        // Ended, cancelled and failed gestures all finish here. Emptying the member first means a
        // repeated or nested call finds no handle and does not end the resize twice.
        if (auto handle = std::exchange(m_touchResizeHandle, nullptr)) {
            if (controller)
                controller->endSectionResize(handle->pair());
            handle->setDragging(false);
            platform::appkit::Cursor::arrowCursor().set();
            handle->setNeedsDisplay(true);
        }
        return;
    }
}

bool SectionTouchResizeDelegate::gestureRecognizerShouldReceiveTouch(GestureRecognizer&, const platform::appkit::Touch& touch)
{
    const auto stack = m_stack.lock();
    if (!stack)
        return false;
    // Converting from a null view means converting from window coordinates.
    const CGPoint point = stack->convertPointFromView(touch.locationInWindow, nullptr);
    if (!stack->handleAtPoint(point))
        return false;
    // Kept only for accepted touches, for touchResizeRecognized to look up the handle when the pan
    // begins.
    m_touchDownPoint = point;
    return true;
}

bool SectionTouchResizeDelegate::gestureRecognizerShouldBeRequiredToFailByGestureRecognizer(
    GestureRecognizer&, GestureRecognizer& other)
{
    const auto stack = m_stack.lock();
    const auto view = other.view();
    // A view counts as its own descendant, so the stack is excluded by name: only recognisers on
    // views inside it have to wait.
    return stack && view && view != stack && view->isDescendantOf(*stack);
}

CGRect TNQXSectionStackLayoutView::touchArea(CGRect handleFrame)
{
    // A handle 8 high at y 100 grows by 28 and covers 86 to 122. One already 36 or higher keeps
    // its frame.
    const double grow = std::max(0.0, kTouchAreaHeight - handleFrame.size.height);
    return CGRectMake(handleFrame.origin.x, handleFrame.origin.y - grow / 2, handleFrame.size.width, handleFrame.size.height + grow);
}

std::shared_ptr<TNQXSectionResizeHandleView> TNQXSectionStackLayoutView::handleAtPoint(CGPoint point) const
{
    // Where two touch areas overlap, the earlier subview wins.
    for (const auto& subview : subviews()) {
        auto handle = std::dynamic_pointer_cast<TNQXSectionResizeHandleView>(subview);
        if (!handle || handle->isHiddenOrHasHiddenAncestor() || !handle->isActive())
            continue;
        if (CGRectContainsPoint(touchArea(handle->frame()), point))
            return handle;
    }
    return nullptr;
}

void TNQXRegisterSectionStackViews()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        QXRegisterInfoClass("TNQXSectionStackLayoutView", [] { return std::make_shared<TNQXSectionStackLayoutView>(); });
        QXRegisterInfoClass("TNQXSectionResizeHandleView", [] { return std::make_shared<TNQXSectionResizeHandleView>(); });
        TNQXRegisterSectionResizeDragger();
    });
}
