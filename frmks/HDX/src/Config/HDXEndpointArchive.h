// HDXEndpointArchive: the archive fields and texts that sources and players share.
#pragma once

#include "HDXChannelMap.h"
#include "HDXDeviceReference.h"

#include "platform/Foundation/Result.h"
#include "platform/Foundation/Value.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A source and a player both open their archives with a version, a uid, a
// channel map and a device reference; they differ in the map's direction and
// in the keys that follow. Stateless.
class HDXEndpointArchive {
public:
    enum class Direction { Input, Output };

    struct Header {
        std::string uid;
        HDXChannelMapPtr channelMap;
        HDXDeviceReference deviceReference;
    };

    // Reads "vn", "uid", "map" and "dref" in that order; the error
    // (HDXErrorDomain) names the first key that failed.
    [[nodiscard]] static platform::Result<Header> readHeader(const platform::foundation::Value* archive,
        Direction direction);

    static bool isUIDValid(const platform::foundation::Value* value);
    // Nothing unless `value` is a text that passes the reference's own validity test.
    static std::optional<HDXDeviceReference> deviceReference(const platform::foundation::Value* value);

    // A mode as descriptions show it: "active" reads "Active".
    static std::string capitalised(std::string text);
    static std::string joined(const std::vector<std::string>& parts, std::string_view separator);
};
