// MWDictionaryUnarchiving: a dictionary of property-list values out of a keyed archive made without secure coding.
#pragma once

// Archives written without secure coding (hot-key combinations among them)
// are read back here through the secure unarchiver all the same: only
// property-list classes (dictionaries, arrays, sets, strings, numbers, data,
// dates, null) are decoded, at every depth, so an archive naming any other
// class is refused before anything of it is made. Any thread.
//
//     auto plist = vlUnsecureUnarchivedFromData(stored);
//     if (!plist) ... plist.error().message says why ...

#include "platform/Foundation/Data.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/Result.h"

// The archive's root dictionary. Errors (kCocoaErrorDomain):
// kCoderReadCorruptError for a malformed archive, for a class outside the
// property-list classes (the message names it) and for a root that is no
// dictionary; kCoderValueNotFoundError for an archive without a root.
[[nodiscard]] platform::Result<platform::foundation::Dictionary> vlUnsecureUnarchivedFromData(
    const platform::foundation::Data& data);
