/*
 * Keeps an effect's headphone EQ node, its presets and its profile browser in step. Settings that
 * come from an imported file or a stored record are upgraded before use, and setPresetSettings
 * narrows whatever it is given before the base class sees it. Commits of the effect or its preset
 * group return through modelDidCommit, which may reset a node whose settings match no preset. That
 * check is held off while the browser is presented. setupObservers needs the effect to be owned by
 * a shared_ptr already, and stopObservers ends the commit subscriptions it made.
 */
#include "TNHeadphoneEQModel.h"

#include <filesystem>

#include "MWErrorWindow.h"
#include "TNGraphNodeProcessing.h"
#include "TNHeadphoneProfileFile.h"
#include "WLHeadphoneEQNode.h"
#include "platform/AppKit/ContentType.h"
#include "platform/AppKit/OpenPanel.h"
#include "platform/AppKit/Window.h"
#include "platform/Foundation/FoundationErrors.h"
#include "platform/Foundation/UUID.h"

using platform::foundation::Dictionary;
using platform::foundation::URL;
using platform::foundation::Value;

namespace {

constexpr int64_t kUserCancelledError = 3072;
constexpr const char* kManualPresetName = "Manual";

bool isCancellation(const platform::Error& error)
{
    return error.domain == platform::foundation::kCocoaErrorDomain && error.code == kUserCancelledError;
}

// The stored settings under `key` upgraded and built; false with the error when the upgrade refuses them.
platform::Result<void> upgradeStoredSettings(Dictionary& record, const char* key)
{
    // A missing key, or a value that is not a dictionary, counts as success and stays as it is, so
    // a record without "nodeArchive" still loads.
    const Value* stored = record.find(key);
    if (!stored || !stored->dictionary())
        return {};
    for (const auto& entry : *stored->dictionary()) {
        if (!entry.key.string())
            return {};
    }
    auto upgraded = upgradedHeadphoneEQSettings(*stored->dictionary());
    if (!upgraded)
        return upgraded.error();
    // The record is written only after the upgrade succeeded, so a refused value leaves it
    // unchanged.
    record.set(Value(key), Value(headphoneEQBands(*upgraded)));
    return {};
}

} // namespace

TNHeadphoneEQModel::TNHeadphoneEQModel() : m_browserModel(std::make_shared<TNQXHPEQBrowserModel>())
{
    qxEffectRowMarkup = TNEffectRowMarkupMakers::closure(&TNEffectRowMarkupMakers::headphoneEQ);
    if (auto kind = TNEffectDescriptor(kHeadphoneEQNodeUID)) {
        if (auto made = kind->createNode(); made.ok())
            setNode(*made);
    }
    using platform::observation::AnyValue;
    setRegisteringClass("TNHeadphoneEQModel");
    registerKey("browserModel", [this] { return AnyValue(m_browserModel); });
    registerKey(
        "profileBrowserPresented", [this] { return AnyValue(profileBrowserPresented()); },
        [this](const AnyValue& value) {
            // A value that is not a bool gives null here: the flag keeps its state and the setter
            // answers false.
            const bool* written = value.get<bool>();
            if (written)
                setProfileBrowserPresented(*written);
            return written != nullptr;
        },
        false);
}

bool TNHeadphoneEQModel::acceptsNode(const PXNode& node) const
{
    return dynamic_cast<const WLHeadphoneEQNode*>(node.graphNode().get()) != nullptr;
}

std::string TNHeadphoneEQModel::presetSummary()
{
    // Only the exact name "Manual" becomes the prompt; without a current preset the summary is
    // empty.
    auto preset = currentPreset();
    const std::string name = preset ? preset->name() : std::string();
    return name == kManualPresetName ? kSelectProfileSummary : name;
}

std::string TNHeadphoneEQModel::axValueDescription() const
{
    auto preset = const_cast<TNHeadphoneEQModel*>(this)->currentPreset();
    return preset ? preset->name() : std::string();
}

void TNHeadphoneEQModel::setPresetSettings(const Dictionary& settings)
{
    TNEffectModel::setPresetSettings(headphoneEQBands(settings));
}

void TNHeadphoneEQModel::observeOwnAndGroupCommits(bool observe)
{
    // Detaching first keeps a repeated call from registering twice. The group subscribed to is
    // remembered in m_observedGroup because presetGroup() may answer another one by the time it
    // has to be released.
    removeObserver(*this);
    if (auto group = m_observedGroup.lock())
        group->removeObserver(*this);
    m_observedGroup.reset();
    if (!observe)
        return;
    addCommitObserver(*this);
    if (auto group = presetGroup()) {
        group->addCommitObserver(*this);
        m_observedGroup = group;
    }
}

void TNHeadphoneEQModel::setupObservers()
{
    TNEffectModel::setupObservers();
    // The browser's owner is set here, once the effect is shared: weak_from_this() is empty in the initialiser.
    m_browserModel->setSuperModel(std::static_pointer_cast<QXModelBase>(shared_from_this()));
    m_browserModel->setOwner(std::static_pointer_cast<TNHeadphoneEQModel>(shared_from_this()));
    observeOwnAndGroupCommits(true);
}

void TNHeadphoneEQModel::stopObservers()
{
    observeOwnAndGroupCommits(false);
    TNEffectModel::stopObservers();
}

void TNHeadphoneEQModel::modelDidCommit(QXModelBase& model)
{
    // The node's own commits belong to the base class. Only those of the effect or its group can
    // mean that a profile has gone missing.
    if (&model == node().get()) {
        TNEffectModel::modelDidCommit(model);
        return;
    }
    auto group = presetGroup();
    if (&model == this || (group && &model == group.get()))
        resetNodeForMissingProfileIfNeeded();
}

void TNHeadphoneEQModel::resetNodeForMissingProfileIfNeeded()
{
    if (profileBrowserPresented())
        return;
    if (!TNGraphNodeIsProcessing(*node()->graphNode()))
        return;
    const Dictionary settings = presetSettings();
    // Having no group counts as having no match. For example, when the profile in use is deleted,
    // the group commits, this search finds nothing equal, and the node goes back to its defaults
    // below.
    if (auto group = presetGroup(); group && group->firstPreset([&](const TNPreset& preset) { return preset.isEqualToSettings(settings, false); }))
        return;
    resetNodeToDefaultsKeepingGraphNodeUID();
    // The reset can leave the node's enabled state different from the effect's, so the effect's
    // state is put back, and written only when it differs.
    if (node()->isEnabled() != enabled())
        node()->setIsEnabled(enabled());
}

void TNHeadphoneEQModel::openProfileBrowser()
{
    m_browserModel->setOwner(std::static_pointer_cast<TNHeadphoneEQModel>(shared_from_this()));
    m_browserModel->beginFor(std::static_pointer_cast<TNHeadphoneEQModel>(shared_from_this()));
    setProfileBrowserPresented(true);
}

void TNHeadphoneEQModel::closeEditor()
{
    // An open browser is cancelled before the base closes the editor, while its session can still
    // be ended.
    if (profileBrowserPresented())
        m_browserModel->cancel();
    TNEffectModel::closeEditor();
}

std::string TNHeadphoneEQModel::profileName(const URL& url)
{
    const std::filesystem::path path(url.path());
    std::string name = path.filename().string();
    const std::string extension = path.extension().string();
    // A name ending in a bare dot has the extension ".", and erasing that would strip every dot:
    // "my.eq." is therefore kept whole. The removal below is not tied to the end of the name, so
    // "a.txtb.txt" becomes "ab".
    if (extension.size() <= 1)
        return name;
    // Every ".txt" of "x.txt.txt" goes, as it is the extension each time.
    for (size_t at = name.find(extension); at != std::string::npos; at = name.find(extension, at))
        name.erase(at, extension.size());
    return name;
}

platform::Result<void> TNHeadphoneEQModel::importHeadphoneProfileFrom(const URL& url)
{
    // Both steps that can fail come before anything is changed, so an error leaves the effect and
    // its presets as they were.
    auto loaded = TNLoadHeadphoneProfile(url);
    if (!loaded)
        return loaded.error();
    auto upgraded = upgradedHeadphoneEQSettings(*loaded);
    if (!upgraded)
        return upgraded.error();
    Dictionary settings = *upgraded;
    settings.set(Value("customProfile"), Value(true));

    auto profile = TNPreset::make<HPEQProfile>(profileName(url), Dictionary());
    profile->setURL("");
    // The parsed file supplies neither a provider nor a version, so each import gets random ones
    // of its own.
    profile->setProvider(platform::foundation::UUID::random().uuidString());
    profile->setVersion(platform::foundation::UUID::random().uuidString());
    profile->setSettings(settings);
    setPresetSettings(settings);
    // The profile takes back what the effect now reports, not what was parsed.
    // resetNodeForMissingProfileIfNeeded compares against presetSettings() too, so the stored form
    // has to be the same one.
    profile->setSettings(presetSettings());

    auto group = presetGroup();
    std::shared_ptr<TNPreset> known = group
        ? group->firstPreset([&](const TNPreset& preset) { return preset.isEqualToSettings(profile->settings(), false); })
        : nullptr;
    // When an equal profile is already in the group, its settings are applied and the new profile
    // is dropped along with its name. Without a group the settings still apply, but no profile is
    // saved.
    if (auto existing = std::dynamic_pointer_cast<HPEQProfile>(known))
        setPresetSettings(existing->settings());
    else if (group)
        group->addPresetAndSave(profile);
    // The commit comes last because it can set off the missing-profile check; the profile must be
    // in the group by then, or the node just set would be reset.
    commitModel();
    return {};
}

void TNHeadphoneEQModel::importHeadphoneProfile()
{
    auto panel = platform::appkit::OpenPanel::create();
    panel->setCanChooseDirectories(false);
    panel->setCanChooseFiles(true);
    panel->setAllowsMultipleSelection(false);
    panel->setAllowedContentTypes({platform::appkit::ContentType::kPlainText, platform::appkit::ContentType::kJSON});
    // The sheet's completion can run after the effect has gone, hence the weak pointer. The panel
    // is held weakly as well, so a completion kept by the panel does not keep the panel alive.
    std::weak_ptr<QXModelBase> weak = weak_from_this();
    std::weak_ptr<platform::appkit::OpenPanel> weakPanel = panel;
    auto completion = [weak, weakPanel](int response) {
        auto effect = std::static_pointer_cast<TNHeadphoneEQModel>(weak.lock());
        auto panel = weakPanel.lock();
        if (!effect || !panel || response != platform::appkit::OpenPanel::kOK || !panel->URL())
            return;
        if (auto imported = effect->importHeadphoneProfileFrom(*panel->URL()); !imported && !isCancellation(imported.error()))
            MWErrorWindow::shared()->registerError(imported.error());
    };
    auto window = platform::appkit::keyWindow();
    if (!window)
        window = platform::appkit::mainWindow();
    if (window)
        panel->beginSheetModalForWindow(window, completion);
    else
        completion(panel->runModal());
}

void TNHeadphoneEQModel::encode(Dictionary& record, const StorageContexts& contexts) const
{
    TNEffectModel::encode(record, contexts);
    // Only undo records carry the archive, and only when the browser has one.
    if (contexts.contains(StorageContext::Kind::undo) && m_browserModel->archiveAtOpen())
        record.set(Value("nodeArchive"), Value(*m_browserModel->archiveAtOpen()));
}

platform::Result<void> TNHeadphoneEQModel::decode(const Dictionary& record, const LoadContexts& contexts)
{
    // The record is const, so the upgrade works on a copy. Both keys are upgraded before the base
    // decodes, and a refusal returns before the base has touched the effect.
    Dictionary upgraded = record;
    for (const char* key : {"nodeSettings", "nodeArchive"}) {
        if (auto done = upgradeStoredSettings(upgraded, key); !done)
            return done;
    }
    if (auto decoded = TNEffectModel::decode(upgraded, contexts); !decoded)
        return decoded;
    // This has to follow the base's decode, since it compares the node's loaded settings with the
    // group's profiles.
    resetNodeForMissingProfileIfNeeded();
    return {};
}
