// TNAudioSystemSettingsOrderFuzzer: the system's audio settings file, read for the device order of each direction.
#include "TNAudioSystemSettingsOrder.h"

#include "platform/Foundation/Check.h"

#include <cstdint>
#include <span>
#include <unordered_set>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (const char* entry : {"input", "output", "system output"}) {
        auto uids = TNAudioPreferredDeviceUIDs(std::span<const uint8_t>(data, size), entry);
        std::unordered_set<std::string> seen(uids.begin(), uids.end());
        platform::check(seen.size() == uids.size(), "each UID is listed once");
    }
    return 0;
}
