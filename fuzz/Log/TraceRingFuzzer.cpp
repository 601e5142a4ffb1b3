// TraceRingFuzzer: a ring whose blocks and bitmap are the fuzzer's bytes, read dry and written again.
#include "tracebuffer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// The input is laid over the block area and bitmap of a minimal ring with a
// sound header (what tracebuffer_connect accepts); the first bytes may also
// forge the header, which the geometry check must refuse or accept safely.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const TraceBufferGeometry geometry = tracebuffer_geometry(0);
    // One region for every input, cleared each time: a fresh one per input
    // cost a mapping and its page faults (it is larger than the allocator's
    // pooled sizes), and a heap buffer keeps its guard zones either way.
    static std::vector<uint64_t> memory(geometry.length / 8);
    std::memset(memory.data(), 0, geometry.length);
    auto* bytes = reinterpret_cast<uint8_t*>(memory.data());
    TraceBufferHeader header{};
    header.length = geometry.length;
    header.blockCount = geometry.blockCount;
    header.bitmapOffset = 64;
    header.blocksOffset = 64 + geometry.bitmapSize;
    header.blockSize = 64;
    header.maxRecord = 4096;
    std::memcpy(bytes, &header, sizeof header);
    bool forgeHeader = size > 0 && (data[0] & 1);
    size_t offset = forgeHeader ? 0 : 64;
    std::memcpy(bytes + offset, data, std::min(size, geometry.length - offset));
    tracebuffer_t ring = tracebuffer_open_region(memory.data(), geometry.length);
    if (!ring)
        return 0;
    size_t total = 0;
    for (int reads = 0; reads < 5000; ++reads) {
        bool got = tracebuffer_read(ring, [&](const char* record, size_t length, bool) {
            volatile char sink = 0;
            for (size_t index = 0; index < length; ++index)
                sink = sink ^ record[index];
            total += length;
        });
        if (!got)
            break;
    }
    char text[300];
    std::memset(text, 'w', sizeof text);
    (void)tracebuffer_write(ring, text, sizeof text);
    (void)tracebuffer_read(ring, [](const char*, size_t, bool) {});
    tracebuffer_destroy(ring);
    return 0;
}
