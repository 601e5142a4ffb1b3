// DeviceRowContextMenu: the input group and the output group of a device row's menu, their states and their choices.
#include "DeviceRowContextMenu.h"

#include "HDXDevice+TNAudioClassification.h"
#include "HDXDevice+TNDeviceControl.h"
#include "HDXDevice+TNDeviceNames.h"
#include "HDXDevice+TNSystemDevice.h"
#include "HDXDevice.h"
#include "HDXDeviceManager+TNAudioDeviceSets.h"
#include "HDXDeviceManager+TNAudioSystemDevices.h"
#include "HDXDeviceManager.h"
#include "MenuGroup.h"
#include "MenuItem.h"
#include "QXMarkupColor.h"
#include "QXMarkupLabel.h"
#include "QXMarkupSymbolOptions.h"
#include "QXMarkupView.h"
#include "TNQXDeviceRowModel.h"
#include "platform/CoreGraphics/FontWeights.h"

namespace {

using DevicePtr = std::shared_ptr<HDXDevice>;

// Builds the two-group menu of a device row and carries out the choice made in it. The builder
// resolves the row to its device, picks that device or its counterpart as the target for either
// direction, and passes the target with its selected and hidden states to the item helper. A
// choice reaches the row and the target through weak pointers, asks for the new system device and
// then tells the row model.
enum class Role { input, output, alerts };

constexpr double kItemWidth = 320;
constexpr double kItemHeight = 22;

QXMarkupNode itemFace(const char* symbol, const char* title)
{
    QXMarkupNode glyph = QXMarkupNode::symbol(symbol, {.color = QXMarkupColor::catalog("content"), .size = 13}).size(20, kItemHeight);
    QXMarkupNode label = QXMarkupLabel::textStyle(QXMarkupLabel::label(title), QXMarkupColor::catalog("content"), QXMarkupHAlign::Leading,
        QXMarkupVAlign::Centre, 4, std::nullopt, 11, platform::graphics::kFontWeightRegular)
                             .grow(1);
    return QXMarkupNode::stack("hstack", "left", MarkupDictionary {{"w", markupCGFloat(0)}}, "x", {}, {glyph, label})
        .paddingLeading(8)
        .size(kItemWidth, kItemHeight);
}

// Null matches only null. Two distinct objects still count as one device when direction and
// reference string agree; comparing the direction keeps an input from matching an output that has
// the same reference.
bool sameDevice(const DevicePtr& a, const DevicePtr& b)
{
    if (!a || !b)
        return !a && !b;
    return a == b || (a->isInput() == b->isInput() && a->reference().string() == b->reference().string());
}

void makeTargetSystemDevice(const std::weak_ptr<TNQXDeviceRowModel>& weakRow, const DevicePtr& target, Role role)
{
    if (!target)
        return;
    // Input and output choices pass the same flags and differ only in the target, so the caller
    // must hand over the device of the right direction. The fourth argument sets the alerts role
    // apart.
    makeSystemDevice(target, false, true, role == Role::alerts, [] { });
    if (auto row = weakRow.lock())
        row->modelChanged();
}

AnyMenuView item(const char* title, const char* symbol, bool selected, bool hidden, const std::weak_ptr<TNQXDeviceRowModel>& row,
    const DevicePtr& target, Role role)
{
    MenuItemFields fields;
    fields.title = title;
    // The closure keeps the two pointers, not copies of the text, so symbol and title must outlive
    // the menu, as the literals and constants passed below do.
    fields.qxMarkup = QXMarkupView({}, kItemWidth, kItemHeight, [=] { return std::vector<QXMarkupNode> {itemFace(symbol, title)}; });
    std::weak_ptr<HDXDevice> weakTarget = target;
    fields.action = [row, weakTarget, hidden, role]() -> platform::concurrency::Async<void> {
        // The hidden state is the one read when the menu was built. A target gone by now locks to
        // null, and makeTargetSystemDevice then returns without a change.
        if (!hidden)
            makeTargetSystemDevice(row, weakTarget.lock(), role);
        co_return;
    };
    // Named by its title: a rebuild while the menu is open updates each item in place.
    return MenuItem(std::move(fields)).id(title).selected(selected).disabled(selected || hidden).view();
}

} // namespace

AnyMenuView deviceRowContextMenuContent(const std::weak_ptr<TNQXDeviceRowModel>& weakRow)
{
    auto row = weakRow.lock();
    DevicePtr device = row ? row->device() : nullptr;
    if (!device)
        return MenuGroup::build({});
    const bool dual = isDualDevice(*device);
    const bool hidden = hiddenFromUI(*device);
    // For a dual input device the input target is the device itself and the output target its
    // counterpart; for a dual output device it is the other way round.
    const DevicePtr inputTarget = device->isInput() ? device : counterpart(device);
    const DevicePtr outputTarget = isOutput(*device) ? device : counterpart(device);
    auto manager = HDXDeviceManager::sharedDeviceManager();

    std::vector<AnyMenuView> inputs;
    if (dual || device->isInput())
        inputs.push_back(item(kUseForInputTitle, "mic.fill", sameDevice(inputTarget, currentSystemInput(*manager)), hidden, weakRow,
            inputTarget, Role::input));
    std::vector<AnyMenuView> outputs;
    if (dual || isOutput(*device)) {
        outputs.push_back(item(kUseForOutputTitle, "speaker.wave.3.fill", sameDevice(outputTarget, currentSystemOutput(*manager)), hidden,
            weakRow, outputTarget, Role::output));
        outputs.push_back(item(kUseForAlertsTitle, "bell.and.waves.left.and.right", sameDevice(outputTarget, manager->soundEffectsDevice()),
            hidden, weakRow, outputTarget, Role::alerts));
    }
    return MenuGroup::build({MenuGroup::build(std::move(inputs)), MenuGroup::build(std::move(outputs))});
}
