// TNQXCompactExpandingSlotView: its width, the placing of its children, the progress handed below and the registry.
#include "TNQXCompactExpandingSlotView.h"

#include <algorithm>
#include <cmath>

#include "platform/AppKit/Window.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Observation/NotificationCenter.h"

#include "QXInfo.h"
#include "TNAnimationStatus.h"

using platform::appkit::View;
using platform::appkit::Window;

namespace {

// Turns a width progress into the slot's own width and hands the same progress to the views below
// it. Window resizes arrive through the slot's own observer or through updateSlots(); both compare
// with m_observedProgress and call refreshProgress() only on a change. That applies the progress
// to the tree and asks for layout when the current width is off, and layout places the children
// against the right edge and applies the progress once more. Slots enter a registry of weak
// references when they join a window, and updateSlots() walks it.
constexpr double kHugMeasureWidth = 10000;

// The vector is deliberately never destroyed, so it stays usable while other static objects are
// torn down at exit.
std::vector<std::weak_ptr<TNQXCompactExpandingSlotView>>& registry()
{
    static auto& slots = *new std::vector<std::weak_ptr<TNQXCompactExpandingSlotView>>;
    return slots;
}

void forget(const TNQXCompactExpandingSlotView* slot)
{
    // Expired entries go as well, so the registry is tidied whenever some slot changes windows.
    std::erase_if(registry(), [&](const auto& weak) {
        auto held = weak.lock();
        return !held || held.get() == slot;
    });
}

// An empty result means there is no window or content view, which stays distinct from a width of 0
// when widths are compared.
std::optional<CGFloat> contentWidthOf(const Window* window)
{
    if (!window || !window->contentView())
        return std::nullopt;
    return window->contentView()->bounds().size.width;
}

} // namespace

TNQXCompactExpandingSlotView::~TNQXCompactExpandingSlotView()
{
    m_resizeObserver.reset();
}

platform::Result<void> TNQXCompactExpandingSlotView::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    if (auto base = QXDrawView::vlSetInfo(info); !base)
        return base;
    m_compactWidth = info ? CGFloat(info->floatForKey("qxCompactWidth", kDefaultCompactWidth)) : kDefaultCompactWidth;
    m_expandedWidth = info ? CGFloat(info->floatForKey("qxExpandedWidth", kDefaultExpandedWidth)) : kDefaultExpandedWidth;
    const auto& node = vlFlexLayout();
    node->setCustom(true);
    setClipsToBounds(true);
    QXFlexStyle style = node->style();
    // Width must come from the progress through vlDesiredSize(), not from the content. Vertical
    // hugging is switched off only when qxFlex has a sizey entry.
    style.hug[int(QXFlexAxis::Horizontal)] = false;
    const auto* flex = info ? info->objectForKey("qxFlex") : nullptr;
    if (flex && flex->find("sizey"))
        style.hug[int(QXFlexAxis::Vertical)] = false;
    node->setStyle(std::move(style));
    return {};
}

CGSize TNQXCompactExpandingSlotView::vlDesiredSize() const
{
    return CGSizeMake(desiredWidth(currentWidthProgress(*this)), QXDrawView::vlDesiredSize().height);
}

void TNQXCompactExpandingSlotView::layoutChildren(
    const std::vector<std::shared_ptr<View>>& children, CGRect rect, bool animated)
{
    const bool animate = animated && TNAnimationStatus::gateIsOpen();
    for (const auto& child : children) {
        // Markup views answer for their hidden state through vlIsHidden(), plain views through
        // isHidden(). The cast accepts a null child, which the next line then skips.
        auto* markup = dynamic_cast<QXView*>(child.get());
        if (!child || (markup && markup->vlIsHidden()) || (!markup && child->isHidden()))
            continue;
        QXFlexLayout* node = markup ? markup->vlFlexLayout().get() : nullptr;
        // The -1 for a plain view, like a specified height of 0, leads to the full height of the
        // slot.
        const double specifiedHeight = node ? node->specifiedSize().height : -1;
        const double height = specifiedHeight > 0 ? specifiedHeight : rect.size.height;
        double width = std::max(0.0, rect.size.width);
        // A hugging child is measured with ample width and may end up wider than the slot, but
        // never narrower than it.
        if (node && node->style().hugs(QXFlexAxis::Horizontal)) {
            const double measured = node->measure(CGSizeMake(kHugMeasureWidth, rect.size.height)).width;
            if (measured > rect.size.width)
                width = measured;
        }
        // Children are aligned to the right edge and centred vertically. In a slot from 0 to 100,
        // a child measuring 160 starts at -60, and the slot's clipping cuts off its left part.
        const CGRect frame = CGRectMake(CGRectGetMaxX(rect) - width, CGRectGetMidY(rect) - height / 2, width, height);
        if (!node) {
            QXHelper::applyFrame(frame, *child, animate);
            continue;
        }
        // Has to be set before layoutInBounds(), the layout it is meant for.
        if (animate)
            node->setAnimateNextLayout(true);
        node->layoutInBounds(frame);
    }
    applyOpacityProgress();
}

void TNQXCompactExpandingSlotView::flexLayoutPlace(QXFlexLayout& layout, CGRect frame, const std::optional<QXSpring>& spring)
{
    QXDrawView::flexLayoutPlace(layout, frame, spring);
    applyOpacityProgress();
}

void TNQXCompactExpandingSlotView::viewFrameDidChange(CGRect oldFrame)
{
    QXDrawView::viewFrameDidChange(oldFrame);
    applyOpacityProgress();
}

void TNQXCompactExpandingSlotView::applyOpacityProgress()
{
    const CGFloat progress = currentWidthProgress(*this);
    // At either end the whole tree is walked, even if the progress is unchanged, and the collected
    // list is dropped. Going 0, 0.3, 0.5, 1 thus collects at 0.3, reuses the list at 0.5 and
    // discards it at 1.
    if (progress <= 0 || progress >= 1) {
        m_appliedOpacityProgress = progress;
        m_progressViews.reset();
        applyWidthProgressToTree(*this, progress);
        return;
    }
    // Layout, placing and frame changes all call this method, so repeats with the same progress in
    // between stop here.
    if (progress == m_appliedOpacityProgress)
        return;
    m_appliedOpacityProgress = progress;
    if (m_progressViews) {
        // A copy: applying may show views whose restyle changes the tree.
        const auto views = *m_progressViews;
        for (const auto& weak : views)
            if (auto view = weak.lock())
                (void)applyWidthProgress(*view, progress, false);
        return;
    }
    // The list holds weak references, so it does not keep views alive that have since left the
    // tree.
    std::vector<std::weak_ptr<View>> collected;
    collectWidthProgressViews(*this, collected, progress);
    m_progressViews = std::move(collected);
}

void TNQXCompactExpandingSlotView::refreshProgress()
{
    applyOpacityProgress();
    // The tolerance of half a point keeps rounding from asking for layout again and again: 120.3
    // desired against 120 is left alone, 121 is not.
    if (std::abs(desiredWidth(currentWidthProgress(*this)) - frame().size.width) > 0.5)
        vlFlexLayout()->forceMarkNeedsLayout();
}

void TNQXCompactExpandingSlotView::viewDidMoveToWindow()
{
    QXDrawView::viewDidMoveToWindow();
    // The old observer and registry entry go first, so a slot moving straight from one window to
    // another is registered once and follows only the new one. Leaving a window ends here with
    // neither.
    m_resizeObserver.reset();
    forget(this);
    if (const auto inWindow = window()) {
        registry().push_back(std::static_pointer_cast<TNQXCompactExpandingSlotView>(shared_from_this()));
        std::weak_ptr<View> weak = weak_from_this();
        // The slot owns this observer, so the callback holds the slot weakly; a strong reference
        // would form a cycle.
        m_resizeObserver = platform::observation::NotificationCenter::defaultCenter().addObserver(
            platform::appkit::kWindowDidResizeNotification, inWindow.get(), platform::dispatch::Queue::main(),
            [weak](const auto&) {
                if (auto self = std::static_pointer_cast<TNQXCompactExpandingSlotView>(weak.lock()))
                    self->windowDidResize();
            });
    }
    refreshProgress();
}

void TNQXCompactExpandingSlotView::windowDidResize()
{
    const auto inWindow = window();
    const std::optional<CGFloat> width = contentWidthOf(inWindow.get());
    // A resize that changes only the height ends here.
    if (width == m_observedWindowWidth)
        return;
    m_observedWindowWidth = width;
    const CGFloat progress = currentWidthProgress(*this);
    // updateSlots() records into the same field, so whichever of the two sees a new progress first
    // does the work and the other finds nothing to do.
    if (progress == m_observedProgress)
        return;
    m_observedProgress = progress;
    refreshProgress();
}

void TNQXCompactExpandingSlotView::updateSlots(Window* window)
{
    // Walks a copy of strong references, so a refresh that changes the registry or releases a slot
    // cannot disturb the loop.
    for (const auto& slot : registeredSlots()) {
        if (slot->window().get() != window)
            continue;
        const CGFloat progress = currentWidthProgress(*slot);
        if (progress == slot->m_observedProgress)
            continue;
        slot->m_observedProgress = progress;
        slot->refreshProgress();
    }
}

std::vector<std::shared_ptr<TNQXCompactExpandingSlotView>> TNQXCompactExpandingSlotView::registeredSlots()
{
    std::vector<std::shared_ptr<TNQXCompactExpandingSlotView>> slots;
    for (const auto& weak : registry())
        if (auto slot = weak.lock())
            slots.push_back(std::move(slot));
    return slots;
}
