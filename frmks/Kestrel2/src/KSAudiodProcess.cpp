// KSAudiodProcess: the process's bundle identifier and daemon marker.
#include "KSAudiodProcess.h"

#include <atomic>
#include <mutex>

namespace {

std::mutex s_lock;
std::optional<std::string> s_bundleIdentifier; // Guarded by s_lock.
std::atomic<bool> s_isDaemon {false};

} // namespace

std::optional<std::string> KSAudiodMainBundleIdentifier()
{
    std::lock_guard lock(s_lock);
    return s_bundleIdentifier;
}

void KSAudiodSetMainBundleIdentifier(std::optional<std::string> identifier)
{
    std::lock_guard lock(s_lock);
    s_bundleIdentifier = std::move(identifier);
}

bool KSAudiodIsDaemonProcess()
{
    return s_isDaemon.load(std::memory_order_acquire);
}

void KSAudiodSetIsDaemonProcess(bool isDaemon)
{
    s_isDaemon.store(isDaemon, std::memory_order_release);
}
