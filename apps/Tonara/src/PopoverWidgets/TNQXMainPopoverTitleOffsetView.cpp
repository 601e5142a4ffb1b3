// TNQXMainPopoverTitleOffsetView: the offset at the current width and the spring a changed shift glides on.
#include "TNQXMainPopoverTitleOffsetView.h"

#include <mutex>

#include "platform/AppKit/Window.h"
#include "platform/AppKit/Workspace.h"

#include "MWVoiceOver.h"
#include "MarkupAnimationTempo.h"
#include "MarkupFlexHostView.h"
#include "QXClasses.h"
#include "QXElement.h"
#include "QXMotion.h"
#include "TNAnimationStatus.h"
#include "TNQXMainPopoverWindow.h"
#include "TNQXWidthProgress.h"
#include "TNQXWidthTransition.h"

namespace {

// The outermost flex host keeps its layout on a boundary that is moving now: the move carries the title.
bool hostFollowsMovingBoundary(const platform::appkit::View& view)
{
    // The walk goes up to the root without stopping at the first match, so a host nested inside
    // another is replaced by the one further out.
    MarkupFlexHostView* outermost = nullptr;
    for (auto each = view.superview(); each; each = each->superview())
        if (auto* host = dynamic_cast<MarkupFlexHostView*>(each.get()))
            outermost = host;
    if (!outermost || !outermost->synchronizeLayoutToBoundaryWhileMoving())
        return false;
    // A host without an element, or whose element has no motion, counts as standing still.
    const QXElement* element = vlHelperMaybe(*outermost);
    const QXMotion* motion = element ? element->motionIfExists() : nullptr;
    return motion && motion->moving();
}

} // namespace

platform::Result<void> TNQXMainPopoverTitleOffsetView::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    if (auto base = QXDrawView::vlSetInfo(info); !base)
        return base;
    // Read after the base has taken the info, because the style is then the markup's own; later
    // shifts are added to this stored offset and not to a result already shifted.
    const auto& offset = vlFlexLayout()->style().offset;
    m_authoredOffset = CGPointMake(offset[0], offset[1]);
    return {};
}

void TNQXMainPopoverTitleOffsetView::applyTitleOffset()
{
    const auto& node = vlFlexLayout();
    const CGFloat progress = currentWidthProgress(*this);
    // With an authored x of 4, a shift of 10 and a progress of 0.25, x becomes 4 + 0.75 × 10 =
    // 11.5. At progress 1 the authored x is left, and y keeps its authored value throughout.
    const std::array<double, 2> wanted {m_authoredOffset.x + (1 - progress) * m_compactShift, m_authoredOffset.y};
    // This runs at each measurement, so an unchanged offset leaves the node's style alone.
    if (node->style().offset == wanted)
        return;
    QXFlexStyle style = node->style();
    style.offset = wanted;
    node->setStyle(std::move(style));
}

CGSize TNQXMainPopoverTitleOffsetView::vlDesiredSize() const
{
    // Measuring is where the layout reads the offset, so the width of now is taken up here.
    const_cast<TNQXMainPopoverTitleOffsetView*>(this)->applyTitleOffset();
    return QXDrawView::vlDesiredSize();
}

bool TNQXMainPopoverTitleOffsetView::shouldAnimateShift(bool widthTransitionMayAnimate)
{
    // Any one of the three is enough to make the title jump to its new place.
    if (TNAnimationStatus::disabledByLaunch() || platform::appkit::Workspace::shared().accessibilityDisplayShouldReduceMotion()
        || MWIsVoiceOverActive())
        return false;
    // In both cases something else already moves the title, and a second glide would run on top of
    // that.
    return !hostFollowsMovingBoundary(*this) && !widthTransitionMayAnimate;
}

bool TNQXMainPopoverTitleOffsetView::vlSetViewValue(const std::optional<Value>& value)
{
    // Nothing is recorded here, so the next number still counts as the first value.
    if (!value || !value->isNumber())
        return false;
    const CGFloat shift = CGFloat(value->doubleValue().value_or(0));
    // The new shift is stored before applyTitleOffset(), which reads it from the member.
    const CGFloat old = std::exchange(m_compactShift, shift);
    applyTitleOffset();
    const auto inWindow = window();
    // Outside a main popover window, or in no window at all, the cast gives null and canAnimate()
    // is not asked.
    const bool widthTransitionMayAnimate
        = dynamic_cast<TNQXMainPopoverWindow*>(inWindow.get()) && TNQXWidthTransition::canAnimate(inWindow.get());
    // The shift starts at 0, so a first value of 0 ends here but still counts as seen: a following
    // 12 may glide, while a 12 that comes first jumps.
    if (shift == old) {
        m_hasSeenValue = true;
        return false;
    }
    if (m_hasSeenValue && shouldAnimateShift(widthTransitionMayAnimate)) {
        const QXSpring spring = MarkupAnimationTempo::modifierSpring();
        // An existing motion is retuned; none is created just for the shift.
        if (QXElement* element = vlHelperMaybe(*this); element && element->motionIfExists()) {
            QXMotion& motion = *element->motionIfExists();
            MarkupAnimationTempo::setSpring(motion, spring);
            if (MarkupAnimationTempo::shiftAloneHeld())
                MarkupAnimationTempo::stampSpring(motion, spring);
        }
        // The spring is handed over ahead of the layout mark below, so that it is in place when
        // the new offset is laid out.
        animateNextLayout(*this, spring);
    }
    vlFlexLayout()->markNeedsLayout();
    m_hasSeenValue = true;
    return true;
}

void TNQXRegisterMainPopoverTitleOffsetView()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        QXRegisterInfoClass("TNQXMainPopoverTitleOffsetView", [] { return std::make_shared<TNQXMainPopoverTitleOffsetView>(); });
    });
}
