// The device sources: the system output, the system input, the sound effects, and the placeholder "None".
#pragma once

// Only what the fixed sources need for now: their kinds and answers to the
// hooks every concrete source provides. Their own storage, meters and
// capture decisions come with the device sources proper.

#include "TNModelSource.h"

class TNDeviceModelSource : public TNModelSource {
public:
    std::string className() const override { return "TNDeviceModelSource"; }
    bool movable() const override { return false; }
    bool isDeviceSource() const override { return true; }
    bool shouldEnableMeter() const override { return meterActivationStrategy() != TNMeterActivationStrategy::disabled; }
    bool shouldEnableCaptureWithDevice(const std::shared_ptr<HDXDevice>&) const override { return false; }
};

class TNOutputDeviceModelSource : public TNDeviceModelSource {
public:
    std::string className() const override { return "TNOutputDeviceModelSource"; }
};

class TNInputDeviceModelSource : public TNDeviceModelSource {
public:
    std::string className() const override { return "TNInputDeviceModelSource"; }
    bool isInputSource() const override { return true; }
};

class TNFXDeviceModelSource : public TNDeviceModelSource {
public:
    std::string className() const override { return "TNFXDeviceModelSource"; }
};
