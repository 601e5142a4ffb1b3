// SourceOptionsRegistry: per-source options kept in the user defaults under "sourceOptions".
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/Defaults/UserDefaults.h"

// "sourceOptions" holds one dictionary per source uid. Any thread: the
// registry's lock covers each read-modify-write of the whole dictionary.
class SourceOptionsRegistry {
public:
    static constexpr const char* kDefaultsKey = "sourceOptions";
    static constexpr const char* kFallbackCaptureMode = "fallbackCaptureMode";
    static constexpr const char* kSuiteName = "com.velmora.Tonara";

    static bool fallbackCaptureMode(const std::string& sourceUID, bool defaultValue);
    static void setFallbackCaptureMode(bool value, const std::string& sourceUID);
    // Stores the option only when the source has none yet (the older record key).
    static void setFallbackCaptureModeIfAbsent(bool value, const std::string& sourceUID);

private:
    static std::shared_ptr<platform::defaults::UserDefaults> defaults();
    static std::mutex& lock();
};
