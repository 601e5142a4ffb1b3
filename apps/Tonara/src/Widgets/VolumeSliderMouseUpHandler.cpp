// VolumeSliderMouseUpHandler: the monitor removed, the interaction flag cleared on the next turn.
#include "VolumeSliderMouseUpHandler.h"

#include "VolumeEnvironment.h"
#include "platform/Dispatch/Queue.h"

using platform::appkit::Event;

// Returns a closure that removes the monitor, drops the slider's reference to it and queues the
// flag's reset.
std::function<std::optional<Event>(const Event&)> volumeSliderMouseUpHandler(
    const std::weak_ptr<TNQXVolumeSliderMouseUpMonitoring>& slider)
{
    return [slider](const Event& event) -> std::optional<Event> {
        if (auto owner = slider.lock()) {
            if (owner->mouseUpMonitor)
                Event::removeMonitor(owner->mouseUpMonitor);
            owner->mouseUpMonitor = nullptr;
            // The queued block captures nothing of the slider, so the flag is cleared even if the
            // slider is freed before that turn.
            platform::dispatch::Queue::main()->async(
                [] { VolumeEnvironment::shared().volumeSliderInteractionActive = false; });
        }
        return event;
    };
}
