// TNQXWidthTransition: the running transition and what it holds.
#include "TNQXWidthTransition.h"

#include <algorithm>

#include "platform/QuartzCore/BasicAnimation.h"
#include "platform/QuartzCore/Layer.h"

#include "QXMarkupClipMaskLayer.h"
#include "TNQXContainerView.h"

namespace {

constexpr const char* kHeldAnimationKey = "tnWidthHeld";

std::shared_ptr<TNQXWidthTransition>& runningSlot()
{
    static auto* slot = new std::shared_ptr<TNQXWidthTransition>;   // Main queue only; never destroyed.
    return *slot;
}

struct CanAnimateStandIn {
    TNQXWidthTransition::CanAnimateAnswer answer;
    int questions = 0;
};

CanAnimateStandIn& canAnimateStandIn()
{
    static auto* standIn = new CanAnimateStandIn;   // Main queue only; never destroyed.
    return *standIn;
}

} // namespace

std::shared_ptr<TNQXWidthTransition> TNQXWidthTransition::begin()
{
    runningSlot() = std::make_shared<TNQXWidthTransition>();
    return runningSlot();
}

std::shared_ptr<TNQXWidthTransition> TNQXWidthTransition::running()
{
    return runningSlot();
}

void TNQXWidthTransition::end()
{
    if (runningSlot().get() == this)
        runningSlot().reset();
}

void TNQXWidthTransition::holdContainer(TNQXContainerView& container)
{
    container.setHoldsDrawing(true);
}

void TNQXWidthTransition::releaseContainer(TNQXContainerView& container)
{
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
    mask.setHeldContents(nullptr);
    mask.setNeedsDisplay();
}

void TNQXWidthTransition::holdLabel(const std::shared_ptr<platform::quartz::Layer>& layer)
{
    if (!layer || holdsLabel(*layer))
        return;
    layer->addAnimation(platform::quartz::BasicAnimation::animationWithKeyPath("contents"), kHeldAnimationKey);
    m_heldLabels.push_back(layer);
}

bool TNQXWidthTransition::holdsLabel(const platform::quartz::Layer& layer) const
{
    return std::any_of(m_heldLabels.begin(), m_heldLabels.end(), [&](const auto& held) { return held.lock().get() == &layer; });
}

void TNQXWidthTransition::releaseLabel(platform::quartz::Layer& layer)
{
    auto transition = running();
    if (!transition)
        return;
    layer.removeAnimationForKey(kHeldAnimationKey);
    std::erase_if(transition->m_heldLabels, [&](const auto& held) {
        auto kept = held.lock();
        return !kept || kept.get() == &layer;
    });
}

bool TNQXWidthTransition::canAnimate(const platform::appkit::Window* window)
{
    auto& standIn = canAnimateStandIn();
    ++standIn.questions;
    return standIn.answer && standIn.answer(window);
}

void TNQXWidthTransition::setCanAnimateAnswer(CanAnimateAnswer answer)
{
    canAnimateStandIn().answer = std::move(answer);
}

int TNQXWidthTransition::canAnimateQuestions()
{
    return canAnimateStandIn().questions;
}
