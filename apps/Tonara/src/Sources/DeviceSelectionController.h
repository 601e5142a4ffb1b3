// DeviceSelectionController: the device chosen for a source from its device list.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "DeviceList.h"
#include "StorableModel.h"
#include "platform/Combine/Published.h"
#include "platform/Concurrency/Async.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Foundation/Error.h"

class HDXDevice;

// What settle() throws when the switch failed.
class DeviceSelectionFailure : public std::runtime_error {
public:
    explicit DeviceSelectionFailure(platform::Error failure) : std::runtime_error(failure.message), error(std::move(failure)) { }
    platform::Error error;
};

// Its record: "selectedDevice", the chosen device's UID, or the default
// device's while nothing is chosen, so that a record taken then (a Vedid
// Uvazod, an undo step) brings the default back. A decode chooses the device
// the record names at once, the default by clearing the choice (a UID no
// device has leaves the choice as it is); settle() is the switch's asynchronous
// completion, which the device layer ends after settleDelay, or fails with
// settleError. Main thread.
class DeviceSelectionController : public StorableModel {
public:
    using DefaultDevice = std::function<std::shared_ptr<HDXDevice>()>;
    // Finds the device object of a UID on one side; none when there is none.
    using DeviceLookup = std::function<std::shared_ptr<HDXDevice>(const std::string& uid, bool input)>;
    static constexpr const char* kStorableClassName = "DeviceSelectionController";
    static constexpr int64_t kModelVersion = 1;
    static void registerStorableClass();
    // The device manager's devices, unless a test puts its own lookup in place.
    static void setDeviceLookup(DeviceLookup lookup);

    DeviceSelectionController(std::shared_ptr<DeviceList> list, bool keepsDeviceHistory, DefaultDevice defaultDevice);
    DeviceSelectionController(const DeviceSelectionController&) = delete;
    DeviceSelectionController& operator=(const DeviceSelectionController&) = delete;

    static const std::shared_ptr<DeviceSelectionController>& systemOutput();
    static const std::shared_ptr<DeviceSelectionController>& systemInput();
    static const std::shared_ptr<DeviceSelectionController>& soundEffects();

    const std::shared_ptr<DeviceList>& deviceList() const { return m_deviceList; }
    bool keepsDeviceHistory() const { return m_keepsDeviceHistory; }
    // The device the source plays to while nothing is chosen; none without a default.
    std::shared_ptr<HDXDevice> defaultDevice() const { return m_defaultDevice ? m_defaultDevice() : nullptr; }
    // The chosen device, else the default device.
    std::shared_ptr<HDXDevice> currentDevice() const;

    // The devices chosen now: none, or the one selected.
    std::vector<std::shared_ptr<HDXDevice>> selectedDevices() const;
    // The devices a record of this class would choose; empty when it names none.
    std::vector<std::shared_ptr<HDXDevice>> devicesSelectedBy(const platform::foundation::Dictionary& record) const;
    // The device the row shows.
    std::shared_ptr<HDXDevice> displayDevice() const { return currentDevice(); }

    std::string_view storableClassName() const override { return kStorableClassName; }
    std::string uuid() const override { return m_uuid; }
    void setUuid(std::string uuid) override { m_uuid = std::move(uuid); }
    void encode(platform::foundation::Dictionary& record, const StorageContexts& contexts) const override;
    platform::Result<void> decode(const platform::foundation::Dictionary& record, const LoadContexts& contexts) override;
    // Ends once the device chosen by the last decode is in use; throws
    // settleError when set, and CancellationError when the awaiting task is cancelled.
    platform::concurrency::Async<void> settle(LoadContexts contexts);
    platform::dispatch::Duration settleDelay{0};
    std::optional<platform::Error> settleError;
    int decodes = 0;

    platform::combine::Published<std::shared_ptr<HDXDevice>> selectedDevice{nullptr};
    platform::combine::Published<bool> connecting{false};
    // Whether the selected device is busy now; the device layer answers it.
    // Without one, a selection with no device is never active.
    std::function<bool()> selectedDeviceIsActive = [] { return false; };

private:
    bool isDefaultDeviceUID(const std::string& uid) const;

    std::string m_uuid;
    const std::shared_ptr<DeviceList> m_deviceList;
    const bool m_keepsDeviceHistory;
    const DefaultDevice m_defaultDevice;
};
