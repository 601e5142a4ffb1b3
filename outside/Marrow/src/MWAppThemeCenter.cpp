// MWAppThemeCenter: the theme in a defaults suite, the accents, tint and switches in memory, and the change notice.
#include "MWAppThemeCenter.h"

#include "platform/AppKit/Appearance.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/SystemAccent.h"
#include "platform/Defaults/StandardDefaults.h"
#include "platform/Observation/NotificationCenter.h"

#include <atomic>
#include <limits>

using platform::defaults::UserDefaults;
using platform::foundation::Value;
using platform::graphics::Color;

namespace {
// Atomic, and not guarded by m_mutex, because its accessors are static and have no centre whose
// lock they could take.
std::atomic<bool> s_accentAppliesToSystemControls {false};
}

std::optional<int32_t> MWAppThemeFromValue(const std::optional<Value>& value)
{
    // A missing value and one that is no number both leave `number` null, so the next test turns
    // away both.
    const auto* number = value ? value->number() : nullptr;
    // The kind of number counts, not just its value: a stored floating-point 2.0 is refused
    // although it equals MWAppThemeDark.
    if (!number || number->isFloatingPoint() || number->isUnsigned())
        return std::nullopt;
    const auto theme = value->integerValue();
    // Checked before the cast, which would keep only the low 32 bits: 4294967298 would come out as
    // 2 and pass for MWAppThemeDark.
    if (!theme || *theme < std::numeric_limits<int32_t>::min() || *theme > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return int32_t(*theme);
}

MWAppThemeCenter& MWAppThemeCenter::sharedCenter()
{
    // Never deleted, so the reference stays good while other static objects are destroyed at exit.
    static auto* center = new MWAppThemeCenter();
    return *center;
}

void MWAppThemeCenter::setAccentAppliesToSystemControls(bool applies)
{
    s_accentAppliesToSystemControls = applies;
}

bool MWAppThemeCenter::accentAppliesToSystemControls()
{
    return s_accentAppliesToSystemControls;
}

std::shared_ptr<UserDefaults> MWAppThemeCenter::userDefaults() const
{
    {
        // The lock covers only the look at m_defaults and is released before the standard defaults
        // are asked for. The caller gets shared ownership, so a suite it is using survives a
        // setUserDefaults() on another thread.
        std::lock_guard lock(m_mutex);
        if (m_defaults)
            return m_defaults;
    }
    return platform::defaults::standardUserDefaults();
}

void MWAppThemeCenter::setUserDefaults(std::shared_ptr<UserDefaults> defaults)
{
    std::lock_guard lock(m_mutex);
    m_defaults = std::move(defaults);
}

int32_t MWAppThemeCenter::currentTheme() const
{
    return MWAppThemeFromValue(userDefaults()->objectForKey(MWAppThemeStorageKey)).value_or(0);
}

bool MWAppThemeCenter::setCurrentTheme(int32_t theme)
{
    // One suite is held for both the read and the write, so a setUserDefaults() in between cannot
    // split them over two suites.
    const auto defaults = userDefaults();
    // Kept as an optional, unlike currentTheme(): storing 0 where nothing was stored is then a
    // change and posts the notice.
    const auto before = MWAppThemeFromValue(defaults->objectForKey(MWAppThemeStorageKey));
    if (!defaults->setObject(MWAppThemeStorageKey, Value(theme)).ok())
        return false;
    if (before != theme)
        postChange();
    return true;
}

int32_t MWAppThemeCenter::themeInUse() const
{
    const int32_t theme = currentTheme();
    // A stored 0 or 7 is neither theme and falls through to the application's appearance.
    if (theme == MWAppThemeLight || theme == MWAppThemeDark)
        return theme;
    return platform::appkit::Application::shared().effectiveAppearance()->isDark() ? MWAppThemeDark : MWAppThemeLight;
}

template<typename T>
void MWAppThemeCenter::change(T& slot, T value)
{
    {
        // Comparing and assigning under one lock lets no other setter slip in between them.
        std::lock_guard lock(m_mutex);
        if (slot == value)
            return;
        slot = std::move(value);
    }
    // Posted after the lock is released, since an observer may call accentForCurrentTheme() or a
    // setter on this thread, and m_mutex is not recursive.
    postChange();
}

void MWAppThemeCenter::postChange()
{
    // Not owned: the centre lives as long as the process.
    platform::observation::NotificationCenter::defaultCenter().post(MWAppThemeDidChangeNotification,
        std::shared_ptr<void>(std::shared_ptr<void>(), this));
}

std::optional<Color> MWAppThemeCenter::lightModeAccent() const
{
    std::lock_guard lock(m_mutex);
    return m_lightAccent;
}

void MWAppThemeCenter::setLightModeAccent(std::optional<Color> color)
{
    change(m_lightAccent, color);
}

std::optional<Color> MWAppThemeCenter::darkModeAccent() const
{
    std::lock_guard lock(m_mutex);
    return m_darkAccent;
}

void MWAppThemeCenter::setDarkModeAccent(std::optional<Color> color)
{
    change(m_darkAccent, color);
}

std::optional<Color> MWAppThemeCenter::tintColor() const
{
    std::lock_guard lock(m_mutex);
    return m_tint;
}

void MWAppThemeCenter::setTintColor(std::optional<Color> color)
{
    change(m_tint, color);
}

bool MWAppThemeCenter::followsSystemAccent() const
{
    std::lock_guard lock(m_mutex);
    return m_followsSystemAccent;
}

void MWAppThemeCenter::setFollowSystemAccent(bool follows)
{
    change(m_followsSystemAccent, follows);
}

Color MWAppThemeCenter::accentForCurrentTheme() const
{
    // Read before the lock: the theme comes from the suite and the application.
    const bool dark = themeInUse() == MWAppThemeDark;
    {
        std::lock_guard lock(m_mutex);
        if (!m_followsSystemAccent) {
            // The other theme's accent is not tried: in the dark theme with only a light accent
            // set, the tint comes next, then the system's accent.
            if (const auto& accent = dark ? m_darkAccent : m_lightAccent)
                return *accent;
            if (m_tint)
                return *m_tint;
        }
    }
    return platform::appkit::SystemAccent::effectiveAccentColor();
}

void MWAppThemeCenter::reset()
{
    {
        // The fields are assigned directly and not through change(), so a reset posts no notice.
        std::lock_guard lock(m_mutex);
        // Only lets go of the suite: a theme stored there stays, and the next read goes to the
        // standard defaults.
        m_defaults = nullptr;
        m_lightAccent.reset();
        m_darkAccent.reset();
        m_tint.reset();
        m_followsSystemAccent = false;
    }
    s_accentAppliesToSystemControls = false;
}
