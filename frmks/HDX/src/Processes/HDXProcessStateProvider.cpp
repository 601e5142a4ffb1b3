// HDXProcessStateProvider: the process-wide provider slot.
#include "HDXProcessStateProvider.h"

#include <mutex>

namespace {

std::mutex s_lock;
std::shared_ptr<HDXProcessStateProvider> s_provider;  // Guarded by s_lock.

} // namespace

std::shared_ptr<HDXProcessStateProvider> HDXProcessStateProvider::shared()
{
    std::lock_guard guard(s_lock);
    return s_provider;
}

void HDXProcessStateProvider::setShared(std::shared_ptr<HDXProcessStateProvider> provider)
{
    std::lock_guard guard(s_lock);
    s_provider = std::move(provider);
}
