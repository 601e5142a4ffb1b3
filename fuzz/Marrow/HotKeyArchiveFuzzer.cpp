// HotKeyArchiveFuzzer: any bytes as a stored hot-key archive; a combination read from one stores and reads back equal.
#include "MWDictionaryUnarchiving.h"
#include "MWHotKeyCombo.h"

#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/Foundation/KeyedArchiver.h"

using namespace platform::foundation;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto plist = vlUnsecureUnarchivedFromData(Data(std::span<const uint8_t>(data, size)));
    if (!plist)
        return 0;
    const auto combo = MWHotKeyCombo::hotKeyComboFromPlistRepresentation(Value(*plist));
    if (!combo)
        return 0;
    auto archive = KeyedArchiver::archivedData(combo->plistRepresentation());
    if (!archive)
        std::abort();
    auto again = vlUnsecureUnarchivedFromData(*archive);
    if (!again || MWHotKeyCombo::hotKeyComboFromPlistRepresentation(Value(*again)) != combo)
        std::abort();
    return 0;
}
