// HDXProcessStateProvider: the process-wide provider slot and the daemon-process marker.
#include "HDXProcessStateProvider.h"

#include "platform/Observation/NotificationCenter.h"

#include <atomic>
#include <mutex>

namespace {

std::mutex s_lock;
std::shared_ptr<HDXProcessStateProvider> s_provider;  // Guarded by s_lock.
std::atomic<bool> s_isDaemonProcess {false};

} // namespace

std::shared_ptr<HDXProcessStateProvider> HDXProcessStateProvider::shared()
{
    std::lock_guard guard(s_lock);
    return s_provider;
}

void HDXProcessStateProvider::setShared(std::shared_ptr<HDXProcessStateProvider> provider)
{
    {
        std::lock_guard guard(s_lock);
        if (s_provider == provider)
            return;
        s_provider = std::move(provider);
    }
    platform::observation::NotificationCenter::defaultCenter().post(std::string(kStatusDidChangeNotification));
}

bool HDXProcessStateProvider::isDaemonProcess()
{
    return s_isDaemonProcess.load(std::memory_order_acquire);
}

void HDXProcessStateProvider::setDaemonProcess(bool isDaemon)
{
    s_isDaemonProcess.store(isDaemon, std::memory_order_release);
}
