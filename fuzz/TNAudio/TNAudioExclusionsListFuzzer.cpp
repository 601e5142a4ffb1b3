// TNAudioExclusionsListFuzzer: a stored list of excluded applications as a defaults file could hold it, read and written back.
#include "TNAudioStoredApplicationList.h"

#include "platform/Foundation/Check.h"
#include "platform/Foundation/PropertyList.h"

#include <cstdint>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto value = platform::foundation::PropertyList::read(std::span<const uint8_t>(data, size));
    if (!value)
        return 0;
    auto references = TNAudioReferencesFromStoredList(&value.value());
    if (!references)
        return 0;
    // What is read is written back, and reads back as the same applications.
    auto stored = TNAudioStoredListOf(*references);
    auto again = TNAudioReferencesFromStoredList(&stored);
    platform::check(again && again->size() <= references->size(), "a written list reads back");
    for (const auto& reference : *again) {
        bool found = false;
        for (const auto& original : *references)
            found = found || MWApplicationReference::Equal()(reference, original);
        platform::check(found, "an application reads back as itself");
    }
    return 0;
}
