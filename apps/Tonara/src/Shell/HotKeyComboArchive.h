// HotKeyComboArchive: a hot-key combination as the keyed archive its hot key keeps in defaults.
#pragma once

// The archive holds the combination's property-list dictionary. Defaults are
// open to every process of the user, so reading accepts only an archive of at
// most kMaxHotKeyComboArchiveSize bytes whose objects are all property-list
// values under a dictionary; an archive naming any other class is refused
// before anything of it is made. Callers treat every error as an absent
// combination. Any thread.
//
//     auto data = archivedPlistRepresentation(combo);
//     auto again = hotKeyComboFromArchivedData(*data);   // *again == combo

#include <cstddef>
#include <optional>

#include "MWHotKeyCombo.h"
#include "platform/Foundation/Data.h"
#include "platform/Foundation/Result.h"

// Far above what any combination's archive takes, in either property-list format.
inline constexpr size_t kMaxHotKeyComboArchiveSize = 16 * 1024;

// An archiving error is handed back as it is.
[[nodiscard]] platform::Result<platform::foundation::Data> archivedPlistRepresentation(const MWHotKeyCombo& combo);

// Nothing for a well-formed dictionary that makes no combination. Errors
// (kCocoaErrorDomain, kCoderReadCorruptError): an archive too large, malformed,
// naming a class outside the property-list classes, or whose root is no
// dictionary; kCoderValueNotFoundError for one without a root.
[[nodiscard]] platform::Result<std::optional<MWHotKeyCombo>> hotKeyComboFromArchivedData(
    const platform::foundation::Data& data);
