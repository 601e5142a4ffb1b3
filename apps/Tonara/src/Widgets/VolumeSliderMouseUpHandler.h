// VolumeSliderMouseUpHandler: what a volume slider's mouse-up monitor does when the button comes up after an
// adjustment: the monitor goes, and the slider-interaction flag is cleared a main-queue turn later.
#pragma once

// Main thread. The flag is VolumeEnvironment's volumeSliderInteractionActive,
// which the volume controller reads while applying a change; clearing it a
// turn later lets the change the release itself caused still count as the
// slider's. The handler holds the slider weakly and always passes the event
// on unchanged; with the slider gone it only does that.
//
//     slider->mouseUpMonitor = Event::addLocalMonitorForEventsMatchingMask(kEventMaskLeftMouseUp,
//         volumeSliderMouseUpHandler(slider));

#include <functional>
#include <memory>
#include <optional>

#include "platform/AppKit/Event.h"

// What the handler reaches of a volume slider: the monitor it keeps.
class TNQXVolumeSliderMouseUpMonitoring {
public:
    virtual ~TNQXVolumeSliderMouseUpMonitoring() = default;
    std::shared_ptr<platform::appkit::EventMonitor> mouseUpMonitor;
};

std::function<std::optional<platform::appkit::Event>(const platform::appkit::Event&)> volumeSliderMouseUpHandler(
    const std::weak_ptr<TNQXVolumeSliderMouseUpMonitoring>& slider);
