// MWAppThemeCenter: the application's theme and accent colours, kept where the application says.
#pragma once

// One centre per process. The current theme lives in a defaults suite under
// MWAppThemeStorageKey, so a process that shares the suite (a helper serving
// the application) sees the same theme; the accents live in memory. Until an
// application names its suite, the standard defaults hold the theme. Any
// thread.
//
//     MWAppThemeCenter::sharedCenter().setUserDefaults(UserDefaults::suite("com.example.app"));
//     MWAppThemeCenter::sharedCenter().setCurrentTheme(2);

#include "platform/CoreGraphics/Color.h"
#include "platform/Defaults/UserDefaults.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

// The key the current theme is stored under, a 32-bit integer.
inline constexpr const char* MWAppThemeStorageKey = "MWAppThemeCurrentTheme";

// A stored value as a theme: an integer number that fits 32 bits, else nothing.
std::optional<int32_t> MWAppThemeFromValue(const std::optional<platform::foundation::Value>& value);

class MWAppThemeCenter {
public:
    static MWAppThemeCenter& sharedCenter();

    // Whether the accent colour is also given to the system's own controls; off until set.
    static void setAccentAppliesToSystemControls(bool applies);
    static bool accentAppliesToSystemControls();

    // Where the theme is kept: the suite set, else the standard defaults.
    std::shared_ptr<platform::defaults::UserDefaults> userDefaults() const;
    void setUserDefaults(std::shared_ptr<platform::defaults::UserDefaults> defaults);

    // The stored theme, 0 when none (or not a 32-bit integer) is stored.
    int32_t currentTheme() const;
    // False when the suite could not be written; the theme then stays as it was.
    bool setCurrentTheme(int32_t theme);

    std::optional<platform::graphics::Color> lightModeAccent() const;
    void setLightModeAccent(std::optional<platform::graphics::Color> color);
    std::optional<platform::graphics::Color> darkModeAccent() const;
    void setDarkModeAccent(std::optional<platform::graphics::Color> color);

    // Back to a fresh centre, for tests.
    void reset();

private:
    MWAppThemeCenter() = default;

    mutable std::mutex m_mutex;
    std::shared_ptr<platform::defaults::UserDefaults> m_defaults;   // Guarded by m_mutex.
    std::optional<platform::graphics::Color> m_lightAccent;          // Guarded by m_mutex.
    std::optional<platform::graphics::Color> m_darkAccent;           // Guarded by m_mutex.
};
