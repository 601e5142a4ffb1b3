// The headphone EQ's profiles (HPEQProfile), its settings builder and upgrade, and the profile browser as a recorder.
#pragma once

// Headphone EQ settings are the graph node's preset values: "bands" (at
// most ten band forms, each {"type", "frequency", "gain", "Q", "slope"}),
// "providerName" and "profileName"; an imported profile adds
// "customProfile" = true. A node archive holds them under "graphNode".
// Older stored settings come wrapped in "profileSettings", or flat with
// "provider", "name", "preamp" and "bands". Main thread, as the effects.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QXModelTree.h"
#include "TNPreset.h"
#include "platform/Foundation/Result.h"

class TNHeadphoneEQModel;

// A headphone profile: a preset with where it came from and which revision it is.
class HPEQProfile : public TNPreset {
public:
    static constexpr const char* kStorableClassName = "HPEQProfile";
    std::string_view storableClassName() const override { return kStorableClassName; }

    const std::string& url() const { return m_url; }
    void setURL(std::string url) { m_url = std::move(url); }
    const std::string& provider() const { return m_provider; }
    void setProvider(std::string provider) { m_provider = std::move(provider); }
    const std::string& version() const { return m_version; }
    void setVersion(std::string version) { m_version = std::move(version); }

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

// One read of the headphone profile catalogue a visit of the browser started:
// which visit, and whether it was stopped. A new visit stops the read of the
// one before; so does cancelling.
struct TNHPEQCatalogueRetrieval {
    int visit = 0;
    bool stopped = false;
    friend bool operator==(const TNHPEQCatalogueRetrieval&, const TNHPEQCatalogueRetrieval&) = default;
};

// The profile browser of one headphone EQ effect, reduced to what the effect
// asks of it: what browsing began with (settings, profile, node archive),
// the catalogue read it starts, and its cancellation.
class TNQXHPEQBrowserModel : public QXModelObject {
public:
    std::string className() const override { return "TNQXHPEQBrowserModel"; }

    std::shared_ptr<TNHeadphoneEQModel> owner() const { return m_owner.lock(); }
    void setOwner(std::weak_ptr<TNHeadphoneEQModel> owner) { m_owner = std::move(owner); }

    void beginFor(const std::shared_ptr<TNHeadphoneEQModel>& effect);
    bool browsing() const { return m_effect.lock() != nullptr && !m_finished; }
    const std::optional<platform::foundation::Dictionary>& archiveAtOpen() const { return m_archiveAtOpen; }
    // The effect's current preset when browsing began, when that was a profile.
    const std::shared_ptr<HPEQProfile>& profileAtOpen() const { return m_profileAtOpen; }
    int beginCount() const { return m_beginCount; }
    // Every catalogue read started, in order.
    const std::vector<TNHPEQCatalogueRetrieval>& catalogueRetrievals() const { return m_retrievals; }
    bool retrievingCatalogue() const { return !m_retrievals.empty() && !m_retrievals.back().stopped; }
    // Puts the effect back as it was when browsing began (its node, or else
    // its settings and then its profile's), stops the catalogue read, then tells the owner.
    void cancel();

private:
    void stopCatalogueRetrieval();

    std::weak_ptr<TNHeadphoneEQModel> m_owner;
    std::weak_ptr<TNHeadphoneEQModel> m_effect;
    std::optional<platform::foundation::Dictionary> m_archiveAtOpen;
    platform::foundation::Dictionary m_settingsAtOpen;
    std::shared_ptr<HPEQProfile> m_profileAtOpen;
    std::vector<TNHPEQCatalogueRetrieval> m_retrievals;
    bool m_finished = true;
    int m_beginCount = 0;
};
