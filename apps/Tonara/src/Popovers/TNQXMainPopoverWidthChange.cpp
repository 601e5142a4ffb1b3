// TNQXMainPopoverWidthChange: the decision before the rows change and the layout, run or glide after.
#include "TNQXMainPopoverWidthChange.h"

#include <cmath>

#include "platform/AppKit/Workspace.h"

#include "MWVoiceOver.h"
#include "MarkupAnimationTempo.h"
#include "MarkupFlexHostView.h"
#include "QXElement.h"
#include "QXFlexLayout.h"
#include "QXMotion.h"
#include "QXView.h"
#include "TNAnimationStatus.h"
#include "TNQXMainPopoverWindow.h"
#include "TNQXWidthTransition.h"
#include "WindowMode.h"

namespace {

constexpr double kWidthChangeContentInset = 20;
constexpr double kWidthChangeFitTolerance = 0.5;

// The style is copied, changed and set back, so its other entries stay as they were; only the
// first size entry becomes a fixed width.
void setWidthChangeFlexWidth(QXFlexLayout& layout, double width)
{
    QXFlexStyle style = layout.style();
    style.size[0] = QXFlexLength{QXFlexLength::Kind::Fixed, width};
    layout.setStyle(style);
    layout.setAnimateNextLayout(true);
}

// Each of the four numbers is compared by itself: with a tolerance of 0.5, being 0.4 off in both x
// and width still counts as equal.
bool widthChangeFramesWithin(CGRect a, CGRect b, double tolerance)
{
    return std::abs(a.origin.x - b.origin.x) <= tolerance && std::abs(a.origin.y - b.origin.y) <= tolerance
        && std::abs(a.size.width - b.size.width) <= tolerance && std::abs(a.size.height - b.size.height) <= tolerance;
}

} // namespace

std::shared_ptr<TNQXWidthTransition> mainPopoverWidthWillChange(const std::shared_ptr<TNQXMainPopoverWindow>& popover)
{
    if (TNQXWidthTransition::canAnimate(popover.get())) {
        WindowMode::shared().alertTransitionBaseWidth.reset();
        return TNQXWidthTransition::capture(popover);
    }
    // Without a transition the payload's children follow the window's frame while it moves.
    if (auto* host = dynamic_cast<MarkupFlexHostView*>(popover->payloadView().get()))
        host->setSynchronizeLayoutToBoundaryWhileMoving(true);
    // The null result is what later tells mainPopoverWidthDidChange() to glide the payload live or
    // apply the size at once.
    return nullptr;
}

void mainPopoverWidthDidChange(TNQXMainPopoverWindow& popover, std::shared_ptr<TNQXWidthTransition> pending)
{
    const auto payload = popover.payloadView();
    const auto layout = payload ? payload->vlFlexLayout() : nullptr;
    if (!layout)
        return;
    // A captured transition rules out the live glide, as do disabled animations, reduced motion
    // and VoiceOver; in the last three cases the size is applied in one step.
    const bool live = !pending && !TNAnimationStatus::animationsDisabled()
        && !platform::appkit::Workspace::shared().accessibilityDisplayShouldReduceMotion() && !MWIsVoiceOverActive();
    // A window mode width of 300 gives a content width of 320.
    const double width = WindowMode::shared().currentWidth() + kWidthChangeContentInset;
    auto* host = dynamic_cast<MarkupFlexHostView*>(payload.get());
    const QXSpring spring = MarkupAnimationTempo::modifierSpring();
    if (live && host) {
        MarkupAnimationTempo::setSpring(host->vlHelper().motion(), spring);
        if (MarkupAnimationTempo::shiftAloneHeld())
            MarkupAnimationTempo::stampSpring(host->vlHelper().motion(), spring);
        host->setClipsToBounds(true);
    }
    // The payload and its direct flex host subviews get the fixed width before measure() is
    // called, so the height is worked out for the new width and not the old one.
    setWidthChangeFlexWidth(*layout, width);
    for (const auto& subview : payload->subviews()) {
        if (auto* inner = dynamic_cast<MarkupFlexHostView*>(subview.get()))
            if (const auto& innerLayout = inner->vlFlexLayout())
                setWidthChangeFlexWidth(*innerLayout, width);
    }
    double height = layout->measure(CGSizeMake(width, QXFlexLayout::kOpen)).height;
    // Written as a negated comparison so that NaN is caught too. A measured 0 with a payload 240
    // high falls back to 240; a payload without height gives 1.
    if (!(height > 1))
        height = std::max(payload->frame().size.height, 1.0);
    layout->layoutInBounds(CGRectMake(0, 0, width, height));
    if (live && host) {
        host->setSynchronizeLayoutToBoundaryWhileMoving(true);
        // The children take the payload's bounds of now at once; only the payload glides.
        if (host->bounds().size.width > 0 && host->bounds().size.height > 0)
            host->fillBoundary(host->bounds().size);
        auto& motion = host->vlHelper().motion();
        // The running glide is stopped before the spring and the target are replaced.
        motion.cancel();
        motion.setSpring(spring, QXMotion::kFrameChannels);
        const CGRect frame = payload->frame();
        // A motion that never placed its view would jump; it glides from where the payload stands.
        if (motion.fresh())
            motion.seedFrame(frame);
        motion.setTargetFrame(CGRectMake(frame.origin.x, frame.origin.y, width, height), QXMotion::kFrameChannels);
        // A moving boundary is synchronised afresh from its next layout on.
        if (host->isMoving()) {
            auto& boundary = host->boundaryLayoutState();
            boundary.lastSynchronizedBoundarySize = CGSizeZero;
            boundary.boundarySyncPending = true;
            host->setNeedsLayout(true);
        }
    }
    // The transition receives the final size and takes over from here; returning keeps the code
    // below from setting the frames at once.
    if (pending) {
        pending->run(width, height);
        return;
    }
    // A running glide brings the payload to its size by itself. If the motion is not moving after
    // all, the code falls through and sets the frames directly.
    if (live && host && host->vlHelper().motion().moving())
        return;
    payload->setFrame(CGRectMake(0, 0, width, height));
    // The window is touched only when it is more than half a point off in some value, so 320.3
    // against a fitted 320 leaves it alone.
    const CGRect fitted = popover.frameForContentSizeWithSize(CGSizeMake(width, height));
    if (!widthChangeFramesWithin(popover.frame(), fitted, kWidthChangeFitTolerance))
        popover.setFrame(fitted, false);
}
