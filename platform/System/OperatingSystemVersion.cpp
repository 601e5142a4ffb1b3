// platform::system::OperatingSystemVersion: the environment's or a set version, behind a lock.
#include "platform/System/OperatingSystemVersion.h"

#include <charconv>
#include <cstdlib>
#include <mutex>

namespace platform::system {

const OperatingSystemVersion OperatingSystemVersion::kDefault {26, 0, 0};

namespace {

std::mutex s_lock;
std::optional<OperatingSystemVersion> s_override;   // Guarded by s_lock.

OperatingSystemVersion environmentVersion()
{
    static const OperatingSystemVersion version = [] {
        const char* text = std::getenv("TONARA_OS_VERSION");
        if (text)
            if (auto parsed = OperatingSystemVersion::fromString(text))
                return *parsed;
        return OperatingSystemVersion::kDefault;
    }();
    return version;
}

} // namespace

OperatingSystemVersion OperatingSystemVersion::current()
{
    {
        std::lock_guard lock(s_lock);
        if (s_override)
            return *s_override;
    }
    return environmentVersion();
}

void OperatingSystemVersion::setCurrent(std::optional<OperatingSystemVersion> version)
{
    std::lock_guard lock(s_lock);
    s_override = version;
}

std::optional<OperatingSystemVersion> OperatingSystemVersion::fromString(std::string_view text)
{
    int components[3] = {0, 0, 0};
    size_t count = 0;
    const char* cursor = text.data();
    const char* end = text.data() + text.size();
    while (true) {
        if (count == 3 || cursor == end || *cursor < '0' || *cursor > '9')
            return std::nullopt;
        auto [next, error] = std::from_chars(cursor, end, components[count]);
        if (error != std::errc())
            return std::nullopt;
        ++count;
        cursor = next;
        if (cursor == end)
            break;
        if (*cursor != '.')
            return std::nullopt;
        ++cursor;
    }
    return OperatingSystemVersion {components[0], components[1], components[2]};
}

std::string OperatingSystemVersion::description() const
{
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

bool OperatingSystemVersion::isAtLeast(int major, int minor, int patch)
{
    return current() >= OperatingSystemVersion {major, minor, patch};
}

} // namespace platform::system
