// VLAUDaemonDetection: the daemon and graph-framework tests and the isActive replacement.
#include "VLAUDaemonDetection.h"

#include "FarunitClient.h"
#include "HDXAudioPolicies.h"
#include "NSBundle+VLAU.h"

#include "platform/AppKit/Application.h"
#include "platform/ObjectRuntime/ClassRegistry.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <string>

namespace {

// Works out from live process state whether this is the audio daemon and whether daemon hosting
// can be used, and widens the application's active state to cover a frontmost unit host. The
// daemon test also gates that replacement, which is not installed in the daemon. Reading or
// setting the flag runs the one-time installation first; after that the setter changes the flag
// alone and leaves the hook as it is.
bool containsDaemonName(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text.find("orbaudiod") != std::string::npos;
}

std::atomic<bool>& exchangeFlag()
{
    // Allocated once and never deleted, so the reference stays valid for code that still runs
    // during static destruction.
    static std::atomic<bool>& flag = *new std::atomic<bool>(false);
    return flag;
}

bool installIsActiveExchange()
{
    if (VLAUIsAudioDaemonProcess())
        return false;
    auto& slot = platform::appkit::Application::isActiveHook();
    return slot.install("VLAudioUnitLib", [](const auto& previous, const platform::appkit::Application& application) {
        // The client is asked only when the earlier answer is false.
        return previous(application) || FarunitClient::shared()->remoteHostIsActive();
    });
}

// The one-time installation runs before the flag is first read or written.
void ensureExchangeInitialised()
{
    // A local static is initialised once even if several threads arrive together; the others wait
    // until the flag holds the result.
    static const bool once = [] {
        exchangeFlag() = installIsActiveExchange();
        return true;
    }();
    (void)once;
}

} // namespace

bool VLAUIsAudioDaemonProcess()
{
    if (platform::runtime::ClassRegistry::lookUpClass("KSAudiodApplication"))
        return true;
    if (auto identifier = VLAUMainBundleIdentifier(); identifier && containsDaemonName(*identifier))
        return true;
    return containsDaemonName(platform::appkit::Application::processName());
}

bool VLAUIsGraphFrameworkLoaded()
{
    return platform::runtime::ClassRegistry::lookUpClass("WLAudioGraph") != nullptr;
}

bool VLAUIsDaemonHostingAvailable()
{
    return HDXAudioPolicies::policies()->isAudiodEnabled() && VLAUIsGraphFrameworkLoaded();
}

bool VLAUIsDaemonProcessOrHostingAvailable()
{
    return VLAUIsAudioDaemonProcess() || VLAUIsDaemonHostingAvailable();
}

bool VLAUIsActiveExchangeInstalled()
{
    ensureExchangeInitialised();
    return exchangeFlag();
}

void VLAUSetIsActiveExchangeInstalled(bool installed)
{
    // Without this, a later first read would run the installation and overwrite the value set
    // here.
    ensureExchangeInitialised();
    exchangeFlag() = installed;
}

bool NSApplication_vlIsActive(const platform::appkit::Application& application)
{
    return application.isActive() || FarunitClient::shared()->remoteHostIsActive();
}
