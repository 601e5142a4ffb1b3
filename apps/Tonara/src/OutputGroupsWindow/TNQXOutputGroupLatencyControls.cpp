// TNQXOutputGroupLatencyControls: the field's look and wheel, the stepper's set-up, resynchronisation and step.
#include "TNQXOutputGroupLatencyControls.h"

#include <cmath>
#include <mutex>

#include "HDXDevice+TNAudioOverrides.h"
#include "HDXDevice.h"
#include "OutputGroupsMemberKeys.h"
#include "TNQXOutputGroupDeviceModel.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/ViewFocusRing.h"

namespace {

// Turns wheel movement over the field and clicks on the stepper into changes of one member's
// latency. Each event looks the member up again through latencyMemberModel, takes the device's
// offset (kept in seconds, so 0.25 becomes 250) and hands the new figure to setLatencyValue. The
// stepper is its own action target: mouseDown loads the value, the base class steps it, and
// performAction passes the result on through stepped.
double currentMilliseconds(const TNQXOutputGroupDeviceModel& member)
{
    const std::shared_ptr<HDXDevice> device = member.device();
    return device ? syncOffset(*device) * 1000 : 0;
}

} // namespace

std::shared_ptr<TNQXOutputGroupDeviceModel> latencyMemberModel(platform::appkit::View& view)
{
    // The walk starts at the view itself and ends at the first view that has a helper. Whatever
    // boundMemberModel gives for that view is the answer, even null; views further up are not
    // tried.
    for (platform::appkit::View* at = &view; at; at = at->superview().get()) {
        if (vlHelperMaybe(*at))
            return boundMemberModel(*at);
    }
    return nullptr;
}

TNQXOutputGroupLatencyTextField::TNQXOutputGroupLatencyTextField(CGRect frame) : TNQXEditableTextField(frame)
{
    // Markup's text fields draw neither background nor border of their own; only the focus ring is left to turn off.
    platform::appkit::setFocusRingType(*this, platform::appkit::FocusRingType::None);
}

void TNQXOutputGroupLatencyTextField::scrollWheel(const platform::appkit::Event& event)
{
    const std::shared_ptr<TNQXOutputGroupDeviceModel> member = latencyMemberModel(*this);
    // While the field has an editor the wheel goes to the base class, so scrolling cannot change
    // the latency underneath text being typed.
    if (!member || currentEditor()) {
        TNQXEditableTextField::scrollWheel(event);
        return;
    }
    double delta = event.scrollingDeltaY;
    if (event.hasPreciseScrollingDeltas)
        delta /= kPreciseUnitsPerMillisecond;
    // Natural scrolling reports the finger's direction reversed; the latency follows the finger either way.
    if (event.isDirectionInvertedFromDevice)
        delta = -delta;
    // Each event is rounded on its own: a precise delta of 10 gives 2.5 and so 3 ms, while a delta
    // of 1 gives 0.25 and no change.
    const double step = std::round(delta);
    if (step == 0)
        return;
    member->setLatencyValue(currentMilliseconds(*member) + step);
}

TNQXOutputGroupLatencyStepper::TNQXOutputGroupLatencyStepper(CGRect frame) : Stepper(frame)
{
    setControlSize(platform::appkit::ControlSize::Mini);
    setMinValue(-TNQXOutputGroupDeviceModel::kLatencyBoundMS);
    setMaxValue(TNQXOutputGroupDeviceModel::kLatencyBoundMS);
    setIncrement(1);
    setValueWraps(false);
    setAutorepeat(true);
    setAction(kSteppedAction);
    setAccessibilityLabel("Latency");
}

void TNQXOutputGroupLatencyStepper::mouseDown(const platform::appkit::Event& event)
{
    // The target is the stepper itself, which only exists once it is owned.
    setTarget(std::static_pointer_cast<TNQXOutputGroupLatencyStepper>(shared_from_this()));
    // Has to precede the base mouseDown, which steps from the value it finds: with the device at
    // 120 ms, one click up sends 121.
    if (const std::shared_ptr<TNQXOutputGroupDeviceModel> member = latencyMemberModel(*this))
        setDoubleValue(currentMilliseconds(*member));
    Stepper::mouseDown(event);
}

void TNQXOutputGroupLatencyStepper::stepped()
{
    if (const std::shared_ptr<TNQXOutputGroupDeviceModel> member = latencyMemberModel(*this))
        member->setLatencyValue(doubleValue());
}

void TNQXOutputGroupLatencyStepper::performAction(std::string_view action, const platform::appkit::MenuItem&)
{
    if (action == kSteppedAction)
        stepped();
}

// Accepts the markup's info without reading it; the range, increment and action come from the
// constructor.
platform::Result<void> TNQXOutputGroupLatencyStepper::vlSetInfo(const std::shared_ptr<QXInfo>&)
{
    return {};
}

void TNQXRegisterOutputGroupLatencyControls()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        QXRegisterInfoClass("TNQXOutputGroupLatencyTextField", [] { return std::make_shared<TNQXOutputGroupLatencyTextField>(); });
        QXRegisterInfoClass("TNQXOutputGroupLatencyStepper", [] { return std::make_shared<TNQXOutputGroupLatencyStepper>(); });
    });
}
