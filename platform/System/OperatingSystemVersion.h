// platform::system::OperatingSystemVersion: the system version that version-dependent rules consult, settable for tests.
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace platform::system {

// The version the desktop platform would report (major.minor.patch). Linux has
// no such number, so the value is ours to choose: $TONARA_OS_VERSION when it
// parses, otherwise kDefault. Tests and tools replace it with setCurrent().
// Any thread.
struct OperatingSystemVersion {
    int major = 0;
    int minor = 0;
    int patch = 0;

    // The newest behaviour is the default for real runs.
    static const OperatingSystemVersion kDefault;

    static OperatingSystemVersion current();
    // Replaces the current version; nothing restores the environment's (or the default) one.
    static void setCurrent(std::optional<OperatingSystemVersion> version);

    // "15.2" or "26.0.1": one to three "."-separated decimal components; nothing otherwise.
    static std::optional<OperatingSystemVersion> fromString(std::string_view text);
    std::string description() const;

    // Whether the current version is `major.minor.patch` or later.
    static bool isAtLeast(int major, int minor = 0, int patch = 0);

    auto operator<=>(const OperatingSystemVersion&) const = default;
};

} // namespace platform::system
