// OperatingSystemVersionFuzzer: the system version a user sets in TONARA_OS_VERSION.
#include "platform/System/OperatingSystemVersion.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using platform::system::OperatingSystemVersion;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto version = OperatingSystemVersion::fromString(text);
    if (!version)
        return 0;
    // What is accepted is three non-negative numbers that print and read back as themselves.
    if (version->major < 0 || version->minor < 0 || version->patch < 0)
        __builtin_trap();
    auto again = OperatingSystemVersion::fromString(version->description());
    if (!again || !(*again == *version))
        __builtin_trap();
    return 0;
}
