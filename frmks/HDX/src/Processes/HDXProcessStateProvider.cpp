// HDXProcessStateProvider: the process-wide provider slot and the daemon-process marker.
#include "HDXProcessStateProvider.h"

#include "HDXInstalledSlot.h"

#include "platform/Observation/NotificationCenter.h"

#include <atomic>

namespace {

// Never destroyed: queue threads may still ask the provider while the process exits.
HDXInstalledSlot<HDXProcessStateProvider>& installedProvider()
{
    static auto* slot = new HDXInstalledSlot<HDXProcessStateProvider>();
    return *slot;
}
std::atomic<bool> s_isDaemonProcess {false};

} // namespace

std::shared_ptr<HDXProcessStateProvider> HDXProcessStateProvider::shared()
{
    return installedProvider().get();
}

void HDXProcessStateProvider::setShared(std::shared_ptr<HDXProcessStateProvider> provider)
{
    const auto installed = provider;
    if (installedProvider().exchange(std::move(provider)) == installed)
        return;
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
