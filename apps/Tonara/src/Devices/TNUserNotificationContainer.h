// TNUserNotificationContainer: one accepted notice while it is listed: shown or not, hovered, dismissed, and its timer.
#pragma once

// The center makes one container per accepted notice; the status item's views
// set `presented` when they show it (which starts the dismissal timer) and
// `mouseHover` while the pointer rests on it. The timer dismisses it after its
// record's timeout, or at the first 0.1 s look after the pointer left,
// whichever is later; nothing sets `dismissed` back. The tracked properties
// (id, notification, dismissed, mouseHover, presented, dismissTask) tell the
// registrar of each read, and of a write only when it changes the value. It
// also answers the system centre's response callback, though nothing hands it
// a notice there. Main thread only: the timer runs on the main queue.

#include <memory>
#include <vector>

#include "TNUserNotification.h"
#include "platform/AppKit/UserNotificationCenter.h"
#include "platform/Combine/AnyCancellable.h"
#include "platform/Dispatch/WorkItem.h"
#include "platform/Foundation/UUID.h"
#include "platform/Observation/Observable.h"
#include "platform/Observation/ObservationTracking.h"

class TNUserNotificationContainer : public platform::observation::Observable,
                                    public platform::appkit::UserNotificationCenterDelegate,
                                    public std::enable_shared_from_this<TNUserNotificationContainer> {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    // The hover look while the pointer rests on a notice past its time.
    static constexpr double kHoverRecheckInterval = 0.1;
    static constexpr const char* kPrimaryActionIdentifier = "primary_action";
    // Longer timeouts (an infinite one too) wait this long, about a century.
    static constexpr double kLongestTimeout = 3.0e9;

    static std::shared_ptr<TNUserNotificationContainer> initWithNotification(
        std::shared_ptr<TNUserNotification> notification);
    TNUserNotificationContainer(PassKey, std::shared_ptr<TNUserNotification> notification);
    ~TNUserNotificationContainer() override;

    platform::foundation::UUID id() const;
    void setId(platform::foundation::UUID id);
    std::shared_ptr<TNUserNotification> notification() const;
    void setNotification(std::shared_ptr<TNUserNotification> notification);
    bool dismissed() const;
    void setDismissed(bool dismissed);
    bool mouseHover() const;
    void setMouseHover(bool hover);
    bool presented() const;
    // Every assignment of true (again too) restarts the timer with the
    // record's timeout; false leaves a pending dismissal pending.
    void setPresented(bool presented);
    std::shared_ptr<platform::dispatch::WorkItem> dismissTask() const;

    // Cancels the pending dismissal and schedules a new one `seconds` from
    // now on the main queue; zero or less means the next turn of the queue.
    void setTimeoutWithTimeout(double seconds);

    // Nothing goes to the system's centre: the notices are the application's own rows.
    void postAsUserNotification() { }

    // Runs the record's action for "primary_action" only, then completes,
    // exactly once, whatever the action identifier was.
    void didReceiveNotificationResponse(const platform::appkit::NotificationResponse& response,
        std::function<void()> completionHandler) override;

    // Subscriptions that live as long as the container (the center's watch of
    // `dismissed`); cancelled when it ends.
    void keepCancellable(platform::combine::AnyCancellable cancellable);
    void cancelInternalCancellables();

private:
    void registerBridgeKeys();
    void dismissalDue();
    // Stores `value` into `field`, inside the registrar's mutation when it differs.
    template<typename T>
    void storeTracked(const char* key, T& field, T value);

    platform::observation::ObservationRegistrar m_registrar;
    platform::foundation::UUID m_id;
    std::shared_ptr<TNUserNotification> m_notification;
    bool m_dismissed = false;
    bool m_mouseHover = false;
    bool m_presented = false;
    std::shared_ptr<platform::dispatch::WorkItem> m_dismissTask;
    std::vector<platform::combine::AnyCancellable> m_internalCancellable;
};
