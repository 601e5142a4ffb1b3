// The headphone EQ's profiles (HPEQProfile), its settings builder and upgrade.
#pragma once

// Headphone EQ settings are the graph node's preset values: "bands" (at
// most ten band forms, each {"type", "frequency", "gain", "Q", "slope"}),
// "providerName" and "profileName"; an imported profile adds
// "customProfile" = true. A node archive holds them under "graphNode".
// Older stored settings come wrapped in "profileSettings", or flat with
// "provider", "name", "preamp" and "bands". Main thread, as the effects.

#include <memory>
#include <string>

#include "TNPreset.h"
#include "platform/Foundation/Result.h"

// A headphone profile: a preset with where it came from and which revision it is.
class HPEQProfile : public TNPreset {
public:
    static constexpr const char* kStorableClassName = "HPEQProfile";
    std::string_view storableClassName() const override { return kStorableClassName; }
    std::string typeName() const override { return "profile"; }

    static std::shared_ptr<HPEQProfile> make(std::string name, std::string provider, std::string version, std::string url,
        platform::foundation::Dictionary settings);

    const std::string& url() const { return m_url; }
    void setURL(std::string url) { m_url = std::move(url); }
    const std::string& provider() const { return m_provider; }
    void setProvider(std::string provider) { m_provider = std::move(provider); }
    const std::string& version() const { return m_version; }
    void setVersion(std::string version) { m_version = std::move(version); }

    // The settings of the profile's file (TNHeadphoneEQCatalogue.h), replacing the ones before. A file that cannot be
    // read, or a url that could leave the profiles folder, leaves the settings of an empty profile and answers why.
    platform::Result<void> loadSettings();
    // As presets compare, but whether the profile was imported ("custom", "customProfile") does not count.
    bool isEqualToSettings(const platform::foundation::Dictionary& settings, bool printingChanges) const override;

    void encode(platform::foundation::Dictionary& record, const StorageContexts& contexts) const override;
    platform::Result<void> decode(const platform::foundation::Dictionary& record, const LoadContexts& contexts) override;

private:
    std::string m_url;
    std::string m_provider;
    std::string m_version;
};

inline constexpr size_t kMaxHeadphoneEQBands = 10;
inline constexpr const char* kHeadphoneEQUpgradeError = "The headphone EQ settings cannot be upgraded";

// Only the keys above, each of its kind; a node archive's "graphNode" is rebuilt the same way.
platform::foundation::Dictionary headphoneEQBands(const platform::foundation::Dictionary& settings);
// Older forms in the current one; current settings (with "bands" or "graphNode") unchanged.
platform::Result<platform::foundation::Dictionary> upgradedHeadphoneEQSettings(const platform::foundation::Dictionary& settings);
