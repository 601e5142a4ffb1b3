// TNBannerUI::SystemBannerPresenter: the phase changes, the kept completion and the 0.6 s fallback.
#include "TNBannerUISystemBannerPresenter.h"

#include <chrono>

#include "platform/Dispatch/Queue.h"

namespace TNBannerUI {
namespace {

// The fade-out takes about half a second; this ends a dismissal whose view never reports.
constexpr std::chrono::milliseconds kDismissFallback{600};

} // namespace

std::shared_ptr<SystemBannerPresenter> SystemBannerPresenter::create()
{
    return std::make_shared<SystemBannerPresenter>(PassKey{});
}

bool SystemBannerPresenter::present(VolumeSystemBannerContent newContent)
{
    content.set(std::move(newContent));
    ++m_dismissGeneration;
    m_dismissCompletion = nullptr;
    phase.set(Phase::Shown);
    return true;
}

bool SystemBannerPresenter::dismiss(bool animated, std::function<void()> completion)
{
    if (phase.get() != Phase::Shown)
        return false;
    const int generation = ++m_dismissGeneration;
    m_dismissCompletion = std::move(completion);
    phase.set(animated ? Phase::Dismissing : Phase::Hidden);
    if (!animated) {
        finishDismiss();
    } else {
        platform::dispatch::Queue::main()->after(kDismissFallback, [weak = weak_from_this(), generation] {
            auto self = weak.lock();
            if (self && self->m_dismissGeneration == generation)
                self->finishDismiss();
        });
    }
    return true;
}

void SystemBannerPresenter::finishDismiss()
{
    if (phase.get() == Phase::Shown)
        return;
    phase.set(Phase::Hidden);
    // Taken out first: the completion may present again, which must not find it still kept.
    if (auto completion = std::exchange(m_dismissCompletion, nullptr))
        completion();
}

} // namespace TNBannerUI
