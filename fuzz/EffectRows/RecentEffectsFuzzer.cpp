// RecentEffectsFuzzer: the text stored as the picker's recent effects. Text is refused or read as uids, and the uids
// read are written back as text that reads as the same uids.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "EffectMenu.h"
#include "platform/Foundation/Check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto uids = EffectMenu::decodeRecents(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!uids)
        return 0;
    platform::check(EffectMenu::decodeRecents(EffectMenu::encodeRecents(*uids)) == uids, "recent uids changed when written back");
    return 0;
}
