// HDXAudioPolicies: the process's one policy object, with the device model's stereo mixdown switch.
#pragma once

#include <atomic>
#include <memory>

// Every caller reaches the object through policies(); it is made on first use
// and kept for the life of the process. Any thread. Changing the mixdown
// switch tells nobody: the device manager reads it when it starts and at the
// start of each update pass, so a change shows with the next pass.
class HDXAudioPolicies {
public:
    virtual ~HDXAudioPolicies() = default;
    HDXAudioPolicies(const HDXAudioPolicies&) = delete;
    HDXAudioPolicies& operator=(const HDXAudioPolicies&) = delete;

    // Never null.
    static const std::shared_ptr<HDXAudioPolicies>& policies();

    // False until the engine switches it on.
    bool isStereoMixdownDeviceEnabled() const { return m_stereoMixdownDeviceEnabled.load(); }
    void setStereoMixdownDeviceEnabled(bool enabled) { m_stereoMixdownDeviceEnabled.store(enabled); }

protected:
    HDXAudioPolicies() = default;

private:
    std::atomic<bool> m_stereoMixdownDeviceEnabled {false};
};
