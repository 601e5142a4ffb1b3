// The markup's shared actions: each finds the nearest enclosing model of its class for the acting view and calls
// one operation of the model's owner.
#pragma once

// Markup attaches each action only inside content whose models hold that
// class; where none encloses the view, the action does nothing. Actions
// that reach a window or model not yet in this system are left to the areas
// that bring them. Main thread.
//
//     button = button.action(TNQXPopoverActions::removeEffect());

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "QXMarkupNode.h"

class HDXDevice;
class QXModelBase;

namespace TNQXPopoverActions {

// What the actions ask of the application controller, which fills them in at start; until then those actions do nothing.
struct ApplicationCommands {
    std::function<void()> checkForUpdate;
    std::function<void(const std::shared_ptr<HDXDevice>& device)> showDevicesWindowFocusing;
};
ApplicationCommands& applicationCommands();

// The application controller looks for a new version.
QXMarkupViewAction checkForUpdate();
// The Audio Devices window opens on the current system output device.
QXMarkupViewAction showCurrentOutputDevice();

// The effect leaves its source as one undoable step, announced for VoiceOver.
QXMarkupViewAction removeEffect();
// The effect's source brought into view: section and row expanded, selected, the popover shown.
QXMarkupViewAction focusSource();
// The hot key records (ending any other recording); "Type Shortcut" is announced.
QXMarkupViewAction recordShortcut();
// The one advanced-options setting of every source row turned over.
QXMarkupViewAction toggleAdvancedOptions();
// The main window's width turned between compact and expanded.
QXMarkupViewAction toggleWidth();
// The row's preset deleted through its manager (with its confirmation) while the manager lives.
QXMarkupViewAction deletePresetRow();
// The manager finished once: name editing ends and its dismissal runs.
QXMarkupViewAction finishPresetManager();
// The "Create New Config" sheet commits a name typed, or stays open for a blank one.
QXMarkupViewAction commitNewQuickConfig();
// A balance-or-pan effect back to its first mode.
QXMarkupViewAction resetBalanceOrPanMode();
// The headphone-EQ browser cancelled: the effect as it was when browsing began.
QXMarkupViewAction cancelHeadphoneBrowser();
// The headphone-browser row pressed: a headphone chosen (and previewed), a provider or measurement set opened or closed.
QXMarkupViewAction chooseHeadphoneProfile();
// A notice's primary action run (the notice dismissed first), or the notice dismissed while it is still up.
QXMarkupViewAction openNotification();
QXMarkupViewAction dismissNotification();
// The Audio Devices window's preferred-order sheet shown over rows brought up to date.
QXMarkupViewAction showPreferredDeviceOrder();
// The balance of the Audio Devices window's device centred, unless its balance control is disabled.
QXMarkupViewAction resetBalance();
// A preferred-order row's device forgotten while it still exists, and the rows rebuilt.
QXMarkupViewAction forgetPriorityDevice();
// The icon browser of the cell, while it lives, chooses the cell's symbol.
QXMarkupViewAction chooseIcon();
// The header's output group, while it lives, expanded or collapsed in menus and the header's menu rebuilt.
QXMarkupViewAction toggleOutputGroupInMenu();

// What the notice that a device cannot be hidden names the device row's eye toggle by: the device's reference
// followed by the hidden-device suffix, for a device row model or a face of one; none otherwise or once the
// device is gone.
std::optional<std::string> hiddenDeviceNotificationID(const std::shared_ptr<QXModelBase>& model);

} // namespace TNQXPopoverActions
