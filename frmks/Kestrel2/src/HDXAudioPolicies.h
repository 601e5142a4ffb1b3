// HDXAudioPolicies: the process's one policy object: whether the audio daemon is used, capture and microphone authorisation, and the device model's stereo mixdown switch.
#pragma once

#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/Error.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// Authorisation answers are always one of these four texts.
using HDXAuthorizationStatus = std::string;
inline constexpr const char* HDXAuthorizationStatusAuthorized = "HDXAuthorizationStatusAuthorized";
inline constexpr const char* HDXAuthorizationStatusDenied = "HDXAuthorizationStatusDenied";
inline constexpr const char* HDXAuthorizationStatusUnknown = "HDXAuthorizationStatusUnknown";
inline constexpr const char* HDXAuthorizationStatusUnavailable = "HDXAuthorizationStatusUnavailable";

inline constexpr const char* KSAudiodInstallPolicyNone = "none";
inline constexpr const char* KSAudiodInstallPolicyDevice = "device";
inline constexpr const char* KSAudiodInstallPolicyApplication = "application";
inline constexpr const char* KSAudiodServiceAudioCapture = "capture";
inline constexpr const char* KSAudiodServiceMicrophone = "microphone";

// Every caller reaches the object through policies(); it is made on first use
// and kept for the life of the process. The application may name a subclass
// (registered here under a class name) through its controller's
// audio-policy class; otherwise the base class is made. While the daemon is
// not enabled, authorisation comes from the operating system's own privacy
// services. Any thread; the flags are plain values without a lock.
//
// Changing the mixdown switch tells nobody: the device manager reads it when
// it starts and at the start of each update pass, so a change shows with the
// next pass.
class HDXAudioPolicies {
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
    // Acts only on a change.
    void setAudiodEnabled(bool enabled);
    // The initial state, read once when the instance is made.
    virtual bool isAudioEnabled() const { return isAudiodEnabled(); }
    bool isAudiodConnected() const { return m_audiodConnected.load(); }
    bool isAudiodAvailable() const;
    std::string installPolicy() const;

    // Not connected while enabled: Unavailable, without asking the daemon.
    HDXAuthorizationStatus authorizationStatusForAudioCapture(std::optional<platform::Error>* error = nullptr) const;
    HDXAuthorizationStatus authorizationStatusForMicrophone(std::optional<platform::Error>* error = nullptr) const;
    bool requestAccessForAudioCapture(Completion completion, std::optional<platform::Error>* error = nullptr);
    bool requestAccessForMicrophone(Completion completion, std::optional<platform::Error>* error = nullptr);
    // Without the daemon: false with "ORB not enabled".
    bool restart(std::optional<platform::Error>* error = nullptr);

    bool isStereoMixdownDeviceEnabled() const { return m_stereoMixdownDeviceEnabled.load(); }
    void setStereoMixdownDeviceEnabled(bool enabled) { m_stereoMixdownDeviceEnabled.store(enabled); }

    // The daemon client's status notice: "KSAudiodStatusConnected".
    void _audiodStatusDidChange(const platform::foundation::Dictionary& userInfo);
    // Hooks around the daemon's update and removal, empty here.
    virtual void audiodWillUninstall() { }
    virtual void audiodDidUninstall() { }
    virtual void audiodWillUpdate() { }
    virtual void audiodDidUpdate() { }

protected:
    HDXAudioPolicies() = default;

private:
    std::atomic<bool> m_audiodConnected {false};
    std::atomic<bool> m_audiodEnabled {false};
    std::atomic<bool> m_stereoMixdownDeviceEnabled {false};
};
