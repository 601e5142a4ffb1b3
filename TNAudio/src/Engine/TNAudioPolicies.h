// TNAudioPolicies: the engine's policy object for daemon use: the daemon on, and its announcements fed to the removal watch.
#pragma once

#include "HDXAudioPolicies.h"

#include <memory>

class TNAudio;

// The application names this class as its controller's audio-policy class;
// the device library's policies() then makes the one instance. An announced
// update or uninstall is handled like a restart until its completion comes,
// so a lost connection meanwhile is not taken for a removal; a completed
// uninstall ends the application through the engine's removal handling.
// The callbacks come on the main thread.
class TNAudioPolicies : public HDXAudioPolicies {
public:
    static constexpr const char* kClassName = "TNAudioPolicies";
    // Makes the class one the application controller can name. True when it is registered on return.
    static bool registerPoliciesClass();

    // Works on `engine`, or on TNAudio::shared() when none is given (tests give their own).
    static std::shared_ptr<TNAudioPolicies> create(std::shared_ptr<TNAudio> engine = nullptr);

    void audiodWillUninstall() override;
    void audiodDidUninstall() override;
    void audiodWillUpdate() override;
    void audiodDidUpdate() override;

protected:
    explicit TNAudioPolicies(std::shared_ptr<TNAudio> engine);

private:
    TNAudio& engine() const;
    const std::shared_ptr<TNAudio> m_engine;
};
