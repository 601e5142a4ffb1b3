// TNPreferences: the application's preferences: every key it keeps in the standard defaults, with its default, the
// values windows share without storing them, the hidden preferences the debug centre offers, and the system's
// sound-settings notice.
#pragma once

// One shared object for the process (shared(); the framework's sharedPrefs()
// answers the same object once the application controller names the class
// "TNPreferences"). Stored preferences are read from the standard defaults at
// every read, so nothing here goes stale; a missing key, or a value of
// another shape, reads as the default. Writing any of them, or a shared
// value, first sends objectWillChange; so does the distributed
// "com.apple.sound.settingsChangedNotification", after which everything bound
// here reads again. Every stored or observable property is also a key of the
// object, under the property's name, which markup bindings read and write by
// key path (QXValueForKeyPath, QXSetValueForKeyPath): truth values, numbers,
// the favourite effects as a list of texts, the menu icon by its raw text,
// the device sheet's pane by its number, the devices and icon colours as
// themselves, and "settingPaneState.selectedTab" by the tab's raw text (a
// write stores it). A write of another kind is refused and stores nothing.
// Main thread.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MWPreferences.h"
#include "platform/AppKit/DynamicColor.h"
#include "Mirror.h"
#include "SettingsPaneState.h"
#include "StoredPreference.h"
#include "UserDefault.h"
#include "platform/Combine/Subject.h"
#include "platform/Observation/Observable.h"

// The style of the menu-bar icon, kept as its raw value.
enum class MenuIcon { icon, speaker, device };

template<>
struct StoredPreferenceForm<MenuIcon> {
    static std::optional<MenuIcon> read(const platform::foundation::Value& stored);
    static platform::foundation::Value write(MenuIcon value);
};

// The pane of the preferred-device-order sheet.
enum class PriorityDeviceSheetPane { output = 0, input = 1, soundEffects = 2 };

// Posted by the Bluetooth scanner when the devices it hears advertising change.
inline constexpr const char* TNBluetoothAdvertisingDevicesDidChange = "TNBluetoothAdvertisingDevicesDidChange";

inline constexpr const char* TNSoundSettingsChangedNotification = "com.apple.sound.settingsChangedNotification";

class TNPreferences : public MWPreferences, public MirrorReflecting, public platform::observation::Observable {
public:
    static constexpr const char* kClassName = "TNPreferences";

    static const std::shared_ptr<TNPreferences>& shared();

    // A fresh object over the standard defaults as they are; the application uses shared().
    TNPreferences();
    ~TNPreferences() override;

    // Sent before any preference or shared value changes.
    platform::combine::PassthroughSubject<platform::combine::Void> objectWillChange;

    StoredPreference<bool> systemExpanded{objectWillChange, "sectionExpanded-system", true};
    StoredPreference<bool> applicationsExpanded{objectWillChange, "sectionExpanded-applications", true};
    StoredPreference<bool> excludedExpanded{objectWillChange, "sectionExpanded-exclusions", true};
    StoredPreference<bool> hotkeySoundEffects{objectWillChange, "hotkeySoundEffects", false};
    StoredPreference<std::vector<std::string>> favedFX{objectWillChange, "favedFX", {}};
    StoredPreference<int64_t> selectedAppColor{objectWillChange, "selectedAppColor", 0};
    StoredPreference<MenuIcon> menuIcon{objectWillChange, "menuBarIcon", MenuIcon::icon};
    StoredPreference<bool> showQuickConfigsInMenuBar{objectWillChange, "showQuickConfigsInMenuBar", false};
    StoredPreference<bool> shortcutsExpanded{objectWillChange, "shortcutsExpanded", true};
    StoredPreference<bool> preferredInputDeviceSorting{objectWillChange, "preferredInputDeviceSorting", false};
    StoredPreference<bool> preferredOutputDeviceSorting{objectWillChange, "preferredOutputDeviceSorting", false};
    StoredPreference<bool> preferredSFXDeviceSorting{objectWillChange, "preferredSFXDeviceSorting", false};
    StoredPreference<bool> debugAudioUnits{objectWillChange, "debugAudioUnits", false};
    StoredPreference<bool> showFallbackCaptureMode{objectWillChange, "showFallbackCaptureMode", false};

    // The wrapped preferences, keyed by their property names.
    bool inputDevicesExpanded() const { return read(m_inputDevicesExpanded); }
    [[nodiscard]] platform::Result<void> setInputDevicesExpanded(bool value) { return write(m_inputDevicesExpanded, value); }
    bool outputDevicesExpanded() const { return read(m_outputDevicesExpanded); }
    [[nodiscard]] platform::Result<void> setOutputDevicesExpanded(bool value) { return write(m_outputDevicesExpanded, value); }
    bool dualDevicesExpanded() const { return read(m_dualDevicesExpanded); }
    [[nodiscard]] platform::Result<void> setDualDevicesExpanded(bool value) { return write(m_dualDevicesExpanded, value); }
    bool airplayDevicesExpanded() const { return read(m_airplayDevicesExpanded); }
    [[nodiscard]] platform::Result<void> setAirplayDevicesExpanded(bool value) { return write(m_airplayDevicesExpanded, value); }
    bool airplayGroupsExpanded() const { return read(m_airplayGroupsExpanded); }
    [[nodiscard]] platform::Result<void> setAirplayGroupsExpanded(bool value) { return write(m_airplayGroupsExpanded, value); }
    UserDefaultDevices priorityOutputs() const { return read(m_priorityOutputs); }
    [[nodiscard]] platform::Result<void> setPriorityOutputs(const UserDefaultDevices& value) { return write(m_priorityOutputs, value); }
    UserDefaultDevices priorityInputs() const { return read(m_priorityInputs); }
    [[nodiscard]] platform::Result<void> setPriorityInputs(const UserDefaultDevices& value) { return write(m_priorityInputs, value); }
    UserDefaultDevices prioritySFX() const { return read(m_prioritySFX); }
    [[nodiscard]] platform::Result<void> setPrioritySFX(const UserDefaultDevices& value) { return write(m_prioritySFX, value); }
    bool airplayDevicesShowing() const { return read(m_airplayDevicesShowing); }
    [[nodiscard]] platform::Result<void> setAirplayDevicesShowing(bool value) { return write(m_airplayDevicesShowing, value); }

    // The settings window's tab, made with the preferences.
    const std::shared_ptr<SettingsPaneState>& settingPaneState() const { return m_settingPaneState; }

    // Shared between windows, never stored.
    bool experimentalLegacyAirPlay = false;
    bool priorityDeviceSheetPresented() const { return m_priorityDeviceSheetPresented; }
    void setPriorityDeviceSheetPresented(bool presented);
    PriorityDeviceSheetPane priorityDeviceSheetPane() const { return m_priorityDeviceSheetPane; }
    void setPriorityDeviceSheetPane(PriorityDeviceSheetPane pane);
    // The selected accent as icons are tinted on a dark and on a light
    // appearance; they start as the catalogue's "menuIconDark" and "menuIconLight".
    const platform::appkit::DynamicColor& selectedColorDark() const { return m_selectedColorDark; }
    void setSelectedColorDark(const platform::appkit::DynamicColor& colour);
    const platform::appkit::DynamicColor& selectedColorLight() const { return m_selectedColorLight; }
    void setSelectedColorLight(const platform::appkit::DynamicColor& colour);

    // After the system's sound settings changed: everything bound here reads again.
    void systemSoundSettingsChange();

    // Whether the main popover should now offer to start at login: only once
    // this version has launched before, the application is not a login item
    // and has launched more than once, and while the user has not turned the
    // offer down.
    bool shouldSuggestLaunchAtLogin() const;

    // The framework's list less its menu-icon switch, then the application's
    // own; the sample-rate workaround's switch only where the system needs
    // it, and its stored value cleared elsewhere. None when the framework
    // offers none (the clearing still happens).
    std::optional<HiddenPreferences> hiddenPreferences() const override;

    Mirror customMirror() const override;

private:
    void registerKeyPathAccessors();

    template<typename V>
    V read(UserDefault<V>& wrapper) const
    {
        wrapper.resolveKey(*this);
        return wrapper.wrappedValue();
    }
    template<typename V>
    platform::Result<void> write(UserDefault<V>& wrapper, const V& value)
    {
        return wrapper.setWrappedValue(value, *this);
    }

    // Mutable: a wrapper fills in its key on first use.
    mutable UserDefault<bool> m_inputDevicesExpanded{std::nullopt, true};
    mutable UserDefault<bool> m_outputDevicesExpanded{std::nullopt, true};
    mutable UserDefault<bool> m_dualDevicesExpanded{std::nullopt, true};
    mutable UserDefault<bool> m_airplayDevicesExpanded{std::nullopt, true};
    mutable UserDefault<bool> m_airplayGroupsExpanded{std::nullopt, true};
    mutable UserDefault<UserDefaultDevices> m_priorityOutputs{std::nullopt, {}};
    mutable UserDefault<UserDefaultDevices> m_priorityInputs{std::nullopt, {}};
    mutable UserDefault<UserDefaultDevices> m_prioritySFX{std::nullopt, {}};
    mutable UserDefault<bool> m_airplayDevicesShowing{std::nullopt, true};

    std::shared_ptr<SettingsPaneState> m_settingPaneState;
    bool m_priorityDeviceSheetPresented = false;
    PriorityDeviceSheetPane m_priorityDeviceSheetPane = PriorityDeviceSheetPane::output;
    platform::appkit::DynamicColor m_selectedColorDark;
    platform::appkit::DynamicColor m_selectedColorLight;
    std::shared_ptr<void> m_soundSettingsObservation;
};

// Whether a section of the Audio Devices window is expanded: 0 inputs, 1
// outputs, 2 devices of both directions, 3 AirPlay devices (the shared
// preferences' wrappers), 4 permissions needed ("permissionsNeededExpanded",
// read directly: expanded unless a Boolean says otherwise). Any other section
// is expanded.
bool deviceSectionExpanded(int section);
// Stores it there; sections of other numbers keep nothing.
void setDeviceSectionExpanded(int section, bool expanded);
