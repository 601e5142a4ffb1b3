// TNQXDevicesWindowModel: the one model behind the Audio Devices window: the sidebar's sections and rows, the
// selected device and the device the detail panes show with its settings, locks, actions and shortcut rows, hiding
// devices, discovery while the window is in front, and the permissions section.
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

#include "HDXDevice+TNDevicesWindow.h"
#include "LockedSettings.h"
#include "QXListModelProtocols.h"
#include "QXModelBase.h"
#include "QXModelObserver.h"
#include "QXModelUpdating.h"
#include "TNHotkeyIdentifier.h"
#include "platform/Combine/AnyCancellable.h"
#include "platform/Foundation/Value.h"

class CYPermissionsManager;
class HDXDevice;
class TNQXDeviceHotkeyRowModel;
class TNQXDeviceRowModel;
class TNQXDeviceSectionModel;
class TNQXMuteMicModel;
class TNQXMuteSpeakerModel;
class TNQXPriorityDeviceModel;
class TNQXSymbolBrowserModel;
class VolumeController;

namespace platform::appkit {
class Window;
}
namespace platform::graphics {
class Image;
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
    // The device the input level meter measures: the detail device.
    std::shared_ptr<HDXDevice> selectedMeterDevice() const { return visibleDetailDevice(); }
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

    // The settings of the device the panes show (TNQXDevicesWindowModelSettings.cpp): each reads the detail device
    // (the selected device, or its other half on the other direction's pane) through its shared volume controller
    // and its stored settings, reads a fixed value without one, and writes nothing without one. Volume and maximum
    // read within 0…1, balance within −1…1.
    std::string selectedPane() const;
    // "input", "output", "shortcuts" or "advanced", stored for the selected device and its other half.
    void setSelectedPane(const std::string& pane);
    bool canShowPane(TNDeviceDetailPane pane) const;
    bool selectedStatusConnected() const;
    bool selectedStatusConnecting() const;
    bool selectedStatusReadyToConnect() const;
    bool selectedStatusVisible() const;
    bool selectedCaptured() const;
    // Captures (or releases) the device, then refreshes the panes.
    void setSelectedCaptured(bool captured);
    bool selectedOutputOnly() const;
    void setSelectedOutputOnly(bool outputOnly);
    // "Output Only" or "Input & Output"; writing any other text turns output-only off.
    std::string selectedOutputOnlyMenuValue() const;
    void setSelectedOutputOnlyMenuValue(const std::string& value);
    float selectedVolume() const;
    // Clamped to the device's maximum volume, as the user's change.
    void setSelectedVolume(float volume);
    bool selectedMuted() const;
    // A mute under VoiceOver is asked about first where the controller names one.
    void setSelectedMuted(bool muted);
    bool selectedVolumeDisabled() const;
    bool selectedMuteDisabled() const;
    std::vector<std::string> selectedVolumeStyles() const;
    std::shared_ptr<const TNQXMuteMicModel> selectedMuteMic() const;
    std::shared_ptr<const TNQXMuteSpeakerModel> selectedMuteSpeaker() const;
    float selectedMaxVolume() const;
    // Lowering the maximum lowers the volume with it; raising it leaves the volume.
    void setSelectedMaxVolume(float maxVolume);
    bool selectedMaxVolumeDisabled() const;
    bool selectedForceSoftwareVolume() const;
    void setSelectedForceSoftwareVolume(bool force);
    bool selectedForceSoftwareVolumeDisabled() const;
    float selectedBalance() const;
    // A locked balance takes the new value as its locked one first, so the lock keeps it.
    void setSelectedBalance(float balance);
    bool selectedBalanceEnabled() const;
    bool selectedChannelsDisabled() const;
    std::string selectedChannel(int position) const;
    // A decimal channel number from 1 to the device's channel count; taking the other side's channel swaps the
    // two. Anything else changes nothing.
    void setSelectedChannel(int position, const std::string& text);
    // The shared controller of the detail device; none without one.
    std::shared_ptr<VolumeController> detailVolumeController() const;

    // The lock switches of the detail device (TNQXDevicesWindowModelLocks.cpp): off and disabled where the device
    // cannot hold the setting; a switch set to what it shows changes nothing.
    bool lockState(LockedSettings setting) const;
    void setLockState(LockedSettings setting, bool locked);
    bool lockDisabled(LockedSettings setting) const;
    // Whether the advanced pane shows the locks unfolded, as a blocked change's notice asks.
    static bool showLockedSettings();

    // Actions, icon and hot keys (TNQXDevicesWindowModelActions.cpp).
    // The selected device, or its other half of the needed direction, made the system device; nothing while it is
    // hidden. The panes are refreshed unless nothing was selected or it is hidden.
    void makeInputDefault();
    void makeOutputDefault();
    void makeEffectsDefault();
    // Connects the detail device; a failure other than a cancellation goes to the error window.
    void connectSelectedDevice();
    // The detail device's icon name, else its default symbol's, else empty.
    std::string selectedIconValue() const;
    // The empty name puts the default symbol back (or clears the icon where the device has none).
    void setSelectedIconValue(const std::string& name);
    std::optional<platform::graphics::Image> selectedIconImage() const;
    bool symbolPickerPresented() const { return m_symbolPickerPresented.get(); }
    void setSymbolPickerPresented(bool presented);
    // Made on first use, since it reads the bundle's symbol lists.
    const std::shared_ptr<TNQXSymbolBrowserModel>& symbolBrowser();
    // The bundle's suggested icon names, without repeats, sorted; empty when the list is missing or malformed.
    static const std::vector<std::string>& deviceIconNames();
    // The names of a list of texts, without repeats, sorted; empty for anything else.
    static std::vector<std::string> iconNamesFrom(const std::optional<platform::foundation::Value>& list);
    using HotkeyRows = std::vector<std::shared_ptr<TNQXDeviceHotkeyRowModel>>;
    const HotkeyRows& selectedHotkeyItems() const { return m_selectedHotkeyItems; }
    const HotkeyRows& selectedHotkeyInputItems() const { return m_selectedHotkeyInputItems; }
    const HotkeyRows& selectedHotkeyOutputItems() const { return m_selectedHotkeyOutputItems; }

private:
    void installObservers();
    void registerSettingsKeys();
    void watchDetailDevice();
    void rebuildHotkeyItems();
    std::shared_ptr<TNQXDeviceHotkeyRowModel> hotkeyRow(const std::shared_ptr<HDXDevice>& device, TNHotkeyType type,
        const std::string& title);
    void makeSystemDefault(bool input, bool soundEffects);
    void chooseIcon(const std::optional<std::string>& symbol);
    void announceLayoutChange() const;
    void syncSymbolBrowser();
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
    std::vector<platform::combine::AnyCancellable> m_selectedVolumeCancellables;
    std::vector<std::shared_ptr<void>> m_detailObservations;
    std::shared_ptr<TNQXSymbolBrowserModel> m_symbolBrowser;
    QXModelUpdating<bool> m_symbolPickerPresented {false};
    std::map<std::string, std::shared_ptr<TNQXDeviceHotkeyRowModel>> m_hotkeyRows;
    HotkeyRows m_selectedHotkeyItems;
    HotkeyRows m_selectedHotkeyInputItems;
    HotkeyRows m_selectedHotkeyOutputItems;
};
