// platform::appkit::Appearance: the named looks of views (light or dark, high contrast), the best match among names,
// and the look the calling thread draws in.
#pragma once

// Views take the appearance set on them, else their superview's, their
// window's and at last the application's (aqua unless set). Any thread.
//
// Dynamic colours resolve against the current drawing appearance, which
// belongs to the calling thread: the one performAsCurrentDrawingAppearance()
// set for the length of its work, else the application's.
//
//     auto look = view->effectiveAppearance();
//     auto name = look->bestMatchFromAppearancesWithNames({kAppearanceNameAqua, kAppearanceNameDarkAqua});
//     Appearance::named(kAppearanceNameDarkAqua)->performAsCurrentDrawingAppearance([&] { color = label.resolved(); });

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::appkit {

inline constexpr const char* kAppearanceNameAqua = "NSAppearanceNameAqua";
inline constexpr const char* kAppearanceNameDarkAqua = "NSAppearanceNameDarkAqua";
inline constexpr const char* kAppearanceNameVibrantLight = "NSAppearanceNameVibrantLight";
inline constexpr const char* kAppearanceNameVibrantDark = "NSAppearanceNameVibrantDark";
inline constexpr const char* kAppearanceNameAccessibilityHighContrastAqua = "NSAppearanceNameAccessibilityHighContrastAqua";
inline constexpr const char* kAppearanceNameAccessibilityHighContrastDarkAqua = "NSAppearanceNameAccessibilityHighContrastDarkAqua";

class Appearance : public std::enable_shared_from_this<Appearance> {
public:
    // One object per known name; none for another name.
    static std::shared_ptr<const Appearance> named(const std::string& name);

    const std::string& name() const { return m_name; }
    bool isDark() const { return m_dark; }
    bool isHighContrast() const { return m_highContrast; }
    // This appearance's own name when listed, else the first listed name of
    // the same lightness (high contrast falling back to plain), else none.
    std::optional<std::string> bestMatchFromAppearancesWithNames(const std::vector<std::string>& names) const;

    // The calling thread's drawing appearance.
    static std::shared_ptr<const Appearance> currentDrawingAppearance();
    // Runs `work` on the calling thread with this appearance current for
    // drawing, then puts back the one before, also when `work` throws. Calls
    // nest; other threads keep their own.
    void performAsCurrentDrawingAppearance(const std::function<void()>& work) const;

    Appearance(std::string name, bool dark, bool highContrast)
        : m_name(std::move(name)), m_dark(dark), m_highContrast(highContrast)
    {
    }

private:
    std::string m_name;
    bool m_dark;
    bool m_highContrast;
};

} // namespace platform::appkit
