// AlertSound: the system's alert sound, a short chime played on the sound-effects output device at the alert volume.
#pragma once

#include "platform/CoreAudio/CoreAudioTypes.h"

#include <chrono>

namespace platform::audiotoolbox {

// Each play is an IO procedure of its own on the system's sound-effects
// output device ("sOut"), through whichever audio system this process
// reaches (the world in process, the audio-system server, the machine's
// graph), so it is heard wherever that system plays and mixed with what else
// plays there. The chime's peak follows the system alert volume at the
// moment of the play. The procedure is stopped and destroyed on the dispatch
// clock once the chime has played, or after kPatience when the device never
// ran. Any thread; returns at once.
class AlertSound {
public:
    static constexpr double kFrequency = 880;
    static constexpr double kPeakDecibels = -6;
    static constexpr std::chrono::milliseconds kLength {250};
    static constexpr std::chrono::milliseconds kPatience {2000};

    // kAudioHardwareNoError once the chime plays; otherwise the audio system's
    // status (kAudioHardwareBadDeviceError when there is no sound-effects device),
    // and nothing is left behind.
    static OSStatus play();

    // The chime's sample at `frame` of a play at `sampleRate`, at full alert volume; 0 from kLength on.
    static float sampleAt(uint64_t frame, double sampleRate);
};

} // namespace platform::audiotoolbox
