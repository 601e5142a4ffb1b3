// HDXProcessStateProvider: the process-wide provider slot and the daemon-process marker.
#include "HDXProcessStateProvider.h"

#include "platform/Observation/NotificationCenter.h"

#include <atomic>
#include <mutex>

namespace {

struct InstalledProvider {
    std::mutex lock;
    std::shared_ptr<HDXProcessStateProvider> provider;   // Guarded by lock.
};
// Never destroyed: queue threads may still ask the provider while the process exits.
InstalledProvider& installedProvider()
{
    static auto* installed = new InstalledProvider();
    return *installed;
}
std::atomic<bool> s_isDaemonProcess {false};

} // namespace

std::shared_ptr<HDXProcessStateProvider> HDXProcessStateProvider::shared()
{
    std::lock_guard guard(installedProvider().lock);
    return installedProvider().provider;
}

void HDXProcessStateProvider::setShared(std::shared_ptr<HDXProcessStateProvider> provider)
{
    {
        std::lock_guard guard(installedProvider().lock);
        if (installedProvider().provider == provider)
            return;
        installedProvider().provider = std::move(provider);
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
