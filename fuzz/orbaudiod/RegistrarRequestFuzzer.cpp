// RegistrarRequestFuzzer: any bytes as the data of a registrar request: an address (5800, 5801) or a state (5803).
#include "Archive.h"
#include "GraphRegistrar.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::span<const uint8_t> bytes(data, size);
    if (auto address = orbaudiod::registrarAddress(bytes)) {
        // The address is everything before the one NUL, which ends the data.
        if (address->size() + 1 != size || std::memchr(address->data(), 0, address->size()))
            std::abort();
    }
    if (auto body = orbaudiod::readBody(bytes)) {
        const platform::foundation::Value* state = body->find("state");
        if (state && state->isDictionary())
            (void)state->description();
    }
    return 0;
}
