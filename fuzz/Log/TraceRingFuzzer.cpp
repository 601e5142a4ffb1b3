// TraceRingFuzzer: a ring whose blocks and bitmap are the fuzzer's bytes, read dry and written again.
#include "tracebuffer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// A ring of 256 blocks, smaller than the ones this system creates, yet one
// whose geometry the check accepts, as it would from a peer. Reading scans the
// whole bitmap for the oldest record, so draining a ring whose every block the
// input marks as a record costs the square of its blocks: with the 2,048 of
// the smallest created ring, such inputs held the target to a few thousand a
// second. The code walks eight bitmap words as it walks sixty-four, and an
// input of 4 KiB now covers a quarter of the blocks instead of one in 37.
constexpr uint32_t kBlockCount = 256;
constexpr uint32_t kBitmapSize = kBlockCount / 32 * 8;   // Two bits a block, in 64-byte lines.
constexpr uint32_t kLength = 64 + kBitmapSize + kBlockCount * kTraceBufferBlockSize;
static_assert(kBitmapSize % 64 == 0);

} // namespace

// The input is laid over the block area and bitmap of a small ring with a
// sound header (what tracebuffer_connect accepts); the first bytes may also
// forge the header, which the geometry check must refuse or accept safely.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One region for every input, cleared each time: a fresh one per input
    // cost an allocation and its page faults, and a heap buffer keeps its
    // guard zones either way.
    static std::vector<uint64_t> memory(kLength / 8);
    std::memset(memory.data(), 0, kLength);
    auto* bytes = reinterpret_cast<uint8_t*>(memory.data());
    TraceBufferHeader header{};
    header.length = kLength;
    header.blockCount = kBlockCount;
    header.bitmapOffset = 64;
    header.blocksOffset = 64 + kBitmapSize;
    header.blockSize = kTraceBufferBlockSize;
    header.maxRecord = kTraceBufferMaxRecord;
    std::memcpy(bytes, &header, sizeof header);
    bool forgeHeader = size > 0 && (data[0] & 1);
    size_t offset = forgeHeader ? 0 : 64;
    std::memcpy(bytes + offset, data, std::min<size_t>(size, kLength - offset));
    tracebuffer_t ring = tracebuffer_open_region(memory.data(), kLength);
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
