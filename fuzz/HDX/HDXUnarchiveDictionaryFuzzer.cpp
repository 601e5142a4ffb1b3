// HDXUnarchiveDictionaryFuzzer: a daemon reply in either archive form gives a dictionary or "unarchive failed".
#include "NSData+HDX.h"
#include "NSDictionary+HDX.h"
#include "ZLDebug.h"

#include "platform/Foundation/Check.h"

#include <cstddef>
#include <cstdint>

namespace {

void checkReply(std::span<const uint8_t> data)
{
    auto reply = hdx_unarchiveDictionary(data);
    if (!reply) {
        platform::check(reply.error().message == "unarchive failed", "a reply failed with another message");
        return;
    }
    // The reader admits only kinds both forms carry, so the store form can hold any reply.
    auto archive = hdx_storeArchiveData(*reply);
    platform::check(archive.ok(), "a decoded reply could not be written as a store archive");
    auto again = hdx_unarchiveDictionary(archive->bytes());
    platform::check(again.ok(), "a reply written again did not decode");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    checkReply(std::span<const uint8_t>(data, size));
    // The readers log what they cannot decode, and the log's thread frees each
    // line after the input is done: the fuzzer would count more allocations
    // than frees and scan the whole heap for a leak after most inputs.
    ZLLogFlush();
    return 0;
}
