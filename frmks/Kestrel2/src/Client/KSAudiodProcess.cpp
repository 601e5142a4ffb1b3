// KSAudiodProcess: the process's main bundle and daemon marker.
#include "KSAudiodProcess.h"

#include "HDXProcessStateProvider.h"

#include <mutex>

namespace {

std::mutex s_lock;
KSAudiodBundle s_bundle; // Guarded by s_lock.

} // namespace

KSAudiodBundle KSAudiodMainBundle()
{
    std::lock_guard lock(s_lock);
    return s_bundle;
}

void KSAudiodSetMainBundle(KSAudiodBundle bundle)
{
    std::lock_guard lock(s_lock);
    s_bundle = std::move(bundle);
}

std::optional<std::string> KSAudiodMainBundleIdentifier()
{
    std::lock_guard lock(s_lock);
    return s_bundle.identifier;
}

void KSAudiodSetMainBundleIdentifier(std::optional<std::string> identifier)
{
    std::lock_guard lock(s_lock);
    s_bundle.identifier = std::move(identifier);
}

bool KSAudiodIsDaemonProcess()
{
    return HDXProcessStateProvider::isDaemonProcess();
}

void KSAudiodSetIsDaemonProcess(bool isDaemon)
{
    HDXProcessStateProvider::setDaemonProcess(isDaemon);
}
