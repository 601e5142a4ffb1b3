// MWAppThemeCenter: the application's theme and accent colours, kept where the application says.
#pragma once

// One centre per process. The current theme lives in a defaults suite under
// MWAppThemeStorageKey, so a process that shares the suite (a helper serving
// the application) sees the same theme; the accents, the tint and whether the
// system's accent is followed live in memory. Until an application names its
// suite, the standard defaults hold the theme. Any thread.
//
// A change of what views draw with (the theme, an accent, the tint, the
// following of the system accent) posts MWAppThemeDidChangeNotification on
// the default notification centre, with the centre as its object, on the
// changing thread after the change; setting what is already set posts
// nothing. objectWillChange is the observable-object signal: its owner sends
// on it before a change it makes as a whole, so the centre sends nothing on
// it itself.
//
//     auto& center = MWAppThemeCenter::sharedCenter();
//     center.setUserDefaults(UserDefaults::suite("com.example.app"));
//     center.setCurrentTheme(MWAppThemeDark);
//     center.setDarkModeAccent(Color::sRGB(1, 0.2, 0.4));
//     auto accent = center.accentForCurrentTheme();

#include "platform/Combine/Subject.h"
#include "platform/CoreGraphics/Color.h"
#include "platform/Defaults/UserDefaults.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

// The key the current theme is stored under, a 32-bit integer.
inline constexpr const char* MWAppThemeStorageKey = "MWAppThemeCurrentTheme";

// Posted after what the theme centre's accent or theme in use depend on has changed.
inline constexpr const char* MWAppThemeDidChangeNotification = "MWAppThemeDidChangeNotification";

// The themes a window can be drawn in; any other stored theme (0 among them)
// takes the application's appearance.
inline constexpr int32_t MWAppThemeLight = 1;
inline constexpr int32_t MWAppThemeDark = 2;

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
    // MWAppThemeLight or MWAppThemeDark: the current theme when it is one of
    // them, else the application's appearance.
    int32_t themeInUse() const;

    std::optional<platform::graphics::Color> lightModeAccent() const;
    void setLightModeAccent(std::optional<platform::graphics::Color> color);
    std::optional<platform::graphics::Color> darkModeAccent() const;
    void setDarkModeAccent(std::optional<platform::graphics::Color> color);
    // The accent of a theme that has none of its own.
    std::optional<platform::graphics::Color> tintColor() const;
    void setTintColor(std::optional<platform::graphics::Color> color);
    // While on, the system's accent is the accent, whatever is set here; off until set.
    bool followsSystemAccent() const;
    void setFollowSystemAccent(bool follows);

    // The system's accent while it is followed; else the accent of the theme
    // in use, else the tint, else the system's accent.
    platform::graphics::Color accentForCurrentTheme() const;

    // A copy of the centre's own subject: sends on it reach every subscriber.
    platform::combine::PassthroughSubject<platform::combine::Void> objectWillChange() const { return m_willChange; }

    // Back to a fresh centre, for tests.
    void reset();

private:
    MWAppThemeCenter() = default;
    // Sets `slot` under the lock; posts the change notice, unlocked, when the value differs.
    template<typename T>
    void change(T& slot, T value);
    void postChange();

    mutable std::mutex m_mutex;
    std::shared_ptr<platform::defaults::UserDefaults> m_defaults;   // Guarded by m_mutex.
    std::optional<platform::graphics::Color> m_lightAccent;          // Guarded by m_mutex.
    std::optional<platform::graphics::Color> m_darkAccent;           // Guarded by m_mutex.
    std::optional<platform::graphics::Color> m_tint;                 // Guarded by m_mutex.
    bool m_followsSystemAccent = false;                              // Guarded by m_mutex.
    platform::combine::PassthroughSubject<platform::combine::Void> m_willChange;
};
