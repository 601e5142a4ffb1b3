// TNAudioDiagnosticsLink: what the engine's creation starts of the log watchers, which live above the engine.
#include "TNAudioDiagnosticsLink.h"

TNAudioDiagnosticsLink& TNAudioDiagnosticsLink::shared()
{
    static auto* link = new TNAudioDiagnosticsLink;
    return *link;
}
