// TNAudioVolumeSmoothing: the scoped switch that makes the application's volume controls glide.
#pragma once

#include <optional>
#include <utility>

// Plain process globals: the application's volume controls use them on the
// main thread only.
class TNAudioVolumeSmoothing {
public:
    static bool smoothVolume() { return s_smoothVolume; }
    static void setSmoothVolume(bool smooth) { s_smoothVolume = smooth; }
    // 0 while smoothing is off; otherwise the innermost scope's duration, or 1.5 s.
    static double smoothVolumeDuration() { return s_smoothVolume ? s_duration.value_or(kDefaultDuration) : 0; }

    // Runs `body` with smoothing on for `duration` seconds and passes its
    // result or exception through; the previous state comes back either way,
    // so nested scopes see the innermost duration and restore the outer one.
    template<typename Body>
    static auto performWithVolumeSmoothing(double duration, Body&& body)
    {
        Scope scope(duration);
        return std::forward<Body>(body)();
    }

    static constexpr double kDefaultDuration = 1.5;

private:
    class Scope {
    public:
        explicit Scope(double duration) : m_smooth(s_smoothVolume), m_duration(s_duration)
        {
            s_duration = duration;
            s_smoothVolume = true;
        }
        ~Scope()
        {
            s_smoothVolume = m_smooth;
            s_duration = m_duration;
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        const bool m_smooth;
        const std::optional<double> m_duration;
    };

    static inline bool s_smoothVolume = false;
    static inline std::optional<double> s_duration;
};
