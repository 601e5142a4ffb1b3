// RegistryStatesFuzzer: any bytes as a registrar's reply of states; every state the registry takes must hold what
// its mirror updates read without further checks.
#include "HDXGraphRegistry.h"

#include "platform/Foundation/KeyedUnarchiver.h"

#include <cstdlib>

using platform::foundation::Value;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto reply = platform::foundation::KeyedUnarchiver::unarchivedValue(
        std::span<const uint8_t>(data, size), platform::foundation::KeyedUnarchiver::propertyListClasses());
    const Value* states = reply ? reply->find("states") : nullptr;
    if (!states || !states->isArray())
        return 0;
    for (const Value& state : *states->array()) {
        if (!HDXGraphRegistry::isRegistryStateValid(&state))
            continue;
        for (const char* list : {"receivers", "senders"}) {
            const Value* entries = state.find(list);
            if (!entries)
                continue;
            for (const Value& entry : *entries->array()) {
                const Value* uid = entry.find("uid");
                const Value* address = entry.find("address");
                if (!uid || !uid->string() || !address || !address->string() || !entry.dictionary())
                    std::abort();
            }
        }
    }
    return 0;
}
