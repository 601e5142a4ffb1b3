// windowsIconSourcePIDs: the processes of the sources that stand for a reference, from the process manager's published set.
#include "MWApplicationReference+WindowsIcon.h"

#include "TNAudioProcessManager.h"

// Collects the pids behind a reference by walking the shared manager's sources and keeping those
// that match it apart from the custom name, or that match all of its process references; without
// an existing manager the list is empty.
std::vector<int32_t> windowsIconSourcePIDs(const MWApplicationReferencePtr& reference)
{
    auto manager = TNAudioProcessManager::existingShared();
    if (!manager)
        return {};
    const std::vector<HDXProcessReference> own = hdxReferences(*reference);
    std::vector<int32_t> pids;
    for (const TNAudioProcessPtr& source : manager->processes()) {
        if (!matchesIngoringCustomName(*source->appRef(), *reference) && !source->matchesAllReferences(own))
            continue;
        for (const HDXProcessReference& processReference : source->hdxReferences()) {
            auto pid = processReference.processID();
            // References without a numeric pid add nothing.
            if (auto value = pid ? pid->intValue() : std::nullopt)
                pids.push_back(*value);
        }
    }
    return pids;
}
