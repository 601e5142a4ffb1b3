// The models list's Vedid Uvazods: made from the arrangement, applied in one undo step across the tracked models, and their modified state.
#include "ModelsList.h"

#include "MWDebugCenter.h"
#include "ModelUndoBridge.h"
#include "ModelUndoManager.h"
#include "TNOutputGroupList.h"
#include "TNPresetGroupList.h"
#include "TNQuickConfig.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Undo/UndoManager.h"

using platform::Result;
using platform::foundation::Dictionary;

// The new config's uid becomes m_lastSelectedConfigID, which refreshConfigModified looks up in
// m_quickConfigs, so the config has to be added there. An empty config keeps the blank settings;
// otherwise captureConfig fills them.
std::shared_ptr<TNQuickConfig> ModelsList::makeQuickConfig(const std::string& name, bool empty)
{
    std::shared_ptr<TNQuickConfig> config = TNQuickConfig::create();
    config->setName(name);
    config->setSettings({});
    config->setIconName(std::string("person.fill"));
    if (!empty) {
        config->setSettings(captureConfig(config, {}));
        config->commitModel();
    }
    m_quickConfigs->addPresetAndSave(config);
    m_quickConfigs->makeNameUnique(*config);
    m_lastSelectedConfigID = config->uid();
    return config;
}

// One record takes both halves, the models list's own plist and what the output group list encodes
// into it, so that restoreArrangement can hand the same record to both decoders.
Dictionary ModelsList::arrangement() const
{
    Dictionary record = plist({StorageContext::store()});
    TNOutputGroupList::shared()->encode(record, {StorageContext::store()});
    return record;
}

Result<void> ModelsList::restoreArrangement(const Dictionary& record)
{
    // No settings are ignored here, unlike in applyQuickConfig, which passes the config's own
    // ignored ones: a rollback has to bring everything back.
    const LoadContexts contexts{LoadContext::quickConfig({})};
    if (Result<void> decoded = decode(record, contexts); !decoded)
        return decoded;
    return TNOutputGroupList::shared()->decode(record, contexts);
}

void ModelsList::captureArrangementStep(const std::string& name)
{
    // Every tracked model's change since its baseline, the arrangement's included, is one step under
    // the config's name; what was pending joins it rather than being a step of its own.
    std::vector<std::shared_ptr<ModelUndoBridge>> bridges;
    for (const auto& source : m_sourceList->sources()) {
        // Sources whose undo bridge is missing or of another type are passed over and take no part
        // in the step.
        if (auto bridge = std::dynamic_pointer_cast<ModelUndoBridge>(source->undoBridge()))
            bridges.push_back(std::move(bridge));
    }
    if (auto bridge = std::dynamic_pointer_cast<ModelUndoBridge>(TNOutputGroupList::shared()->undoBridge()))
        bridges.push_back(std::move(bridge));
    platform::undo::UndoManager& undo = sharedModelUndoManager();
    // Stays false unless a captureInGroup call opens the group. When no model changed, there is
    // nothing to name or close below.
    bool groupOpened = false;
    for (const auto& bridge : bridges) {
        bridge->cancelPendingCapture();
        bridge->captureInGroup(undo, groupOpened, undo);
    }
    if (groupOpened) {
        undo.setActionName(name);
        undo.endUndoGrouping();
    }
}

Result<void> ModelsList::applyQuickConfig(const std::shared_ptr<TNQuickConfig>& config, LoadContexts contexts)
{
    MWLogDebuggerMessage("Tonara", "Loading quick config " + config->description());
    ++m_configLoadedFlag;
    modelChanged();
    // Runs before anything is decoded, so a failed store returns with the arrangement untouched.
    if (Result<void> stored = store(true); !stored)
        return stored;
    // Taken before the first decode, because a failure in the second decoder comes after the first
    // has already changed the list.
    const Dictionary before = arrangement();
    contexts.insert(LoadContext::quickConfig(config->ignoredSettings()));
    Result<void> applied = decode(config->settings(), contexts);
    if (applied)
        applied = TNOutputGroupList::shared()->decode(config->settings(), contexts);
    if (!applied) {
        // Half an arrangement is no arrangement: what was there comes back, and the failure is said.
        (void)restoreArrangement(before);
        return applied;
    }
    // Reached only when both decoders succeeded, so a rolled back apply adds no step here.
    captureArrangementStep("Apply “" + config->name() + "”");
    m_lastSelectedConfigID = config->uid();
    m_lastSelectedConfigIsModified = false;
    // Applying a config changes models, and that must not mark the config as modified at once: the
    // next refresh is swallowed, and later ones wait until the hold ends.
    m_skipNextModifiedRefresh = true;
    m_modifiedRefreshHeldUntil = platform::dispatch::MonotonicClock::now() + kModifiedHold;
    return {};
}

void ModelsList::refreshConfigModified()
{
    if (m_skipNextModifiedRefresh) {
        m_skipNextModifiedRefresh = false;
        return;
    }
    const auto remaining = m_modifiedRefreshHeldUntil - platform::dispatch::MonotonicClock::now();
    if (remaining > platform::dispatch::Duration::zero()) {
        // At most one held refresh waits. With 300 ms left, a call posts one 300 ms ahead; another
        // call 100 ms later cancels it and posts one 200 ms ahead, so a single refresh runs at the
        // end of the hold.
        if (m_heldModifiedRefresh)
            m_heldModifiedRefresh->cancel();
        std::weak_ptr<ModelsList> weak = std::static_pointer_cast<ModelsList>(shared_from_this());
        m_heldModifiedRefresh = platform::dispatch::WorkItem::create([weak] {
            if (auto list = weak.lock())
                list->refreshConfigModified();
        });
        platform::dispatch::Queue::main()->after(std::chrono::duration_cast<platform::dispatch::Duration>(remaining), m_heldModifiedRefresh);
        return;
    }
    std::shared_ptr<TNQuickConfig> config;
    if (m_lastSelectedConfigID)
        config = std::dynamic_pointer_cast<TNQuickConfig>(m_quickConfigs->presetWithUUID(*m_lastSelectedConfigID, false));
    // Without a selected config, or when its uid is no longer found, the flag is false.
    m_lastSelectedConfigIsModified = config && config->isModifiedWithPrintingChanges(false);
}
