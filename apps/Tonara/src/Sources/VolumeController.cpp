/*
 * Clamps volume writes before they reach the observed values, and makes controllers that differ
 * only in their binding: the two system ones are built on first use and shared from then on, while
 * each alert request gets a new one.
 */
#include "VolumeController.h"

#include <algorithm>
#include <cmath>

const std::shared_ptr<VolumeController>& VolumeController::systemOutput()
{
    static const auto controller = std::make_shared<VolumeController>(Binding::systemOutput);
    return controller;
}

const std::shared_ptr<VolumeController>& VolumeController::systemInput()
{
    static const auto controller = std::make_shared<VolumeController>(Binding::systemInput);
    return controller;
}

std::shared_ptr<VolumeController> VolumeController::makeAlertVolumeController()
{
    return std::make_shared<VolumeController>(Binding::alertVolume);
}

double VolumeController::clamped(double value) const
{
    // NaN would pass straight through std::clamp, so it is answered with the current volume.
    if (std::isnan(value))
        return volume.get();
    // The range reaches above unity only through rangeMax; a value within unity never needs to ask it.
    if (value >= 0 && value <= 1.0 && value <= limit.get())
        return value;
    // With rangeMax 2 and limit 4, a value of 3 becomes 2; a negative limit leaves 0, which keeps
    // clamp's bounds in order.
    double upper = std::min(rangeMax ? rangeMax() : 1.0, limit.get());
    return std::clamp(value, 0.0, std::max(upper, 0.0));
}

void VolumeController::setUserVolume(double value)
{
    double applied = clamped(value);
    volume.set(applied);
    userSetVolume.set(applied);
    if (userSetVolumeCB)
        userSetVolumeCB();
}
