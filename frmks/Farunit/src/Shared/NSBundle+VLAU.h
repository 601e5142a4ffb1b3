// NSBundle+VLAU: the bundle identifier the process started with.
#pragma once

#include <functional>
#include <optional>
#include <string>

// Any thread. On first read the main bundle's identifier (none when it has
// none) is taken once for the process; later reads answer that value even
// when the main bundle reports another, until someone assigns one.
std::optional<std::string> NSBundle_launchBundleIdentifier();
void NSBundle_setLaunchBundleIdentifier(std::optional<std::string> identifier);

// Where the main bundle's identifier comes from; Linux processes have no
// bundle, so none unless the application or a test installs a look-up.
void VLAUSetMainBundleIdentifierLookup(std::function<std::optional<std::string>()> lookup);
// The main bundle's identifier now, through that look-up.
std::optional<std::string> VLAUMainBundleIdentifier();
