// TNQXDeviceMenuRowModel: what a device menu row shows of its device (name, icon, connecting, chosen, reachable,
// battery) and its spoken texts, followed only while the row's menu is open.
#pragma once

// Closed (the menu is shut): no subscriptions and no timer. Open: the device
// (its changes, icon name, nickname and stream format) and the selection
// (its chosen device) refresh the model as they change, and a Bluetooth
// device's battery is read every 10 seconds, at once when the menu opens. A
// new device clears the old reading before its own is read. The device and
// the selection are held weakly; one that went counts as absent. Each value
// the markup binds to announces a real change only. Main thread.
//
//     auto model = TNQXDeviceMenuRowModel::create();
//     model->configure(earbuds, DeviceSelectionController::systemOutput());
//     model->menuDidOpen();                       // observing, the battery read and read again every 10 s

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QXModelBase.h"
#include "QXModelUpdating.h"
#include "TNDeviceBatteryLevels.h"
#include "platform/Combine/AnyCancellable.h"
#include "platform/CoreGraphics/Image.h"
#include "platform/Observation/Observable.h"

class DeviceSelectionController;
class HDXDevice;

namespace platform::dispatch {
class RunLoopTimer;
}

class TNQXDeviceMenuRowModel : public QXModelBase {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    static constexpr double kBatteryInterval = 10.0;

    static std::shared_ptr<TNQXDeviceMenuRowModel> create();
    explicit TNQXDeviceMenuRowModel(PassKey);
    ~TNQXDeviceMenuRowModel() override;
    std::string className() const override { return "TNQXDeviceMenuRowModel"; }

    // The device's display name, after "⚠️ " when another process holds it
    // exclusively or its format cannot be mixed.
    static std::string rowDisplayName(const HDXDevice& device);

    void configure(const std::shared_ptr<HDXDevice>& device, const std::shared_ptr<DeviceSelectionController>& selection);
    void setMenuOpen(bool open);
    bool menuOpen() const { return m_menuOpen; }
    void menuDidOpen();
    void menuDidClose();
    // The published values from the device and the selection; nothing without a device.
    void refresh();

    std::string displayName() const { return m_displayName.get(); }
    std::optional<platform::graphics::Image> iconImage() const { return m_iconImage; }
    bool connecting() const { return m_connecting.get(); }
    bool selected() const { return m_selected.get(); }
    std::string connectionStatus() const { return m_connectionStatus.get(); }
    std::shared_ptr<TNDeviceBatteryLevels> battery() const { return m_battery.get(); }
    // "Selected, Available, Battery L 80%  R 70%".
    std::string accessibilityValue() const;
    // "Select “Desk Speakers” as the output device."
    std::string accessibilityHelp() const;

    bool isObserving() const { return !m_cancellables.empty() || !m_observations.empty(); }
    bool hasBatteryTimer() const { return m_batteryTimer != nullptr; }

private:
    void updateObservation();
    void subscribe(const std::shared_ptr<HDXDevice>& device, const std::shared_ptr<DeviceSelectionController>& selection);
    void cancelObservation();
    void restartBatteryTimer();
    void readBattery();
    void setBattery(std::shared_ptr<TNDeviceBatteryLevels> battery);

    QXModelUpdating<std::string> m_displayName {""};
    std::optional<platform::graphics::Image> m_iconImage;
    QXModelUpdating<bool> m_connecting {false};
    QXModelUpdating<bool> m_selected {false};
    QXModelUpdating<std::string> m_connectionStatus {""};
    QXModelUpdating<std::shared_ptr<TNDeviceBatteryLevels>> m_battery {nullptr};
    std::weak_ptr<HDXDevice> m_device;
    std::weak_ptr<DeviceSelectionController> m_selection;
    std::weak_ptr<HDXDevice> m_observedDevice;
    std::weak_ptr<DeviceSelectionController> m_observedSelection;
    std::vector<platform::combine::AnyCancellable> m_cancellables;
    std::vector<std::shared_ptr<platform::observation::Observable::Observation>> m_observations;
    std::shared_ptr<platform::dispatch::RunLoopTimer> m_batteryTimer;
    bool m_menuOpen = false;
};
