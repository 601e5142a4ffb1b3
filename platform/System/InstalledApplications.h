// platform::system::InstalledApplications: the workspace's look-up of an installed application by bundle identifier.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::system {

// Linux keeps no register of application bundles: the answers come from a
// table that an installer or a test fills, and nothing is installed by
// default. Any thread.
class InstalledApplications {
public:
    // The installed application's bundle path, or nothing.
    static std::optional<std::string> pathForBundleIdentifier(std::string_view bundleIdentifier);
    // Registers (or, with nothing, forgets) the application of that identifier.
    static void setPath(std::string_view bundleIdentifier, std::optional<std::string> path);
    static void clear();

    InstalledApplications() = delete;
};

} // namespace platform::system
