// AppMainMenu: the rows, their states as the menu is built, and their actions through the application controller.
#include "AppMainMenu.h"

#include "MenuGroup.h"
#include "MenuItem.h"
#include "MenuPlatformItem.h"
#include "MenuSeparator.h"
#include "MWApplicationPolicies.h"
#include "ModifierFlagMonitor.h"
#include "TNAppController.h"
#include "TNModelSourceDevices.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuItemObject.h"

using platform::concurrency::Async;
using platform::appkit::Application;
using platform::appkit::kEventModifierFlagOption;
using platform::appkit::kEventModifierFlagShift;

namespace {

// An action reaching the controller, when there is one.
MenuItemAction controllerAction(std::function<void(TNAppController&)> act)
{
    return [act = std::move(act)]() -> Async<void> {
        if (TNAppController* controller = TNAppController::shared())
            act(*controller);
        co_return;
    };
}

MenuItem plainItem(std::string title, MenuItemAction action, std::string keyEquivalent = "")
{
    MenuItem item(std::move(title), std::move(action));
    item.keyEquivalent(std::move(keyEquivalent));
    return item;
}

bool interfaceLocked()
{
    MWAppController* controller = MWAppController::sharedController();
    return controller && controller->userInterfaceLocked();
}

} // namespace

void AppMainMenu::checkForUpdatesOrNews()
{
    TNAppController* controller = TNAppController::shared();
    if (!controller)
        return;
    if (ModifierFlagMonitor::shared().optionKeyDown())
        controller->checkForDeveloperNews();
    else
        controller->checkForUpdate();
}

AnyMenuView AppMainMenu::helpMenu()
{
    std::vector<AnyMenuView> rows;
    if (auto policy = MWApplicationPolicies::appPolicy()) {
        // The policy describes its help rows; each becomes a live item sending its action along the responder chain.
        std::vector<std::shared_ptr<platform::appkit::MenuItemObject>> items;
        for (const auto& described : policy->helpMenuItems()) {
            if (described)
                items.push_back(platform::appkit::MenuItemObject::create(described->title, described->action, described->keyEquivalent));
        }
        if (!items.empty())
            rows.push_back(MenuComponents(items).view());
    }
    rows.push_back(plainItem("Guidewell", controllerAction([](TNAppController& controller) { controller.showGuidewell(); })).view());
    rows.push_back(MenuSeparator().view());
    rows.push_back(plainItem("Uninstall Tonara…", controllerAction([](TNAppController& controller) {
        controller.showUninstallWindowWithIsReinstalling(false);
    })).view());
    rows.push_back(plainItem("Reinstall ORB…", controllerAction([](TNAppController& controller) {
        controller.showUninstallWindowWithIsReinstalling(true);
    })).modifierFlags(kEventModifierFlagOption).isAlternate(true).view());
    return MenuGroup::build(rows);
}

AnyMenuView AppMainMenu::body() const
{
    const bool locked = interfaceLocked();
    const bool option = ModifierFlagMonitor::shared().optionKeyDown();

    // The controller answers no selectors here, so the settings go through it as the other rows do.
    MenuItem settings = plainItem("Settings…", controllerAction([](TNAppController& controller) { controller.showPrefs(nullptr); }), ",");
    MenuItem permissions = plainItem("Permissions…", controllerAction([](TNAppController& controller) { controller.showPermissionsWindow(); }));
    MenuItem devices = plainItem("Audio Devices", controllerAction([](TNAppController& controller) {
        controller.showDevicesWindowWithFocusing(currentSystemOutputResolved());
    }), "D").modifierFlags(kEventModifierFlagShift);
    MenuItem groups = plainItem("Output Groups", controllerAction([](TNAppController& controller) {
        controller.showGroupsWindowWithFocusing(std::nullopt);
    }), "G").modifierFlags(kEventModifierFlagShift);
    MenuItem alerts = plainItem("Alerts", controllerAction([](TNAppController& controller) { controller.showAlertsWindow(nullptr); }));
    MenuItem help(MenuItemFields {.title = "Help", .subMenu = [] { return helpMenu(); }});
    help.keyEquivalent("");
    MenuItem check = plainItem(option ? kCheckForNewsTitle : kCheckForUpdatesTitle, []() -> Async<void> {
        checkForUpdatesOrNews();
        co_return;
    });
    MenuItem about = plainItem("About Tonara", controllerAction([](TNAppController& controller) { controller.showAbout(nullptr); }));
    MenuItem quit = plainItem("Quit Tonara", []() -> Async<void> {
        Application::shared().terminate();
        co_return;
    }, "q");

    return MenuGroup::build({settings.view(), permissions.disabled(locked).view(), MenuSeparator().view(),
        devices.disabled(locked).view(), groups.disabled(locked).view(), alerts.view(), MenuSeparator().view(),
        help.view(), check.view(), about.view(), MenuSeparator().view(), quit.view()});
}
