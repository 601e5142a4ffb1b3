// platform::appkit::UserNotificationCenter: the user's answers to the application's notifications, handed to the
// centre's delegate.
#pragma once

// Nothing is shown here: the centre only passes on what the user did with a
// notice (the system, or a test standing for the user, delivers it). The
// delegate gets the response with a completion handler it must call once
// when it has dealt with it; the delivery counts the calls, and calls after
// the first do nothing more. Without a delegate the response is completed at
// once. Main thread.
//
//     UserNotificationCenter::current().setDelegate(controller);
//     auto delivery = UserNotificationCenter::current().deliverResponse(
//         {"openSettingsAction", "notice-1", Dictionary {{"device", Value("uid")}}});
//     delivery->completionCount();   // 1 once the delegate completed it

#include "platform/Foundation/Dictionary.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace platform::appkit {

// The user opened the notification itself, or dismissed it.
inline constexpr const char* kNotificationDefaultActionIdentifier = "com.apple.UNNotificationDefaultActionIdentifier";
inline constexpr const char* kNotificationDismissActionIdentifier = "com.apple.UNNotificationDismissActionIdentifier";

struct NotificationResponse {
    std::string actionIdentifier;
    std::string notificationIdentifier;
    foundation::Dictionary userInfo;   // The notification's user information, property-list values only.
};

class UserNotificationCenterDelegate {
public:
    virtual ~UserNotificationCenterDelegate() = default;
    virtual void didReceiveNotificationResponse(const NotificationResponse& response,
        std::function<void()> completionHandler) = 0;
};

// One response handed over, and how often its completion handler ran. Any thread.
class NotificationResponseDelivery {
public:
    int completionCount() const { return m_completions.load(); }
    bool isCompleted() const { return completionCount() > 0; }

private:
    friend class UserNotificationCenter;
    std::atomic<int> m_completions {0};
};

class UserNotificationCenter {
public:
    static UserNotificationCenter& current();

    // Held weakly, as the platform holds it.
    void setDelegate(const std::shared_ptr<UserNotificationCenterDelegate>& delegate) { m_delegate = delegate; }
    std::shared_ptr<UserNotificationCenterDelegate> delegate() const { return m_delegate.lock(); }

    // Hands `response` to the delegate on the calling thread.
    std::shared_ptr<NotificationResponseDelivery> deliverResponse(NotificationResponse response);

private:
    UserNotificationCenter() = default;
    std::weak_ptr<UserNotificationCenterDelegate> m_delegate;
};

} // namespace platform::appkit
