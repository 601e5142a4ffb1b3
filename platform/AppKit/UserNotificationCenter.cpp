// platform::appkit::UserNotificationCenter: the user's answers to the application's notifications, handed to the
// centre's delegate.
#include "platform/AppKit/UserNotificationCenter.h"

#include "platform/AppKit/MainThreadChecker.h"

namespace platform::appkit {

UserNotificationCenter& UserNotificationCenter::current()
{
    static auto* center = new UserNotificationCenter();   // Never destroyed: responses may come while the process ends.
    return *center;
}

std::shared_ptr<NotificationResponseDelivery> UserNotificationCenter::deliverResponse(NotificationResponse response)
{
    requireMainThread("UNUserNotificationCenter deliver response");
    auto delivery = std::make_shared<NotificationResponseDelivery>();
    auto complete = [delivery] { delivery->m_completions.fetch_add(1); };
    auto delegate = this->delegate();
    if (!delegate) {
        complete();
        return delivery;
    }
    delegate->didReceiveNotificationResponse(response, complete);
    return delivery;
}

} // namespace platform::appkit
