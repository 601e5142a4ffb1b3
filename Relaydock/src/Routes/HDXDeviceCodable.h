// HDXDeviceCodable: the value that carries a device across processes, as its archive and its name.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Foundation/Result.h"
#include "platform/Foundation/Value.h"

class HDXDevice;

inline constexpr const char* RLYDecodingErrorDomain = "NSCocoaErrorDomain";
inline constexpr int64_t RLYDecodingErrorCode = 4864;   // The coder's "data corrupted" code.

// Plain value; any thread. Its JSON form is {"data": Base64 of the archive,
// "name": the name}, the name left out when absent.
struct HDXDeviceCodable {
    std::vector<uint8_t> data;            // The device manager's archive of the device.
    std::optional<std::string> name;      // The device's name without this process's " [name]".

    // The carrier of `device`; an error when the manager has no archive for it.
    [[nodiscard]] static platform::Result<HDXDeviceCodable> fromDevice(const HDXDevice& device);
    // The device the archive names; an error (never a missing device) when the
    // device manager cannot read it.
    [[nodiscard]] platform::Result<std::shared_ptr<HDXDevice>> toHDXDevice() const;
    // The name, else the display name of the rebuilt device, else "Unknown Device".
    std::string description() const;

    platform::foundation::Value jsonValue() const;
    // Refuses a value without "data", "data" that is no Base64, or a "name" that is no text or null.
    [[nodiscard]] static platform::Result<HDXDeviceCodable> fromJSONValue(const platform::foundation::Value& value);

    bool operator==(const HDXDeviceCodable&) const = default;
    size_t hash() const;
};

template<>
struct std::hash<HDXDeviceCodable> {
    size_t operator()(const HDXDeviceCodable& carrier) const { return carrier.hash(); }
};

// The decoder's error for a value that cannot be read, naming where.
platform::Error RLYDecodingError(const std::string& message);
