// SourceOptionsRegistry: per-source options kept in the user defaults under "sourceOptions".
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/Defaults/UserDefaults.h"

// "sourceOptions" holds one dictionary per source uid. It is read once, the
// first time it is needed (entries that are not dictionaries are dropped
// then), and kept: later reads answer from what was kept and every write
// stores the whole dictionary back, so an entry dropped at the read is gone
// from the defaults at the first write too. Changes others make to the
// defaults afterwards are not seen. Any thread: the registry's lock covers
// every read and each read-modify-write, the load and the store included,
// and nothing but the defaults is called under it.
class SourceOptionsRegistry {
public:
    static constexpr const char* kDefaultsKey = "sourceOptions";
    static constexpr const char* kFallbackCaptureMode = "fallbackCaptureMode";
    static constexpr const char* kSuiteName = "com.velmora.Tonara";

    // The stored Boolean, else `defaultValue` (no entry, no such option, or a value of another type).
    static bool fallbackCaptureMode(const std::string& sourceUID, bool defaultValue);
    static void setFallbackCaptureMode(bool value, const std::string& sourceUID);
    // Stores the option only when the source has none yet, of any type (the older record key).
    static void setFallbackCaptureModeIfAbsent(bool value, const std::string& sourceUID);

private:
    static std::shared_ptr<platform::defaults::UserDefaults> defaults();
    static void store(bool value, const std::string& sourceUID, bool onlyWhenAbsent);
};
