// MWHiddenPreference and MWHiddenBoolPreference: the debug settings the debug centre offers beside the visible ones.
#pragma once

// A hidden preference is one key of a user-defaults domain that no settings
// window shows; the debug centre lists them and lets a developer switch them.
// The domain is a suite name; an empty one, or the main bundle's identifier,
// is the standard defaults. Any thread.

#include "platform/Foundation/Result.h"

#include <memory>
#include <string>

// The framework's own hidden preference: whether menus may show item icons
// on the release that introduced them.
inline constexpr const char* MWPreferencesTahoeMenuIconsAllowedKey = "MWPreferencesTahoeMenuIconsAllowed";

class MWHiddenPreference {
public:
    MWHiddenPreference(std::string key, std::string domain, std::string localizedDescription);
    virtual ~MWHiddenPreference() = default;

    const std::string& key() const { return m_key; }
    const std::string& domain() const { return m_domain; }
    const std::string& localizedDescription() const { return m_localizedDescription; }

private:
    const std::string m_key;
    const std::string m_domain;
    const std::string m_localizedDescription;
};

class MWHiddenBoolPreference : public MWHiddenPreference {
public:
    MWHiddenBoolPreference(std::string key, std::string domain, bool defaultValue, std::string localizedDescription);

    bool defaultValue() const { return m_defaultValue; }
    // The stored value when it is a Boolean, else the default.
    bool value() const;
    [[nodiscard]] platform::Result<void> setValue(bool value) const;

private:
    const bool m_defaultValue;
};
