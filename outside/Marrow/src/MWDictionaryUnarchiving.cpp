// MWDictionaryUnarchiving: the property-list allow-list, then the root's kind.
#include "MWDictionaryUnarchiving.h"

#include "platform/Foundation/FoundationErrors.h"
#include "platform/Foundation/KeyedUnarchiver.h"

using namespace platform::foundation;

platform::Result<Dictionary> vlUnsecureUnarchivedFromData(const Data& data)
{
    auto root = KeyedUnarchiver::unarchivedValue(data, KeyedUnarchiver::propertyListClasses());
    // The unarchiver's own error is passed on unchanged; the one built below covers just an
    // archive that decodes well but has, say, an array at its root.
    if (!root)
        return root.error();
    const Dictionary* dictionary = root->dictionary();
    if (!dictionary)
        return platform::Error {kCocoaErrorDomain, kCoderReadCorruptError, "the archive's root object is no dictionary"};
    // Returned by value, since root is local to this call.
    return *dictionary;
}
