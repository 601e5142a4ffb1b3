// TNVolumePop: the short sound that confirms a volume change, and the system's setting for playing it.
#pragma once

// The setting is the global domain's "com.apple.sound.beep.feedback" (1, 0
// or a Boolean; absent is off). Holding Shift inverts it for one press, unless
// Option is held too. A burst of presses within 0.1 s gives one sound.
//
// Threads: any; the sound is made and played on a global queue.

#include "platform/Foundation/Result.h"


inline constexpr const char* TNVolumePopFeedbackKey = "com.apple.sound.beep.feedback";
inline constexpr const char* TNVolumePopSettingsChangedNotification = "com.apple.sound.settingsChangedNotification";
inline constexpr const char* TNVolumePopSoundPath = "/System/Library/LoginPlugins/BezelServices.loginPlugin/Contents/Resources/volume.aiff";
inline constexpr const char* TNVolumePopDefaultsTool = "/usr/bin/defaults";

class TNVolumePop {
public:
    static bool volumePopEnabled();
    // Writes the one key (other keys of the domain, which other programs may
    // be changing, are left alone), has the system's defaults tool write it
    // too, and tells the system's sound settings (a distributed notification
    // whose object is its own name). Waits for the tool. The error says which
    // step failed; the settings are told in every case.
    [[nodiscard]] static platform::Result<void> setVolumePopEnabled(bool enabled);

    // Returns at once; the sound plays shortly after when the setting (or
    // Shift's inversion of it) asks for it. `volume` 0…1.
    static void play(bool shiftIsDown, double volume);

    TNVolumePop() = delete;
};
