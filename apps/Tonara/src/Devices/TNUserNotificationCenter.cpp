// TNUserNotificationCenter: the filter, replacement in place, and removal of dismissed containers.
#include "TNUserNotificationCenter.h"

#include <algorithm>
#include <chrono>

#include "ObservedPublishers.h"
#include "TNNotificationManager.h"
#include "platform/Dispatch/Clock.h"

namespace {

// The day list holds the shorter window, as the stored settings always had it.
constexpr double kMutedForDayWindow = 3600;
constexpr double kMutedForHourWindow = 86400;

double secondsSinceReferenceDateNow()
{
    const auto sinceEpoch = platform::dispatch::wallNow().time_since_epoch();
    return platform::foundation::Date::fromUnixSeconds(std::chrono::duration<double>(sinceEpoch).count())
        .secondsSinceReferenceDate;
}

// A mute holds while its date lies less than `window` seconds in the past, or in the future.
bool isMuted(const TNNotificationMutes& mutes, TNNotificationID id, double window, double now)
{
    auto found = mutes.find(id);
    return found != mutes.end() && found->second.secondsSinceReferenceDate - now > -window;
}

} // namespace

const std::shared_ptr<TNUserNotificationCenter>& TNUserNotificationCenter::shared()
{
    static const auto& center = *new std::shared_ptr<TNUserNotificationCenter>(make());
    return center;
}

std::shared_ptr<TNUserNotificationCenter> TNUserNotificationCenter::make()
{
    return std::make_shared<TNUserNotificationCenter>(PassKey());
}

bool TNUserNotificationCenter::accepts(TNNotificationID id)
{
    // The suspension is used up first, even by a post the settings drop anyway.
    if (m_suspendedNotifications.erase(id) > 0)
        return false;
    const TNNotificationManager& settings = TNNotificationManager::shared();
    if (!settings.notificationsEnabled() && !isEssential(id))
        return false;
    if (settings.disallowedNotifications().contains(id))
        return false;
    const double now = secondsSinceReferenceDateNow();
    if (isMuted(settings.mutedForDayNotificatons(), id, kMutedForDayWindow, now))
        return false;
    if (isMuted(settings.mutedForHourNotificatons(), id, kMutedForHourWindow, now))
        return false;
    return true;
}

void TNUserNotificationCenter::post(const std::shared_ptr<TNUserNotification>& notification)
{
    if (!notification || !accepts(notification->id()))
        return;
    Containers containers = notificationContainers.get();
    for (const auto& container : containers) {
        if (container->notification()->id() == notification->id()) {
            // Its place, id and presented state stay; its time starts again, presented or not.
            container->setNotification(notification);
            container->setTimeoutWithTimeout(notification->timeout());
            return;
        }
    }
    auto container = TNUserNotificationContainer::initWithNotification(notification);
    containers.insert(containers.begin(), container);
    notificationContainers.set(std::move(containers));
    watchDismissal(container);
}

void TNUserNotificationCenter::watchDismissal(const std::shared_ptr<TNUserNotificationContainer>& container)
{
    // Neither end is kept alive by the watch: the container keeps it, and the
    // container would otherwise hold itself.
    auto token = observedBoolPublisher([](TNUserNotificationContainer& watched) { return watched.dismissed(); }, container)
                     .sink([center = weak_from_this(), watched = std::weak_ptr(container)](bool dismissed) {
                         if (!dismissed)
                             return;
                         auto self = center.lock();
                         auto gone = watched.lock();
                         if (self && gone)
                             self->remove(gone);
                     });
    container->keepCancellable(std::move(token));
}

void TNUserNotificationCenter::remove(const std::shared_ptr<TNUserNotificationContainer>& container)
{
    Containers containers = notificationContainers.get();
    if (std::erase(containers, container) > 0)
        notificationContainers.set(std::move(containers));
    container->cancelInternalCancellables();
}

void TNUserNotificationCenter::dismiss(const std::vector<TNNotificationID>& ids)
{
    for (const auto& container : notificationContainers.get()) {
        if (std::ranges::find(ids, container->notification()->id()) != ids.end())
            container->setDismissed(true);
    }
}

void TNUserNotificationCenter::suspend(const std::vector<TNNotificationID>& ids)
{
    m_suspendedNotifications.insert(ids.begin(), ids.end());
    dismiss(std::vector<TNNotificationID>(m_suspendedNotifications.begin(), m_suspendedNotifications.end()));
}

void TNUserNotificationCenter::dismissAll()
{
    for (const auto& container : notificationContainers.get())
        container->setDismissed(true);
}

TNUserNotificationCenter::Containers TNUserNotificationCenter::statusContainers() const
{
    Containers essential;
    for (const auto& container : notificationContainers.get()) {
        if (isEssential(container->notification()->id()))
            essential.push_back(container);
    }
    return essential;
}
