// TNProxyPlayerLaunchConfig: what the application tells one proxy player helper on its command line.
#pragma once

// The helper's one argument is this record as compact JSON (keys in field
// order, looked up by name when read), in standard padded base64 without
// line breaks. Any process of the user can start the helper, so the argument
// is outside input: the text is bounded, the base64 strict, every key
// required with its type, and the counts bounded before anything is made
// from them. Plain value; any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "HDXDeviceCodable.h"
#include "platform/Foundation/Result.h"

inline constexpr size_t kTNProxyPlayerMaxArgumentBytes = 1 << 20;
inline constexpr uint32_t kTNProxyPlayerMaxFrameCount = 16384;
inline constexpr uint32_t kTNProxyPlayerMaxChannelCount = 64;
inline constexpr double kTNProxyPlayerMinSampleRate = 1000;
inline constexpr double kTNProxyPlayerMaxSampleRate = 768000;

struct TNProxyPlayerLaunchConfig {
    int32_t parentProcessID = 0;
    std::string graphUID;
    std::string receiverNodeUID;
    std::string sinkNodeUID;
    HDXDeviceCodable playerDevice;
    uint32_t frameCount = 0;
    double sampleRate = 0;
    uint32_t channelCount = 0;

    // An error only for a rate JSON cannot write (NaN, infinite).
    [[nodiscard]] platform::Result<std::string> json() const;
    // Refuses bad JSON, anything but an object, a missing key, a value of the
    // wrong type, and counts or a rate outside the bounds above.
    [[nodiscard]] static platform::Result<TNProxyPlayerLaunchConfig> decode(std::string_view json);

    [[nodiscard]] platform::Result<std::string> argument() const;
    [[nodiscard]] static platform::Result<TNProxyPlayerLaunchConfig> fromArgument(std::string_view argument);

    bool operator==(const TNProxyPlayerLaunchConfig&) const = default;
};
