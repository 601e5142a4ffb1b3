// PipeWireGuardLinesFuzzer: what the link guard reads from the server, in pieces of any size: only whole lines of the one shape count.
#include "platform/CoreAudio/PipeWireSystem.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using platform::coreaudio::PipeWireSystem;
    // The first byte cuts the rest into pieces, as reads of a socket do.
    const size_t piece = size ? size_t(data[0] % 64) + 1 : 1;
    std::string pending;
    std::set<std::array<uint32_t, 4>> taken;
    for (size_t at = size ? 1 : 0; at < size; at += piece) {
        pending.append(reinterpret_cast<const char*>(data) + at, std::min(piece, size - at));
        PipeWireSystem::takeGuardLines(pending, taken);
        if (pending.find('\n') != std::string::npos || pending.size() > 256)
            std::abort();
    }
    return 0;
}
