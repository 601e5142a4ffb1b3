// TNQXWidthTransition: the installed transition's entry points, the running transition and what it holds.
#include "TNQXWidthTransition.h"

#include <algorithm>
#include <limits>

#include "platform/AppKit/ClipView.h"
#include "platform/AppKit/ScrollView.h"
#include "platform/AppKit/View.h"
#include "platform/QuartzCore/BasicAnimation.h"
#include "platform/QuartzCore/Layer.h"

#include "QXMarkupClipMaskLayer.h"
#include "TNQXContainerView.h"

namespace {

// The one place the running transition is stored; handing out a reference lets callers read,
// replace and clear the same pointer.
std::shared_ptr<TNQXWidthTransition>& runningWidthTransitionSlot()
{
    static auto* slot = new std::shared_ptr<TNQXWidthTransition>;   // Main queue only; never destroyed.
    return *slot;
}

TNQXWidthTransition::Installation& installedWidthTransition()
{
    static auto* installation = new TNQXWidthTransition::Installation;   // Main queue only; never destroyed.
    return *installation;
}

} // namespace

// Replaces both functions together: installing only one leaves the other empty, and its entry
// point then answers false or null.
void TNQXWidthTransition::install(Installation installation)
{
    installedWidthTransition() = std::move(installation);
}

bool TNQXWidthTransition::canAnimate(const platform::appkit::Window* window)
{
    const auto& installation = installedWidthTransition();
    // Tested before the call because calling an empty std::function throws.
    return installation.canAnimate && installation.canAnimate(window);
}

std::shared_ptr<TNQXWidthTransition> TNQXWidthTransition::capture(const std::shared_ptr<platform::appkit::Window>& window)
{
    const auto& installation = installedWidthTransition();
    return installation.capture ? installation.capture(window) : nullptr;
}

// Returns an owning copy, so a transition stays alive while its caller uses it, even if it ends
// itself meanwhile.
std::shared_ptr<TNQXWidthTransition> TNQXWidthTransition::running()
{
    return runningWidthTransitionSlot();
}

// Only swaps the pointer: the transition that was there is released without finish() being called
// on it.
void TNQXWidthTransition::setRunning(std::shared_ptr<TNQXWidthTransition> transition)
{
    runningWidthTransitionSlot() = std::move(transition);
}

void TNQXWidthTransition::end()
{
    // The comparison keeps a transition that ends late from clearing its successor. The reset may
    // drop the last owner and destroy this object, so no member may be touched after it.
    if (runningWidthTransitionSlot().get() == this)
        runningWidthTransitionSlot().reset();
}

void TNQXWidthTransition::holdContainer(TNQXContainerView& container)
{
    container.setHoldsDrawing(true);
}

void TNQXWidthTransition::releaseContainer(TNQXContainerView& container)
{
    // The hold is lifted first, because a container that still holds its drawing skips the update
    // requested below.
    container.setHoldsDrawing(false);
    container.setPendingDisplay(true);
    container.setNeedsDisplay(true);
}

void TNQXWidthTransition::holdMask(QXMarkupClipMaskLayer& mask)
{
    mask.setHeldContents(mask.contents());
}

void TNQXWidthTransition::releaseMask(QXMarkupClipMaskLayer& mask)
{
    // Null lifts the hold; the mask then has to be asked to draw, as it was only showing the
    // stored contents.
    mask.setHeldContents(nullptr);
    mask.setNeedsDisplay();
}

std::shared_ptr<platform::quartz::BasicAnimation> TNQXWidthTransition::heldAnimation()
{
    // Both ends are 0 and the duration is the largest double, so it hides the layer until it is
    // removed. The layer's own opacity is not changed, so removal brings it back without restoring
    // anything.
    auto held = platform::quartz::BasicAnimation::animationWithKeyPath("opacity");
    held->setFromValue(0.0);
    held->setToValue(0.0);
    held->setDuration(std::numeric_limits<double>::max());
    held->setFillMode(platform::quartz::FillMode::Backwards);
    return held;
}

void TNQXWidthTransition::holdLabel(const std::shared_ptr<platform::quartz::Layer>& layer)
{
    // Holding a label twice would list it twice, so a second call does nothing; so does a null
    // layer.
    if (!layer || holdsLabel(*layer))
        return;
    layer->addAnimation(heldAnimation(), kHeldAnimationKey);
    m_heldLabels.push_back(layer);
}

bool TNQXWidthTransition::holdsLabel(const platform::quartz::Layer& layer) const
{
    // Labels are held weakly: an entry whose layer is gone locks to null and matches no layer.
    return std::any_of(m_heldLabels.begin(), m_heldLabels.end(), [&](const auto& held) { return held.lock().get() == &layer; });
}

void TNQXWidthTransition::releaseLabel(platform::quartz::Layer& layer)
{
    // The local copy keeps the transition alive through the virtual call. With none running, the
    // call does nothing.
    if (auto transition = running())
        transition->releaseHeldLabel(layer);
}

void TNQXWidthTransition::releaseHeldLabel(platform::quartz::Layer& layer)
{
    if (!holdsLabel(layer))
        return;
    layer.removeAnimationForKey(kHeldAnimationKey);
    // Also sweeps out dead entries: from a gone layer, A and B, releasing A leaves only B.
    std::erase_if(m_heldLabels, [&](const auto& held) {
        auto kept = held.lock();
        return !kept || kept.get() == &layer;
    });
}

void TNQXWidthTransition::dropVerticalAnimations(platform::appkit::View& list)
{
    if (auto transition = running())
        transition->dropVerticalAnimationsIn(list);
}

void TNQXWidthTransition::dropVerticalAnimationsIn(platform::appkit::View& list)
{
    // The vertical movement is animated in two places, the clip view's bounds origin and each
    // direct subview's position. Both are removed by key, so animations under other keys carry on;
    // a list outside a scroll view has only the second.
    if (auto scroll = list.enclosingScrollView()) {
        if (const auto& clip = scroll->contentView(); clip && clip->layer())
            clip->layer()->removeAnimationForKey("tnWidthBoundsOrigin");
    }
    for (const auto& subview : list.subviews()) {
        if (const auto& layer = subview->layer())
            layer->removeAnimationForKey("tnWidthPositionY");
    }
}
