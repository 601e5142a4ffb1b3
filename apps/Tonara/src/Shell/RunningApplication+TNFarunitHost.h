// isFarunitHost: whether a running application is the out-of-process Audio Unit host.
#pragma once

#include <string_view>

#include "platform/AppKit/RunningApplication.h"

// The host's bundle identifier; its helpers carry it as their prefix.
inline constexpr std::string_view kFarunitHostBundleIdentifier = "com.velmora.FarunitHost";

inline bool isFarunitHost(const platform::appkit::RunningApplication& application)
{
    return application.bundleIdentifier().starts_with(kFarunitHostBundleIdentifier);
}
