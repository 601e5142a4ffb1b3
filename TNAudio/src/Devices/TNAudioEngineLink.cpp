// TNAudioEngineLink: what the device extensions need of the engine settings above them: the session state and on-demand taps.
#include "TNAudioEngineLink.h"

#include "MWAppController.h"

#include <memory>
#include <mutex>

namespace {

struct Installed {
    std::mutex mutex;
    std::shared_ptr<const TNAudioEngineLink::Calls> calls;   // Guarded by mutex.
};

Installed& installed()
{
    static auto* shared = new Installed;   // Never destroyed: asked until the process ends.
    return *shared;
}

std::shared_ptr<const TNAudioEngineLink::Calls> current()
{
    std::lock_guard lock(installed().mutex);
    return installed().calls;
}

} // namespace

void TNAudioEngineLink::install(Calls calls)
{
    auto shared = std::make_shared<const Calls>(std::move(calls));
    std::lock_guard lock(installed().mutex);
    installed().calls = std::move(shared);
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
