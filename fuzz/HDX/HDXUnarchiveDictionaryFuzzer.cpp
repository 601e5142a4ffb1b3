// HDXUnarchiveDictionaryFuzzer: a daemon reply in either archive form gives a dictionary or "unarchive failed".
#include "NSData+HDX.h"
#include "NSDictionary+HDX.h"

#include "platform/Foundation/Check.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto reply = hdx_unarchiveDictionary(std::span<const uint8_t>(data, size));
    if (!reply) {
        platform::check(reply.error().message == "unarchive failed", "a reply failed with another message");
        return 0;
    }
    // The reader admits only kinds both forms carry, so the store form can hold any reply.
    auto archive = hdx_storeArchiveData(*reply);
    platform::check(archive.ok(), "a decoded reply could not be written as a store archive");
    auto again = hdx_unarchiveDictionary(archive->bytes());
    platform::check(again.ok(), "a reply written again did not decode");
    return 0;
}
