// platform::foundation::PropertyList: values as XML or binary property lists, and back.
#pragma once

#include "platform/Foundation/PlistNode.h"
#include "platform/Foundation/Result.h"
#include "platform/Foundation/Value.h"

#include <span>

namespace platform::foundation {

// Property lists carry booleans, numbers, strings, data, dates, arrays and
// dictionaries with string keys. Integers are signed 64-bit; reading gives
// SInt64 numbers for integers and Float64 numbers for reals, as the platform
// does. XML keeps dates to the second (the second they lie in); binary to the
// microsecond.
class PropertyList {
public:
    // Null, sets, URLs, errors, non-string keys, strings holding a NUL
    // character, integers above INT64_MAX and dates beyond what libplist
    // keeps (about 1933 to 2069) are errors (kCocoaErrorDomain, kPropertyListWriteInvalidError).
    [[nodiscard]] static Result<Data> write(const Value& value, PropertyListFormat format);
    // Reads either format; `format` receives the one found. Malformed bytes,
    // invalid UTF-8, keyed-archive references or nesting beyond
    // kMaxNestingDepth are errors (kCocoaErrorDomain, kPropertyListReadCorruptError).
    [[nodiscard]] static Result<Value> read(std::span<const uint8_t> bytes, PropertyListFormat* format = nullptr);
    [[nodiscard]] static Result<Value> read(const Data& data, PropertyListFormat* format = nullptr)
    {
        return read(data.bytes(), format);
    }

    // The conversions the keyed archive builds on: one node of a tree, or the
    // tree below a node. fromNode() refuses UID nodes.
    [[nodiscard]] static Result<PlistNode> toNode(const Value& value, PropertyListFormat format);
    [[nodiscard]] static Result<Value> fromNode(plist_t node);

    // Dates as libplist keeps them: whole seconds and microseconds.
    [[nodiscard]] static Result<PlistNode> dateNode(const Date& date, PropertyListFormat format);
    static Date dateOfNode(plist_t node);
};

} // namespace platform::foundation
