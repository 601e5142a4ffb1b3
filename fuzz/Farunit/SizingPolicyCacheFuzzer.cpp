// SizingPolicyCacheFuzzer: a unit's stored editor sizing-policy entry, as the settings file holds it (a property
// list), read back as the host's hosting view reads its cache.
#include "VLAudioUnitHostingView.h"

#include "platform/Foundation/PropertyList.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto entry = platform::foundation::PropertyList::read(std::span(data, size));
    if (!entry.ok())
        return 0;
    if (auto policy = VLAUSizingPolicyFromCacheEntry(entry.value())) {
        // What is read is what would be written back.
        auto again = VLAUSizingPolicyCacheEntry(*policy);
        if (again && VLAUSizingPolicyFromCacheEntry(*again) != policy)
            __builtin_trap();
    }
    return 0;
}
