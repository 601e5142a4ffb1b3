// TNQXMainModel: saving the current Vedid Uvazod, the "Create New Config" sheet and the Vedid Uvazod manager.
#include "TNQXMainModel.h"

#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/Dispatch/Queue.h"

#include "ModelsList.h"
#include "TNPresetGroup.h"
#include "TNPresetGroupList.h"
#include "TNQXPresetManagerModel.h"
#include "TNQXSaveQuickConfigModel.h"
#include "TNQuickConfig.h"
#include "TNVoiceOver.h"

namespace {

std::string quoted(const std::string& name)
{
    return "\u201C" + name + "\u201D";
}

} // namespace

// Overwrites the last selected config with the present settings. It does nothing when no config is
// selected, when the id is no longer in the list, or when the entry found isn't a TNQuickConfig.
void TNQXMainModel::saveCurrentQuickConfig()
{
    if (!m_models || !m_models->lastSelectedConfigID())
        return;
    auto config = std::dynamic_pointer_cast<TNQuickConfig>(
        TNPresetGroupList::quickConfigs()->presetWithUUID(*m_models->lastSelectedConfigID(), false));
    if (!config)
        return;
    // The order counts: the captured settings go in first, are then committed, and only after that
    // is the modified state worked out again, so it is judged against what was just saved.
    config->setSettings(m_models->captureConfig(config, {}));
    config->commitModel();
    m_models->refreshConfigModified();
    TNAnnounceForVoiceOver("Saved changes to " + quoted(config->name()), platform::appkit::kAccessibilityPriorityHigh,
        kSheetAnnouncementDelay);
    // The flag is set ahead of the token so that whatever reacts to the token finds it already in
    // place. The token counts up rather than toggling, so two saves in a row still give two
    // distinct values.
    m_quickConfigSpinIsSave = true;
    m_quickConfigSpinToken.set(m_quickConfigSpinToken.get() + 1, *this);
    if (platform::dispatch::isMainThread())
        modelChanged();
}

// Both callbacks are handed to the shared sheet model before the sheet is presented. They look the
// model up weakly at call time, so a commit or close arriving after the model is gone does
// nothing.
void TNQXMainModel::saveQuickConfigAs()
{
    std::weak_ptr<QXModelBase> weak = weak_from_this();
    auto alive = [weak] { return std::static_pointer_cast<TNQXMainModel>(weak.lock()); };
    TNQXSaveQuickConfigModel::shared().beginOnCommit(
        [alive](const std::string& name) {
            auto self = alive();
            if (!self || !self->m_models)
                return;
            (void)self->m_models->makeQuickConfig(name, false);
            TNAnnounceForVoiceOver("Saved Vedid Uvazod " + quoted(name), platform::appkit::kAccessibilityPriorityHigh,
                kSheetAnnouncementDelay);
        },
        [alive] {
            if (auto self = alive())
                self->setSaveQuickConfigPresented(false);
        });
    setSaveQuickConfigPresented(true);
}

void TNQXMainModel::manageQuickConfigs()
{
    // A manager already on screen is synced and kept; otherwise a new one is built, even if a
    // dismissed one is still waiting for its delayed release.
    if (quickConfigManagerPresented() && m_quickConfigManagerModel) {
        m_quickConfigManagerModel->sync();
        return;
    }
    auto manager = TNQXPresetManagerModel::make(TNPresetGroupList::quickConfigs(), TNQXPresetManagerModel::kQuickConfigsTitle,
        true, false);
    // This model owns the manager, and the manager owns the callback, so a strong capture here
    // would form a cycle that frees neither.
    std::weak_ptr<QXModelBase> weak = weak_from_this();
    manager->onDismiss = [weak] {
        if (auto self = std::static_pointer_cast<TNQXMainModel>(weak.lock()))
            self->dismissQuickConfigManager();
    };
    m_quickConfigManagerModel = std::move(manager);
    setQuickConfigManagerPresented(true);
}

// Hides the manager at once but keeps its model for kManagerReleaseDelay, so a view still using it
// on the way out has something to read.
void TNQXMainModel::dismissQuickConfigManager()
{
    setQuickConfigManagerPresented(false);
    std::weak_ptr<TNQXPresetManagerModel> dismissed = m_quickConfigManagerModel;
    std::weak_ptr<QXModelBase> weak = weak_from_this();
    platform::dispatch::Queue::main()->after(std::chrono::duration_cast<platform::dispatch::Duration>(
                                                 std::chrono::duration<double>(kManagerReleaseDelay)),
        [weak, dismissed] {
            auto self = std::static_pointer_cast<TNQXMainModel>(weak.lock());
            // If the manager has been opened again in the meantime, its model is in use and must
            // stay.
            if (!self || self->quickConfigManagerPresented())
                return;
            auto still = dismissed.lock();
            // Guards against quick reopening. Say A is dismissed, B is opened and dismissed, and
            // then A's timer fires: A no longer matches the stored model, so B is left for its own
            // timer.
            if (still && still == self->m_quickConfigManagerModel)
                self->m_quickConfigManagerModel.reset();
        });
}
