// TNAudioProcessListLink: what the engine settings need of the process list: that it starts with them, and screen capture.
#include "TNAudioProcessListLink.h"

#include "TNAudioProcessManager.h"

TNAudioProcessListLink& TNAudioProcessListLink::shared()
{
    // Never destroyed: read until the process ends.
    static auto* link = new TNAudioProcessListLink{
        [] { (void)TNAudioProcessManager::shared(); },
        [] { return TNAudioProcessManager::shared()->hasActiveScreenCapture(); },
    };
    return *link;
}
