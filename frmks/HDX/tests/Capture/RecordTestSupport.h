// RecordTestSupport: archives changed key by key, and sources told apart by uid, for the tests of archived records.
#pragma once

#include "HDXSource.h"

#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/Value.h"

#include <optional>

namespace record_test {

// `archive` with `key` set to `value`, or removed for nothing.
inline platform::foundation::Dictionary with(platform::foundation::Dictionary archive, const char* key,
    std::optional<platform::foundation::Value> value)
{
    if (value)
        archive.set(platform::foundation::Value(key), *value);
    else
        archive.remove(platform::foundation::Value(key));
    return archive;
}

inline HDXSource sourceWithUID(const char* uid)
{
    HDXSource source;
    source.setUID(uid);
    return source;
}

} // namespace record_test
