// platform::foundation::KeyedUnarchiver: values out of keyed archives, decoding only the classes a caller allows.
#pragma once

#include "platform/Foundation/Result.h"
#include "platform/Foundation/Value.h"

#include <span>
#include <string>
#include <vector>

namespace platform::foundation {

// Reads the layout KeyedArchiver writes (binary or XML property lists) and
// the platform's archives of the same classes, mutable kinds included:
// NSDictionary, NSArray, NSSet, NSOrderedSet, NSString, NSNumber, NSData,
// NSDate, NSNull, NSURL and NSError.
//
// Decoding is secure: every object, at every depth, must be of a class in the
// caller's allow-list or a subclass of one (NSMutableArray passes for NSArray;
// "NSObject" admits every class above). The class is the one this reader
// implements for the archive's "$classname"; the archive's own "$classes"
// list is not trusted.
//
// Errors (kCocoaErrorDomain): kCoderReadCorruptError for malformed archives
// (bad or dangling references, cycles, nesting beyond kMaxNestingDepth,
// unknown classes, fields of the wrong type) and for classes outside the
// allow-list; kCoderValueNotFoundError when the archive has no root object.
class KeyedUnarchiver {
public:
    [[nodiscard]] static Result<Value> unarchivedValue(std::span<const uint8_t> bytes,
        const std::vector<std::string>& allowedClasses);
    [[nodiscard]] static Result<Value> unarchivedValue(const Data& data, const std::vector<std::string>& allowedClasses)
    {
        return unarchivedValue(data.bytes(), allowedClasses);
    }

    // The classes of property-list values: NSArray, NSData, NSDate,
    // NSDictionary, NSNull, NSNumber, NSSet, NSString.
    static const std::vector<std::string>& propertyListClasses();
};

} // namespace platform::foundation
