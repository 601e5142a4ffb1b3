// TNAudioTapModel: what a tap manager does to the sound it captures: volume, boost, effect chain, bypass and keep-alive.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "TNAudioTapEffect.h"

// A value: a change is a new model assigned to the manager. The volume is
// read by the processing on its audio thread while the update queue may
// assign a new model, so it is held in a lock-free atomic; copies take its
// current value. Equality answers whether a new model must be applied: the
// volumes within 0.0001, the rest exactly, the smoothing speed not at all.
// Any thread.
class TNAudioTapModel {
public:
    // Keeps only the enabled effects, in their order. The smoothing speed
    // follows the engine's volume smoothing now: 0.01 s when it is off,
    // otherwise its duration, at least 0.01 s.
    TNAudioTapModel(float volume, bool boost, std::vector<TNAudioTapEffect> effects, std::string sourceName, bool allBypassed,
        bool keepAlive);
    // Unity volume, no boost, no effects, no source name, nothing bypassed, not kept alive.
    static TNAudioTapModel defaultModel() { return TNAudioTapModel(1.0f, false, {}, {}, false, false); }
    TNAudioTapModel(const TNAudioTapModel& other);
    TNAudioTapModel& operator=(const TNAudioTapModel& other);

    static constexpr float kVolumeTolerance = 0.0001f;
    static constexpr float kMinimumSmoothingSpeed = 0.01f;

    // Linear; above 1 the processing applies it as extra gain. Any thread, audio threads included.
    float volume() const noexcept { return m_volume.load(std::memory_order_relaxed); }
    void setVolume(float volume) noexcept { m_volume.store(volume, std::memory_order_relaxed); }
    bool boost() const { return m_boost; }
    const std::vector<TNAudioTapEffect>& effects() const { return m_effects; }
    const std::string& sourceName() const { return m_sourceName; }
    bool allBypassed() const { return m_allBypassed; }
    bool keepAlive() const { return m_keepAlive; }
    // Seconds of the ramp used when the volume changes; fixed at creation.
    float volumeSmoothingSpeed() const { return m_volumeSmoothingSpeed; }

    // "\n\nsourceName: …\nvolume: …\nboost: …\neffects: […]\nkeepAlive: …\n\n"
    std::string description() const;

    friend bool operator==(const TNAudioTapModel& a, const TNAudioTapModel& b);

private:
    static_assert(std::atomic<float>::is_always_lock_free);
    std::atomic<float> m_volume;
    bool m_boost;
    std::vector<TNAudioTapEffect> m_effects;
    std::string m_sourceName;
    bool m_allBypassed;
    bool m_keepAlive;
    float m_volumeSmoothingSpeed;
};
