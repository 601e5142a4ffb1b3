// HDXChannelMapArchiveFuzzer: JSON text read as a channel map and as a mapping; what reads must write and read back equal.
#include "HDXChannelMap.h"
#include "HDXChannelMapping.h"

#include "platform/Foundation/JSON.h"

#include <cstdlib>

using platform::foundation::JSON;
using platform::foundation::Value;

// Parses the input as JSON once and tries the value as a mapping, then as a map. Each that reads
// has to come back from its own archive equal and with the same signature, and a map with the same
// hash too.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto value = JSON::read(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!value)
        return 0;

    // A value that is no mapping does not end the run, since it may still read as a map.
    if (auto mapping = HDXChannelMapping::fromArchive(*value)) {
        float mixcoeff = mapping.value()->mixcoeff();
        // Written as a negated range so that a NaN coefficient aborts too.
        if (!(mixcoeff >= 0.0f && mixcoeff <= 1.0f))
            std::abort();
        auto again = HDXChannelMapping::fromArchive(mapping.value()->archive());
        if (!again || !again.value()->isEqual(*mapping.value()) || again.value()->signature() != mapping.value()->signature())
            std::abort();
        (void)mapping.value()->description();
    }

    auto map = HDXChannelMap::fromArchive(*value);
    if (!map)
        return 0;
    (void)HDXChannelMap::isMapValid(map.value());
    (void)map.value()->isStereo();
    (void)map.value()->description();
    auto again = HDXChannelMap::fromArchive(map.value()->archive());
    if (!again || !again.value()->isEqual(*map.value()) || again.value()->signature() != map.value()->signature()
        || again.value()->hash() != map.value()->hash())
        std::abort();
    // A map can read from an archive without being valid, so only valid ones are rebuilt. The
    // rebuild shows that the mappings and the direction are enough for create to give an equal
    // map.
    if (HDXChannelMap::isMapValid(map.value())) {
        auto rebuilt = HDXChannelMap::create(map.value()->mappings(), map.value()->isInput());
        if (!rebuilt || !rebuilt->isEqual(*map.value()))
            std::abort();
    }
    return 0;
}
