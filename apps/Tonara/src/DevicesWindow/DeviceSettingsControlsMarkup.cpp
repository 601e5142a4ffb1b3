// DeviceSettingsControlsMarkup: the controls' nodes, their bound texts and their menus.
#include "DeviceSettingsControlsMarkup.h"

#include "HDXDevice+TNDeviceControl.h"
#include "HDXDevice.h"
#include "MenuGroup.h"
#include "MenuItem.h"
#include "QXComputedBinding.h"
#include "QXEnclosingModel.h"
#include "QXMarkupFont.h"
#include "QXMarkupLabel.h"
#include "QXMarkupNode+Modifiers.h"
#include "QXMarkupText.h"
#include "QXModelFace.h"
#include "QXSharedSampleRatePopupView.h"
#include "TNQXDevicesWindowModel.h"
#include "TNQXDevicesWindowTexts.h"
#include "TNQXSliderKeyedEntry.h"
#include "platform/CoreGraphics/FontWeights.h"
#include "platform/Dispatch/Queue.h"

using platform::foundation::Value;

namespace DeviceSettingsControlsMarkup {
namespace {

// Builds labelled pop-up rows and attaches computed texts to controls made elsewhere. A text
// travels from a function over the window model, through windowText, into a binding that finds the
// model from whatever source the view evaluates it against. A pop-up takes the other path: its
// menu is built from the enclosing model on opening, and a choice goes through a weak pointer and
// the main queue before it changes that model. Nothing is stored between calls, so titles and
// selection marks come from the model's state at the time they are read.
constexpr uint64_t kTruncateTail = 4;

} // namespace

// Tries the model itself first, then the model behind a face. The result is a plain pointer that
// owns nothing, so use it within the call and don't keep it; it is null for a source of another
// kind.
TNQXDevicesWindowModel* windowModelOf(QXModelBase& source)
{
    if (auto* model = dynamic_cast<TNQXDevicesWindowModel*>(&source))
        return model;
    auto* face = dynamic_cast<QXModelFace*>(&source);
    return face ? dynamic_cast<TNQXDevicesWindowModel*>(face->model().get()) : nullptr;
}

namespace {

// Runs on a later turn with the model, if it is still there.
MenuItemAction later(const std::shared_ptr<TNQXDevicesWindowModel>& model, std::function<void(TNQXDevicesWindowModel&)> change)
{
    // Both closures carry the weak pointer, so neither an open menu nor a queued change keeps the
    // model alive.
    std::weak_ptr<TNQXDevicesWindowModel> weak = model;
    return [weak, change]() -> platform::concurrency::Async<void> {
        // The action finishes at once and the change runs in a later main-queue block. The lock is
        // taken inside that block, because the model may go away between the choice and the block.
        platform::dispatch::Queue::main()->async([weak, change] {
            if (auto alive = weak.lock())
                change(*alive);
        });
        co_return;
    };
}

QXMarkupNode popupOver(const QXMarkupNode& face, std::function<AnyMenuView()> menu)
{
    // The menu function is called inside the closure, not here, so the items reflect the model at
    // that moment. The cast drops const because the pop-up's closure must return a pointer to a
    // mutable item.
    return face.popupMenu(false, true, std::nullopt, std::nullopt, false, nullptr,
        [menu = std::move(menu)]() -> std::shared_ptr<MenuItemConvertible> { return std::const_pointer_cast<MenuView>(menu()); });
}

} // namespace

QXMarkupText windowText(std::function<std::string(TNQXDevicesWindowModel&)> text)
{
    // The binding is typed on the base model, so it can be evaluated against a face or an
    // unrelated model as well; windowModelOf sorts these out, and a null result becomes an empty
    // text.
    return QXMarkupText::bound(std::make_shared<QXComputedBinding<QXModelBase, std::string>>("QXComputedBinding",
        [text = std::move(text)](QXModelBase& source) {
            TNQXDevicesWindowModel* model = windowModelOf(source);
            return model ? text(*model) : std::string();
        }));
}

Value boundValue(std::function<std::string(TNQXDevicesWindowModel&)> text)
{
    // Reuses the binding inside the text that windowText makes, so a value key and a label follow
    // the same model lookup and the same empty fallback.
    return Value(*windowText(std::move(text)).binding());
}

QXMarkupPainter capsuleBackground()
{
    // A radius of 1000 is far more than half the height of these controls (12 for a 24-point
    // pop-up), which gives round ends without tying the painter to one size.
    return QXMarkupPainter::plain()
        .fillColor(QXMarkupColor::catalog("pureWhite"))
        .cornerRadius(1000)
        .frameColor(QXMarkupColor::catalog("secondaryContent", 30))
        .strokeWidth(1);
}

QXMarkupNode labelledRow(const std::string& label, double labelHeight, QXMarkupNode control)
{
    // The label is hidden from accessibility because the controls placed beside it bring their own
    // titles, as the mode and channel pop-ups do; otherwise the name would be read twice. With 100
    // points of label and a gap of 8, the control starts at 108.
    QXMarkupNode title = QXMarkupLabel::textStyle(QXMarkupLabel::label(label), QXMarkupColor::catalog("content"),
        QXMarkupHAlign::Trailing, QXMarkupVAlign::Centre, kTruncateTail, std::nullopt, 13, platform::graphics::kFontWeightRegular)
                             .size(100, labelHeight)
                             .attribute("axIsIgnored", true);
    return QXMarkupNode::stack("hstack", "left", MarkupDictionary {{"w", markupCGFloat(8)}}, "x", {}, {title, std::move(control)});
}

QXMarkupNode noticeCardStyle(const std::string& colorName, const QXMarkupNode& content)
{
    const QXMarkupPainter card = QXMarkupPainter::plain()
                                     .fillColor(QXMarkupColor::catalog(colorName, 8))
                                     .frameColor(QXMarkupColor::catalog(colorName, 18))
                                     .strokeWidth(1)
                                     .cornerRadius(12);
    // The closure takes its own copy of the content, so the caller's node need not outlive this
    // call.
    return QXMarkupNode::edgeInsets(10, 10, 10, 10, [content] { return std::vector<QXMarkupNode> {content}; })
        .attribute("qxBackPainter", QXMarkupPainter::make(card.attributes));
}

bool modelKeyGate(TNQXDevicesWindowModel& model, const std::string& key, const std::function<bool(TNQXDevicesWindowModel&)>& rule)
{
    // Held: the flag read from it lives only as long as the value.
    const auto value = model.valueForKey(key);
    const bool* flag = value.get<bool>();
    // A missing value or one that is not a Boolean counts as not true and falls through to the
    // rule. A null rule is allowed and answers false, so a key that is absent with no rule gives
    // false.
    return (flag && *flag) || (rule && rule(model));
}

std::string balanceReadoutText(const TNQXDevicesWindowModel& model)
{
    // The typed entry is looked up by the same name the balance slider uses as its value key;
    // change one and the readout no longer follows the typing.
    return balanceReadout(TNQXSliderKeyedEntry::value(model, "selectedBalance"), model.selectedBalance());
}

AnyMenuView modeMenu(const std::shared_ptr<TNQXDevicesWindowModel>& model)
{
    if (!model)
        return MenuGroup::build({});
    // Read once before the loop, so exactly one of the two items is marked: with true, the first
    // item compares true to false and stays unmarked, and the second is selected.
    const bool outputOnly = model->selectedOutputOnly();
    std::vector<AnyMenuView> items;
    for (const bool choice : {false, true}) {
        MenuItem item(choice ? "Output Only" : "Input & Output", later(model, [choice](TNQXDevicesWindowModel& alive) {
            alive.setSelectedOutputOnly(choice);
        }));
        item.keyEquivalent("");
        items.push_back(item.selected(outputOnly == choice).view());
    }
    return MenuGroup::build(std::move(items));
}

AnyMenuView channelMenu(const std::shared_ptr<TNQXDevicesWindowModel>& model, bool left)
{
    if (!model)
        return MenuGroup::build({});
    const int position = left ? 0 : 1;
    // The model keeps the channel as text, so the numbers below are turned into text before the
    // comparison. Channel 2 is marked when this is "2"; a text that equals no listed number leaves
    // the menu without a mark.
    const std::string current = model->selectedChannel(position);
    std::vector<AnyMenuView> items;
    for (int channel : channelMenuNumbers(model->visibleDetailDevice())) {
        const std::string title = std::to_string(channel);
        // Position and title are captured by value, since the change runs after this loop and its
        // locals are gone.
        MenuItem item(title, later(model, [position, title](TNQXDevicesWindowModel& alive) { alive.setSelectedChannel(position, title); }));
        item.keyEquivalent("");
        items.push_back(item.selected(title == current).view());
    }
    return MenuGroup::build(std::move(items));
}

std::vector<QXMarkupNode> bluetoothModePopup()
{
    QXMarkupNode face = QXMarkupNode::popupButtonLabel("Mode", std::string("selectedOutputOnlyMenuValue"), true, true,
        QXMarkupFont::regular13(), capsuleBackground())
                            .size(130, std::nullopt)
                            .accessibilityTitleText(windowText([](TNQXDevicesWindowModel& m) {
                                return modePickerTitle(m.visibleDetailDevice());
                            }))
                            .attribute("axValueKeyPath", boundValue([](TNQXDevicesWindowModel& m) { return m.selectedOutputOnlyMenuValue(); }))
                            .attribute("axHelp", Value(kModePickerHelp));
    // The enclosing model is looked up when the menu is asked for, not while the markup is built,
    // so this builder needs no model of its own.
    QXMarkupNode popup = popupOver(face, [] { return modeMenu(enclosingModelOfType<TNQXDevicesWindowModel>()); })
                             .attribute("qxNotificationFocusID", Value(kModeFocusIdentifier));
    return {labelledRow("Mode:", 24, popup), QXMarkupNode::spacer()};
}

std::vector<QXMarkupNode> channelPickers()
{
    std::vector<QXMarkupNode> rows;
    for (const bool left : {true, false}) {
        // Left is position 0 and right is position 1, the same mapping as in channelMenu. The face
        // shows, the accessibility value reads and the menu sets the channel of that one position,
        // so the two mappings must stay equal.
        const int position = left ? 0 : 1;
        QXMarkupNode face = QXMarkupNode::popupButtonFace("", true, true, capsuleBackground(),
            left ? "selectedLeftChannel" : "selectedRightChannel")
                                .size(60, 24)
                                .toolTip(windowText([left](TNQXDevicesWindowModel& m) { return channelPickerToolTip(m.visibleDetailDevice(), left); }))
                                .accessibilityTitleText(windowText([left](TNQXDevicesWindowModel& m) {
                                    return channelPickerTitle(m.visibleDetailDevice(), left);
                                }))
                                .attribute("axValueKeyPath", boundValue([position](TNQXDevicesWindowModel& m) {
                                    return channelPickerValue(m.selectedChannel(position));
                                }));
        QXMarkupNode popup = popupOver(face, [left] { return channelMenu(enclosingModelOfType<TNQXDevicesWindowModel>(), left); })
                                 .attribute("qxDisableOnKey", Value("selectedChannelsDisabled"));
        // The same key disables the pop-up and dims it to half opacity, which keeps the look and
        // the behaviour in step.
        rows.push_back(labelledRow(left ? "Left Channel:" : "Right Channel:", 24, disabledOpacity(popup, "selectedChannelsDisabled", 0.5)));
    }
    return rows;
}

std::vector<QXMarkupNode> sampleRateRow()
{
    std::vector<QXMarkupNode> popup = QXSharedSampleRatePopupView {.deviceKeyPath = "device", .toolTip = std::nullopt,
        .background = capsuleBackground()}
                                          .markup();
    // The shared view yields a list of nodes; they are reduced to one so that the row can size it
    // as a single control, 164 by 24.
    return {labelledRow("Sample Rate:", 24, QXMarkupNode::reduced(popup).size(164, 24)), QXMarkupNode::spacer()};
}

QXMarkupNode withMuteButtonBindings(const QXMarkupNode& button)
{
    // The title depends on the muted state as well as the device, while the tool tip depends on
    // the device alone.
    return button.attribute("qxDisableOnKey", Value("selectedMuteDisabled"))
        .accessibilityTitleText(windowText([](TNQXDevicesWindowModel& m) { return muteButtonTitle(m.visibleDetailDevice(), m.selectedMuted()); }))
        .axValue("")
        .toolTip(windowText([](TNQXDevicesWindowModel& m) { return muteButtonToolTip(m.visibleDetailDevice()); }));
}

QXMarkupNode withVolumeSliderBindings(const QXMarkupNode& slider)
{
    return slider.accessibilityTitleText(windowText([](TNQXDevicesWindowModel& m) { return volumeSliderTitle(m.visibleDetailDevice()); }))
        .attribute("axValueKeyPath", boundValue([](TNQXDevicesWindowModel& m) { return volumeSliderValue(m.selectedVolume()); }))
        .toolTip(windowText([](TNQXDevicesWindowModel& m) { return volumeSliderToolTip(m.visibleDetailDevice()); }));
}

QXMarkupNode withMaxVolumeBindings(const QXMarkupNode& slider)
{
    // Unlike withVolumeSliderBindings this sets no accessibility value, so the caller has to bind
    // one to the maximum volume itself.
    return slider.accessibilityTitleText(windowText([](TNQXDevicesWindowModel& m) { return maxVolumeTitle(m.visibleDetailDevice()); }))
        .toolTip(windowText([](TNQXDevicesWindowModel& m) { return maxVolumeToolTip(m.visibleDetailDevice()); }));
}

} // namespace DeviceSettingsControlsMarkup
