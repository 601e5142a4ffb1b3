// DevicePanesMarkup: the pane stack, the input/output and shortcuts panes, the shortcut row and the advanced pane.
#include "DevicePanesMarkup.h"

#include <algorithm>
#include <functional>
#include <optional>

#include "DeviceDetailHeaderMarkup.h"
#include "DeviceSettingsControlsMarkup.h"
#include "DeviceVolumeMarkup.h"
#include "HDXDevice+TNDeviceHotkeys.h"
#include "LockedSettings.h"
#include "QXClasses.h"
#include "QXComputedBinding.h"
#include "QXHotkeyRecorderView.h"
#include "QXMarkupAlignment.h"
#include "QXMarkupColor.h"
#include "QXMarkupLabel.h"
#include "QXMarkupNode+Modifiers.h"
#include "QXMarkupPainter.h"
#include "QXModelFace.h"
#include "QXNotificationFocusID.h"
#include "SettingsMarkup.h"
#include "TNHotkey.h"
#include "TNQXDeviceHotkeyRowModel.h"
#include "TNQXDevicesWindowModel.h"
#include "TNQXDeviceLevelMeterView.h"
#include "TNQXDevicesWindowTexts.h"
#include "TNQXLabelledRowMarkup.h"
#include "platform/CoreGraphics/FontWeights.h"

using platform::foundation::Value;
using namespace DeviceSettingsControlsMarkup;

namespace DevicePanesMarkup {
namespace {

// Builds the panes of the detail column and stacks them under the title bar, the identity header,
// the Bluetooth mode block and the tabs. The three panes are all part of the tree, and window
// model keys decide which of them and which of their rows are shown. Most rows bind to the window
// model, but a shortcut row is a template repeated for each item of a list, and its keys and texts
// belong to that item's TNQXDeviceHotkeyRowModel. The locks come from one table that holds the
// title, the keys and the setting of each.
constexpr uint64_t kTruncateTail = 4;

QXMarkupNode hstack(double gap, std::vector<QXMarkupNode> nodes)
{
    return QXMarkupNode::stack("hstack", "left", MarkupDictionary {{"w", markupCGFloat(gap)}}, "x", {}, std::move(nodes));
}

QXMarkupNode vstack(double gap, std::vector<QXMarkupNode> nodes)
{
    return QXMarkupNode::stack("vstack", "top", MarkupDictionary {{"h", markupCGFloat(gap)}}, "y", {}, std::move(nodes));
}

// Aligns each child to the leading edge with -1 and then stretches the column itself, so that rows
// in it can use the full width.
QXMarkupNode leadingColumn(double gap, std::vector<QXMarkupNode> nodes)
{
    return vstack(gap, QXMarkupNode::alignEach(std::move(nodes), "x", -1)).stretch(QXMarkupAxis::x);
}

QXMarkupNode inset(const QXMarkupNode& node, double leading, double top)
{
    MarkupDictionary flex = node.flex();
    QXMarkupNode::insets(flex, leading, top, 0, 0);
    return node.withFlex(std::move(flex));
}

// Makes a text binding for a row model of type Source. The binding may be asked with the row
// itself or with a QXModelFace around it, so both are tried; for another model the result is an
// empty string.
template<typename Source>
Value rowText(std::function<std::string(const Source&)> text)
{
    auto binding = std::make_shared<QXComputedBinding<QXModelBase, std::string>>("QXComputedBinding", [text](QXModelBase& model) {
        if (auto* row = dynamic_cast<Source*>(&model))
            return text(*row);
        if (auto* face = dynamic_cast<QXModelFace*>(&model))
            if (auto* row = dynamic_cast<Source*>(face->model().get()))
                return text(*row);
        return std::string();
    });
    return Value(std::shared_ptr<QXMarkupBindingBox>(binding));
}

// "Level:" before the input's level meter.
QXMarkupNode levelRow()
{
    // The view class has to be registered before a node refers to it by name.
    TNQXRegisterDeviceLevelMeterView();
    QXMarkupNode meter = QXMarkupNode::drawView();
    meter.attributes.set(Value("nsClass"), Value(QXClass("TNQXDeviceLevelMeterView")));
    meter.generatedNameStem = "inputLevelMeter";
    return labelledRow("Level:", 16, meter.size(266, 20).attribute("axIsIgnored", true));
}

// The check box bound to `key` beside its title.
struct SwitchRow {
    std::string title;
    std::string key;
    // Without a value the check box is not tied to a disabling key.
    std::optional<std::string> disabledKey;
    std::optional<std::string> help;
    // Either a fixed string or a binding; switchRow tells them apart.
    Value accessibilityTitle;
};

QXMarkupNode switchRow(const SwitchRow& row)
{
    QXMarkupNode node = settingsCheckboxRowMarkup({.title = row.title, .keyPath = row.key,
        .help = row.help ? std::optional<SettingsCheckboxHelp>(SettingsCheckboxHelp {.text = row.help, .keyPath = std::nullopt}) : std::nullopt,
        .disableOnKey = row.disabledKey, .label = row.title});
    // Relies on the check box being the first child of the row markup. It is a reference, so the
    // assignment below changes the row in place.
    QXMarkupNode& box = node.children.front();
    // A fixed string such as "Lock Volume" goes to "axTitle". A binding, as the advanced pane
    // passes, goes to "axTitleKeyPath" to be evaluated later.
    box = box.attribute("axIsIgnored", false).attribute(row.accessibilityTitle.string() ? "axTitle" : "axTitleKeyPath", row.accessibilityTitle);
    return node.size(std::nullopt, 20);
}

struct Lock {
    const char* title;
    const char* key;
    const char* disabledKey;
    LockedSettings setting;
};

// The keys are window model keys and also the names locksGroup looks the entries up by, so a
// renamed key must change in both places. An added lock shows only once locksGroup places it.
constexpr Lock kLocks[] = {
    {"Volume", "lockVolume", "lockVolumeDisabled", LockedSettings::volume},
    {"Balance", "lockBalance", "lockBalanceDisabled", LockedSettings::balance},
    {"Sample Rate", "lockSampleRate", "lockSampleRateDisabled", LockedSettings::sampleRate},
    {"Source", "lockSource", "lockSourceDisabled", LockedSettings::source},
    {"Mute", "lockMute", "lockMuteDisabled", LockedSettings::muted},
};

std::string lower(std::string text)
{
    // The character is taken as unsigned because std::tolower is undefined for negative values
    // other than EOF, which bytes outside ASCII can be where char is signed.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

QXMarkupNode lockCell(const Lock& lock)
{
    // The title is lowered to fit into the sentence: "Sample Rate" gives "Keeps other apps from
    // changing the sample rate".
    const std::string help = "Keeps other apps from changing the " + lower(lock.title);
    QXMarkupNode row = switchRow({.title = lock.title, .key = lock.key, .disabledKey = std::string(lock.disabledKey), .help = help,
        .accessibilityTitle = Value("Lock " + std::string(lock.title))});
    // Copied so that the closure below holds the setting itself and no reference to the parameter.
    const LockedSettings setting = lock.setting;
    // Resolved when a notification asks: the device shown then, and none without one.
    row.children.front() = row.children.front().attribute("qxNotificationFocusID",
        Value(QXNotificationFocusID::make([setting](const std::shared_ptr<QXModelBase>& model) -> std::optional<std::string> {
            TNQXDevicesWindowModel* window = model ? windowModelOf(*model) : nullptr;
            return window ? lockRowIdentifier(window->visibleDetailDevice(), setting) : std::nullopt;
        })));
    // Each cell is 100 wide whatever its title, and the spacer fills the rest. With the gap of 8
    // the second column starts at 108 in both lines of locks.
    return hstack(0, {row, QXMarkupNode::spacer()}).size(100, 20);
}

// The key must be one of those in kLocks, since the search result is dereferenced directly.
const Lock& lockNamed(const char* key)
{
    return *std::find_if(std::begin(kLocks), std::end(kLocks), [key](const Lock& lock) { return std::string_view(lock.key) == key; });
}

QXMarkupNode locksGroup()
{
    QXMarkupNode first = makeLabelMarkup({.title = "Global Locks:", .width = 100, .height = 20, .gap = 10},
        hstack(8, {lockCell(lockNamed("lockVolume")), lockCell(lockNamed("lockBalance")), lockCell(lockNamed("lockSampleRate"))}));
    QXMarkupNode second = hstack(8, {lockCell(lockNamed("lockSource")), lockCell(lockNamed("lockMute")), QXMarkupNode::spacer()});
    QXMarkupNode note = DeviceDetailHeaderMarkup::noteLabel(" If another app tries to modify a locked setting, Tonara will attempt to keep it unchanged.");
    // 110 is the 100-point label plus its gap of 10, so Source stands under Volume and Mute under
    // Balance, with the note starting at the same edge.
    QXMarkupNode below = inset(leadingColumn(15, {second, note}), 110, 0);
    return leadingColumn(15, {first, below});
}

} // namespace

QXMarkupNode detailColumn()
{
    const auto row = [](double gap, std::vector<QXMarkupNode> nodes) { return hstack(gap, std::move(nodes)).stretch(QXMarkupAxis::x); };
    // Popup and note form one node, so a single key shows or hides both. The note is indented by
    // 110.
    QXMarkupNode pair = leadingColumn(8, {row(0, bluetoothModePopup()), leadingColumn(0, {DeviceDetailHeaderMarkup::outputOnlyNote()})
                                                                          .paddingLeading(110)})
                            .showOnKey("selectedDeviceIsBluetoothDual");
    QXMarkupNode tabs = row(0, DeviceDetailHeaderMarkup::paneTabBar());
    MarkupDictionary flex = tabs.flex();
    // The negative insets let the tab bar's dividers run 10 points into the column's padding of 16
    // on both sides, which leaves 6 to the edge.
    QXMarkupNode::insets(flex, -10, 0, -10, 0);
    return leadingColumn(12, {row(0, DeviceDetailHeaderMarkup::titleBarContent()).size(std::nullopt, 32),
                                 row(2, DeviceDetailHeaderMarkup::identityHeader()), pair, tabs.withFlex(std::move(flex)),
                                 inset(leadingColumn(13, paneStack()), 0, 0)})
        .paddingUniform(16);
}

// Each pane depends on its own key, and the first serves both the Input and the Output tab.
std::vector<QXMarkupNode> paneStack()
{
    return {leadingColumn(10, inputOutputPaneContent()).showOnKey("selectedPaneIO"),
        leadingColumn(0, shortcutsPaneContent()).flexOffset(0, -2).showOnKey("selectedPaneShortcuts"),
        leadingColumn(8, advancedPaneContent()).flexOffset(0, -4).showOnKey("selectedPaneAdvanced")};
}

std::vector<QXMarkupNode> inputOutputPaneContent()
{
    QXMarkupNode volume = QXMarkupNode::zstack(QXMarkupAlignment::centre(), [] { return DeviceVolumeMarkup::volumePane(); })
                              .stretch(QXMarkupAxis::x);
    // Volume and sample rate carry no key here and stay for both tabs, while the channel pickers
    // and the balance row need "selectedPaneOutput". The level row depends on the device being an
    // input, not on the pane.
    return {
        DeviceDetailHeaderMarkup::outputOnlyWarningBox().showOnKey("selectedInputIsOutputOnly"),
        volume,
        inset(hstack(8, {levelRow(), QXMarkupNode::spacer()}).stretch(QXMarkupAxis::x), 0, 5).showOnKey("selectedDeviceIsInput"),
        inset(hstack(16, channelPickers()).stretch(QXMarkupAxis::x), 0, 5).flexOffset(0, -2).showOnKey("selectedPaneOutput"),
        inset(hstack(0, DeviceVolumeMarkup::balanceRow()).stretch(QXMarkupAxis::x), 0, 1).showOnKey("selectedPaneOutput"),
        inset(hstack(8, sampleRateRow()).stretch(QXMarkupAxis::x), 0, 7).flexOffset(0, -4),
    };
}

std::vector<QXMarkupNode> shortcutsPaneContent()
{
    // A device that is not dual has one list. A dual one has its input and output shortcuts in two
    // lists, 30 points apart.
    return {hotkeyRowList("selectedHotkeyItems").showOnKey("selectedNotDual"),
        leadingColumn(30, {hotkeyRowList("selectedHotkeyInputItems"), hotkeyRowList("selectedHotkeyOutputItems")})
            .showOnKey("selectedDeviceIsDualDevice")};
}

std::vector<QXMarkupNode> advancedPaneContent()
{
    // The accessibility title is a binding, because its wording is worked out from the device
    // shown at the time.
    QXMarkupNode processing = switchRow({.title = "Audio Processing", .key = "selectedCaptured",
        .accessibilityTitle = boundValue([](TNQXDevicesWindowModel& m) { return audioProcessingHelp(m.visibleDetailDevice()); })});
    QXMarkupNode processingNote = DeviceDetailHeaderMarkup::noteLabel(
        " When “Audio Processing” is enabled, Tonara applies muting, volume adjustments, and third-party effects. If disabled, Tonara "
        "can still direct audio to this device, but audio processing will not be applied.")
                                      .flexOffset(0, -1);
    QXMarkupNode software = switchRow({.title = "Force software volume control", .key = "selectedForceSoftwareVolume",
        .disabledKey = std::string("selectedForceSoftwareVolumeDisabled"),
        .accessibilityTitle = boundValue([](TNQXDevicesWindowModel& m) { return forceSoftwareVolumeHelp(m.visibleDetailDevice()); })});
    QXMarkupNode softwareNote = DeviceDetailHeaderMarkup::noteLabel(
        " When “Force software volume control” is enabled, Tonara bypasses any hardware control and adjusts volume via software. This "
        "is useful for devices with missing or unreliable volume support.");
    // Both switches are for outputs only, so an input shows just the locks here. The inset of 110
    // lines the switches up with the lock check boxes.
    return {inset(leadingColumn(5, {processing, processingNote}), 110, 5).flexOffset(0, -1).showOnKey("selectedDeviceIsOutput"),
        inset(leadingColumn(5, {software, softwareNote}), 110, 0).showOnKey("selectedDeviceIsOutput"), locksGroup()};
}

// `itemsKey` names the list in the window model; the closure gives the row that is repeated for
// its items, 11 points apart. The width is fixed at 400 and the height follows the rows.
QXMarkupNode hotkeyRowList(const std::string& itemsKey)
{
    return QXMarkupNode::itemsStack(itemsKey, 11, [] { return std::vector<QXMarkupNode> {shortcutRow()}; })
        .size(400, std::nullopt)
        .hug(QXMarkupAxis::y);
}

std::vector<QXMarkupNode> shortcutRowContent()
{
    // "title", "hotkey" and "disabled" are keys of the row's own model and not of the window's.
    // The label grows and aligns its text to the trailing side, which puts it next to the
    // recorder.
    QXMarkupNode label = QXMarkupLabel::textStyle(QXMarkupLabel::label(""), QXMarkupColor::catalog("content"), QXMarkupHAlign::Trailing,
        QXMarkupVAlign::Centre, kTruncateTail, std::nullopt, 13, platform::graphics::kFontWeightRegular)
                             .valueKey(Value("title"))
                             .size(std::nullopt, 24)
                             .grow(1)
                             .attribute("axIsIgnored", true);
    // The label is hidden from accessibility, so the recorder has to carry both the row's title
    // and the current shortcut as its value.
    QXMarkupNode recorder = QXHotkeyRecorderView::markup(false, std::string("hotkey"), std::string("disabled"))
                                .size(220, 24)
                                .attribute("axIsIgnored", false)
                                .scrollingListTitledByKey(rowText<TNQXDeviceHotkeyRowModel>(shortcutRecorderTitle))
                                .attribute("axValueKeyPath", rowText<TNQXDeviceHotkeyRowModel>(shortcutRecorderValue));
    return {label, recorder};
}

QXMarkupNode shortcutRow()
{
    QXMarkupNode row = hstack(8, shortcutRowContent()).stretch(QXMarkupAxis::x);
    // The whole row is dimmed to half while "disabled" is true; the recorder is given the same
    // key.
    return disabledOpacity(row, "disabled", 0.5).stretch(QXMarkupAxis::x);
}

std::string shortcutRecorderTitle(const TNQXDeviceHotkeyRowModel& row)
{
    return row.accessibilityTitle();
}

// Reads the shortcut from the device each time it is asked, by the row's type. It is empty both
// when the row has no device and when no shortcut is set.
std::string shortcutRecorderValue(const TNQXDeviceHotkeyRowModel& row)
{
    auto device = row.device();
    if (!device)
        return std::string();
    auto hotkey = deviceHotkey(device, row.type());
    return hotkey ? hotkey->keyEquivalent() : std::string();
}

} // namespace DevicePanesMarkup
