// The models list's Vedid Uvazods: made from the arrangement, applied in one undo step, and their modified state.
#include "ModelsList.h"

#include "MWDebugCenter.h"
#include "ModelUndoManager.h"
#include "TNOutputGroupList.h"
#include "TNPresetGroupList.h"
#include "TNQuickConfig.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Undo/UndoManager.h"

using platform::Result;
using platform::foundation::Dictionary;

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

Dictionary ModelsList::arrangement() const
{
    Dictionary record = plist({StorageContext::store()});
    TNOutputGroupList::shared()->encode(record, {StorageContext::store()});
    return record;
}

Result<void> ModelsList::restoreArrangement(const Dictionary& record)
{
    const LoadContexts contexts{LoadContext::quickConfig({})};
    if (Result<void> decoded = decode(record, contexts); !decoded)
        return decoded;
    return TNOutputGroupList::shared()->decode(record, contexts);
}

void ModelsList::registerArrangementStep(Dictionary restoring, Dictionary redoing)
{
    std::weak_ptr<ModelsList> weak = std::static_pointer_cast<ModelsList>(shared_from_this());
    sharedModelUndoManager().registerUndo(this, [weak, restoring, redoing] {
        if (auto list = weak.lock()) {
            (void)list->restoreArrangement(restoring);
            list->registerArrangementStep(redoing, restoring);
        }
    });
}

Result<void> ModelsList::applyQuickConfig(const std::shared_ptr<TNQuickConfig>& config, LoadContexts contexts)
{
    MWLogDebuggerMessage("Tonara", "Loading quick config " + config->description());
    ++m_configLoadedFlag;
    modelChanged();
    if (Result<void> stored = store(true); !stored)
        return stored;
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
    const Dictionary after = arrangement();
    if (after != before) {
        platform::undo::UndoManager& undo = sharedModelUndoManager();
        undo.beginUndoGrouping();
        registerArrangementStep(before, after);
        undo.setActionName("Apply “" + config->name() + "”");
        undo.endUndoGrouping();
    }
    m_lastSelectedConfigID = config->uid();
    m_lastSelectedConfigIsModified = false;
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
    m_lastSelectedConfigIsModified = config && config->isModifiedWithPrintingChanges(false);
}
