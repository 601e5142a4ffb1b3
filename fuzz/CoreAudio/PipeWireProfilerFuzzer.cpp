// PipeWireProfilerFuzzer: a PipeWire server's profiler report, as the graph's error count reads it: any bytes, any shape.
#include "platform/CoreAudio/tests/pipewire/GraphErrors.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using platform::coreaudio::testing::GraphErrors;
    // A pod is read in place, 8-byte aligned, as the protocol hands it.
    std::vector<uint64_t> aligned((size + 7) / 8 + 1, 0);
    if (size)
        std::memcpy(aligned.data(), data, size);
    GraphErrors::Nodes nodes;
    (void)GraphErrors::take(reinterpret_cast<const spa_pod*>(aligned.data()), size, nodes);
    // A second report adds to the first.
    (void)GraphErrors::take(reinterpret_cast<const spa_pod*>(aligned.data()), size, nodes);
    return 0;
}
