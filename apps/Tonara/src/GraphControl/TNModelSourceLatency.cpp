// TNModelSourceLatency: the effects' latency and the shared graph's hop.
#include "TNModelSourceLatency.h"

#include <cmath>

#include "HDXDevice+TNAudioPlaceholder.h"
#include "TNAppModelSource.h"
#include "TNAudio.h"
#include "TNGraphEffectRules.h"
#include "TNModelSourceSharedGraphs.h"

double processingEffectsLatency(TNModelSource& source)
{
    double latency = 0.0;
    for (const std::shared_ptr<TNEffectModel>& effect : source.effects()) {
        if (effectProcesses(*effect))
            latency += effect->latency;
    }
    return latency;
}

double graphHopDuration(uint32_t frames, double sampleRate)
{
    // Written as a negated comparison so that a rate that is not a number also ends here; a plain
    // test for zero or less would let it through to the division.
    if (frames == 0 || !(sampleRate > 0.0))
        return 0.0;
    // For example, 512 frames at 48000 Hz give 512 / 48000 * 1.925, about 0.0205 seconds.
    return static_cast<double>(frames) / sampleRate * passthroughGraphHopBufferCount;
}

double sharedGraphHopOffset(TNModelSource& source, const std::shared_ptr<HDXDevice>& device, uint32_t frames)
{
    if (!dynamic_cast<const TNAppModelSource*>(&source) || !sharedGraphPlaysOutput(source))
        return 0.0;
    // The device that hosts the shared graph has no hop to wait for. Both sides go through
    // resolved() because the comparison is by pointer.
    if (resolved(sharedGraphHostDevice(source)) == resolved(device))
        return 0.0;
    return graphHopDuration(frames, TNAudio::shared()->sampleRate());
}

double passthroughSyncOffsetFor(
    TNModelSource& source, const std::shared_ptr<HDXDevice>& device, uint32_t frames)
{
    const double offset = processingEffectsLatency(source) + sharedGraphHopOffset(source, device, frames);
    // A negative or unreadable latency would make the player run ahead of the graph.
    return offset >= 0.0 ? offset : 0.0;
}
