// TNAudioProcessListLink: what the engine settings need of the process list: that it starts with them, and screen capture.
#include "TNAudioProcessListLink.h"

#include "TNAudioProcessManager.h"
#include "TNAudioSourceOwners.h"

TNAudioProcessListLink& TNAudioProcessListLink::shared()
{
    // Never destroyed: read until the process ends.
    static auto* link = new TNAudioProcessListLink{
        [] {
            // The kernel's process tree answers who owns a sound, before the manager is first made.
            static const bool installed = (TNAudioSourceOwners::install(), true);
            (void)installed;
            (void)TNAudioProcessManager::shared();
        },
        [] { return TNAudioProcessManager::shared()->hasActiveScreenCapture(); },
    };
    return *link;
}
