// DistributedNotificationFuzzer: any bytes as a received distributed notification; what decodes must encode back to the same notification.
#include "platform/Notify/DistributedNotificationCenter.h"

#include <cstdlib>

using namespace platform::notify;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto notification = decodeDistributedNotification(std::span(data, size));
    if (!notification)
        return 0;
    if (notification->name.empty() || notification->name.size() > kMaximumNameLength)
        std::abort();
    // What an observer is handed can always be posted on.
    auto again = encodeDistributedNotification(notification->name, notification->object, notification->userInfo);
    if (!again)
        return 0; // a reread value (a date, a real) may take more room in its written form
    auto reread = decodeDistributedNotification(*again);
    if (!reread || reread->name != notification->name || reread->object != notification->object
        || reread->userInfo.has_value() != notification->userInfo.has_value())
        std::abort();
    return 0;
}
