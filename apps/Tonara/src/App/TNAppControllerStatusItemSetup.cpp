// TNAppController's side of the main item's set-up: what only the application knows, handed to the set-up once the
// item exists.
#include "TNAppController.h"

#include "AppActivity.h"
#include "MWApplicationInfo.h"
#include "MWPreferences.h"
#include "StatusButton.h"
#include "TNBluetooth.h"
#include "TNPreferences.h"
#include "TNQXStatusItemSetup.h"
#include "TNUserNotificationCenter.h"
#include "TNWindowLevelPolicy.h"

// Fills one StatusItemSetupApplication with callbacks and hands it, with the button's interaction
// and the item, to installStatusItemInteraction. The callbacks that need the controller hold it
// weakly and lock it on each call, so they do not keep it alive, and they answer null, false or 0,
// or do nothing, once it is gone. The status button must exist first: without it nothing is
// installed.
void TNAppController::installMainStatusItemInteraction()
{
    if (!m_statusButton)
        return;
    // The cast down lets the callbacks reach this class's own methods; it changes nothing about
    // ownership.
    std::weak_ptr<TNAppController> weak = std::static_pointer_cast<TNAppController>(weak_from_this().lock());
    auto self = [weak] { return weak.lock(); };
    StatusItemSetupApplication application;
    application.mainPopover = [self] {
        auto controller = self();
        return controller ? controller->mainPopover() : nullptr;
    };
    application.presentation.userInterfaceLocked = [self] {
        auto controller = self();
        return controller && controller->userInterfaceLocked();
    };
    application.presentation.markedWindows = [] { return markedWindows(); };
    application.presentation.ensureMainPopoverController = [self] {
        if (auto controller = self())
            (void)controller->mainPopover();
    };
    // The level is worked out on each call from the windows marked at that moment, so a window
    // shown later gets the level that holds then, not one fixed at set-up.
    application.presentation.applyWindowLevel = [self](platform::appkit::Window& window) {
        if (auto controller = self()) {
            const TNWindowLevelPolicy& policy = TNWindowLevelPolicy::shared();
            policy.apply(window, policy.level(*controller, markedWindows()));
        }
    };
    application.presentation.updateWindowLevels = [self] {
        if (auto controller = self())
            controller->updateWindowLevelsWithIgnoring(nullptr);
    };
    application.presentation.settingsModeFlag = [self] {
        auto controller = self();
        return controller ? controller->settingsModeFlag() : 0;
    };
    application.presentation.dismissAllNotifications = [] { TNUserNotificationCenter::shared()->dismissAll(); };
    application.presentation.deviceUIDidShow = [] { TNBluetooth::shared()->beginVisibleDiscovery(); };
    application.presentation.deviceUIDidHide = [] { TNBluetooth::shared()->endVisibleDiscovery(); };
    application.launchCount = [] { return MWPreferences::sharedPrefs()->launchCount(); };
    // Read as the record stood before this launch raised it to the running version.
    application.versionHighestLaunchedBefore = [] { return MWApplicationInfo::applicationInfo()->versionHighestLaunchedBefore(); };
    application.statusItemReady = &TNAppController::statusItemVisible;
    application.performWhenStatusItemReady = &TNAppController::performWhenStatusItemVisible;
    // Unlike the callbacks above, this is evaluated here, once, while the set-up is being filled
    // in.
    application.alternateMenuContent = alternateMenuContent();
    installStatusItemInteraction(m_statusButton->interaction(), m_statusItem, application);
}
