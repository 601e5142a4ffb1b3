// TNAudioEngineLink: what the device extensions need of the engine settings above them: the session state and on-demand taps.
#include "TNAudioEngineLink.h"

#include "HDXInstalledSlot.h"
#include "MWAppController.h"

#include <memory>

namespace {

// Never destroyed: asked until the process ends.
HDXInstalledSlot<const TNAudioEngineLink::Calls>& installed()
{
    static auto* slot = new HDXInstalledSlot<const TNAudioEngineLink::Calls>();
    return *slot;
}

std::shared_ptr<const TNAudioEngineLink::Calls> current()
{
    return installed().get();
}

} // namespace

void TNAudioEngineLink::install(Calls calls)
{
    installed().install(std::make_shared<const Calls>(std::move(calls)));
}

bool TNAudioEngineLink::isActiveSession()
{
    auto calls = current();
    return calls && calls->isActiveSession ? calls->isActiveSession() : vlIsActiveSession();
}

void TNAudioEngineLink::temporarilyEnforceOnDemandTaps(std::optional<double> timeout, std::function<void()> complete)
{
    if (auto calls = current(); calls && calls->temporarilyEnforceOnDemandTaps)
        calls->temporarilyEnforceOnDemandTaps(timeout, std::move(complete));
}
