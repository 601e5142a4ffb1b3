// BufferFaults: makes chosen steps of building block and sample buffers fail, for tests of the paths that handle it.
#pragma once

// Each armed step fails its next calls with kMediaErrorInvalidParameter
// ("failure injected"), whatever the arguments, then works again. Any
// thread; process-wide, so a test clears what it armed.

namespace platform::media::testing {

enum class BufferStep {
    CreateEmpty,
    CreateWithMemoryBlock,
    ReplaceDataBytes,
    AppendBufferReference,
    CreateAudioSampleBuffer,
};

void failNextBufferStep(BufferStep step, int count = 1);
void clearBufferFaults();

// For the buffers' own code: true when this call of `step` is to fail.
bool takeBufferFault(BufferStep step);

} // namespace platform::media::testing
