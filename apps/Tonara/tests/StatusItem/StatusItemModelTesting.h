// StatusItemModelTesting: the menu-bar item's model over simulated devices (the built-in output and Bluetooth
// earbuds), a volume of its own, a notification center of its own, settings of its own and battery reads that wait
// until the test runs them.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "../Menus/DeviceMenuTestWorld.h"
#include "QXModelObserver.h"
#include "HDXDeviceManager+TNAudioSystemDevices.h"
#include "TNPreferences.h"
#include "TNQXStatusItemModel.h"
#include "TNUserNotificationCenter.h"
#include "VolumeController.h"
#include "platform/CoreAudio/HAL.h"
#include "platform/Defaults/testing/ScratchDirectory.h"

namespace status_item_model_testing {

struct ChangeCounter : QXModelObserver {
    int changes = 0;
    void modelDidChange(QXModelBase&) override { ++changes; }
};

class StatusItemModelTest : public device_menu_test::DeviceMenuTest {
protected:
    StatusItemModelTest() { volume->rangeMax = [] { return 2.0; }; }
    ~StatusItemModelTest() override
    {
        if (model)
            model->removeObserver(counter);
        model = nullptr;
        tracking.cancel();
        world.runUntilIdle();
    }

    std::shared_ptr<TNQXStatusItemModel> makeModel()
    {
        model = TNQXStatusItemModel::create({volume, notifications, [this](std::function<void()> read) {
            reads.push_back(std::move(read));
        }});
        model->addChangeObserver(counter);
        world.runUntilIdle();
        return model;
    }
    void setStyle(MenuIcon style)
    {
        ASSERT_TRUE(TNPreferences::shared()->menuIcon.set(style));
        world.runUntilIdle();
    }
    void setSystemOutput(const std::string& uid)
    {
        ASSERT_TRUE(devices.hal->setDefaultDevice(platform::coreaudio::DefaultDevice::Output, devices.id(uid)));
        world.runUntilIdle();
    }
    // Runs the battery reads handed off so far, each as the utility queue would, then what they send back.
    size_t runReads()
    {
        std::vector<std::function<void()>> pending;
        pending.swap(reads);
        for (auto& read : pending)
            read();
        world.runUntilIdle();
        return pending.size();
    }

    platform::defaults::testing::ScratchDirectory settings;
    // The system output announced as the application announces it.
    platform::combine::AnyCancellable tracking = startSystemDeviceTracking(*HDXDeviceManager::sharedDeviceManager());
    std::shared_ptr<VolumeController> volume = std::make_shared<VolumeController>();
    std::shared_ptr<TNUserNotificationCenter> notifications = TNUserNotificationCenter::make();
    std::vector<std::function<void()>> reads;
    ChangeCounter counter;
    std::shared_ptr<TNQXStatusItemModel> model;
};

} // namespace status_item_model_testing
