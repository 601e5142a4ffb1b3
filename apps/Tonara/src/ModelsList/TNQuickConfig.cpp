/*
 * A preset with a shortcut of its own that loads it. The hot key comes from the shared manager
 * under an identifier built from the preset's uid, so each change of uid has to be followed by
 * updateShortcutIdentity(), which swaps the hot key and deregisters the old one. Pressing it runs
 * the one loader given to setLoader(). Objects are made through create(), because wiring the
 * shortcut needs shared_from_this().
 */
#include "TNQuickConfig.h"

#include <mutex>

#include "ModelsList.h"
#include "TNHotKeyManager.h"
#include "TNPresetGroupList.h"
#include "platform/Foundation/UUID.h"

using platform::Result;
using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Empty until setLoader() is called, so the shortcut's action tests it before calling.
TNQuickConfig::Loader& loader()
{
    static TNQuickConfig::Loader* shared = new TNQuickConfig::Loader();  // Lives until the process ends.
    return *shared;
}

TNHotkeyIdentifier identityOf(const std::string& uid)
{
    return TNHotkeyIdentifier::quickConfig(uid, TNHotkeyType::loadQuickConfig);
}

} // namespace

void TNQuickConfig::setLoader(Loader load)
{
    loader() = std::move(load);
}

std::shared_ptr<TNQuickConfig> TNQuickConfig::create()
{
    auto config = std::make_shared<TNQuickConfig>();
    const std::string uid = platform::foundation::UUID::random().uuidString();
    config->m_shortcut = TNHotKeyManager::shared()->hotkey(identityOf(uid), false);
    config->adoptUID(uid);
    // The hot key already matches the uid here, so this returns early without wiring it; that is
    // why setupShortcut() is called separately.
    config->updateShortcutIdentity();
    config->setupShortcut();
    return config;
}

const std::shared_ptr<TNQuickConfig>& TNQuickConfig::none()
{
    // create() gives a random uid and a hot key to go with it. Adopting the fixed uuid then makes
    // updateShortcutIdentity() fetch the hot key for that one and deregister the random one.
    static const auto* config = [] {
        auto* made = new std::shared_ptr<TNQuickConfig>(create());  // Lives until the process ends.
        (*made)->setName(kNoneName);
        (*made)->setSettings({});
        (*made)->adoptUID(kDroppedAppPresetUUID);
        (*made)->updateShortcutIdentity();
        return made;
    }();
    return *config;
}

TNQuickConfig::~TNQuickConfig()
{
    // The manager's table holds the hot key too, so without this it would stay there after its
    // owner is gone.
    if (m_shortcut)
        m_shortcut->deregister();
}

void TNQuickConfig::setUuid(std::string uuid)
{
    adoptUID(std::move(uuid));
    updateShortcutIdentity();
}

void TNQuickConfig::setName(std::string name)
{
    // The reason text quotes the name, so it is rebuilt after the name is set.
    TNPreset::setName(std::move(name));
    updateShortcutReason();
}

std::vector<std::string> TNQuickConfig::styles() const
{
    return isSelected() ? std::vector<std::string>{"selected"} : std::vector<std::string>{};
}

void TNQuickConfig::setShortcut(std::shared_ptr<TNHotkey> hotkey)
{
    // The new hot key is in place before the old one is deregistered. Passing the current one
    // again only wires it anew, and passing null leaves the preset without a shortcut.
    std::shared_ptr<TNHotkey> previous = std::exchange(m_shortcut, std::move(hotkey));
    if (previous && previous != m_shortcut)
        previous->deregister();
    setupShortcut();
}

void TNQuickConfig::updateShortcutIdentity()
{
    // For a uid changed from A to B, the hot key still names A, so B's is fetched, or made
    // inactive, and A's is deregistered. A combination recorded on A's hot key is not copied over.
    if (m_shortcut && m_shortcut->identifier == identityOf(uid()))
        return;
    std::shared_ptr<TNHotkey> previous = std::exchange(m_shortcut, TNHotKeyManager::shared()->hotkey(identityOf(uid()), false));
    if (previous && previous != m_shortcut)
        previous->deregister();
    setupShortcut();
}

void TNQuickConfig::setupShortcut()
{
    if (!m_shortcut)
        return;
    // Held weakly: the hot key belongs to the Vedid Uvazod, which a strong hold from its own hot key would keep forever.
    std::weak_ptr<TNQuickConfig> weak = std::static_pointer_cast<TNQuickConfig>(shared_from_this());
    m_shortcut->action = [weak] {
        if (auto config = weak.lock(); config && loader())
            loader()(config);
    };
    // Activated only after the action is set, so an active hot key already has its loading action.
    m_shortcut->setActive(true);
    updateShortcutReason();
}

void TNQuickConfig::updateShortcutReason()
{
    if (m_shortcut)
        m_shortcut->registrationPreventionReason = "for switching to the Vedid Uvazod “" + name() + "”";
}

void TNQuickConfig::encode(Dictionary& record, const StorageContexts& contexts) const
{
    TNPreset::encode(record, contexts);
    record.set("ignoredSettings", plistOfIgnoredSettings(ignoredSettings()));
    // Written without the "identifier" that TNHotKeyManager::hotkeyRecord() adds, which is why
    // decode() can also go by the "uuid".
    if (m_shortcut)
        record.set(kShortcutKey, m_shortcut->plist(contexts));
    Array exclusionList;
    for (const auto& reference : exclusions()) {
        if (reference)
            exclusionList.append(reference->plistRepresentation());
    }
    record.set("exclusions", exclusionList);
}

Result<void> TNQuickConfig::decode(const Dictionary& record, const LoadContexts& contexts)
{
    if (Result<void> preset = TNPreset::decode(record, contexts); !preset)
        return preset.error();
    const Value* ignored = record.find("ignoredSettings");
    // Missing ignored settings or exclusions reset the current ones, unlike a missing shortcut,
    // which leaves the current one alone.
    setIgnoredSettings(ignored ? ignoredSettingsFromPlist(*ignored) : IgnoredSettings{});
    TNAudioApplicationSet references;
    if (const Value* stored = record.find("exclusions"); stored && stored->array()) {
        for (const Value& element : *stored->array()) {
            if (auto reference = MWApplicationReference::objectWithPlistRepresentation(element)) {
                (void)reference->verifyApplicationFile();
                references.insert(std::move(reference));
            }
        }
    }
    setExclusions(std::move(references));
    const Value* stored = record.find(kShortcutKey);
    const Value* named = stored && stored->dictionary() ? stored->find("identifier") : nullptr;
    if (!named || !named->string())
        named = stored && stored->dictionary() ? stored->find("uuid") : nullptr;
    std::optional<TNHotkeyIdentifier> identifier = named && named->string() ? std::optional(TNHotkeyIdentifier::parse(*named->string())) : std::nullopt;
    // The shortcut is read only if its record names this very uid. A record made from another
    // preset, whose shortcut still names that one, leaves the hot key here unchanged. A match also
    // proves that `stored` is a dictionary.
    if (identifier && identifier->kind == TNHotkeyIdentifier::Case::quickConfig && identifier->target == uid() && m_shortcut) {
        // A failure here comes after the preset's settings, ignored settings and exclusions have
        // been applied; they are not rolled back.
        if (Result<void> loaded = TNHotKeyManager::loadHotkeyRecord(*m_shortcut, *stored->dictionary()); !loaded)
            return loaded.error();
    }
    updateShortcutReason();
    return {};
}

bool TNQuickConfig::isModifiedWithPrintingChanges(bool printingChanges) const
{
    // Without a current models list there is nothing to compare with, and the preset counts as
    // unmodified.
    std::shared_ptr<ModelsList> models = ModelsList::current();
    if (!models)
        return false;
    auto self = std::const_pointer_cast<TNQuickConfig>(std::static_pointer_cast<const TNQuickConfig>(shared_from_this()));
    // Captures the present state as this preset would store it, then compares that with the
    // settings it holds; any difference isEqualToSettings() finds counts as a modification.
    Dictionary snapshot = models->captureConfig(self, {StorageContext::isModifiedCheck({})});
    return !isEqualToSettings(snapshot, printingChanges);
}
