// VLAURemoteViewBridgeChange: one change of the mirrored dictionary as it crosses the connection.
#pragma once

#include "VLAURemoteViewCoding.h"

#include <string>

// A value. A null value is a removal. Any thread.
struct VLAURemoteViewBridgeChange {
    static constexpr const char* className = "VLAURemoteViewBridgeChange";

    std::string key;
    platform::foundation::Value value;
    bool originatesLocally = false;

    platform::foundation::Value encode() const;
    // The value is decoded against `valueClasses`, the classes the message
    // admits for its argument. A change without a string key is refused.
    [[nodiscard]] static platform::Result<VLAURemoteViewBridgeChange> decode(const platform::foundation::Value& value,
        const VLAURemoteViewClassSet& valueClasses);

    bool operator==(const VLAURemoteViewBridgeChange&) const = default;
};
