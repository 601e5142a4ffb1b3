// AutostartEntryFuzzer: any text as an autostart desktop entry; a later entry group that hides it always wins.
#include "MWLoginItems.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)MWAutostartEntryStarts(text);
    // Whatever came before, a removed entry is no login item.
    const std::string hidden = std::string(text) + "\n[Desktop Entry]\nHidden=true\n";
    if (MWAutostartEntryStarts(hidden))
        std::abort();
    return 0;
}
