// captureHDXReferences: a Windows program's references gathered from the sources of the process list.
#include "MWApplicationReference+TNAudioCapture.h"

#include <unordered_set>

#include "HDXProcessReference+CustomHash.h"
#include "TNAudioProcessManager.h"

// Returns the reference's own references at once unless it has a Windows name. Otherwise it walks
// the sources, testing for the same application first and for a shared reference second, and
// merges what the matching sources hold in the order met.
std::vector<HDXProcessReference> captureHDXReferences(MWApplicationReference& reference, const TNAudioProcessSet& sources)
{
    std::vector<HDXProcessReference> own = hdxReferences(reference);
    if (!cachedWindowsProcessName(reference))
        return own;
    std::vector<HDXProcessReference> gathered;
    std::unordered_set<size_t> seen;
    for (const TNAudioProcessPtr& source : sources) {
        // A source without an application reference can still qualify through the references it
        // shares.
        bool sameApplication = source->appRef() && matchesIngoringCustomName(reference, *source->appRef());
        if (!sameApplication && !source->matchesAnyReference(own))
            continue;
        for (const HDXProcessReference& candidate : source->hdxReferences()) {
            // References that differ only in attributes the hash ignores, such as a path, collapse
            // into the first one met.
            if (seen.insert(customHash(candidate)).second)
                gathered.push_back(candidate);
        }
    }
    return gathered.empty() ? own : gathered;
}

std::vector<HDXProcessReference> captureHDXReferences(MWApplicationReference& reference)
{
    return captureHDXReferences(reference, TNAudioProcessManager::shared()->processes());
}
