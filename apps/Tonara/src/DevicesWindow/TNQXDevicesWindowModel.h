// TNQXDevicesWindowModel: the one model behind the Audio Devices window: the sidebar's sections and rows, the
// selected device and the device the detail panes show, hiding devices, discovery while the window is in front,
// and the permissions section.
#pragma once

// The sidebar lists the sections input, output, input/output and AirPlay,
// each only while it has rows, then the permissions section while a
// permission is missing. sync() reads the system's device lists: an
// unreachable device is left out, except a network receiver, which the
// AirPlay section always lists; a device of both directions is listed only
// as such. While a nickname is edited the rows keep their places. The
// selection is a device's reference text; the list selection follows it,
// and a list selection of several rows or none is put back on it. When the
// selected device stops being reachable the first of its section (else the
// system's device of its direction) takes its place. Everything on the main
// thread; notices that arrive elsewhere are hopped to it.
//
//     auto model = TNQXDevicesWindowModel::shared();
//     model->setSelectedDeviceID(speakers->reference().string());
//     model->windowStateDidChange(window, true, true, "com.example.editor");   // discovers while in front

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "QXListModelProtocols.h"
#include "QXModelBase.h"
#include "QXModelObserver.h"
#include "QXModelUpdating.h"
#include "platform/Combine/AnyCancellable.h"

class CYPermissionsManager;
class HDXDevice;
class TNQXDeviceRowModel;
class TNQXDeviceSectionModel;
class TNQXPriorityDeviceModel;

namespace platform::appkit {
class Window;
}

class TNQXDevicesWindowModel : public QXModelBase, public QXListSelectionOrderProviding, public QXModelObserver {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    using Devices = std::vector<std::shared_ptr<HDXDevice>>;
    // Where the model learns of devices; the system's unless a test gives its own.
    struct DeviceSource {
        std::function<Devices()> inputs;    // the system input list's, hidden ones included
        std::function<Devices()> outputs;   // the system output list's, network receivers and hidden ones included
        std::function<bool(const HDXDevice&)> isDual;
        std::function<bool(const HDXDevice&)> isReachable;
        std::function<bool(const HDXDevice&)> isNetwork;
        std::function<std::shared_ptr<HDXDevice>(bool input)> systemDevice;
        // The output devices seen this run, for whether AirPlay is shown.
        std::function<Devices()> knownOutputs;
        // Whether the picker lists network receivers although local-network access is missing; answered later.
        std::function<void(std::function<void(bool)>)> receiversNeedNetworkAccess;
        std::function<void()> startBrowsing;
        std::function<void()> stopBrowsing;
        std::function<void()> bluetoothShown;
        std::function<void()> bluetoothHidden;
    };
    static DeviceSource systemDeviceSource();

    static const std::shared_ptr<TNQXDevicesWindowModel>& shared();
    // A model of its own, observing as the shared one does.
    static std::shared_ptr<TNQXDevicesWindowModel> create(DeviceSource source);
    TNQXDevicesWindowModel(PassKey, DeviceSource source);
    ~TNQXDevicesWindowModel() override;
    std::string className() const override { return "TNQXDevicesWindowModel"; }

    // The application's permissions manager; until it is given, nothing counts as missing.
    static void setPermissionsManager(std::shared_ptr<CYPermissionsManager> manager);

    const std::shared_ptr<TNQXDeviceSectionModel>& inputSection() const { return m_inputSection; }
    const std::shared_ptr<TNQXDeviceSectionModel>& outputSection() const { return m_outputSection; }
    const std::shared_ptr<TNQXDeviceSectionModel>& dualSection() const { return m_dualSection; }
    const std::shared_ptr<TNQXDeviceSectionModel>& airplaySection() const { return m_airplaySection; }
    const std::shared_ptr<TNQXDeviceSectionModel>& permissionsSection() const { return m_permissionsSection; }
    const std::vector<std::shared_ptr<TNQXDeviceRowModel>>& sidebarItems() const { return m_sidebarItems; }

    void sync();
    void sectionExpansionChanged();

    std::string selectedDeviceID() const { return m_selectedDeviceID.get(); }
    void setSelectedDeviceID(std::string identifier);
    void select(const TNQXDeviceRowModel& row);
    void expandSectionFor(const std::shared_ptr<HDXDevice>& device);

    std::shared_ptr<HDXDevice> selectedDevice() const;
    // The device the panes show: the selected one, or its other direction where the remembered pane asks for it.
    std::shared_ptr<HDXDevice> visibleDetailDevice() const;
    Devices allDevices() const;
    std::string axDeviceName() const;
    // "“Speakers” device details"; the marks stay without a device.
    std::string axDeviceDetailsLabel() const;

    bool nicknameEditing() const { return m_nicknameEditing; }
    // Ending an edit syncs, so the edited row takes its new place.
    void setNicknameEditing(bool editing);

    std::vector<std::shared_ptr<QXModelBase>> qxSelectionOrderForList(const std::optional<std::string>& context) const override;
    bool qxSelectionOrderIncludesUnlistedRows() const override { return true; }
    void modelDidChange(QXModelBase& model) override;

    // Hiding.
    // Hides or unhides the row's device, asking first to hide while AirPlay outputs are shown.
    void toggleHidden(const TNQXDeviceRowModel& row);
    // Hides (after asking) or shows every AirPlay output.
    void toggleAirplayVisibility();
    bool airplayShowing() const;
    void setAirplayShowing(bool showing);
    std::string airplayVisibilityTitle() const { return airplayShowing() ? "Hide All" : "Show All"; }

    // Window state, discovery and permissions.
    void windowStateDidChange(const std::shared_ptr<platform::appkit::Window>& window, bool isVisible, bool appIsActive,
        const std::optional<std::string>& frontmostBundleID);
    void windowWillHide(const std::shared_ptr<platform::appkit::Window>& window);
    void beginVisibleDiscovery();
    void endVisibleDiscovery();
    bool discoveryActive() const { return m_discoveryActive; }
    bool permissionsVisible() const { return m_permissionsVisible; }
    void setPermissionsVisible(bool visible) { m_permissionsVisible = visible; }
    void refreshPermissions();
    void openPermissions();
    bool priorityDeviceSheetPresented() const;
    void setPriorityDeviceSheetPresented(bool presented);
    // The preferred device order sheet's model (the shared one), below this model.
    const std::shared_ptr<TNQXPriorityDeviceModel>& priorityDeviceModel() const;
    // Its rows brought up to date, then the sheet shown.
    void openPreferredOrder();

    // "Grant “Local Network” and “Accessibility” access to connect to AirPlay devices." and its kin.
    static std::string airplayPermissionText(bool airplayMissing, bool localNetworkMissing, bool accessibilityMissing);
    static constexpr const char* kSystemSettingsBundleID = "com.apple.systempreferences";
    // The controller of the Audio Devices window, by the type name its windows carry.
    static constexpr const char* kDevicesWindowControllerTypeName = "TNDevicesWindowController";

private:
    void installObservers();
    std::vector<std::shared_ptr<TNQXDeviceSectionModel>> deviceSections() const;
    std::shared_ptr<TNQXDeviceRowModel> rowFor(const std::shared_ptr<HDXDevice>& device);
    std::shared_ptr<HDXDevice> deviceWithReference(const std::string& identifier) const;
    void rebuildSidebar();
    void selectionDidChange(const std::string& previous);
    void refreshSelection();
    void fallBackFromUnreachableSelection();
    void followSelectionInList();
    void setPermissionTexts(bool bluetoothMissing, bool airplayMissing);
    void preferencesDidChange();
    void iconDidChange(const void* sender);
    void commitEditing(const std::shared_ptr<platform::appkit::Window>& window) const;

    DeviceSource m_source;
    std::vector<std::shared_ptr<TNQXDeviceRowModel>> m_sidebarItems;
    std::shared_ptr<TNQXDeviceSectionModel> m_inputSection;
    std::shared_ptr<TNQXDeviceSectionModel> m_outputSection;
    std::shared_ptr<TNQXDeviceSectionModel> m_dualSection;
    std::shared_ptr<TNQXDeviceSectionModel> m_airplaySection;
    std::shared_ptr<TNQXDeviceSectionModel> m_permissionsSection;
    bool m_permissionsVisible = false;
    QXModelUpdating<std::string> m_selectedDeviceID {std::string()};
    std::vector<platform::combine::AnyCancellable> m_cancellables;
    std::vector<std::shared_ptr<void>> m_observations;
    bool m_discoveryActive = false;
    std::map<std::shared_ptr<HDXDevice>, std::shared_ptr<TNQXDeviceRowModel>> m_rows;
    uint64_t m_observedSelectionChangeCount = 0;
    bool m_nicknameEditing = false;
    std::optional<bool> m_observedSelectedReachability;
    // Only the answer of the latest permissions refresh is applied.
    uint64_t m_permissionsRefreshes = 0;
};
