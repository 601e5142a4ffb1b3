// platform::appkit::Sound: a sound loaded from a file and played; what plays is recorded, since Linux here has no speaker of ours.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::appkit {

// A sound made from a file's contents (read whole at creation), played at its
// own volume. Playing records the file and the volume in the process's list,
// which tests and tools read, and so does the system beep. Any thread.
class Sound {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    // Null when the file is missing, unreadable or empty.
    static std::shared_ptr<Sound> createWithContentsOfFile(const std::string& path);
    Sound(PassKey, std::string path, std::vector<uint8_t> contents);

    float volume() const { return m_volume; }
    // Clamped to 0…1.
    void setVolume(float volume);
    void play();

    struct Played {
        std::string path;
        float volume = 1.0f;
        size_t bytes = 0;
    };
    static std::vector<Played> played();
    // Empties the list and the beeps.
    static void resetPlayed();

    // The system's alert sound, recorded as a beep; on a real display (X11Display) also played through the audio
    // system (audiotoolbox::AlertSound), or the display's bell rung where the audio system has no sound-effects device.
    static void beep();
    static size_t beepCount();

private:
    const std::string m_path;
    const std::vector<uint8_t> m_contents;
    float m_volume = 1.0f;
};

} // namespace platform::appkit
