// StatusButtonMenuTracking: the count and its two posts.
#include "StatusButtonMenuTracking.h"

#include "platform/Notify/DistributedNotificationCenter.h"

namespace {

// One hold per button that locks the bar; the count stays at 0 or above because release() stops at
// 0.
int s_holds = 0;

void post(const char* name)
{
    (void)platform::notify::DistributedNotificationCenter::defaultCenter().post(name, std::nullopt, std::nullopt);
}

} // namespace

int StatusButtonMenuTracking::holdCount()
{
    return s_holds;
}

void StatusButtonMenuTracking::hold()
{
    // With two holders, the first hold posts begin, the second posts nothing, and of two releases
    // just the last posts end.
    if (s_holds++ == 0)
        post(StatusButtonBeginMenuTrackingNotification);
}

void StatusButtonMenuTracking::release()
{
    if (s_holds == 0)
        return;
    if (--s_holds == 0)
        post(StatusButtonEndMenuTrackingNotification);
}

void StatusButtonMenuTracking::reset()
{
    s_holds = 0;
}
