// TNAudioProcessListLink: what the engine settings need of the process list: that it starts with them, and screen capture.
#include "TNAudioProcessListLink.h"

TNAudioProcessListLink& TNAudioProcessListLink::shared()
{
    static auto* link = new TNAudioProcessListLink();   // Never destroyed: read until the process ends.
    return *link;
}
