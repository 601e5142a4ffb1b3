// LockedSettingsRecordFuzzer: property-list bytes as a device's stored record of locked settings, which any process
// of the user may have written: read whole or refused whole, and each setting's entry, switch and value read from it.
#include "LockedSettings.h"
#include "platform/Foundation/Check.h"
#include "platform/Foundation/PropertyList.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    platform::Result<platform::foundation::Value> stored = platform::foundation::PropertyList::read(std::span<const uint8_t>(data, size));
    if (!stored)
        return 0;
    std::optional<platform::foundation::Dictionary> record = lockedSettingsRecordFrom(*stored);
    if (!record)
        return 0;
    for (const auto& entry : *record)
        platform::check(entry.key.isString() && entry.value.isDictionary(), "a record of another shape was read as one");
    for (LockedSettings setting : allLockedSettings) {
        const platform::foundation::Dictionary entry = lockedSettingEntry(*record, setting);
        (void)isLockedEntry(entry);
        if (std::optional<LockedSettingValue> value = lockedEntryValue(entry, setting)) {
            const bool kindMatches = setting == LockedSettings::muted ? std::holds_alternative<bool>(*value)
                : setting == LockedSettings::source                   ? std::holds_alternative<std::string>(*value)
                                                                      : std::holds_alternative<double>(*value);
            platform::check(kindMatches, "a locked value of another kind than its setting's");
            // The value goes back into the record as it was read.
            platform::check(lockedSettingValue(storedValue(*value), setting).has_value(), "a locked value that does not read back");
            (void)description(*value);
        }
    }
    return 0;
}
