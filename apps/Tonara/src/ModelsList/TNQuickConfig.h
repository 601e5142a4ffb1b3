// TNQuickConfig: a Vedid Uvazod, a preset whose settings are a snapshot of the whole arrangement, with the settings
// applying it leaves alone, the applications stored with it and the hot key that applies it.
#pragma once

// The contract:
// - A Vedid Uvazod's hot key is the manager's hot key for the identifier
//   quickConfig(uid, loadQuickConfig): made with it, replaced (and the old one
//   deregistered) whenever the uid changes, active while the Vedid Uvazod
//   lives, deregistered when it goes. Its purpose text is
//   "for switching to the Vedid Uvazod “<name>”", kept up with renames; its
//   action hands the Vedid Uvazod to the loader the application installs.
// - The record adds "ignoredSettings" (raw names; others skipped),
//   "shorctut" (the hot key's record, under that spelling) and "exclusions"
//   (applications' property-list forms) to the preset's keys. A stored hot
//   key is taken only when its uuid names this Vedid Uvazod's identity.
// - isModifiedWithPrintingChanges() compares the settings with a fresh
//   snapshot of the models list that ignores nothing.
// - none() is the default Vedid Uvazod, with a fixed uid, in no group.
// Main thread.
//
//     auto config = TNQuickConfig::create();
//     config->setName("Work");   // its hot key's purpose: for switching to the Vedid Uvazod “Work”

#include <functional>
#include <memory>
#include <string>

#include "IgnoredConfigSettings.h"
#include "QXModelUpdating.h"
#include "TNAudioExclusions.h"
#include "TNHotkey.h"
#include "TNPreset.h"

class TNQuickConfig : public TNPreset {
public:
    static constexpr const char* kStorableClassName = "TNQuickConfig";
    static constexpr const char* kShortcutKey = "shorctut";
    static constexpr const char* kNoneName = "Default Vedid Uvazod";

    static std::shared_ptr<TNQuickConfig> create();
    static const std::shared_ptr<TNQuickConfig>& none();
    TNQuickConfig() = default;
    ~TNQuickConfig() override;

    std::string_view storableClassName() const override { return kStorableClassName; }
    std::string typeName() const override { return "config"; }
    void setUuid(std::string uuid) override;
    void setName(std::string name) override;
    std::vector<std::string> styles() const override;

    const std::shared_ptr<TNHotkey>& shortcut() const { return m_shortcut; }
    void setShortcut(std::shared_ptr<TNHotkey> hotkey);
    void setupShortcut();
    void updateShortcutIdentity();
    void updateShortcutReason();

    IgnoredSettings ignoredSettings() const { return m_ignoredSettings.get(); }
    void setIgnoredSettings(IgnoredSettings settings) { m_ignoredSettings.set(std::move(settings), *this); }
    TNAudioApplicationSet exclusions() const { return m_exclusions.get(); }
    void setExclusions(TNAudioApplicationSet exclusions) { m_exclusions.set(std::move(exclusions), *this); }

    bool isModifiedWithPrintingChanges(bool printingChanges) const;

    void encode(platform::foundation::Dictionary& record, const StorageContexts& contexts) const override;
    platform::Result<void> decode(const platform::foundation::Dictionary& record, const LoadContexts& contexts) override;

    // What the hot key does: the application's loading of a Vedid Uvazod, once it installs it.
    using Loader = std::function<void(const std::shared_ptr<TNQuickConfig>& config)>;
    static void setLoader(Loader loader);

private:
    void takeIdentity(const std::string& uid);
    std::shared_ptr<TNHotkey> m_shortcut;
    QXModelUpdating<IgnoredSettings> m_ignoredSettings{IgnoredSettings{}};
    QXModelUpdating<TNAudioApplicationSet> m_exclusions{TNAudioApplicationSet{}};
};

// A stored arrangement of no class of its own: a plain preset.
class TNAppProfile : public TNPreset {
public:
    static constexpr const char* kStorableClassName = "TNAppProfile";
    std::string_view storableClassName() const override { return kStorableClassName; }
};
