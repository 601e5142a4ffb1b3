// VolumeEnvironment: what the volume controller reads of the layers above the shell, installed by them.
#pragma once

// Each is empty until its layer installs it, and then answers as that layer
// would with nothing to report: no slider adjusting, no modifier held, no
// sound played, no menu tracked. Install and call on the main thread.

#include <cstdint>
#include <functional>
#include <string>

struct VolumeEnvironment {
    // Whether a volume slider is being dragged or keyed now.
    std::function<bool()> sliderIsAdjusting;
    // The modifier keys held now, as the modifier monitor publishes them.
    std::function<uint64_t()> modifiersPressed;
    // Set while the user drags or keys a volume slider; the slider's mouse-up
    // handler clears it one main-queue turn after the release.
    bool volumeSliderInteractionActive = false;
    // Plays one of the hot-key sounds ("mute", "unmute") when the user's settings allow it.
    std::function<void(const std::string&)> playHotkeySound;

    static VolumeEnvironment& shared();

    bool isSliderAdjusting() const
    {
        return volumeSliderInteractionActive || (sliderIsAdjusting && sliderIsAdjusting());
    }
    uint64_t modifiers() const { return modifiersPressed ? modifiersPressed() : 0; }
    void playSound(const std::string& name) const
    {
        if (playHotkeySound)
            playHotkeySound(name);
    }
};
