// EntityIDRecordsFuzzer: any bytes as a saved identifier string of each kind; what decodes writes back as text that
// decodes to the same identifier.
#include "EntityIDRecords.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

template<typename ID>
void roundTrip(std::string_view text)
{
    platform::Result<ID> decoded = decodeEntityID<ID>(text);
    if (!decoded)
        return;
    platform::Result<ID> again = decodeEntityID<ID>(encodeEntityID(*decoded));
    if (!again || !(*again == *decoded))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    roundTrip<SourceAppEntityID>(text);
    roundTrip<EffectAppEntityID>(text);
    roundTrip<DeviceAppEntityID>(text);
    roundTrip<PresetAppEntityID>(text);
    roundTrip<EffectParameterEntityID>(text);
    return 0;
}
