// NSUserDefaults+VLAU: the settings suite every process of the user shares for Audio Units.
#pragma once

#include "platform/Defaults/UserDefaults.h"

#include <memory>

inline constexpr const char* kVLAUSuiteName = "com.velmora.audiounit";
inline constexpr const char* kVLAUStoredValuesKey = "AUStoredValues";
inline constexpr const char* kVLAUConfigsKey = "AUConfigs";
inline constexpr const char* kVLAUPresetsKey = "AUPresets";

// The suite "com.velmora.audiounit" in the user's settings directory.
std::shared_ptr<platform::defaults::UserDefaults> NSUserDefaults_audioUnitSuite();
