// TNQXOutputGroupsModel: the Output Groups window's model: the groups in name order, the selected group with its icon
// and picker, the rows of the devices it may hold, creating and deleting groups, the window's visibility and key
// state with the discovery that runs meanwhile, and the window's keys.
#pragma once

// The contract:
// - shared() is the process's one model, made on first use. It follows the
//   group list (several changes in one pass give one sync), the device
//   manager, the network receivers, nearby Bluetooth devices and device icons.
// - The device rows are rebuilt by syncGroupDevices(): while the same group
//   stays shown, rows that stay keep their places, a member that arrives
//   goes right after the last member and any other device at the end;
//   another group, or the window shown again, lists the members first, then
//   the others, each by name, without animation. Rows are kept by device
//   reference for as long as the model lives.
// - Network browsing and the Bluetooth scan run exactly while the window is
//   visible and the application active.
// - A delete asks first, one alert at a time; only its first button deletes,
//   and a group that left the list meanwhile is left alone. The selection
//   moves to the group that followed the deleted one by name, else the new
//   last one, else none.
// Main thread; window events arrive as main-actor tasks holding the model weakly.
//
//     TNQXOutputGroupsModel::shared()->select(group);
//     TNQXOutputGroupsModel::shared()->createGroup();   // "New Group", selected, its name editing

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QXListModelProtocols.h"
#include "QXModelBase.h"
#include "QXModelObserver.h"
#include "QXModelUpdating.h"
#include "platform/AppKit/Event.h"
#include "platform/Combine/AnyCancellable.h"
#include "platform/CoreGraphics/Image.h"
#include "platform/Observation/NotificationCenter.h"

class HDXDevice;
class RLYDeviceList;
class TNOutputGroup;
class TNOutputGroupList;
class TNQXOutputGroupDeviceModel;
class TNQXSymbolBrowserModel;

namespace platform::appkit {
class Window;
}

class TNQXOutputGroupsModel : public QXModelBase, public QXListItemChangeAnimating, private QXModelObserver {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    using GroupPtr = std::shared_ptr<TNOutputGroup>;
    using DevicePtr = std::shared_ptr<HDXDevice>;
    using Window = platform::appkit::Window;
    using Event = platform::appkit::Event;

    static constexpr const char* kNewGroupName = "New Group";
    static constexpr const char* kDefaultIconName = "hifispeaker.and.homepod.fill";
    static constexpr const char* kDeleteAlertIdentifier = "deleteGroup";
    static constexpr double kUndoVolumeSmoothing = 0.5;

    static const std::shared_ptr<TNQXOutputGroupsModel>& shared();
    // A model of its own over `list` (tests); shared() is the application's one, over TNOutputGroupList::shared().
    static std::shared_ptr<TNQXOutputGroupsModel> create(std::shared_ptr<TNOutputGroupList> list);
    TNQXOutputGroupsModel(PassKey, std::shared_ptr<TNOutputGroupList> list);
    ~TNQXOutputGroupsModel() override;
    std::string className() const override { return "TNQXOutputGroupsModel"; }

    // The suggested symbols and the default icon, once each, in ascending order.
    static const std::vector<std::string>& groupIconNames();

    const std::shared_ptr<TNOutputGroupList>& groupList() const { return m_groupList; }
    const std::shared_ptr<TNQXSymbolBrowserModel>& symbolBrowser() const { return m_symbolBrowser; }
    std::vector<GroupPtr> groupItems() const;
    const std::vector<std::shared_ptr<TNQXOutputGroupDeviceModel>>& deviceItems() const { return m_deviceItems; }
    void setDeviceItems(std::vector<std::shared_ptr<TNQXOutputGroupDeviceModel>> items) { m_deviceItems = std::move(items); }
    // None for no group.
    GroupPtr selectedGroup() const;
    bool hasGroup() const { return selectedGroup() != nullptr; }
    bool removeGroupDisabled() const { return !hasGroup(); }
    std::string selectedGroupIconValue() const;
    void setSelectedGroupIconValue(std::string name);
    std::optional<platform::graphics::Image> selectedGroupIconImage() const;
    bool symbolPickerPresented() const { return m_symbolPickerPresented.get(); }
    void setSymbolPickerPresented(bool presented);
    bool qxAnimatesItemChange() const override { return m_animatesItemChange; }
    void setQxAnimatesItemChange(bool animates) { m_animatesItemChange = animates; }

    // The window's texts about the displayed group.
    std::string axGroupDetailsLabel() const;
    std::string removeGroupLabel() const;
    std::string deviceSelectionLabel() const;
    std::string groupIconLabel() const;

    void sync();
    void select(const GroupPtr& group);
    void createGroup();
    void deleteSelectedGroup();
    void beginVisibleDiscovery();
    void endVisibleDiscovery();
    void windowStateDidChange(const std::shared_ptr<Window>& window, bool isVisible, bool appIsActive);
    void windowKeyStateDidChange(const std::shared_ptr<Window>& window);
    bool handleWindowKeyEquivalent(const Event& event, Window& window);
    // Rebuilds the device rows of the displayed group; `force` orders them afresh.
    void syncGroupDevices(bool force);

    // The Output Groups window while its controller exists (the controller sets it); the delete alert hangs on it
    // while it is visible, else on the key window.
    std::function<std::shared_ptr<Window>()> outputGroupsWindow;

    bool discoveryActive() const { return m_discoveryActive; }
    bool windowActive() const { return m_windowActive; }
    bool windowVisible() const { return m_windowVisible; }
    bool sceneActive() const { return m_sceneActive; }
    bool isConfirmingDelete() const { return m_isConfirmingDelete; }
    const std::vector<DevicePtr>& displayedDevices() const { return m_displayedDevices; }
    // How often the device rows were rebuilt.
    uint64_t syncCount() const { return m_syncCount; }

private:
    void install();
    void registerKeys();
    void modelDidChange(QXModelBase& model) override;
    void syncDisplayedGroup();
    // Changes of the displayed group reach this model's observers.
    void followDisplayedGroup(const GroupPtr& group);
    void syncSymbolBrowser(const GroupPtr& group);
    void deleteGroup(const GroupPtr& group);
    bool isSceneActive(const Window& window) const;
    void chooseIcon(std::optional<std::string> symbol);
    bool handleUndoKey(const Event& event, Window& window);
    std::weak_ptr<TNQXOutputGroupsModel> weakSelf();

    std::shared_ptr<TNOutputGroupList> m_groupList;
    std::shared_ptr<TNQXSymbolBrowserModel> m_symbolBrowser;
    std::vector<std::shared_ptr<TNQXOutputGroupDeviceModel>> m_deviceItems;
    QXModelUpdating<bool> m_symbolPickerPresented{false};
    std::vector<platform::combine::AnyCancellable> m_cancellables;
    std::vector<std::shared_ptr<platform::observation::NotificationCenter::Observer>> m_notificationObservers;
    std::shared_ptr<void> m_receiverObservation;
    std::map<std::string, std::shared_ptr<TNQXOutputGroupDeviceModel>> m_deviceRowsByID;
    bool m_discoveryActive = false;
    bool m_windowActive = false;
    bool m_windowVisible = false;
    bool m_sceneActive = false;
    bool m_isConfirmingDelete = false;
    std::vector<DevicePtr> m_displayedDevices;
    std::optional<std::string> m_displayedGroupUUID;
    std::weak_ptr<TNOutputGroup> m_followedGroup;
    bool m_animatesItemChange = true;
    uint64_t m_syncCount = 0;
};
