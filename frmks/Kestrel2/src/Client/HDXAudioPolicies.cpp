// HDXAudioPolicies: the one instance, the classes an application may name, and the operating system's capture and microphone authorisation.
#include "HDXAudioPolicies.h"

#include "HDXError.h"
#include "MWAppController.h"
#include "ClassRegistry.h"

#include "platform/AppKit/Application.h"
#include "platform/System/OperatingSystemVersion.h"
#include "platform/System/Privacy.h"

#include <map>
#include <mutex>

namespace {

using platform::system::Privacy;

// The status query and the access request both use this constant, so they always speak of the same
// permission; kAudioMediaType does the same for the microphone.
constexpr const char* kAudioCaptureService = "kTCCServiceAudioCapture";
constexpr const char* kAudioMediaType = "soun";

// The privacy functions for audio capture, and process taps themselves, came with this release.
bool hasSystemAudioCapture()
{
    return platform::system::OperatingSystemVersion::isAtLeast(14, 3);
}

struct Registry {
    // Guards `factories`; hold it for every lookup and insertion.
    std::mutex mutex;
    std::map<std::string, HDXAudioPolicies::Factory> factories;
};

Registry& registry()
{
    // Made on first use, so a static initialiser in another source file can register a class
    // whatever the initialisation order, and never deleted, so it stays usable during exit.
    static Registry* made = new Registry;
    return *made;
}

// Null when there is no controller class, when the controller names no class, or when the name was
// never registered; policies() then makes the base class.
std::shared_ptr<HDXAudioPolicies> makeNamedByApplication()
{
    if (!marrow::ClassRegistry::lookUpClass("MWAppController"))
        return nullptr;
    const auto name = MWAppController::sharedController()->audioPoliciesClass();
    if (!name)
        return nullptr;
    // Copied out under the lock and called after its release: the mutex is not recursive, so a
    // factory that registered a class itself would otherwise deadlock.
    HDXAudioPolicies::Factory factory;
    {
        std::lock_guard lock(registry().mutex);
        const auto found = registry().factories.find(*name);
        if (found == registry().factories.end())
            return nullptr;
        factory = found->second;
    }
    return factory();
}

} // namespace

// Register before the first call of policies(), which looks the name up once. A second
// registration under the same name leaves the first factory in place.
bool HDXAudioPolicies::registerPoliciesClass(const std::string& className, Factory factory)
{
    std::lock_guard lock(registry().mutex);
    return registry().factories.emplace(className, std::move(factory)).second;
}

const std::shared_ptr<HDXAudioPolicies>& HDXAudioPolicies::policies()
{
    // The base constructor is protected, so make_shared cannot build the base class itself; this
    // empty subclass can be built.
    struct Made : HDXAudioPolicies { };
    // Never destroyed: callers on other threads may still ask during exit.
    static const auto* instance = [] {
        std::shared_ptr<HDXAudioPolicies> made = makeNamedByApplication();
        if (!made)
            made = std::make_shared<Made>();
        // The virtual isAudioEnabled() lets a subclass choose the initial state, while the base
        // class answers with its flag, still false, so nothing changes. Code run from here must
        // not call policies(), since re-entering a static's initialisation is undefined.
        made->setAudiodEnabled(made->isAudioEnabled());
        made->observeDaemonNotifications();
        return new std::shared_ptr<HDXAudioPolicies>(std::move(made));
    }();
    return *instance;
}

HDXAuthorizationStatus HDXAudioPolicies::systemAuthorizationStatusForAudioCapture()
{
    auto& privacy = Privacy::shared();
    if (!hasSystemAudioCapture() || !privacy.hasFunction("TCCAccessPreflight"))
        return HDXAuthorizationStatusDenied;
    // Only an explicit grant authorises; any answer not listed counts as denied.
    switch (privacy.accessPreflight(kAudioCaptureService)) {
    case Privacy::kPreflightGranted:
        return HDXAuthorizationStatusAuthorized;
    case Privacy::kPreflightUndecided:
        return HDXAuthorizationStatusUnknown;
    default:
        return HDXAuthorizationStatusDenied;
    }
}

void HDXAudioPolicies::requestSystemAccessForAudioCapture(Completion completion)
{
    auto& privacy = Privacy::shared();
    // The completion may be empty. On this path it is called before the function returns, on the
    // caller's thread, so the caller must not hold a lock that it takes.
    if (!hasSystemAudioCapture() || !privacy.hasFunction("TCCAccessRequest")) {
        if (completion)
            completion(false);
        return;
    }
    privacy.accessRequest(kAudioCaptureService, std::move(completion));
}

HDXAuthorizationStatus HDXAudioPolicies::systemAuthorizationStatusForMicrophone()
{
    // There is no default, so a compiler can warn when a new decision is added. Denied and
    // restricted share the return at the end.
    switch (Privacy::shared().captureDeviceAuthorization(kAudioMediaType)) {
    case Privacy::Decision::Undecided:
        return HDXAuthorizationStatusUnknown;
    case Privacy::Decision::Granted:
        return HDXAuthorizationStatusAuthorized;
    case Privacy::Decision::Denied:
    case Privacy::Decision::Restricted:
        break;
    }
    return HDXAuthorizationStatusDenied;
}

void HDXAudioPolicies::requestSystemAccessForMicrophone(Completion completion)
{
    Privacy::shared().requestCaptureDeviceAccess(kAudioMediaType, std::move(completion));
}

bool HDXAudioPolicies::audiodDidUnsolicitedUninstall()
{
    using platform::appkit::Application;
    // Falls back to the process name for an application without a localised one; the name appears
    // in both alert texts.
    const std::string name = Application::shared().localizedName().value_or(Application::processName());
    platform::appkit::Alert alert;
    alert.setAlertStyle("critical");
    alert.setMessageText(name + " Must Quit Immediately");
    alert.setInformativeText("This Mac’s audio system is behaving unreliably, likely due to malfunctioning by another audio app. "
        + name + " must now quit, and a system restart is recommended. If problems persist after restarting, please contact Vel Mora Support.");
    alert.addButton("Quit");
    // Blocks until the alert is dismissed. With a single button there is no choice to read, so the
    // result is true regardless.
    alert.runModal();
    return true;
}
