// HotKeyComboArchive: the size bound, the property-list unarchiver and the combination's own reader.
#include "HotKeyComboArchive.h"

#include <string>

#include "MWDictionaryUnarchiving.h"
#include "platform/Foundation/FoundationErrors.h"
#include "platform/Foundation/KeyedArchiver.h"

using namespace platform::foundation;

platform::Result<Data> archivedPlistRepresentation(const MWHotKeyCombo& combo)
{
    Value plist = combo.plistRepresentation();
    // The reader accepts only a dictionary at the root, so any other form is archived as an empty
    // dictionary.
    if (!plist.dictionary())
        plist = Value(Dictionary());
    return KeyedArchiver::archivedData(plist);
}

platform::Result<std::optional<MWHotKeyCombo>> hotKeyComboFromArchivedData(const Data& data)
{
    // Tested before any decoding, so the work an oversized archive could cause is never begun. The
    // bound itself is allowed: 16384 bytes pass, 16385 are refused.
    if (data.size() > kMaxHotKeyComboArchiveSize)
        return platform::Error {kCocoaErrorDomain, kCoderReadCorruptError,
            "the hot-key archive holds " + std::to_string(data.size()) + " bytes, more than a combination takes"};
    platform::Result<Dictionary> plist = vlUnsecureUnarchivedFromData(data);
    if (!plist)
        return plist.error();
    return MWHotKeyCombo::hotKeyComboFromPlistRepresentation(Value(std::move(*plist)));
}
