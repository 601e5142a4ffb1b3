// TNAppControllerNotificationResponse: the controller's answer to what the user did with one of its notifications.
#include "TNAppController.h"

#include <memory>
#include <utility>

#include "HDXDevice.h"
#include "HDXDeviceManager.h"

void TNAppController::didReceiveNotificationResponse(const platform::appkit::NotificationResponse& response,
    std::function<void()> completionHandler)
{
    // Every path ends here, once: the system waits for the answer before it lets the notification go.
    auto complete = [&] {
        if (completionHandler)
            std::exchange(completionHandler, nullptr)();
    };
    if (response.actionIdentifier != TNOpenSettingsNotificationAction) {
        complete();
        return;
    }
    // The entry is whatever the notification carried: anything but an archive names no device.
    const platform::foundation::Value* entry = response.userInfo.find(TNNotificationDeviceUserInfoKey);
    const platform::foundation::Data* archive = entry ? entry->data() : nullptr;
    std::shared_ptr<HDXDevice> device =
        archive ? HDXDeviceManager::sharedDeviceManager()->deviceFromArchive(archive->asStringView()) : nullptr;
    if (device)
        showDevicesWindowWithFocusing(device);
    complete();
}
