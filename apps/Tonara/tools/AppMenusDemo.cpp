// AppMenusDemo: the application controller over the simulated devices with two Vedid Uvazods; the alternate menu
// opened, printed, drawn and shown unlocked and then locked, then the application menu alone.
#include "AppMenusDemo.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "AppMainMenu.h"
#include "ApplicationDrawing.h"
#include "DeviceMenusDemo.h"
#include "MenuDemoShowing.h"
#include "MenuOutline.h"
#include "ModelsList.h"
#include "StatusButtonAlternateMenu.h"
#include "TNAppController.h"
#include "TNMenu.h"
#include "TNMenuDelegate.h"
#include "TNPresetGroup.h"
#include "TNPresetGroupList.h"
#include "TNQuickConfig.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuTrackingSession.h"
#include "platform/AppKit/MenuWindow.h"
#include "platform/AppKit/X11Display.h"

namespace tools {

// Each menu goes through one loop: the controller's lock state is set, a backing menu is made from
// a closure that builds the view, and a tracking session opens it. The outline, the picture and
// the window on the display are then taken from that open menu before its session is cancelled. A
// failed setup returns 1 at once, while a failed picture or showing only sets the exit code, so
// the remaining menus still run.
int runAppMenusDemo(bool x11, bool stay)
{
    std::shared_ptr<platform::appkit::X11Display> display;
    if (!openDemoDisplay(x11, display))
        return 1;
    installApplicationDrawing();
    if (!setUpDemoDevices())
        return 1;
    TNAppController::Launch launch;
    // Both steps call their completion straight away, so nothing here waits for a person to finish
    // a tour or grant a permission.
    launch.beginTour = [](std::function<void()> done) { done(); };
    launch.checkPermissions = [](std::function<void()> done) { done(); };
    auto controller = std::make_shared<TNAppController>(std::move(launch));
    platform::appkit::Application::shared().setDelegate(controller);
    ModelsList::registerStorableClass();
    TNPresetGroup::registerStorableClasses();
    for (const char* name : {"Evening", "Work"}) {
        auto config = TNQuickConfig::create();
        config->setName(name);
        TNPresetGroupList::quickConfigs()->addPresetAndSave(config);
    }
    runMainQueue();

    struct Shown {
        std::string picture;
        std::string title;
        bool locked;
        MenuContent content;
    };
    const std::vector<Shown> menus {
        {"alternate-menu", "Alternate Menu", false, [] { return StatusButtonAlternateMenu().view(); }},
        {"alternate-menu-locked", "Alternate Menu, Interface Locked", true, [] { return StatusButtonAlternateMenu().view(); }},
        {"main-menu", "Main Menu", false, [] { return AppMainMenu().view(); }},
    };
    // Null when the variable is unset; the menus are then printed, and shown if there is a
    // display, but no picture is written.
    const char* folder = std::getenv("TONARA_PICTURE_DIR");
    auto delegate = std::make_shared<TNMenuDelegate>();
    int exitCode = 0;
    for (const Shown& shown : menus) {
        // Set on each pass, not only for the locked menu, so the main menu that follows the locked
        // one is opened unlocked again.
        if (shown.locked)
            controller->lockUserInterface();
        else
            controller->unlockUserInterface();
        auto menu = TNMenu::makeBackingMenu(shown.title, shown.content);
        menu->setDelegate(delegate);
        auto session = platform::appkit::MenuTrackingSession::create(menu);
        session->open();
        runMainQueue();
        std::printf("[%s]\n%s", menu->title().c_str(), menuOutline(*menu).c_str());
        // A menu without a window is still printed; it skips the picture and the display and
        // leaves the exit code as it was.
        auto* window = menu->menuImpl() ? menu->menuImpl()->window().get() : nullptr;
        if (window && folder) {
            auto picture = pictureOf(*window);
            if (!picture || !write(*picture, folder, shown.picture + ".png"))
                exitCode = 1;
        }
        if (window && display) {
            if (!showOnDisplay(*display, *window, menu->title()))
                exitCode = 1;
            if (stay) {
                std::printf("close the menu (Escape, or a click elsewhere) to go on\n");
                std::fflush(stdout);
                stayWhileOpen(*display, *session);
            }
        }
        session->cancel();
        runMainQueue();
    }
    controller->unlockUserInterface();
    // The shared application outlives this function's hold on the controller, so its delegate is
    // cleared before that hold ends.
    platform::appkit::Application::shared().setDelegate(nullptr);
    return exitCode;
}

} // namespace tools
