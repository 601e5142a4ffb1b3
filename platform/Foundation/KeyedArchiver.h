// platform::foundation::KeyedArchiver: values as keyed archives in the platform's layout.
#pragma once

#include "platform/Foundation/PlistNode.h"
#include "platform/Foundation/Result.h"
#include "platform/Foundation/Value.h"

namespace platform::foundation {

// The layout other processes and the platform's tools read: a property list
// {"$archiver": "NSKeyedArchiver", "$version": 100000, "$top": {"root": UID},
// "$objects": ["$null", ...]}, where strings, numbers, booleans and data sit
// in $objects as they are, and every other object is a dictionary with a
// "$class" reference to a {"$classname", "$classes"} entry and its fields
// (NS.keys and NS.objects, NS.time, NS.base and NS.relative, NSDomain,
// NSCode and NSUserInfo) as references. Equal strings and classes are stored
// once. Null is archived as an NSNull object.
class KeyedArchiver {
public:
    // A binary property list unless told otherwise. Nesting beyond
    // kMaxNestingDepth is an error (kCocoaErrorDomain, kCoderInvalidValueError).
    [[nodiscard]] static Result<Data> archivedData(const Value& root,
        PropertyListFormat format = PropertyListFormat::Binary);
};

} // namespace platform::foundation
