// AppMainMenu: the application's own menu: settings, permissions, the Audio Devices, Output Groups and Alerts
// windows, Help (the policy's help items, the tour, uninstalling or, with Option, reinstalling the driver), the
// update or, with Option, the news check, About and Quit.
#pragma once

// Built afresh each time: the interface lock disables "Permissions…",
// "Audio Devices" and "Output Groups" as the menu is built, and Option held
// then names the check "Check for News…"; the check's action reads Option
// again when it runs, so releasing it in between runs the update check.
// Every action reaches the application controller as a main-actor task once
// the menu has closed. Main thread.
//
//     AnyMenuView menu = AppMainMenu().view();   // in a status item's menu or the main popover's

#include "MenuView.h"

class AppMainMenu : public MenuComponent<AppMainMenu> {
public:
    static constexpr const char* kCheckForUpdatesTitle = "Check for Updates…";
    static constexpr const char* kCheckForNewsTitle = "Check for News…";

    AnyMenuView body() const override;
    // The Help submenu's content.
    static AnyMenuView helpMenu();
    // The check run when the item is chosen: with Option held now, the news; else the updates.
    static void checkForUpdatesOrNews();
};
