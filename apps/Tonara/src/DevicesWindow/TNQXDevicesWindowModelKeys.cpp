// TNQXDevicesWindowModel: the names the detail panes bind to, each read through the settings, locks, actions and
// hot-key rows of the device the panes show.
#include "TNQXDevicesWindowModel.h"

#include "HDXDevice+TNDeviceControl.h"
#include "HDXDevice.h"
#include "HDXDeviceManager+TNAudioDeviceSets.h"
#include "TNQXDeviceHotkeyRowModel.h"
#include "TNQXDevicesWindowTexts.h"
#include "TNQXMuteGlyphModels.h"
#include "TNQXSymbolBrowserModel.h"

using platform::observation::AnyValue;

namespace {

// Sliders hand over doubles, fields and tools floats or whole numbers.
std::optional<double> numberIn(const AnyValue& value)
{
    // Tries each number type in turn. Any other content, such as a string, gives nullopt, and
    // withNumber then refuses the write.
    if (const double* number = value.get<double>())
        return *number;
    if (const float* number = value.get<float>())
        return double(*number);
    if (const int* number = value.get<int>())
        return double(*number);
    return std::nullopt;
}

// Wraps a setter for a bool key. The returned function calls it only when the value holds a bool,
// and its result tells the caller whether the write was taken.
template<typename Apply>
std::function<bool(const AnyValue&)> withFlag(Apply apply)
{
    return [apply](const AnyValue& value) {
        const bool* flag = value.get<bool>();
        if (flag)
            apply(*flag);
        return flag != nullptr;
    };
}

// Like withFlag, but takes any type numberIn knows and narrows it to float: a whole number 1
// reaches the setter as 1.0f.
template<typename Apply>
std::function<bool(const AnyValue&)> withNumber(Apply apply)
{
    return [apply](const AnyValue& value) {
        const std::optional<double> number = numberIn(value);
        if (number)
            apply(float(*number));
        return number.has_value();
    };
}

// The text passed to apply is a reference into the value, good only during the call; a setter that
// keeps it has to copy it.
template<typename Apply>
std::function<bool(const AnyValue&)> withText(Apply apply)
{
    return [apply](const AnyValue& value) {
        const std::string* text = value.get<std::string>();
        if (text)
            apply(*text);
        return text != nullptr;
    };
}

// Each entry yields two keys in registerSettingsKeys: its name for the lock itself, and the name
// with "Disabled" added for whether the lock can be changed. A new lock needs only a new entry.
struct LockKey {
    const char* name;
    LockedSettings setting;
};
constexpr LockKey kLockKeys[] = {{"lockVolume", LockedSettings::volume}, {"lockBalance", LockedSettings::balance},
    {"lockSampleRate", LockedSettings::sampleRate}, {"lockSource", LockedSettings::source}, {"lockMute", LockedSettings::muted}};

} // namespace

// Ties each key name to a getter and, where it can be written, a setter. Getters compute their
// value on every read, so a change of selection needs no new registration, only an announcement.
// The closures hold a bare this, so they must not be called after the model is gone.
void TNQXDevicesWindowModel::registerSettingsKeys()
{
    // Writable keys are announced by their setters' own modelChanged, so none notifies by itself.
    const auto key = [this](const char* name, std::function<AnyValue()> getter, std::function<bool(const AnyValue&)> setter = nullptr) {
        registerKey(name, std::move(getter), std::move(setter), false);
    };
    // Copied into the pane getters below, so they stay valid after this function returns. Each
    // call asks for the current pane again.
    const auto pane = [this] { return selectedPane(); };
    key("selectedPane", [pane] { return AnyValue(pane()); }, withText([this](const std::string& text) { setSelectedPane(text); }));
    key("selectedPaneInput", [pane] { return AnyValue(pane() == "input"); });
    key("selectedPaneOutput", [pane] { return AnyValue(pane() == "output"); });
    // True for both the input and the output pane, for views the two share.
    key("selectedPaneIO", [pane] { return AnyValue(pane() == "input" || pane() == "output"); });
    key("selectedPaneShortcuts", [pane] { return AnyValue(pane() == "shortcuts"); });
    key("selectedPaneAdvanced", [pane] { return AnyValue(pane() == "advanced"); });
    key("canShowInputPane", [this] { return AnyValue(canShowPane(TNDeviceDetailPane::input)); });
    key("canShowOutputPane", [this] { return AnyValue(canShowPane(TNDeviceDetailPane::output)); });
    key("canShowShortcutsPane", [this] { return AnyValue(canShowPane(TNDeviceDetailPane::shortcuts)); });
    key("canShowAdvancedPane", [this] { return AnyValue(canShowPane(TNDeviceDetailPane::advanced)); });

    // Can carry a null device when none is visible, so readers must allow for that.
    key("device", [this] { return AnyValue(visibleDetailDevice()); });
    key("selectedStatusConnected", [this] { return AnyValue(selectedStatusConnected()); });
    key("selectedStatusConnecting", [this] { return AnyValue(selectedStatusConnecting()); });
    key("selectedStatusReadyToConnect", [this] { return AnyValue(selectedStatusReadyToConnect()); });
    key("selectedStatusVisible", [this] { return AnyValue(selectedStatusVisible()); });
    // Builds a getter from a test on the visible device; none is the answer when there is no
    // device. Test and none are captured by value because they are gone once this lambda returns.
    // The tests are plain function pointers, so they can't capture anything.
    const auto detail = [this](bool (*test)(const HDXDevice&), bool none) {
        return [this, test, none] {
            auto device = visibleDetailDevice();
            return AnyValue(device ? test(*device) : none);
        };
    };
    // The one test here that is true without a device: nothing selected counts as not dual, while
    // every other test answers false.
    key("selectedNotDual", detail([](const HDXDevice& d) { return !isDualDevice(d); }, true));
    key("selectedDeviceIsOutput", detail([](const HDXDevice& d) { return isOutput(d); }, false));
    key("selectedDeviceIsInput", detail([](const HDXDevice& d) { return d.isInput(); }, false));
    key("selectedDeviceIsDualDevice", detail([](const HDXDevice& d) { return isDualDevice(d); }, false));
    key("selectedDeviceIsBluetoothDual", detail([](const HDXDevice& d) { return isBluetoothDual(d); }, false));
    key("selectedInputIsOutputOnly", detail([](const HDXDevice& d) { return d.isInput() && outputOnly(d); }, false));

    key("selectedCaptured", [this] { return AnyValue(selectedCaptured()); }, withFlag([this](bool on) { setSelectedCaptured(on); }));
    key("selectedOutputOnly", [this] { return AnyValue(selectedOutputOnly()); }, withFlag([this](bool on) { setSelectedOutputOnly(on); }));
    key("selectedOutputOnlyMenuValue", [this] { return AnyValue(selectedOutputOnlyMenuValue()); },
        withText([this](const std::string& text) { setSelectedOutputOnlyMenuValue(text); }));
    key("selectedVolume", [this] { return AnyValue(selectedVolume()); }, withNumber([this](float v) { setSelectedVolume(v); }));
    key("selectedMuted", [this] { return AnyValue(selectedMuted()); }, withFlag([this](bool on) { setSelectedMuted(on); }));
    // Keys like this one, registered without a setter, are for reading only; the value follows
    // from other settings.
    key("selectedVolumeDisabled", [this] { return AnyValue(selectedVolumeDisabled()); });
    key("selectedMuteDisabled", [this] { return AnyValue(selectedMuteDisabled()); });
    key("selectedVolumeStyles", [this] { return AnyValue(selectedVolumeStyles()); });
    key("selectedMuteMic", [this] { return AnyValue(selectedMuteMic()); });
    key("selectedMuteSpeaker", [this] { return AnyValue(selectedMuteSpeaker()); });
    key("selectedMaxVolume", [this] { return AnyValue(selectedMaxVolume()); }, withNumber([this](float v) { setSelectedMaxVolume(v); }));
    key("selectedMaxVolumeDisabled", [this] { return AnyValue(selectedMaxVolumeDisabled()); });
    key("selectedForceSoftwareVolume", [this] { return AnyValue(selectedForceSoftwareVolume()); },
        withFlag([this](bool on) { setSelectedForceSoftwareVolume(on); }));
    key("selectedForceSoftwareVolumeDisabled", [this] { return AnyValue(selectedForceSoftwareVolumeDisabled()); });
    key("selectedBalance", [this] { return AnyValue(selectedBalance()); }, withNumber([this](float b) { setSelectedBalance(b); }));
    key("selectedBalanceEnabled", [this] { return AnyValue(selectedBalanceEnabled()); });
    // The negation of the key above, from the same call, so the two can't disagree for one state.
    key("selectedBalanceDisabled", [this] { return AnyValue(!selectedBalanceEnabled()); });
    key("selectedChannelsDisabled", [this] { return AnyValue(selectedChannelsDisabled()); });
    // Channels are numbered from 0 here: 0 is left and 1 is right. Both are read and written
    // through the same pair of methods.
    key("selectedLeftChannel", [this] { return AnyValue(selectedChannel(0)); },
        withText([this](const std::string& text) { setSelectedChannel(0, text); }));
    key("selectedRightChannel", [this] { return AnyValue(selectedChannel(1)); },
        withText([this](const std::string& text) { setSelectedChannel(1, text); }));

    for (const LockKey& lock : kLockKeys) {
        // Copied out so that each closure keeps its own setting. For the first entry this gives
        // "lockVolume", and below it "lockVolumeDisabled".
        const LockedSettings setting = lock.setting;
        key(lock.name, [this, setting] { return AnyValue(lockState(setting)); },
            withFlag([this, setting](bool on) { setLockState(setting, on); }));
        // The joined name is a temporary that lives only until this statement ends, so the pointer
        // must not be kept beyond the call.
        key((std::string(lock.name) + "Disabled").c_str(), [this, setting] { return AnyValue(lockDisabled(setting)); });
    }
    // Captures nothing: the answer doesn't depend on this model or its device.
    key("showLockedSettings", [] { return AnyValue(showLockedSettings()); });

    // Writing an empty text restores the default symbol, so the next read can give a name other
    // than the one written.
    key("selectedIconValue", [this] { return AnyValue(selectedIconValue()); },
        withText([this](const std::string& name) { setSelectedIconValue(name); }));
    key("selectedIconImage", [this] {
        auto image = selectedIconImage();
        // Without an image the result is an empty AnyValue, not one that holds an empty optional.
        return image ? AnyValue(*image) : AnyValue();
    });
    key("symbolPickerPresented", [this] { return AnyValue(symbolPickerPresented()); },
        withFlag([this](bool on) { setSymbolPickerPresented(on); }));
    // The first read of this key creates the browser. It is converted to the base model type, so a
    // reader has to ask for that type.
    key("symbolBrowser", [this] { return AnyValue(std::shared_ptr<QXModelBase>(symbolBrowser())); });
    // Copies the list into a new vector of base model pointers at each read. The row objects are
    // shared, not copied, so edits reach the same rows that hotkeyRow keeps.
    const auto rows = [](const HotkeyRows& list) {
        std::vector<std::shared_ptr<QXModelBase>> models(list.begin(), list.end());
        return AnyValue(std::move(models));
    };
    // Reads the member list when asked, so what rebuildHotkeyItems last filled in is seen without
    // registering again. For a dual device this list is empty and the next two hold the rows.
    key("selectedHotkeyItems", [this, rows] { return rows(m_selectedHotkeyItems); });
    key("selectedHotkeyInputItems", [this, rows] { return rows(m_selectedHotkeyInputItems); });
    key("selectedHotkeyOutputItems", [this, rows] { return rows(m_selectedHotkeyOutputItems); });
    // The device may be null here; it is passed on as it is, and the title function decides what
    // to show.
    key("deviceHeaderTitle", [this] { return AnyValue(deviceHeaderTitle(visibleDetailDevice())); });
}
