// TNVolumeFade: the ramp that follows a volume change, and how a row tells a slider of its running fade.
#pragma once

#include <memory>
#include <optional>

#include "VolumeIdentity.h"

// `start` is a media time (VolumeController::mediaTime(), seconds). A fade is
// recorded once per volume change and never cleared by time: whoever shows it
// asks isRunning() with the current media time.
struct TNVolumeFade {
    double start = 0;
    double duration = 0;

    bool isRunning(double now) const { return duration > now - start; }
    bool operator==(const TNVolumeFade&) const = default;
};

// Adopted by what shows a volume slider (a source, an output-group member row):
// the fade that is running now, none otherwise, and the identity of the
// controller it belongs to, so a slider follows the engine's ramp only for
// its own controller. Main thread.
class TNVolumeFadeProviding {
public:
    virtual ~TNVolumeFadeProviding() = default;
    virtual std::optional<TNVolumeFade> runningVolumeFade() const = 0;
    virtual std::optional<VolumeIdentity> volumeIdentity() const = 0;
};
