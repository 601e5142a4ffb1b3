// DeviceSelectionController: the device chosen for one source or one system role, the device shown instead, the
// user's last three picks and whether a chosen device is still connecting.
#pragma once

// An application source owns one over DeviceList::applications() with the
// history on and the no-redirect placeholder as its default, so following the
// system output is its resting state. The three system roles share one each
// (systemOutput(), systemInput(), soundEffects()), bound both ways to the
// device manager's current device of the role: a new selection switches the
// system device, and a switch made elsewhere becomes the selection.
//
// The selection holds exactly one device once its handling ran: a set of
// several is cut to one, an empty one gets the default device. A chosen
// Bluetooth placeholder or network receiver is connected on demand; when a
// chosen device goes away a controller with the history on moves to the most
// recently picked device that is reachable, else to its default.
//
// Main thread: every setter is called there, the asynchronous operations hop
// there first, and the subscriptions it makes deliver there. Devices are
// compared by object identity throughout. Tasks and subscriptions hold the
// controller weakly and do nothing once it is gone.
//
//     auto selection = DeviceSelectionController::create(DeviceList::applications(), true, [] { return noRedirectDevice(); });
//     co_await selection->userSetSelectedDevices({headphones});   // connected, selected, and in the history

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "StorableModel.h"
#include "platform/Combine/AnyCancellable.h"
#include "platform/Combine/Published.h"
#include "platform/Combine/Subject.h"
#include "platform/Concurrency/Async.h"
#include "platform/Foundation/Error.h"

class DeviceList;
class HDXDevice;

class DeviceSelectionController : public StorableModel, public std::enable_shared_from_this<DeviceSelectionController> {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    using DevicePtr = std::shared_ptr<HDXDevice>;
    using DeviceSet = std::set<DevicePtr>;
    using DefaultDevice = std::function<DevicePtr()>;
    // Called with nothing, or with the failure as an error object.
    using Completion = std::function<void(std::optional<platform::Error>)>;
    static constexpr const char* kStorableClassName = "DeviceSelectionController";
    static constexpr int64_t kModelVersion = 1;
    static void registerStorableClass();

    // The selection starts as the default device. A default function that
    // answers none (no device can be made) leaves the selection empty.
    static std::shared_ptr<DeviceSelectionController> create(std::shared_ptr<DeviceList> list, bool usesDeviceHistory,
        DefaultDevice defaultDevice);
    // An application source's: the no-redirect placeholder as the default.
    static std::shared_ptr<DeviceSelectionController> create(std::shared_ptr<DeviceList> list, bool usesDeviceHistory);
    // The system output's list, no history, the current system output as the default.
    static std::shared_ptr<DeviceSelectionController> create();
    DeviceSelectionController(PassKey, std::shared_ptr<DeviceList> list, bool usesDeviceHistory, DefaultDevice defaultDevice);
    ~DeviceSelectionController() override;
    DeviceSelectionController(const DeviceSelectionController&) = delete;
    DeviceSelectionController& operator=(const DeviceSelectionController&) = delete;

    // The shared controllers of the system roles (SystemDeviceSelections.cpp);
    // each made on first use, from any thread, and kept for the process.
    static const std::shared_ptr<DeviceSelectionController>& systemOutput();
    static const std::shared_ptr<DeviceSelectionController>& systemInput();
    static const std::shared_ptr<DeviceSelectionController>& soundEffects();
    // Whether this is one of the three.
    bool isSystemSelection() const;

    const std::shared_ptr<DeviceList>& deviceList() const { return m_deviceList; }
    bool usesDeviceHistory() const { return m_usesDeviceHistory; }
    // None without a default function.
    DevicePtr defaultDevice() const { return m_defaultDevice ? m_defaultDevice() : nullptr; }

    // Every assignment runs the selection handling, also of an equal set: tasks
    // connecting a device no longer selected are cancelled, the set normalised
    // to one device, selectedDevice() set, the connection states watched anew.
    const DeviceSet& selectedDevices() const { return m_selectedDevices; }
    void setSelectedDevices(DeviceSet devices);

    // The one selected device; announced on selectedDevicePublisher() before
    // it is stored. Setting it clears the display device.
    DevicePtr selectedDevice() const { return m_selectedDevice.get(); }
    void setSelectedDevice(DevicePtr device);
    platform::combine::Publisher<DevicePtr> selectedDevicePublisher() const { return m_selectedDevice.publisher(); }

    // The device rows show: the explicit display device, else the selection;
    // for an input set to output only, the input shown in its place when there is one.
    DevicePtr displayDevice() const;
    void setDisplayDevice(DevicePtr device);

    // Whether a selected or displayed device is connecting; announced only when it changes.
    bool connecting() const { return m_connecting.get(); }
    platform::combine::Publisher<bool> connectingPublisher() const { return m_connecting.publisher(); }
    void updateConnecting();

    // The user's picks, oldest first, at most three; a device may stand twice.
    const std::vector<DevicePtr>& deviceSelectionHistory() const { return m_deviceSelectionHistory; }
    void setDeviceSelectionHistory(std::vector<DevicePtr> history);
    // The history handling with `old` as the value before: observers follow the
    // history's devices and a history of four or more is cut to the last three.
    void deviceHistoryChangedWithOldValue(const std::vector<DevicePtr>& old);

    // Sent after every change a row would show.
    platform::combine::Publisher<platform::combine::Void> modelChangedPublisher() const { return m_modelChanged.publisher(); }
    void modelChanged() { m_modelChanged.send(platform::combine::Void{}); }

    // Selects `devices` and connects them. A failed connection leaves the
    // connected part of the old selection (or the default device) and throws
    // on; a cancellation leaves the selection as it is and throws on. A user
    // pick through a system role's controller is recorded for the role first.
    platform::concurrency::Async<void> selectedDevicesChanged(DeviceSet devices, bool userDriven);
    // The user's pick: unsupported devices left out, one device kept, the
    // default when none is left; a pick of a placeholder empties the history,
    // a pick of a real device is appended to it; the next device-changed
    // notice of the list's direction is suppressed.
    platform::concurrency::Async<void> userSetSelectedDevices(DeviceSet devices);
    // Moves the selection to historyDevice() when the history is on or `force` is.
    platform::concurrency::Async<void> matchDeviceHistory(bool force);
    // The device the selection should have now (see the .cpp).
    DevicePtr historyDevice(const DevicePtr& excluding, const LoadContexts& contexts) const;
    // After the source loaded its record: a selection that is neither there nor
    // about to come moves to the history device. Failures other than
    // cancellation go to the error window; cancellation is thrown on.
    platform::concurrency::Async<void> revalidateAfterLoad(LoadContexts contexts);

    // The same operations for callers without a task: each runs in a task of its own.
    void selectedDevicesChangedWithDevices(DeviceSet devices, bool userDriven, Completion completion);
    void userSetSelectedDevices(DeviceSet devices, Completion completion);
    void matchDeviceHistoryWithForce(bool force, Completion completion);

    // The record (DeviceSelectionRecord.cpp): "selected", "selectedDevices"
    // and "history", written per storage context; a record of the older form
    // ("selectedDevice", a UID) is still read.
    std::string_view storableClassName() const override { return kStorableClassName; }
    std::string uuid() const override { return m_uid; }
    void setUuid(std::string uuid) override { m_uid = std::move(uuid); }
    void encode(platform::foundation::Dictionary& record, const StorageContexts& contexts) const override;
    platform::Result<void> decode(const platform::foundation::Dictionary& record, const LoadContexts& contexts) override;
    // The devices the record's selection names; empty when it names none.
    DeviceSet selectedDevicesWithPlist(const platform::foundation::Dictionary& record) const;
    // Where the older record's UIDs are looked up: the device manager's
    // devices, unless a test puts its own lookup in place. None restores that.
    using DeviceLookup = std::function<DevicePtr(const std::string& uid, bool input)>;
    static void setDeviceLookup(DeviceLookup lookup);

    std::string description() const;

    // The source model's answer to whether the selected device is busy now;
    // without one, never.
    std::function<bool()> selectedDeviceIsActive;
    // How often decode() ran, for the source model's tests of what it decodes.
    int decodes = 0;

private:
    // Subscribes to the list; after construction, once the controller is shared.
    void start();
    // Selected devices and the display device, less the two placeholders, each resolved, once each.
    std::vector<DevicePtr> watchedDevices() const;
    void watchConnectionStates();
    static platform::concurrency::Async<void> runMatchDeviceHistory(std::weak_ptr<DeviceSelectionController> weak, bool reportFailures);

    std::vector<platform::combine::AnyCancellable> m_cancellable;
    const bool m_usesDeviceHistory;
    const std::shared_ptr<DeviceList> m_deviceList;
    std::vector<platform::combine::AnyCancellable> m_deviceCancellable;
    DevicePtr m_displayDevice;
    DeviceSet m_selectedDevices;
    const DefaultDevice m_defaultDevice;
    platform::combine::Published<DevicePtr> m_selectedDevice{nullptr};
    platform::combine::Published<bool> m_connecting{false};
    std::map<DevicePtr, std::vector<platform::combine::AnyCancellable>> m_deviceHistoryObservers;
    std::vector<DevicePtr> m_deviceSelectionHistory;
    platform::combine::PassthroughSubject<platform::combine::Void> m_modelChanged;
    std::string m_uid;
};

// Archives of devices for undo snapshots, by reference text, made once per
// device and kept: a snapshot taken after the device changed still gives the
// archive the first one had. Any thread.
std::optional<std::string> selectionArchiveCacheArchive(const std::shared_ptr<HDXDevice>& device);
