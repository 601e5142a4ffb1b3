// The hook through which graph control answers the sources' question about their audio.
#include "TNGraphControl.h"

#include <atomic>

namespace {

std::atomic<TNGraphModifiesAudioHook> s_modifiesAudioHook {nullptr};

} // namespace

void setGraphModifiesAudioOnHook(TNGraphModifiesAudioHook hook)
{
    s_modifiesAudioHook.store(hook, std::memory_order_release);
}

bool graphModifiesAudioOn(
    const TNModelSource& source, const std::shared_ptr<HDXDevice>& device, bool hasProcessingEffects)
{
    if (TNGraphModifiesAudioHook hook = s_modifiesAudioHook.load(std::memory_order_acquire))
        return hook(source, device, hasProcessingEffects);
    return hasProcessingEffects;
}
