// NetReceiverEntryFuzzer: any bytes as a receiver's entry file; what decodes keeps the entry rules and survives writing and reading again.
#include "NetReceiverEntry.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto entry = netreceiver::decodeEntry(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!entry)
        return 0;
    const std::string written = netreceiver::encodeEntry(*entry);
    if (written.empty() || netreceiver::decodeEntry(written) != entry)
        std::abort();
    return 0;
}
