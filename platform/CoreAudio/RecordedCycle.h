// RecordedCycle: one IO cycle's output as the simulated audio system records it for tests, in the engine and on the wire alike.
#pragma once

#include "platform/CoreAudio/CoreAudioTypes.h"

#include <vector>

namespace platform::coreaudio {

// One cycle's output: its output time and one interleaved buffer per output stream, and the device whose cycle it
// was: the recorded device itself, or an aggregate over it. Each runs on its own timeline, so only the cycles of one
// run follow one another.
struct RecordedCycle {
    Float64 sampleTime = 0;
    std::vector<std::vector<Float32>> streams;
    AudioObjectID run = 0;
};

} // namespace platform::coreaudio
