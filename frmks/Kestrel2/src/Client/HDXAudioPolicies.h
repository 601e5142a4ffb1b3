// HDXAudioPolicies: the process's one policy object: whether the audio daemon is used, capture and microphone authorisation, and the device model's stereo mixdown switch.
#pragma once

#include "KSClientEntry.h"

#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/Error.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::observation {
struct Notification;
}
class KSInstallerDelegate;

// Authorisation answers are always one of these four texts.
using HDXAuthorizationStatus = std::string;
inline constexpr const char* HDXAuthorizationStatusAuthorized = "HDXAuthorizationStatusAuthorized";
inline constexpr const char* HDXAuthorizationStatusDenied = "HDXAuthorizationStatusDenied";
inline constexpr const char* HDXAuthorizationStatusUnknown = "HDXAuthorizationStatusUnknown";
inline constexpr const char* HDXAuthorizationStatusUnavailable = "HDXAuthorizationStatusUnavailable";

// What support hints and survey info name the installed driver's version by.
inline constexpr const char* HDXAudioPoliciesInstalledVersionHintKey = "hint.ORB.installed.version";
inline constexpr const char* HDXAudioPoliciesInstalledVersionSurveyKey = "ORB.installed.version";

// Every caller reaches the object through policies(); it is made on first use
// and kept for the life of the process, and follows the daemon client's
// status, update and removal notifications from then on. The application may
// name a subclass (registered here under a class name) through its
// controller's audio-policy class; otherwise the base class is made. While
// the daemon is not enabled, nothing is asked of it: authorisation comes from
// the operating system's own privacy services, and the install policy and the
// client registry answer "none" and nothing. Any thread; the flags are plain
// values without a lock.
//
// Changing the mixdown switch tells nobody: the device manager reads it when
// it starts and at the start of each update pass, so a change shows with the
// next pass.
class HDXAudioPolicies : public std::enable_shared_from_this<HDXAudioPolicies> {
public:
    using Completion = std::function<void(bool granted)>;
    using Factory = std::function<std::shared_ptr<HDXAudioPolicies>()>;

    virtual ~HDXAudioPolicies() = default;
    HDXAudioPolicies(const HDXAudioPolicies&) = delete;
    HDXAudioPolicies& operator=(const HDXAudioPolicies&) = delete;

    // Never null.
    static const std::shared_ptr<HDXAudioPolicies>& policies();
    // Makes `className` a class the application controller can name. False when the name is taken.
    static bool registerPoliciesClass(const std::string& className, Factory factory);

    // The operating system's own authorisation (process taps' audio capture, the microphone).
    static HDXAuthorizationStatus systemAuthorizationStatusForAudioCapture();
    static void requestSystemAccessForAudioCapture(Completion completion);
    static HDXAuthorizationStatus systemAuthorizationStatusForMicrophone();
    static void requestSystemAccessForMicrophone(Completion completion);

    bool isAudiodEnabled() const { return m_audiodEnabled.load(); }
    // Acts only on a change, then sends the daemon's install policy back to
    // it, which registers this application with the daemon.
    void setAudiodEnabled(bool enabled);
    // The initial state, read once when the instance is made.
    virtual bool isAudioEnabled() const { return isAudiodEnabled(); }
    bool isAudiodConnected() const { return m_audiodConnected.load(); }
    // Connected, or else the installer's system-version test.
    bool isAudiodSupported() const;
    bool isAudiodAvailable() const;

    // The client registry, through the daemon client.
    std::string installPolicy() const;
    void setInstallPolicy(const std::string& policy);
    void removeClientRegistry();
    void resetClientRegistry();
    // The registered applications an installer action would disturb: names, and file URLs of their bundles.
    std::vector<std::string> warnAboutClientNamesForAction(int32_t action);
    std::vector<std::string> warnAboutClientURLsForAction(int32_t action);
    // One entry, the installed driver's version ("(Not Installed)"), when supported.
    platform::foundation::Dictionary supportHints() const;
    std::optional<platform::foundation::Dictionary> userSurveyInfo() const;
    virtual std::shared_ptr<KSInstallerDelegate> installerDelegate() const { return nullptr; }

    // Not connected while enabled: Unavailable, without asking the daemon.
    HDXAuthorizationStatus authorizationStatusForAudioCapture(std::optional<platform::Error>* error = nullptr) const;
    HDXAuthorizationStatus authorizationStatusForMicrophone(std::optional<platform::Error>* error = nullptr) const;
    bool requestAccessForAudioCapture(Completion completion, std::optional<platform::Error>* error = nullptr);
    bool requestAccessForMicrophone(Completion completion, std::optional<platform::Error>* error = nullptr);
    // Without the daemon: false with "ORB not enabled".
    bool restart(std::optional<platform::Error>* error = nullptr);

    bool isStereoMixdownDeviceEnabled() const { return m_stereoMixdownDeviceEnabled.load(); }
    void setStereoMixdownDeviceEnabled(bool enabled) { m_stereoMixdownDeviceEnabled.store(enabled); }

    // The daemon client's status notice: "KSAudiodStatusConnected". The
    // first connected notice after a disconnection sends the install policy
    // again, on the high-priority global queue.
    void _audiodStatusDidChange(const platform::foundation::Dictionary& userInfo);
    // Hooks around the daemon's update and removal, empty here, and the notices that call them.
    virtual void audiodWillUninstall() { }
    virtual void audiodDidUninstall() { }
    virtual void audiodWillUpdate() { }
    virtual void audiodDidUpdate() { }
    void _audiodWillUninstall(const platform::observation::Notification&) { audiodWillUninstall(); }
    void _audiodDidUninstall(const platform::observation::Notification&) { audiodDidUninstall(); }
    void _audiodWillUpdate(const platform::observation::Notification&) { audiodWillUpdate(); }
    void _audiodDidUpdate(const platform::observation::Notification&) { audiodDidUpdate(); }
    // The daemon's driver went away without this application asking: a
    // critical alert tells the user the application must quit, and YES.
    // Quitting is the caller's.
    virtual bool audiodDidUnsolicitedUninstall();
    // Around each installer action; nothing here.
    virtual void _installerWillStartAction(int32_t /*action*/) { }
    virtual void _installerWillInterruptWithAction(int32_t /*action*/) { }
    virtual void _installerDidEndAction(int32_t /*action*/) { }

    // Logs the system-integrity status line for a permission the user just answered.
    static void logSIPStatus(const std::string& label);

protected:
    HDXAudioPolicies() = default;

private:
    // The shared instance's notices from the daemon client.
    void observeDaemonNotifications();
    void reapplyInstallPolicy();

    std::atomic<bool> m_audiodConnected {false};
    std::atomic<bool> m_audiodEnabled {false};
    std::atomic<bool> m_stereoMixdownDeviceEnabled {false};
};
