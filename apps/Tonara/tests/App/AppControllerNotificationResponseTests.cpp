// The application controller's answer to the user's responses to its notifications: which open the Audio Devices
// window, and that every response is completed exactly once.
#include "TNAppController.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "HDXDevice.h"
#include "TNQXDevicesWindowModel.h"
#include "frmks/HDX/tests/Devices/DeviceTestWorld.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/UserNotificationCenter.h"
#include "platform/Foundation/Data.h"
#include "platform/Foundation/Dictionary.h"

using platform::appkit::Application;
using platform::appkit::NotificationResponse;
using platform::appkit::UserNotificationCenter;
using platform::foundation::Data;
using platform::foundation::Dictionary;
using platform::foundation::Value;

TEST(AppControllerNotificationResponse, OpensTheDevicesWindowOnlyForTheSettingsActionWithADeviceAndCompletesOnce)
{
    // Declared first, so the device world is destroyed last and outlives the controller that works
    // with its devices.
    devices_test::DeviceTestWorld devices;
    Application::shared().reset();
    TNAppController::Launch launch;
    auto controller = std::make_shared<TNAppController>(std::move(launch));
    Application::shared().setDelegate(controller);
    UserNotificationCenter::current().setDelegate(controller);

    const std::string archive = HDXDeviceManager::sharedDeviceManager()->archiveForDevice(devices.device("Speakers", false)).value();
    // An absent device leaves the key out of the dictionary altogether, which is a different case
    // from an entry of the wrong kind.
    struct Row {
        const char* name;
        std::string action;
        std::optional<Value> device;
        bool opens;
    };
    // The first row has a good device but another action; the next three have the right action,
    // each with one thing wrong. The third passes the very archive text that works in the last
    // row, but as a string and not as data.
    const Row rows[] = {
        {"another action", "com.apple.UNNotificationDefaultActionIdentifier", Value(Data::fromString(archive)), false},
        {"no device entry", "openSettingsAction", std::nullopt, false},
        {"a device entry that is not data", "openSettingsAction", Value(archive), false},
        {"data that is no archive", "openSettingsAction", Value(Data::fromString("HDXDevice:{not json")), false},
        {"a device's archive", "openSettingsAction", Value(Data::fromString(archive)), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The selection is reset for each row, so a match below must come from this response and
        // not from an earlier one.
        TNQXDevicesWindowModel::shared()->setSelectedDeviceID("none");
        // The count only grows within the test, so it is compared with its value before the
        // response.
        const int activations = Application::shared().activationCount();
        Dictionary userInfo;
        if (row.device)
            userInfo.set(Value("device"), *row.device);
        auto delivery = UserNotificationCenter::current().deliverResponse({row.action, "notice-1", userInfo});
        // Ignored responses have to be completed too, hence the check in every row.
        EXPECT_EQ(delivery->completionCount(), 1);
        // Opening brings the application forward with the device selected in the window's model.
        EXPECT_EQ(Application::shared().activationCount() > activations, row.opens);
        EXPECT_EQ(TNQXDevicesWindowModel::shared()->selectedDeviceID() == devices.device("Speakers", false)->reference().string(), row.opens);
    }
    UserNotificationCenter::current().setDelegate(nullptr);
    Application::shared().setDelegate(nullptr);
    Application::shared().reset();
    // Work still queued runs here, while the controller and the devices exist.
    devices.world.runUntilIdle();
}
