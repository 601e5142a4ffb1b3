// MWAppThemeCenter: the theme in a defaults suite, the accents and the system-controls switch in memory.
#include "MWAppThemeCenter.h"

#include "platform/Defaults/StandardDefaults.h"

#include <atomic>
#include <limits>

using platform::defaults::UserDefaults;
using platform::foundation::Value;
using platform::graphics::Color;

namespace {
std::atomic<bool> s_accentAppliesToSystemControls {false};
}

std::optional<int32_t> MWAppThemeFromValue(const std::optional<Value>& value)
{
    const auto* number = value ? value->number() : nullptr;
    if (!number || number->isFloatingPoint() || number->isUnsigned())
        return std::nullopt;
    const auto theme = value->integerValue();
    if (!theme || *theme < std::numeric_limits<int32_t>::min() || *theme > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return int32_t(*theme);
}

MWAppThemeCenter& MWAppThemeCenter::sharedCenter()
{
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
    return userDefaults()->setObject(MWAppThemeStorageKey, Value(theme)).ok();
}

std::optional<Color> MWAppThemeCenter::lightModeAccent() const
{
    std::lock_guard lock(m_mutex);
    return m_lightAccent;
}

void MWAppThemeCenter::setLightModeAccent(std::optional<Color> color)
{
    std::lock_guard lock(m_mutex);
    m_lightAccent = color;
}

std::optional<Color> MWAppThemeCenter::darkModeAccent() const
{
    std::lock_guard lock(m_mutex);
    return m_darkAccent;
}

void MWAppThemeCenter::setDarkModeAccent(std::optional<Color> color)
{
    std::lock_guard lock(m_mutex);
    m_darkAccent = color;
}

void MWAppThemeCenter::reset()
{
    {
        std::lock_guard lock(m_mutex);
        m_defaults = nullptr;
        m_lightAccent.reset();
        m_darkAccent.reset();
    }
    s_accentAppliesToSystemControls = false;
}
