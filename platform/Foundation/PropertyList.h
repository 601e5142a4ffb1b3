// platform::foundation::PropertyList: values as XML or binary property lists, and back.
#pragma once

#include "platform/Foundation/PlistNode.h"
#include "platform/Foundation/Result.h"
#include "platform/Foundation/Value.h"

#include <span>

namespace platform::foundation {

// Property lists carry booleans, numbers, strings, data, dates, arrays and
// dictionaries with string keys. Reading gives SInt64 numbers for integers
// and Float64 numbers for reals, as the platform does. Integers run from
// INT64_MIN to UINT64_MAX: those above INT64_MAX are unsigned numbers
// (Number::isUnsigned()), written in XML as their unsigned decimal and in
// binary as 16-byte integers, as the platform and libplist write and read
// them (the JSON reader keeps them the same way). Reals beyond the double
// range read as infinities, those too small for it as zeros, each with its
// sign. XML keeps dates to the second (the second they lie in); binary to
// the microsecond.
class PropertyList {
public:
    // Null, sets, URLs, errors, non-string keys, strings holding a NUL
    // character and dates beyond what libplist keeps (about 1933 to 2069)
    // are errors (kCocoaErrorDomain, kPropertyListWriteInvalidError).
    [[nodiscard]] static Result<Data> write(const Value& value, PropertyListFormat format);
    // Reads either format; `format` receives the one found. XML dates may
    // leave out their smaller units, from the seconds up to the month
    // ("2011-01-01", "2011-01-01T12Z"): missing time units read as zero and
    // a missing month or day as the first; "Z" ends every form with a time. Malformed bytes, invalid
    // UTF-8, integers outside INT64_MIN to UINT64_MAX, keyed-archive
    // references or nesting beyond kMaxNestingDepth are errors
    // (kCocoaErrorDomain, kPropertyListReadCorruptError).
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

    // Integers as libplist keeps them: 64 bits, read as signed unless the
    // node says unsigned, as only one made here or read from a file can.
    [[nodiscard]] static Result<PlistNode> unsignedIntegerNode(uint64_t value);
    static bool isUnsignedIntegerNode(plist_t node);
};

} // namespace platform::foundation
