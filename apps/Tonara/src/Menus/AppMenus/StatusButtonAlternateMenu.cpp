// StatusButtonAlternateMenu: the control panel's members and the volume row's keys.
#include "StatusButtonAlternateMenu.h"

#include <mutex>

#include "AppMainMenu.h"
#include "DeviceMenu.h"
#include "DeviceMenuItemView.h"
#include "DeviceSelectionController.h"
#include "MWAppController.h"
#include "MenuGroup.h"
#include "MenuHeader.h"
#include "TNQXSourceRowControls.h"
#include "TNQXTitleBarMarkup.h"
#include "MenuItem.h"
#include "MenuSeparator.h"
#include "QXMarkupAxis.h"
#include "TNAppController.h"
#include "TNModelSource.h"
#include "TNModelSourceDevices.h"
#include "TNOutputGroup.h"
#include "TNOutputGroupList.h"
#include "TNOutputGroupMenuView.h"
#include "TNQuickConfigMenu.h"
#include "TNVoiceOver.h"
#include "VolumeController.h"
#include "WindowMode.h"

using platform::concurrency::Async;
using platform::appkit::Event;
using platform::appkit::EventType;

namespace {

// The output's volume row as a source row shows it: its mute button, slider and readout, across the item.
QXMarkupNode volumeRowMarkup()
{
    return TNQXSourceRowControls::volumeControls().stretch(QXMarkupAxis::x);
}

// Builds the row even when there is no system output: the environment then stays empty, and the
// row keeps its place and its size of 250 by 22.
AnyMenuView volumeItem()
{
    std::vector<std::shared_ptr<QXModelBase>> environment;
    if (const std::shared_ptr<TNModelSource>& output = TNModelSource::output())
        environment.push_back(output);
    // The markup comes from a closure that captures nothing, so the output reaches the row only
    // through the environment filled above.
    QXMarkupView row(environment, StatusButtonAlternateMenu::kVolumeRowWidth, StatusButtonAlternateMenu::kVolumeRowHeight,
        [] { return std::vector<QXMarkupNode> {volumeRowMarkup()}; });
    row.initialWindowModeWidth = WindowMode::shared().currentWidth();
    MenuItemFields fields;
    fields.allowsDirectInteraction = true;
    fields.qxMarkup = row;
    return MenuItem(std::move(fields)).showKeyEquivalentColumn(false).onEvent(&StatusButtonAlternateMenu::handleVolumeRowEvent).view();
}

// Picks one of three rows: the group's own view if the output belongs to an output group, an empty
// group if there is no output, else a plain device row.
AnyMenuView currentOutputEntry(const std::shared_ptr<HDXDevice>& output)
{
    const std::shared_ptr<DeviceSelectionController>& selection = DeviceSelectionController::systemOutput();
    // Either row carries the check mark itself, as the system output's selection holds the device it stands for.
    if (std::shared_ptr<TNOutputGroup> group = StatusButtonAlternateMenu::groupOfOutput(output))
        return MenuGroup::build({TNOutputGroupMenuView(group, selection).view()});
    // Tested after the group lookup, which already answers null for a null output; past this line
    // the device can be dereferenced by its row.
    if (!output)
        return MenuGroup::build({});
    // The device is the current output already, so its action does nothing. The row's source
    // entries still work, because they set the source before they run this action.
    return MenuGroup::build({DeviceMenuItemView(output, selection, []() -> Async<void> { co_return; }).view()});
}

// The submenu's entries are made when the closure is called, while the disabled state is fixed as
// this item is built: with no configurations at that moment the item is greyed out.
AnyMenuView quickConfigsItem()
{
    MenuItemFields fields;
    fields.title = "Vedid Uvazods";
    fields.subMenu = [] {
        return TNQuickConfigLoadMenuItems(false, [](const std::shared_ptr<TNQuickConfig>& config) {
            // The controller is looked up when an entry is chosen, not when the menu is built; if
            // there is none by then, the choice does nothing.
            if (TNAppController* controller = TNAppController::shared())
                controller->loadQuickConfig(config, false, {});
        }).view();
    };
    MenuItem item(std::move(fields));
    item.keyEquivalent("");
    return item.disabled(TNQuickConfigLoadMenuItems::quickConfigs().empty()).view();
}

} // namespace

std::shared_ptr<TNOutputGroup> StatusButtonAlternateMenu::groupOfOutput(const std::shared_ptr<HDXDevice>& output)
{
    const std::shared_ptr<TNOutputGroupList>& list = TNOutputGroupList::shared();
    // A null output is turned away first, as it would otherwise compare equal to a group whose
    // device is null.
    if (!output || !list)
        return nullptr;
    // Held for the whole walk, so the list cannot change under the loop for others who take this
    // lock. The returned shared pointer keeps the group alive after the lock is released.
    std::lock_guard<std::recursive_mutex> hold(list->lock());
    for (const std::shared_ptr<TNOutputGroup>& group : list->groups()) {
        if (group->device() == output)
            return group;
    }
    return nullptr;
}

bool StatusButtonAlternateMenu::handleVolumeRowEvent(const Event& event)
{
    if (event.type != EventType::KeyDown || (event.keyCode != platform::appkit::kVK_Return && event.keyCode != platform::appkit::kVK_Space))
        return false;
    const std::shared_ptr<TNModelSource>& output = TNModelSource::output();
    // With no output or no volume controller the key still counts as taken, though nothing is
    // toggled; only other keys and event types are passed on.
    std::shared_ptr<VolumeController> volume = output ? output->volumeController() : nullptr;
    if (!volume)
        return true;
    // Read before anything changes, since both the branch below and the spoken text depend on the
    // state the key was pressed in.
    const bool wasMuted = volume->muted();
    // A device's mute reads back only once the device has answered, so the echo is the state asked for; a mute
    // waiting for the VoiceOver question has changed nothing yet and says nothing.
    bool changed = true;
    if (wasMuted) {
        volume->setMuted(false);
    } else {
        // Only muting can wait for an answer. The callback holds its own reference to the
        // controller, so the mute can still be applied after this function has returned; when no
        // question is pending, the mute is applied right here.
        const bool waits = volume->VOMuteRejection
            && VolumeController::confirmMuteWithVoiceOver(*volume->VOMuteRejection, [volume] { volume->setMuted(true); });
        if (waits)
            changed = false;
        else
            volume->setMuted(true);
    }
    if (changed)
        TNAnnounceForVoiceOver(wasMuted ? "Output unmuted" : "Output muted", kMuteEchoPriority, kMuteEchoDelay);
    return true;
}

AnyMenuView StatusButtonAlternateMenu::controlPanel()
{
    // Resolved once and used for both the current row and the hidden set, so the device shown
    // above the separator is the one missing from the list below it.
    const std::shared_ptr<HDXDevice> output = currentSystemOutputResolved();
    DeviceMenu::DeviceSet hiding;
    if (output)
        hiding.insert(output);
    return MenuGroup::build({
        MenuHeader("Output Device").view(),
        volumeItem(),
        currentOutputEntry(output),
        MenuSeparator().view(),
        DeviceMenu(DeviceSelectionController::systemOutput(), hiding, false, false).view(),
        MenuSeparator().view(),
        MenuHeader("Input Device").view(),
        DeviceMenu(DeviceSelectionController::systemInput(), {}, false, true).view(),
        MenuSeparator().view(),
        quickConfigsItem(),
        MenuSeparator().view(),
    });
}

AnyMenuView StatusButtonAlternateMenu::body() const
{
    MWAppController* controller = MWAppController::sharedController();
    // A missing controller counts as unlocked. When locked, an empty group stands in for the panel
    // and controlPanel() is not called, so no device is looked up.
    const bool locked = controller && controller->userInterfaceLocked();
    return MenuGroup::build({locked ? MenuGroup::build({}) : controlPanel(), AppMainMenu().view()});
}

void installApplicationMenus()
{
    // Both hooks store a closure rather than a finished menu, so each call builds from the lock,
    // outputs and groups as they are then.
    TNAppController::setAlternateMenuContent([] { return StatusButtonAlternateMenu().view(); });
    TNQXTitleBarMarkup::optionsMenu() = [] { return std::const_pointer_cast<MenuView>(MenuGroup::build({AppMainMenu().view()})); };
}
