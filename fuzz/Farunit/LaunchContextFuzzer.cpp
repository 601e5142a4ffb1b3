// LaunchContextFuzzer: a unit host's launch context as its command line or an XPC push gives it, and a stored
// host service label read back into its key.
#include "FarunitClient.h"
#include "VLAUHostLaunchContext.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (auto context = VLAUHostLaunchContext::fromEncodedValue(text)) {
        // What decodes encodes again, to an equal context.
        auto encoded = context->encodedValue();
        if (!encoded || VLAUHostLaunchContext::fromEncodedValue(*encoded) != context)
            __builtin_trap();
        (void)context->identityKey();
    }
    // The same bytes as arguments split at NUL, as a command line gives them.
    std::vector<std::string> arguments;
    size_t start = 0;
    for (size_t at = 0; at <= text.size(); ++at) {
        if (at == text.size() || text[at] == '\0') {
            arguments.push_back(text.substr(start, at - start));
            start = at + 1;
        }
    }
    (void)VLAUHostLaunchContext::fromArguments(arguments);
    if (auto key = FarunitClient::hostServiceKeyFromLabel(text)) {
        (void)FarunitClient::sanitizedLabelComponent(key->groupIdentifier);
        (void)FarunitClient::descriptorHint(key->groupIdentifier, key->groupingMode);
    }
    (void)FarunitClient::clientPathHashFromLabel(text);
    (void)FarunitClient::isHostServiceLabel(text);
    return 0;
}
