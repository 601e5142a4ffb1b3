// TNAudioVolumeKeysDisplay: what the volume-key controller asks of the on-screen volume display.
#pragma once

#include "platform/CoreGraphics/Image.h"

#include <memory>
#include <optional>
#include <string>

// The on-screen display of the Display area (TNAudioOSD) unless another is
// installed (tests record). Main thread.
class TNAudioVolumeKeysDisplay {
public:
    virtual ~TNAudioVolumeKeysDisplay() = default;

    // Shows one volume change (`volume` 0…1).
    virtual void show(bool muted, const std::string& deviceName, const std::optional<std::string>& deviceSymbolName,
        const std::optional<platform::graphics::Image>& deviceIcon, float volume) = 0;
    // Takes the display down at once.
    virtual void hideOSD() = 0;
    // Asks the display's view model to hide (its hide subject).
    virtual void requestHide() = 0;

    // The installed display, else the on-screen display.
    static std::shared_ptr<TNAudioVolumeKeysDisplay> shared();
    static void setShared(std::shared_ptr<TNAudioVolumeKeysDisplay> display);
};
