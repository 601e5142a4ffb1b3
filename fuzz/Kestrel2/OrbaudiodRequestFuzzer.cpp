// OrbaudiodRequestFuzzer: requests as the daemon receives them, judged by its own reading of the layouts.
#include "Wire.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

// The first two bytes pick the routine (4600 or 4800 + n); the rest is the
// request as received. Descriptor addresses come from the transport, which
// maps what it receives, so the fuzzed ones are never read through.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    int32_t id = data[0] == 0xFF ? 4600 : 4800 + data[1] % 100;
    const orbaudiod::Routine* routine
        = id == 4600 ? orbaudiod::bootstrapRoutine(id) : orbaudiod::serverRoutine(id);
    if (!routine)
        return 0;
    orbaudiod::Request request;
    request.value = 0x5A5A5A5A;
    int32_t result = orbaudiod::readRequest(std::span(data + 2, size - 2), *routine, request);
    if (result != 0 && request.value != 0x5A5A5A5A)
        abort(); // a refused request leaves the caller's record alone
    if (result == 0) {
        auto reply
            = orbaudiod::writeReply(request.id, request.replyRight, routine->reply, orbaudiod::Answer {});
        if (reply.size() < 24)
            abort();
    }
    return 0;
}
