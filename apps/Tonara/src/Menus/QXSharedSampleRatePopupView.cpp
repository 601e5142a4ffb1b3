// QXSharedSampleRatePopupView: the rate rows, the choice applied on the main queue, and the device's texts.
#include "QXSharedSampleRatePopupView.h"

#include <cmath>

#include "ForEachMenuItem.h"
#include "HDXDevice.h"
#include "MenuGroup.h"
#include "MenuItem.h"
#include "QXComputedBindingMembers.h"
#include "QXElement.h"
#include "QXEnvironmentRuntime.h"
#include "QXKeyValue.h"
#include "QXMarkupNode+Modifiers.h"
#include "QXMarkupText.h"
#include "QXModelBase.h"
#include "QXView.h"
#include "platform/Dispatch/Queue.h"

namespace {

// Turns the device found on the current view's model into a pop-up button and the rate menu it
// opens. markup() ties the button's face to keys and texts of the device and gives it a closure
// that calls menuContent(); that looks up the model through the view stack and makes a row per
// rate. Picking a row leads to applyRate(), which sets the rate on the main queue and then tells
// the model. Labels and the selected mark both pass through whole hertz, while the device is sent
// the untruncated rate.
int64_t wholeHertz(double rate)
{
    return static_cast<int64_t>(std::trunc(rate));
}

std::shared_ptr<HDXDevice> deviceIn(const platform::observation::Observable& model, const std::string& keyPath)
{
    const platform::observation::AnyValue value = model.valueForKeyPath(keyPath);
    // A value that holds no shared HDXDevice gives a null pointer here, so callers have only a
    // null device to test for.
    const auto* device = value.get<std::shared_ptr<HDXDevice>>();
    return device ? *device : nullptr;
}

std::shared_ptr<QXModelBase> modelOfLastView()
{
    const auto stack = QXEnvironmentRuntime::currentViewStack();
    // The empty test comes first because back() needs an element.
    if (stack.empty() || !stack.back())
        return nullptr;
    auto* helper = vlHelperMaybe(*stack.back());
    return helper ? helper->model() : nullptr;
}

// A text about the device at `keyPath` of the view's model, computed again whenever the view reads it.
QXMarkupText deviceTextBinding(std::string label, std::string keyPath, std::string (*text)(const HDXDevice&))
{
    // The closure owns its key path, as it runs long after this function's arguments are gone.
    return QXMarkupText::bound(std::make_shared<QXModelBaseTextBinding>(std::move(label),
        [keyPath = std::move(keyPath), text](QXModelBase& model) {
            return QXSharedSampleRatePopupView::deviceText(model, keyPath, text);
        }));
}

} // namespace

std::vector<QXMarkupNode> QXSharedSampleRatePopupView::markup() const
{
    // The face's key paths step from the host's device into the device's own keys.
    [[maybe_unused]] static const bool throughDevice = (QXRegisterKeyPathOwner<HDXDevice>(), true);
    // With deviceKeyPath "device" the keys are "device.sampleRateDisplayString" and
    // "device.sampleRateControlDisabled".
    const std::string shownRate = deviceKeyPath + ".sampleRateDisplayString";
    const std::string disabledKey = deviceKeyPath + ".sampleRateControlDisabled";
    QXMarkupNode face = QXMarkupNode::popupButtonFace("", true, true, background, shownRate);
    face = face.size(std::nullopt, 24).attribute("axValueKeyPath", platform::foundation::Value(shownRate));
    // The host copies these from the face, so they are set before it wraps it.
    face = deviceTextBinding("accessibilityText", deviceKeyPath, &accessibilityText).store(face, "axTitle");
    // Only the presence of toolTip is tested, so one set to an empty text still replaces the bound
    // tip.
    const QXMarkupText tip = toolTip ? QXMarkupText(*toolTip) : deviceTextBinding("toolTipText", deviceKeyPath, &toolTipText);
    face = tip.store(face, "qxToolTip");
    // The closure keeps a copy of this view, and the device and its rates are looked up when the
    // closure runs, not when the markup is made.
    const QXMarkupNode button = face.popupMenu(false, false, std::nullopt, std::nullopt, false, nullptr,
        [popup = *this]() -> std::shared_ptr<MenuItemConvertible> {
            return std::const_pointer_cast<MenuView>(popup.menuContent());
        });
    // Disabling and dimming take the same key, so both follow one value.
    return {disabledOpacity(button.attribute("qxDisableOnKey", platform::foundation::Value(disabledKey)), disabledKey, 0.5)};
}

AnyMenuView QXSharedSampleRatePopupView::menuContent() const
{
    // The model is kept beyond the lookup: each row's action hands it to applyRate.
    auto owner = modelOfLastView();
    auto device = owner ? deviceIn(*owner, deviceKeyPath) : nullptr;
    if (!device)
        return orEmptyGroup(nullptr);
    // A device that lists no rates and runs at 48000 gets the single row "48000 Hz", which is
    // selected because it is compared with itself.
    std::vector<double> rates = device->availableSampleRates();
    if (rates.empty())
        rates = {device->sampleRate()};
    return MenuGroup::build({rateItems(rates, device, owner)});
}

std::shared_ptr<HDXDevice> QXSharedSampleRatePopupView::deviceAtKeyPath(const std::string& keyPath)
{
    auto model = modelOfLastView();
    return model ? deviceIn(*model, keyPath) : nullptr;
}

AnyMenuView QXSharedSampleRatePopupView::rateItems(const std::vector<double>& rates,
    const std::shared_ptr<HDXDevice>& device, const std::shared_ptr<QXModelBase>& owner)
{
    // The block borrows device and owner by reference, so it must not outlive this call; rateItem
    // copies both into the row's action.
    return ForEachMenuItem::of(rates, [&](double rate) { return rateItem(rate, device, owner); }).view();
}

AnyMenuView QXSharedSampleRatePopupView::rateItem(double rate, const std::shared_ptr<HDXDevice>& device,
    const std::shared_ptr<QXModelBase>& owner)
{
    // The row for 44100.5 reads "44100 Hz", but its action sends 44100.5.
    MenuItem item(std::to_string(wholeHertz(rate)) + " Hz", [device, rate, owner]() -> platform::concurrency::Async<void> {
        applyRate(device, rate, owner);
        co_return;
    });
    item.keyEquivalent("");
    // The mark is fixed when the row is made. Listed rates of 44100 and 44100.5 would both be
    // marked while the device runs at either.
    item = item.selected(wholeHertz(device->sampleRate()) == wholeHertz(rate));
    return MenuGroup::build({item.view()});
}

void QXSharedSampleRatePopupView::applyRate(std::shared_ptr<HDXDevice> device, double rate, std::shared_ptr<QXModelBase> owner)
{
    // The block owns both pointers, so they last until its turn comes. The device must not be
    // null, which menuContent ensures; the rate is set first so that whoever reacts to
    // modelChanged finds it already requested.
    platform::dispatch::Queue::main()->async([device = std::move(device), rate, owner = std::move(owner)] {
        device->setSampleRate(rate);
        if (owner)
            owner->modelChanged();
    });
}

std::string QXSharedSampleRatePopupView::deviceText(const platform::observation::Observable& model,
    const std::string& keyPath, const std::function<std::string(const HDXDevice&)>& text)
{
    auto device = deviceIn(model, keyPath);
    return device ? text(*device) : std::string();
}

std::string QXSharedSampleRatePopupView::accessibilityText(const HDXDevice& device)
{
    return "“" + device.displayName() + "” sample rate";
}

std::string QXSharedSampleRatePopupView::toolTipText(const HDXDevice& device)
{
    return "Set the sample rate for “" + device.displayName() + "”";
}
