// Bundle identifiers the engine treats apart: conferencing processes and the applications that need a stereo mix-down.
#pragma once

#include <string>
#include <unordered_set>

#include "platform/System/OperatingSystemVersion.h"

// "com.apple.ScreenSharing", "com.apple.RemoteDesktop", "com.apple.FaceTime", "com.apple.mobilephone", "com.apple.Home".
const std::unordered_set<std::string>& AVConferencedRelatedBundleIds();
// Chosen once, on first use, by the system version then current
// (stereoMixDownBundleIDsFor), and kept for the process.
const std::unordered_set<std::string>& stereoMixDownBundleIDs();
// Before 26 none; on 26.0 the calling and conferencing applications; from 26.1 only the control centre.
std::unordered_set<std::string> stereoMixDownBundleIDsFor(const platform::system::OperatingSystemVersion& version);
