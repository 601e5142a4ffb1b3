// TNQXOutputGroupLatencyTextField, TNQXOutputGroupLatencyStepper: a member's latency offset in whole milliseconds,
// stepped by the scroll wheel over a borderless field and by a mini stepper.
#pragma once

// Both act on the member-device model the markup bound to them (or to the
// nearest view above them it bound one to) and change the latency only
// through its latencyValue, which rounds and holds it within ±4000 ms. Each
// interaction starts from the device's offset now, so a change made
// elsewhere is picked up. Without such a model they are a plain field and a
// plain stepper. Markup names them by these class names
// (TNQXRegisterOutputGroupLatencyControls()). Main thread.
//
//     auto stepper = std::make_shared<TNQXOutputGroupLatencyStepper>(CGRectMake(0, 0, 13, 22));

#include <memory>
#include <string>

#include "QXObjectFromInfo.h"
#include "TNQXEditableTextField.h"
#include "platform/AppKit/Stepper.h"

class TNQXOutputGroupDeviceModel;

// The member model bound to `view` or the nearest view above it; none outside markup or for another model.
std::shared_ptr<TNQXOutputGroupDeviceModel> latencyMemberModel(platform::appkit::View& view);

class TNQXOutputGroupLatencyTextField : public TNQXEditableTextField {
public:
    // Precise (trackpad) scrolling needs this many units of delta per millisecond.
    static constexpr double kPreciseUnitsPerMillisecond = 4;

    explicit TNQXOutputGroupLatencyTextField(CGRect frame = CGRectZero);
    std::string className() const override { return "TNQXOutputGroupLatencyTextField"; }
    void scrollWheel(const platform::appkit::Event& event) override;
};

class TNQXOutputGroupLatencyStepper : public platform::appkit::Stepper,
                                      public platform::appkit::ActionResponder,
                                      public QXInfoReceiving {
public:
    static constexpr const char* kSteppedAction = "stepped:";

    explicit TNQXOutputGroupLatencyStepper(CGRect frame = CGRectZero);
    std::string className() const override { return "TNQXOutputGroupLatencyStepper"; }
    // Starts from the device's offset, then steps as a stepper does.
    void mouseDown(const platform::appkit::Event& event) override;
    // The stepper's value becomes the member's latency.
    void stepped();

    bool respondsToAction(std::string_view action) const override { return action == kSteppedAction; }
    void performAction(std::string_view action, const platform::appkit::MenuItem& sender) override;
    platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
};

void TNQXRegisterOutputGroupLatencyControls();
