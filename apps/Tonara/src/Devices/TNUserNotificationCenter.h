// TNUserNotificationCenter: which posted notices are accepted, and the accepted ones, newest first, until dismissed.
#pragma once

// A post is dropped when its id is suspended (which uses the suspension up),
// when notices are off and the id is not essential, when the id is disallowed
// or muted; otherwise it replaces the record of the listed container with its
// id, in place and with the full time again, or comes first in a new one. A
// dismissed container leaves the list shortly after the call that dismissed
// it returned, not within it: the center hears of it through the observation
// bridge. The status item observes `notificationContainers`. Main thread only.

#include <memory>
#include <set>
#include <vector>

#include "TNNotificationID.h"
#include "TNUserNotification.h"
#include "TNUserNotificationContainer.h"
#include "platform/Combine/Published.h"

class TNUserNotificationCenter : public std::enable_shared_from_this<TNUserNotificationCenter> {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    using Containers = std::vector<std::shared_ptr<TNUserNotificationContainer>>;

    static const std::shared_ptr<TNUserNotificationCenter>& shared();
    // One of its own, for tests; it reads the shared manager's settings.
    static std::shared_ptr<TNUserNotificationCenter> make();
    explicit TNUserNotificationCenter(PassKey) { }

    void post(const std::shared_ptr<TNUserNotification>& notification);
    void dismiss(const std::vector<TNNotificationID>& ids);
    // The next post of each id is dropped; the listed notices of every
    // suspended id (earlier ones too) are dismissed.
    void suspend(const std::vector<TNNotificationID>& ids);
    void dismissAll();

    // The containers of essential notices, in list order.
    Containers statusContainers() const;
    const std::set<TNNotificationID>& suspendedNotifications() const { return m_suspendedNotifications; }

    platform::combine::Published<Containers> notificationContainers{{}};

private:
    bool accepts(TNNotificationID id);
    void watchDismissal(const std::shared_ptr<TNUserNotificationContainer>& container);
    void remove(const std::shared_ptr<TNUserNotificationContainer>& container);

    std::set<TNNotificationID> m_suspendedNotifications;
};
