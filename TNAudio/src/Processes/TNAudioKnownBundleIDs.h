// Bundle identifiers the engine treats apart: conferencing processes and the applications that need a stereo mix-down.
#pragma once

#include <string>
#include <unordered_set>

// "com.apple.ScreenSharing", "com.apple.RemoteDesktop", "com.apple.FaceTime", "com.apple.mobilephone", "com.apple.Home".
const std::unordered_set<std::string>& AVConferencedRelatedBundleIds();
// Chosen once, by the system version: before 26 none; on 26.0 the calling
// and conferencing applications; from 26.1 only the control centre.
const std::unordered_set<std::string>& stereoMixDownBundleIDs();
