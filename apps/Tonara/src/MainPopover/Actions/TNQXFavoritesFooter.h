// The footer's behaviour: the Add Favorite button's application menu and its choice, the Vedid Uvazod menu's
// actions and the Vedid Uvazods button's Command-S.
#pragma once

// The Add Favorite menu lists the running and default applications and the
// special sources (defaultAppSelectorOptions), leaving out the applications
// that have a row or are excluded; special sources take their names from the
// special-source map; with VoiceOver on the first item that can be chosen is
// placed under the pointer. Each press makes a fresh menu and a fresh
// delegate, which the next press releases. Main thread.
//
//     showApplicationSelectorMenu(button, model);    // returns once the menu has closed

#include <functional>
#include <memory>

#include "QuickConfigMenuAction.h"

class CPKAudioSourceMenu;
class MWApplicationReference;
class TNQXMainModel;
class TNQuickConfig;
namespace platform::appkit {
struct Event;
class Menu;
class View;
}

// The one selector menu of the process, made on first use.
CPKAudioSourceMenu& sharedAudioSourceMenu();

// A new menu filled by the shared selector menu without the applications that have a row or are excluded: headers
// disabled, every other item and its submenu enabled, special sources named by the special-source map.
std::shared_ptr<platform::appkit::Menu> makeApplicationSelectorMenu();

// The window the delegate keeps: the pressed view's, else the main popover's, else the key or main window,
// else a new one. The menu opens at (1, height - 2) of the view.
void showApplicationSelectorMenu(const std::shared_ptr<platform::appkit::View>& pressed, const std::weak_ptr<TNQXMainModel>& model);

// Nothing once the model has gone, or when it refuses the application; else the source's name
// followed by " added to Favorites" is announced while the main popover exists.
void addFavoriteFromSelectorMenu(const std::shared_ptr<MWApplicationReference>& application, const std::weak_ptr<TNQXMainModel>& model);

// New and edit act with or without a Vedid Uvazod; update and load only with one.
void performQuickConfigMenuAction(QuickConfigMenuAction action, const std::shared_ptr<TNQuickConfig>& config, TNQXMainModel& model);
// Loading a Vedid Uvazod is the application controller's; it fills this in at start. Until then load does nothing.
using TNQuickConfigLoader = std::function<void(const std::shared_ptr<TNQuickConfig>& config)>;
void setQuickConfigLoader(TNQuickConfigLoader loader);

// Command alone with "s": the save-as sheet, unless a Vedid Uvazod is saved and one is selected (the menu's own
// key equivalent takes it then). True when handled.
bool quickConfigsKeyHandler(const platform::appkit::Event& event, TNQXMainModel& model);
