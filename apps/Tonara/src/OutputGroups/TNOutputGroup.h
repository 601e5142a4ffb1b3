// TNOutputGroup: one output group the user made: a named set of output devices played together through one virtual
// device the daemon hosts, kept in step with its device, its members and the engine.
#pragma once

// The contract:
// - make() gives the group its device object ("TNOutputGroup::" and a new
//   UUID, named "New Device" until the first update renames the virtual
//   device), takes its uuid and name from it and subscribes to the device,
//   the engine and the system, which asks for one update and commits the
//   model once, shortly after.
// - Every change that bears on the virtual device asks for an update through
//   vadNeedsUpdate(): requests fold into one running task per group, which
//   sees the flags they set before it ends; a new task takes a new generation.
// - The member set keeps the order members were given in, without repeats;
//   setDevices() ends a removed member's pending connection and re-observes
//   the members; a member regaining reachability or changing its visibility
//   asks for an update with the members changed.
// - Every handler holds the group weakly and does nothing once it is gone.
// - The route is replaced whole under its own lock, which graph control reads
//   on its queue; the volume controllers sit under a lock of their own.
// Main thread, except route(), setRoute(), volumeControllerWithDevice() and
// sortedVolumeControllers(), which any thread may call.
//
//     auto group = TNOutputGroup::make();
//     group->setName("Living Room");
//     group->userSetDevices({speakers, kitchen}, [](std::optional<platform::Error> error) { ... });

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "QXListModelProtocols.h"
#include "QXModelTree.h"
#include "QXModelUpdating.h"
#include "StorableModel.h"
#include "TNOutputGroupLinks.h"
#include "TNOutputGroupRoute.h"
#include "UndoBridge.h"
#include "platform/Combine/AnyCancellable.h"
#include "platform/Combine/Subject.h"
#include "platform/Concurrency/Async.h"
#include "platform/Concurrency/Task.h"
#include "platform/Concurrency/TaskPriority.h"
#include "platform/Foundation/Error.h"
#include "platform/Foundation/Result.h"
#include "platform/Foundation/Array.h"
#include "platform/Foundation/Value.h"
#include "platform/CoreGraphics/Image.h"

class HDXDevice;
class TNDeviceVolumeController;

class TNOutputGroup : public QXModelTree, public StorableModel, public UndoableModel, public QXTypeSelectable {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    using DevicePtr = std::shared_ptr<HDXDevice>;
    using Members = std::vector<DevicePtr>;

    static constexpr const char* kClassName = "TNOutputGroup";
    static constexpr const char* kStorableClassName = kClassName;
    static constexpr const char* kDefaultIcon = "hifispeaker.and.homepod.fill";
    static constexpr const char* kNewDeviceName = "New Device";
    static constexpr const char* kDefaultName = "Output Group";

    // A new group with a device of its own, its observers installed.
    static std::shared_ptr<TNOutputGroup> make();
    // A group over `device`, whose UID becomes its uuid.
    static std::shared_ptr<TNOutputGroup> make(DevicePtr device);
    TNOutputGroup(PassKey, DevicePtr device);
    ~TNOutputGroup() override;

    // The group that stands for none in selections; never in the list.
    static const std::shared_ptr<TNOutputGroup>& none();
    static int64_t modelVersion();
    static void setModelVersion(int64_t version);
    // Graph control sends here whenever it rebuilds the system output's graph. Any thread.
    static platform::combine::PassthroughSubject<platform::combine::Void>& systemOutputEffectsChanged();

    std::string className() const override { return kClassName; }
    std::string_view storableClassName() const override { return kClassName; }
    // Lets records make groups and their member volumes (TNOutputGroupStorage.cpp). Any thread.
    static void registerStorableClass();
    std::string description() const;

    // The list's undo manager; the group keeps none of its own.
    platform::undo::UndoManager* undoManager() const override;
    void setUndoManager(platform::undo::UndoManager*) override { }
    std::shared_ptr<UndoBridge> undoBridge() const override { return m_undoBridge; }
    void setUndoBridge(std::shared_ptr<UndoBridge> bridge) override { m_undoBridge = std::move(bridge); }

    // The group's virtual device; none only for a group given none. Any thread.
    const DevicePtr& device() const { return m_device; }
    void setDevice(DevicePtr device) { m_device = std::move(device); }
    // The device's icon as a template of 20 by 16 points.
    std::optional<platform::graphics::Image> iconImage() const;

    std::string uuid() const override { return m_uuid; }
    void setUuid(std::string uuid) override { m_uuid = std::move(uuid); }
    const std::string& id() const { return m_uuid; }

    std::string name() const { return m_name.get(); }
    // An empty name becomes "Output Group"; either way the device is brought up to date.
    void setName(std::string name);
    std::optional<std::string> qxTypeSelectLabel() const override { return name(); }
    bool editingName() const { return m_editingName.get(); }
    void setEditingName(bool editing) { m_editingName.set(editing, *this); }
    bool expandedInMenu() const { return m_expandedInMenu.get(); }
    void setExpandedInMenu(bool expanded) { m_expandedInMenu.set(expanded, *this); }
    bool deviceConnecting() const { return m_deviceConnecting.get(); }
    void setDeviceConnecting(bool connecting) { m_deviceConnecting.set(connecting, *this); }

    // Whether the list's selected group has this group's uuid (another object with it counts).
    bool selected() const;
    // True selects this group in the list; false leaves the selection alone.
    void setSelected(bool selected);
    std::vector<std::string> styles() const override;

    // Sets the device's default symbol to the group icon, then its icon name to
    // the first of `name`, the current non-empty one and the default.
    void setIcon(std::optional<std::string> name);

    const Members& devices() const { return m_devices; }
    // Repeats after the first are dropped; the members' observers follow the new set.
    void setDevices(Members devices);
    // The user's new member set, then the user-driven update of the group's
    // device; the completion, on no particular thread, gets that update's failure.
    void userSetDevices(Members devices, std::function<void(std::optional<platform::Error>)> completion);

    // Marks the virtual device stale (and the members changed with `devicesChanged`) and starts the update task
    // when none runs.
    void vadNeedsUpdate(bool devicesChanged);
    bool needsVADUpdate() const { return m_needsVADUpdate; }
    bool devicesChanged() const { return m_devicesChanged; }
    bool hasUpdateRequest() const { return m_updateRequest.has_value(); }
    uint64_t updateRequestGeneration() const { return m_updateRequestGeneration; }
    // Every request made, folded or not.
    uint64_t updateRequests() const { return m_updateRequests; }

    // The route graph control plays, copied out. Any thread.
    TNOutputGroupRoute route() const;
    void setRoute(TNOutputGroupRoute route);
    // The route of the members now, from the group's device, the engine and graph control; the description pass
    // writes it. Any thread.
    TNOutputRouteFilling fillRoute(const Members& visibleMembers, double reportedLatency);

    // The member's volume within the group, made on first use and kept while the group lives. Any thread.
    std::shared_ptr<TNDeviceVolumeController> volumeControllerWithDevice(const DevicePtr& device);
    // Every controller, by its device's UID. Any thread.
    std::vector<std::shared_ptr<TNDeviceVolumeController>> sortedVolumeControllers() const;

    // Each device's own offset, a Bluetooth one 0.1 s later, in the given order.
    static std::vector<double> alignmentOffsets(const Members& devices);
    // The device of the greatest latency (the first of equals); none for no devices.
    static DevicePtr highestLatencyDevice(const Members& devices);

    // One task per device, started in order; their values in that order, or the first failure thrown (the tasks
    // after it are left running).
    template<typename T>
    static platform::concurrency::Async<std::vector<T>> concurrentMap(Members devices,
        std::optional<platform::concurrency::TaskPriority> priority,
        std::function<platform::concurrency::Async<T>(DevicePtr)> transform);

    // The group's device (TNOutputGroupDevice.cpp). Main thread, except where said.
    // The update loop of one task: a description pass, then, when the members changed, their connection once
    // audio flows into the group's device and a second pass; again while requests came meanwhile. The task that
    // ends clears the group's handle unless a newer task took it.
    static platform::concurrency::Async<void> runUpdateTask(std::weak_ptr<TNOutputGroup> group, uint64_t generation);
    // One description pass, off the main actor but for what it reads of the model: the virtual device described
    // from the visible members, the route replaced, the device made, updated or deleted through the daemon. Does
    // nothing while the group is not in the list or the daemon is not connected. A failure to make or update the
    // device is logged and returned.
    platform::concurrency::Async<std::optional<platform::Error>> updateVAD();
    // The running task cancelled and a new one started: after a daemon restart the next pass makes the device anew.
    void refreshAfterAudiodRestart();
    // For a group leaving the list: its task, members, route, place in the preferred orders, stored settings and
    // virtual device go.
    void destroyDevice();
    // Where the preferred-order engine forgets a removed group's device among the devices it remembers; none until it
    // exists. Main thread.
    static void setForgetPriorityDevice(std::function<void(const std::shared_ptr<HDXDevice>&)> forget);

    // The member connection (TNOutputGroupMemberConnection.cpp).
    // The whole device update: a pass, the wait for the device's activity (user-driven: the pending wait ended
    // instead), every member connected, a user-driven update taking the devices that came back as its members, and a
    // second pass. Throws the first connection's or the activity wait's failure, and for a user-driven update also
    // the second pass's failure to make or update the device, as TNTextFailure.
    platform::concurrency::Async<void> requestUpdate(bool userDriven);
    // The devices that connecting `devices` gave back, without repeats; the first failure thrown.
    static platform::concurrency::Async<Members> connectDevices(Members devices, bool userDriven);
    // The same on tasks of their own, the completions on no particular thread; `allowAutomaticRetry` changes nothing.
    void updateDevices(bool userDriven, bool allowAutomaticRetry, std::function<void(std::optional<platform::Error>)> completion);
    void connectDevices(Members devices, bool userDriven, std::function<void(platform::Result<Members>)> completion);

    // Subscribes to the group's device, the engine and the system anew (the subscriptions before end).
    void installDeviceObservers();

    // The group's record (TNOutputGroupStorage.cpp). Main thread.
    // The full record ("name", "device", "devices" by UID, "volumes" by UID, "deviceIcon" when set, "expandedInMenu")
    // for every context but an arrangement's, which keeps "volumes" alone. A key or member without an archive is
    // left out, since neither property lists nor the defaults hold a null.
    void encode(platform::foundation::Dictionary& record, const StorageContexts& contexts) const override;
    // Applies a record: the device, icon, name and menu flag, the member volumes, then the members (an
    // arrangement's record changes the volumes alone); a restore then runs a user-driven update. A "volumes" entry
    // that cannot be read fails the decode before anything changed.
    platform::Result<void> decode(const platform::foundation::Dictionary& record, const LoadContexts& contexts) override;
    // New controllers from "volumes" entries, in order; the first entry that cannot be made fails them all.
    static platform::Result<std::vector<std::shared_ptr<TNDeviceVolumeController>>> decodeVolumeControllers(
        const platform::foundation::Array& entries, const LoadContexts& contexts);
    // Whether the record would decode into a group: its header and its "volumes" entries. Changes nothing.
    static platform::Result<void> checkRecord(const platform::foundation::Value& record, const LoadContexts& contexts);

private:
    friend class TNOutputGroupTesting;

    std::shared_ptr<TNOutputGroup> self() { return std::static_pointer_cast<TNOutputGroup>(shared_from_this()); }
    std::weak_ptr<TNOutputGroup> weakSelf() { return self(); }

    void observeMembers();
    void updateConnecting();
    void setDevicesDiff(const Members& previous);
    void nameDidChange();
    void iconDidChange();
    void connectMembersForActivity();
    void memberReachabilityChanged(const DevicePtr& member, bool reachable);
    static platform::concurrency::Async<void> finishLoad(std::weak_ptr<TNOutputGroup> group, LoadContexts contexts);

    DevicePtr m_device;
    std::vector<platform::combine::AnyCancellable> m_primaryDeviceCancellable;
    mutable std::mutex m_routeLock;
    TNOutputGroupRoute m_route;  // Guarded by m_routeLock.
    QXModelUpdating<bool> m_deviceConnecting{false};
    std::string m_uuid;
    QXModelUpdating<std::string> m_name{""};
    QXModelUpdating<bool> m_editingName{false};
    QXModelUpdating<bool> m_expandedInMenu{false};
    std::vector<platform::combine::AnyCancellable> m_subdeviceCancellable;
    Members m_devices;
    bool m_needsVADUpdate = false;
    std::optional<platform::concurrency::Task<void>> m_updateRequest;
    uint64_t m_updateRequestGeneration = 0;
    uint64_t m_updateRequests = 0;
    uint64_t m_restoreUpdates = 0;  // User-driven updates a restore started.
    bool m_devicesChanged = false;
    std::map<DevicePtr, std::shared_ptr<TNDeviceVolumeController>> m_volumeControllers;  // Guarded by m_volumeControllerLock.
    mutable std::mutex m_volumeControllerLock;
    std::vector<platform::combine::AnyCancellable> m_cancellable;  // Guarded by m_volumeControllerLock.
    std::shared_ptr<UndoBridge> m_undoBridge;
};

template<typename T>
platform::concurrency::Async<std::vector<T>> TNOutputGroup::concurrentMap(Members devices,
    std::optional<platform::concurrency::TaskPriority> priority,
    std::function<platform::concurrency::Async<T>(DevicePtr)> transform)
{
    std::vector<platform::concurrency::Task<T>> tasks;
    for (DevicePtr& device : devices) {
        tasks.push_back(priority ? platform::concurrency::runTask(*priority, transform, std::move(device))
                                 : platform::concurrency::runTask(transform, std::move(device)));
    }
    std::vector<T> values;
    for (const platform::concurrency::Task<T>& task : tasks)
        values.push_back(co_await task);
    co_return values;
}
