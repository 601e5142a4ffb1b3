// platform::system::LaunchServices: the registration of an application bundle with the system's application
// database, recorded.
#include "platform/System/LaunchServices.h"

#include <mutex>

namespace platform::system {

namespace {

std::mutex s_mutex;
std::vector<LaunchServices::Registration> s_registrations;   // Guarded by s_mutex.
int32_t s_status = 0;                                          // Guarded by s_mutex.

} // namespace

int32_t LaunchServices::registerURL(const foundation::URL& url, bool update)
{
    std::lock_guard lock(s_mutex);
    s_registrations.push_back({url, update});
    return s_status;
}

std::vector<LaunchServices::Registration> LaunchServices::registrations()
{
    std::lock_guard lock(s_mutex);
    return s_registrations;
}

void LaunchServices::setRegisterStatus(int32_t status)
{
    std::lock_guard lock(s_mutex);
    s_status = status;
}

void LaunchServices::reset()
{
    std::lock_guard lock(s_mutex);
    s_registrations.clear();
    s_status = 0;
}

} // namespace platform::system
