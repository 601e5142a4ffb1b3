// TNEffectModel+PopoverCommands: the preset manager's flags, the source in view, the defaults.
#include "TNEffectModel+PopoverCommands.h"

#include "QXSelection.h"
#include "TNAppModelSource.h"
#include "TNEffectModel.h"
#include "TNModelSource.h"
#include "TNPresetGroup.h"
#include "TNQXMainModel.h"
#include "TNQXMainPopoverState.h"
#include "TNQXMainPopoverWindow.h"
#include "TNQXPresetManagerModel.h"

namespace {

// Carries out popover commands on an effect: opening its preset manager, revealing it through its
// source, and resetting its node. Opening runs in stages through callbacks: the group reports when
// the manager may show, and the manager's dismissal syncs the presets and clears the state. These
// callbacks hold their objects weakly, so a late one does nothing.
constexpr const char* kManualPresetName = "Manual";

} // namespace

void presentPresetManager(const std::shared_ptr<TNEffectModel>& effect, const std::string& title, bool inPopover)
{
    if (!effect)
        return;
    TNQXEffectRowFace& face = effect->rowFace();
    if (face.presetManagerPresented() || face.presetManagerPresentationPending())
        return;
    face.setPresetManagerInPopover(inPopover);
    if (auto current = effect->currentPreset(); current && current->name() != kManualPresetName)
        current->setEditingName(true);
    const std::shared_ptr<TNPresetGroup> group = effect->presetGroup();
    if (!group)
        return;
    auto manager = TNQXPresetManagerModel::make(group, title, true, true);
    std::weak_ptr<TNEffectModel> weakEffect = effect;
    std::weak_ptr<TNPresetGroup> weakGroup = group;
    // The manager is handed to the effect below, so a strong capture of the effect here would tie
    // the two in a cycle.
    manager->onDismiss = [weakEffect, weakGroup] {
        auto dismissed = weakEffect.lock();
        auto owner = weakGroup.lock();
        if (!dismissed || !owner)
            return;
        owner->syncWithUserPresets(true);
        dismissed->rowFace().setPresetManagerPresented(false);
        dismissed->setPresetManagerModel(nullptr);
    };
    std::weak_ptr<TNQXPresetManagerModel> weakManager = manager;
    effect->setPresetManagerModel(std::move(manager), [weakManager] {
        if (auto finished = weakManager.lock())
            finished->finish();
    });
    // Pending must be set before the group is asked. If the group called back at once, the reverse
    // order would leave the flag on, and the check at the top would refuse later requests.
    face.setPresetManagerPresentationPending(true);
    group->presentPresetManager(effect, [weakEffect] {
        auto shown = weakEffect.lock();
        if (!shown)
            return;
        shown->rowFace().setPresetManagerPresentationPending(false);
        shown->rowFace().setPresetManagerPresented(true);
    });
}

void focusSource(TNEffectModel& effect)
{
    auto source = std::dynamic_pointer_cast<TNModelSource>(effect.superModel());
    if (!source)
        return;
    // The model's setters store the flag in the preference of the same name as well.
    TNQXMainModel& main = TNQXMainModel::sharedForMarkup();
    // An application source opens the applications section; any other kind of source opens the
    // system one.
    if (std::dynamic_pointer_cast<TNAppModelSource>(source))
        main.setApplicationsExpanded(true);
    else
        main.setSystemExpanded(true);
    source->setIsExpanded(true);
    if (auto selection = source->selection())
        selection->selectAsAnchor(source->uid());
    if (auto selection = effect.selection())
        selection->selectAsAnchor(effect.uid());
    TNQXMainPopoverState::shared().bounceRequests.send(true);
    // The hook may be unset; the expansion, selection and bounce have been done by then
    // regardless.
    if (const auto& show = TNQXMainPopoverWindow::applicationHooks().showMainPopoverWithActivate)
        show(true);
}

void resetToDefaults(TNEffectModel& effect)
{
    effect.resetNodeToDefaultsKeepingGraphNodeUID();
}
