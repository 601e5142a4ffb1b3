// TapCreateReplyFuzzer: any bytes as a tap process's reply to the daemon's 5000 or a context's status reply; the
// daemon's reading must check every size and descriptor before it takes the ports and the archive's place.
#include "Links/TapWire.h"

#include "platform/Foundation/Check.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::span<const uint8_t> reply(data, size);
    auto read = orbaudiod::tapwire::readCreateReply(reply);
    if (read.created)
        platform::check(size == 80 && read.failure.empty(), "only a whole 80-byte reply makes a context");
    else
        platform::check(!read.failure.empty(), "a refused reply says why");
    (void)orbaudiod::tapwire::readStatusReply(reply, orbaudiod::tapwire::kStart);
    return 0;
}
