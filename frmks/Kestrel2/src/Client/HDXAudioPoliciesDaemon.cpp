// HDXAudioPolicies: what goes through the daemon client: enabling, the install policy and client registry, authorisation, restart, hints, and the daemon's notices.
#include "HDXAudioPolicies.h"

#include "HDXDispatch.h"
#include "HDXError.h"
#include "HDXProcessInfo.h"
#include "KSAudiodClient.h"
#include "KSInstallerBase.h"
#include "ZLDebug.h"

#include "platform/Observation/NotificationCenter.h"
#include "platform/System/SystemRoot.h"

#include <unistd.h>

using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Routes audio policy through the shared daemon client while the daemon is enabled; while it is
// not, falls back to the system permission calls, empty results or an error. A change of the
// enabled flag, or a notice that the daemon has connected, leads to reapplyInstallPolicy, which
// hands the current policy to the client again. Status queries go through statusAtDaemon and
// access requests through requestAtDaemon, with the caller's completion wrapped so that the
// system-integrity line is logged first. The daemon's notices arrive through the observers that
// observeDaemonNotifications registers.
const std::shared_ptr<KSAudiodClient>& client()
{
    return KSAudiodClient::sharedClient();
}

void setError(std::optional<platform::Error>* error, platform::Error value)
{
    // A caller that does not want the reason passes null; the error is then dropped and only the
    // return value reports the failure.
    if (error)
        *error = std::move(value);
}

// The daemon's answer as one of the four status texts; anything else is an error.
HDXAuthorizationStatus statusFromDaemon(const platform::Result<Value>& answer, std::optional<platform::Error>* error)
{
    if (!answer) {
        setError(error, answer.error());
        return HDXAuthorizationStatusUnavailable;
    }
    if (const std::string* text = answer.value().string()) {
        // The text is compared by content and the matching constant is returned, so callers get
        // one of the four known statuses and not the reply's own string.
        for (const char* status : {HDXAuthorizationStatusAuthorized, HDXAuthorizationStatusDenied, HDXAuthorizationStatusUnknown,
                 HDXAuthorizationStatusUnavailable}) {
            if (*text == status)
                return status;
        }
    }
    // Reached by an answer that is no string as well as by an unknown text. The error tells this
    // Unavailable from one the daemon itself sent, which leaves `error` untouched.
    setError(error, hdx_errorWithString("authorization status not valid"));
    return HDXAuthorizationStatusUnavailable;
}

// The caller's completion, after the system-integrity line for the permission.
HDXAudioPolicies::Completion afterSIPStatus(std::string label, HDXAudioPolicies::Completion completion)
{
    // Label and completion are moved into the closure because it can run after the requesting
    // method has returned. An empty completion is allowed: the status line is still logged.
    return [label = std::move(label), completion = std::move(completion)](bool granted) {
        HDXAudioPolicies::logSIPStatus(label);
        if (completion)
            completion(granted);
    };
}

// While enabled: Unavailable without a connection, else the daemon's answer.
HDXAuthorizationStatus statusAtDaemon(std::string_view service, std::optional<platform::Error>* error)
{
    // No error is set here, so Unavailable without an error can simply mean that the daemon is not
    // connected.
    if (!client()->isConnected())
        return HDXAuthorizationStatusUnavailable;
    return statusFromDaemon(client()->getAuthorizationStatus(std::string(service)), error);
}

bool requestAtDaemon(std::string_view service, HDXAudioPolicies::Completion completion, std::optional<platform::Error>* error)
{
    // The result covers only the request itself; whether access was granted comes through the
    // completion.
    auto sent = client()->requestAccess(std::string(service), std::move(completion));
    if (!sent)
        setError(error, sent.error());
    return bool(sent);
}

std::string installedVersionText()
{
    // The placeholder keeps the version key present in the hints and the survey even when no
    // version is found.
    return KSInstallerBase::installedVersion().value_or("(Not Installed)");
}

} // namespace

// Enabling and the install policy.

void HDXAudioPolicies::setAudiodEnabled(bool enabled)
{
    // exchange returns the previous value, so setting the same value twice stops here, and of two
    // threads making the same change only one goes on to reapply.
    if (m_audiodEnabled.exchange(enabled) == enabled)
        return;
    reapplyInstallPolicy();
}

void HDXAudioPolicies::reapplyInstallPolicy()
{
    // Writes back the value just read. The policy does not change; the point is that the client is
    // told of it again.
    setInstallPolicy(installPolicy());
}

bool HDXAudioPolicies::isAudiodSupported() const
{
    if (!isAudiodEnabled())
        return false;
    // A connected daemon counts as support by itself; the system version is checked only without
    // one.
    return client()->isConnected() || KSInstallerBase::isSystemVersionSupported();
}

bool HDXAudioPolicies::isAudiodAvailable() const
{
    // Stricter than isAudiodSupported: a system version that could run the daemon is not enough
    // without a connection.
    return isAudiodEnabled() && client()->isConnected();
}

std::string HDXAudioPolicies::installPolicy() const
{
    // While disabled the answer is None, whatever policy the client holds.
    return isAudiodEnabled() ? client()->installPolicy() : std::string(KSAudiodInstallPolicyNone);
}

void HDXAudioPolicies::setInstallPolicy(const std::string& policy)
{
    // While disabled the value is dropped, not stored, so a later reapplyInstallPolicy, which
    // reads from the client, will not bring it back.
    if (isAudiodEnabled())
        client()->setInstallPolicy(policy);
}

void HDXAudioPolicies::removeClientRegistry()
{
    if (isAudiodEnabled())
        client()->removeClientRegistry();
}

void HDXAudioPolicies::resetClientRegistry()
{
    if (isAudiodEnabled())
        client()->resetClientRegistry();
}

std::vector<std::string> HDXAudioPolicies::warnAboutClientNamesForAction(int32_t action)
{
    return isAudiodEnabled() ? client()->warnAboutClientNamesForAction(action) : std::vector<std::string>();
}

std::vector<std::string> HDXAudioPolicies::warnAboutClientURLsForAction(int32_t action)
{
    return isAudiodEnabled() ? client()->warnAboutClientURLsForAction(action) : std::vector<std::string>();
}

Dictionary HDXAudioPolicies::supportHints() const
{
    // Depends on support and not on a connection, so a supported system without the daemon gets
    // the hint "(Not Installed)".
    if (!isAudiodSupported())
        return Dictionary();
    return Dictionary{{HDXAudioPoliciesInstalledVersionHintKey, Value(installedVersionText())}};
}

std::optional<Dictionary> HDXAudioPolicies::userSurveyInfo() const
{
    // No value, unlike the empty dictionary of supportHints, marks that there is nothing to
    // report.
    if (!isAudiodSupported())
        return std::nullopt;
    return Dictionary{{HDXAudioPoliciesInstalledVersionSurveyKey, Value(installedVersionText())}};
}

// Authorisation.

HDXAuthorizationStatus HDXAudioPolicies::authorizationStatusForAudioCapture(std::optional<platform::Error>* error) const
{
    // `error` is used only on the daemon's branch; the system status leaves it as it was.
    return isAudiodEnabled() ? statusAtDaemon(KSAudiodServiceAudioCapture, error) : systemAuthorizationStatusForAudioCapture();
}

HDXAuthorizationStatus HDXAudioPolicies::authorizationStatusForMicrophone(std::optional<platform::Error>* error) const
{
    return isAudiodEnabled() ? statusAtDaemon(KSAudiodServiceMicrophone, error) : systemAuthorizationStatusForMicrophone();
}

bool HDXAudioPolicies::requestAccessForAudioCapture(Completion completion, std::optional<platform::Error>* error)
{
    // Wrapped before the branch so that the system path and the daemon path both log the status
    // line.
    auto wrapped = afterSIPStatus("Audio Capture", std::move(completion));
    if (!isAudiodEnabled()) {
        requestSystemAccessForAudioCapture(std::move(wrapped));
        // True means only that the request was made; the user's answer arrives through the
        // completion, and `error` is not touched on this path.
        return true;
    }
    return requestAtDaemon(KSAudiodServiceAudioCapture, std::move(wrapped), error);
}

bool HDXAudioPolicies::requestAccessForMicrophone(Completion completion, std::optional<platform::Error>* error)
{
    auto wrapped = afterSIPStatus("Microphone", std::move(completion));
    if (!isAudiodEnabled()) {
        requestSystemAccessForMicrophone(std::move(wrapped));
        return true;
    }
    return requestAtDaemon(KSAudiodServiceMicrophone, std::move(wrapped), error);
}

bool HDXAudioPolicies::restart(std::optional<platform::Error>* error)
{
    if (!isAudiodEnabled()) {
        setError(error, hdx_errorWithString("ORB not enabled"));
        return false;
    }
    auto restarted = client()->restart();
    if (!restarted)
        setError(error, restarted.error());
    return bool(restarted);
}

void HDXAudioPolicies::logSIPStatus(const std::string& label)
{
    // The status tool lies below the system root like every system program the policies run.
    const std::string tool = platform::system::SystemRoot::path("/usr/bin/csrutil");
    // Without an executable tool the line is skipped; the wrapped completion that called this
    // still runs.
    if (::access(tool.c_str(), X_OK) != 0)
        return;
    const std::vector<std::string> arguments{"status"};
    const auto lines = HDXProcessInfo::processOutputWithPath(tool, &arguments, false);
    // Rules out both a missing result and empty output, since front() needs at least one line.
    // Only the first line is logged.
    if (!lines || lines->empty())
        return;
    // Ended like every other line: a line left open stays pending on this
    // thread, a global-queue thread, until something else is logged there.
    ZLLogf(ZLLogLevelInfo, "SIP Status for %@ permission: %@\n", label, lines->front());
}

// The daemon's notices.

void HDXAudioPolicies::_audiodStatusDidChange(const Dictionary& userInfo)
{
    const Value* connected = userInfo.find(KSAudiodStatusConnected);
    // A missing key, a value that is not a boolean and a plain false all count as disconnected.
    if (!connected || !connected->boolValue().value_or(false)) {
        // Clearing the flag lets the next connected notice reapply the policy.
        m_audiodConnected.store(false);
        return;
    }
    // Repeated connected notices stop here: the sequence connected, connected, disconnected,
    // connected reapplies the policy twice, at the first and the last.
    if (m_audiodConnected.exchange(true))
        return;
    // Once per connection of the daemon: it may have started without this application's entry.
    HDXDispatchAsync([weak = weak_from_this()] {
        // If the instance is gone by the time the block runs, nothing happens.
        if (auto self = weak.lock())
            self->reapplyInstallPolicy();
    });
}

void HDXAudioPolicies::observeDaemonNotifications()
{
    using platform::observation::Notification;
    using platform::observation::NotificationCenter;
    auto& center = NotificationCenter::defaultCenter();
    // The instance lives as long as the process, and so do these registrations.
    static auto* tokens = new std::vector<std::shared_ptr<void>>;
    // The handlers hold a bare `this`, which is valid only because the instance is never
    // destroyed. Each call of this method adds five registrations, so a second call would have
    // every notice handled twice.
    auto observe = [&](std::string_view name, void (HDXAudioPolicies::*handler)(const Notification&)) {
        tokens->push_back(center.addObserver(std::string(name), nullptr, nullptr,
            [this, handler](const Notification& notification) { (this->*handler)(notification); }));
    };
    // Registered apart from the others because its handler takes the dictionary and not the
    // notification.
    tokens->push_back(center.addObserver(std::string(KSAudiodStatusDidChangeNotification), nullptr, nullptr,
        [this](const Notification& notification) {
            const Dictionary* userInfo = notification.userInfo.dictionary();
            // A notice without a dictionary is passed on as an empty one, which reads as
            // disconnected.
            _audiodStatusDidChange(userInfo ? *userInfo : Dictionary());
        }));
    observe(KSAudiodWillUninstallNotification, &HDXAudioPolicies::_audiodWillUninstall);
    observe(KSAudiodDidUninstallNotification, &HDXAudioPolicies::_audiodDidUninstall);
    observe(KSAudiodWillUpdateNotification, &HDXAudioPolicies::_audiodWillUpdate);
    observe(KSAudiodDidUpdateNotification, &HDXAudioPolicies::_audiodDidUpdate);
}
