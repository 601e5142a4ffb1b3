/*
 * Supplies the actions that the popover's markup attaches to its controls. Each function only
 * returns a closure; the work happens when the control is pressed and passes its view. Most
 * closures go through actingOn, which searches outward from that view for the nearest model of one
 * class and does nothing when there is none. The application commands and resetBalance use
 * process-wide objects instead and ignore the view.
 */
#include "TNQXPopoverActions.h"

#include "DevicesSidebarTexts.h"
#include "HDXDeviceManager.h"
#include "QXEnclosingModel.h"
#include "QXEnvironmentRuntime.h"
#include "SourceRowFaces.h"
#include "TNBalanceOrPanEffectModel.h"
#include "TNEffectModel+PopoverCommands.h"
#include "TNEffectModel.h"
#include "TNQXHPEQBrowserModel.h"
#include "TNHotkey.h"
#include "TNModelSource.h"
#include "TNQXMainModel.h"
#include "TNQXOutputGroupMenuHeaderModel.h"
#include "TNQXPresetManagerModel.h"
#include "TNQXPresetManagerRowModel.h"
#include "TNQXPriorityDeviceModel.h"
#include "TNQXPriorityDeviceRowModel.h"
#include "TNQXDevicesWindowModel.h"
#include "TNQXDevicesWindowTexts.h"
#include "TNQXStatusNotificationRowModel.h"
#include "TNQXSymbolBrowserCellModel.h"
#include "TNQXSymbolBrowserModel.h"
#include "TNQXSaveQuickConfigModel.h"

using platform::appkit::View;

namespace {

// The nearest model of the class for `view`, found as the view's own code would find it.
template<typename Model>
std::shared_ptr<Model> enclosing(const std::shared_ptr<View>& view)
{
    // Without a view the search runs in whatever environment is current.
    if (!view)
        return enclosingModelOfType<Model>();
    // The search reads the view on top of the environment, so it has to happen between the push
    // and the pop. An early return added between them would leave the view pushed for later
    // lookups.
    QXEnvironmentRuntime::pushView(view);
    std::shared_ptr<Model> model = enclosingModelOfType<Model>();
    QXEnvironmentRuntime::popView();
    return model;
}

template<typename Model, typename Body>
QXMarkupViewAction actingOn(Body body)
{
    // The closure owns a copy of the body, and the model is held by a shared pointer while the
    // body runs. An effect can therefore remove itself from its parent without being destroyed in
    // the middle of the call.
    return [body](const std::shared_ptr<View>& view) {
        if (std::shared_ptr<Model> model = enclosing<Model>(view))
            body(model);
    };
}

} // namespace

namespace TNQXPopoverActions {

ApplicationCommands& applicationCommands()
{
    // The commands start out empty and the application fills them in, so each action has to test
    // its command before calling it.
    static auto* commands = new ApplicationCommands();
    return *commands;
}

QXMarkupViewAction checkForUpdate()
{
    return [](const std::shared_ptr<View>&) {
        // Read at the press, not when the action is made, so markup built before the command is
        // filled in still works.
        if (const auto& check = applicationCommands().checkForUpdate)
            check();
    };
}

QXMarkupViewAction showCurrentOutputDevice()
{
    return [](const std::shared_ptr<View>&) {
        const auto& show = applicationCommands().showDevicesWindowFocusing;
        if (!show)
            return;
        const std::shared_ptr<HDXDeviceManager> devices = HDXDeviceManager::sharedDeviceManager();
        // Without a device manager the command still runs, with a null device to focus.
        show(devices ? devices->defaultOutputDevice() : nullptr);
    };
}

QXMarkupViewAction removeEffect()
{
    // The removal takes a batch of effects; here the batch is the effect alone.
    return actingOn<TNEffectModel>([](const std::shared_ptr<TNEffectModel>& effect) { effect->removeFromParentWithBatch({effect}, true); });
}

QXMarkupViewAction focusSource()
{
    // The leading :: is needed: an unqualified name would find the focusSource of this namespace,
    // which takes no arguments.
    return actingOn<TNEffectModel>([](const std::shared_ptr<TNEffectModel>& effect) { ::focusSource(*effect); });
}

QXMarkupViewAction recordShortcut()
{
    return actingOn<TNHotkey>([](const std::shared_ptr<TNHotkey>& hotkey) { TNQXPresetManagerModel::beginShortcutRecording(*hotkey); });
}

QXMarkupViewAction toggleAdvancedOptions()
{
    return actingOn<TNModelSource>([](const std::shared_ptr<TNModelSource>& source) {
        // The face is made first, so that this row hears the change too.
        (void)source->rowFace();
        // The expanded state is a static of the face class, one value for all rows, so pressing
        // this in one row opens or closes the section in the others too.
        TNQXSourceRowFace::setOptionsAdvancedExpanded(!TNQXSourceRowFace::optionsAdvancedExpanded());
    });
}

QXMarkupViewAction toggleWidth()
{
    return actingOn<TNQXMainModel>([](const std::shared_ptr<TNQXMainModel>& main) { main->setWindowExpanded(!main->windowExpanded()); });
}

QXMarkupViewAction deletePresetRow()
{
    return actingOn<TNQXPresetManagerRowModel>([](const std::shared_ptr<TNQXPresetManagerRowModel>& row) {
        // A row that lacks its manager or its preset ignores the press.
        if (row->manager() && row->preset())
            row->requestDelete();
    });
}

QXMarkupViewAction finishPresetManager()
{
    return actingOn<TNQXPresetManagerModel>([](const std::shared_ptr<TNQXPresetManagerModel>& manager) { manager->finish(); });
}

QXMarkupViewAction commitNewQuickConfig()
{
    return actingOn<TNQXSaveQuickConfigModel>([](const std::shared_ptr<TNQXSaveQuickConfigModel>& sheet) { sheet->commit(); });
}

QXMarkupViewAction resetBalanceOrPanMode()
{
    return actingOn<TNBalanceOrTNPanEffectModel>([](const std::shared_ptr<TNBalanceOrTNPanEffectModel>& effect) {
        // Sets the mode outright rather than toggling it, so pressing again leaves it at balance.
        effect->setMode(TNBalanceOrTNPanEffectModel::BalanceOrPan::balance);
    });
}

QXMarkupViewAction cancelHeadphoneBrowser()
{
    return actingOn<TNQXHPEQBrowserModel>([](const std::shared_ptr<TNQXHPEQBrowserModel>& browser) { browser->cancel(); });
}

QXMarkupViewAction chooseHeadphoneProfile()
{
    return actingOn<TNQXHPEQBrowserRowModel>([](const std::shared_ptr<TNQXHPEQBrowserRowModel>& row) { row->activate(); });
}

QXMarkupViewAction openNotification()
{
    return actingOn<TNQXStatusNotificationRowModel>([](const std::shared_ptr<TNQXStatusNotificationRowModel>& row) { row->activate(); });
}

QXMarkupViewAction dismissNotification()
{
    return actingOn<TNQXStatusNotificationRowModel>([](const std::shared_ptr<TNQXStatusNotificationRowModel>& row) { row->dismiss(); });
}

QXMarkupViewAction showPreferredDeviceOrder()
{
    return actingOn<TNQXDevicesWindowModel>([](const std::shared_ptr<TNQXDevicesWindowModel>& window) {
        // The order is opened first, so that the change notice goes out with the new state already
        // in place.
        window->openPreferredOrder();
        window->modelChanged();
    });
}

QXMarkupViewAction resetBalance()
{
    // Acts on the shared devices window model, so it works from a view that has no such model
    // around it.
    return [](const std::shared_ptr<View>&) { resetDetailBalance(*TNQXDevicesWindowModel::shared()); };
}

QXMarkupViewAction forgetPriorityDevice()
{
    return [](const std::shared_ptr<View>& view) {
        // Two models are needed, the row and the sheet around it, so this action does its own
        // searches instead of using actingOn. If either is missing, or the row has no device,
        // nothing is forgotten.
        auto row = enclosing<TNQXPriorityDeviceRowModel>(view);
        auto sheet = enclosing<TNQXPriorityDeviceModel>(view);
        if (!row || !sheet || !row->device())
            return;
        // Forgetting comes before the sync, so that the sync already sees the sheet without this
        // device.
        sheet->forget(row);
        sheet->sync();
    };
}

QXMarkupViewAction chooseIcon()
{
    return actingOn<TNQXSymbolBrowserCellModel>([](const std::shared_ptr<TNQXSymbolBrowserCellModel>& cell) {
        // The cell may have no browser, in which case the press chooses nothing.
        if (auto browser = cell->browser())
            browser->choose(cell->symbolName());
    });
}

QXMarkupViewAction toggleOutputGroupInMenu()
{
    return actingOn<TNQXOutputGroupMenuHeaderModel>([](const std::shared_ptr<TNQXOutputGroupMenuHeaderModel>& header) { header->toggleExpanded(); });
}

// Unlike its neighbours this is a direct query, not an action: the caller passes the model in, so
// no view or enclosing search is involved.
std::optional<std::string> hiddenDeviceNotificationID(const std::shared_ptr<QXModelBase>& model)
{
    return hiddenDeviceToggleFocusID(model);
}

} // namespace TNQXPopoverActions
