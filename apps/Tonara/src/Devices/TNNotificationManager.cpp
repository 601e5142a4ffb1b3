// TNNotificationManager: the four settings under their property names.
#include "TNNotificationManager.h"

// Every getter works in two steps: it resolves the key of its default against this object, then
// reads the wrapped value. The wrappers are declared without a key, so the resolving step has to
// come first. The one shared manager is never destroyed.
TNNotificationManager& TNNotificationManager::shared()
{
    static auto& manager = *new TNNotificationManager;
    return manager;
}

Mirror TNNotificationManager::customMirror() const
{
    // Pairs each wrapper's address with its property name. A new setting needs an entry here, and
    // the labels must keep their spelling.
    return Mirror({
        {"_notificationsEnabled", &m_notificationsEnabled},
        {"_disallowedNotifications", &m_disallowedNotifications},
        {"_mutedForDayNotificatons", &m_mutedForDayNotificatons},
        {"_mutedForHourNotificatons", &m_mutedForHourNotificatons},
    });
}

bool TNNotificationManager::notificationsEnabled() const
{
    m_notificationsEnabled.resolveKey(*this);
    return m_notificationsEnabled.wrappedValue();
}

TNNotificationIDSet TNNotificationManager::disallowedNotifications() const
{
    m_disallowedNotifications.resolveKey(*this);
    return m_disallowedNotifications.wrappedValue();
}

TNNotificationMutes TNNotificationManager::mutedForDayNotificatons() const
{
    m_mutedForDayNotificatons.resolveKey(*this);
    return m_mutedForDayNotificatons.wrappedValue();
}

TNNotificationMutes TNNotificationManager::mutedForHourNotificatons() const
{
    m_mutedForHourNotificatons.resolveKey(*this);
    return m_mutedForHourNotificatons.wrappedValue();
}
