// EndToEndTesting: what the end-to-end suites share: the scratch settings the application's program inherits and
// the waits for a level heard on a simulated device, and the reading of the application's meter.
#pragma once

#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "apps/Tonara/demo/EndToEndSteps.h"
#include "frmks/Kestrel2/tests/KSAudiodClientTestSupport.h"

namespace endtoend {

// A scratch folder for the application's settings and defaults, named in the environment its program inherits.
class ScratchSettings {
public:
    ScratchSettings()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tonara-end-to-end.XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            m_path = pattern;
        setenv("TONARA_SETTINGS_DIR", (m_path / "settings").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (m_path / "config").c_str(), 1);
    }
    ~ScratchSettings()
    {
        unsetenv("TONARA_SETTINGS_DIR");
        unsetenv("XDG_CONFIG_HOME");
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    ScratchSettings(const ScratchSettings&) = delete;
    ScratchSettings& operator=(const ScratchSettings&) = delete;

private:
    std::filesystem::path m_path;
};

// The level a meter reading gives ("ok -8.5"), kUnchecked for an answer of another form ("ok settling").
inline double meterLevel(const std::string& answer)
{
    if (answer.rfind("ok ", 0) != 0)
        return kUnchecked;
    char* end = nullptr;
    const double level = std::strtod(answer.c_str() + 3, &end);
    return end == answer.c_str() + 3 || *end ? kUnchecked : level;
}

// Whether the device comes to play `frequency` at `level` ± `tolerance` within the patience, from one run only (its
// own, or one aggregate over it); the level heard farthest from `level` goes into `last`.
inline bool comesTo(const char* device, double frequency, double level, double tolerance, double& last,
    std::chrono::milliseconds patience = std::chrono::seconds(15))
{
    return KSAudiodClientTestSupport::eventually([&] {
        int heard = 0;
        double farthest = -1;
        last = kSilent;
        for (const double each : levelsHeardOn(device, frequency)) {
            if (each < kSilentBelow)
                continue;
            ++heard;
            if (std::fabs(each - level) > farthest) {
                farthest = std::fabs(each - level);
                last = each;
            }
        }
        // A second run carrying the tone is the sound played twice, each copy perhaps at its level.
        return heard == 1 && farthest <= tolerance;
    }, patience);
}

inline bool fallsSilent(const char* device, double frequency, double& last, std::chrono::milliseconds patience = std::chrono::seconds(15))
{
    return KSAudiodClientTestSupport::eventually([&] {
        last = heardOn(device, frequency);
        return last < -60;
    }, patience);
}

} // namespace endtoend
