// TNUserNotificationContainer: the tracked properties, the dismissal timer and the response callback.
#include "TNUserNotificationContainer.h"

#include <algorithm>
#include <chrono>

#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/Check.h"

using platform::observation::AnyValue;

// Holds the state of one listed notice and the timer that ends it. Getters report their read to
// the registrar and setters go through storeTracked, so observers hear of changes. Presenting the
// notice, or giving it a new timeout, starts the timer; when it fires, the container marks itself
// dismissed unless the mouse is over it. It does not take itself off the list: the center watches
// the dismissed flag, removes the container and cancels the watch kept here.
std::shared_ptr<TNUserNotificationContainer> TNUserNotificationContainer::initWithNotification(
    std::shared_ptr<TNUserNotification> notification)
{
    auto container = std::make_shared<TNUserNotificationContainer>(PassKey(), std::move(notification));
    container->registerBridgeKeys();
    return container;
}

TNUserNotificationContainer::TNUserNotificationContainer(PassKey, std::shared_ptr<TNUserNotification> notification)
    : m_id(platform::foundation::UUID::random()), m_notification(std::move(notification))
{
    platform::check(m_notification != nullptr, "a notification container needs a record");
}

TNUserNotificationContainer::~TNUserNotificationContainer()
{
    // Only the kept watches need ending here. A timer still queued holds the container weakly and
    // finds nothing when it fires.
    cancelInternalCancellables();
}

// Equal values are stored without a mutation, so observers are told only of real changes: setting
// dismissed to true twice notifies once. For the pointer fields equal means the same object, so
// another record with identical texts still counts as a change.
template<typename T>
void TNUserNotificationContainer::storeTracked(const char* key, T& field, T value)
{
    if (field == value) {
        field = std::move(value);
        return;
    }
    m_registrar.withMutation(key, [&] { field = std::move(value); });
}

platform::foundation::UUID TNUserNotificationContainer::id() const
{
    m_registrar.access("id");
    return m_id;
}

void TNUserNotificationContainer::setId(platform::foundation::UUID id)
{
    storeTracked("id", m_id, id);
}

std::shared_ptr<TNUserNotification> TNUserNotificationContainer::notification() const
{
    m_registrar.access("notification");
    return m_notification;
}

void TNUserNotificationContainer::setNotification(std::shared_ptr<TNUserNotification> notification)
{
    // Other methods use the record without a null check, so null is stopped before it is stored.
    platform::check(notification != nullptr, "a notification container needs a record");
    storeTracked("notification", m_notification, std::move(notification));
}

bool TNUserNotificationContainer::dismissed() const
{
    m_registrar.access("dismissed");
    return m_dismissed;
}

void TNUserNotificationContainer::setDismissed(bool dismissed)
{
    storeTracked("dismissed", m_dismissed, dismissed);
}

bool TNUserNotificationContainer::mouseHover() const
{
    m_registrar.access("mouseHover");
    return m_mouseHover;
}

void TNUserNotificationContainer::setMouseHover(bool hover)
{
    storeTracked("mouseHover", m_mouseHover, hover);
}

bool TNUserNotificationContainer::presented() const
{
    m_registrar.access("presented");
    return m_presented;
}

void TNUserNotificationContainer::setPresented(bool presented)
{
    storeTracked("presented", m_presented, presented);
    // The time on screen counts from here. Setting true again restarts the full timeout even
    // though the flag does not change, while setting false leaves a running timer alone.
    if (presented)
        setTimeoutWithTimeout(m_notification->timeout());
}

std::shared_ptr<platform::dispatch::WorkItem> TNUserNotificationContainer::dismissTask() const
{
    m_registrar.access("dismissTask");
    return m_dismissTask;
}

void TNUserNotificationContainer::setTimeoutWithTimeout(double seconds)
{
    // At most one timer may count. Without the cancel, a notice replaced after 4 of its 5 seconds
    // would still be dismissed one second later by the old item.
    if (m_dismissTask)
        m_dismissTask->cancel();
    // Held weakly: a container the center let go of is not kept for its timer.
    auto item = platform::dispatch::WorkItem::create([weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->dismissalDue();
    });
    // Passed as a copy, because the queue takes the same item below and a later call must be able
    // to cancel it through the member.
    storeTracked("dismissTask", m_dismissTask, item);
    // A deadline already past (or not a number) runs at the queue's next turn;
    // an endless one is capped where the clock's ticks still hold it.
    if (!(seconds > 0)) {
        platform::dispatch::Queue::main()->async(std::move(item));
        return;
    }
    // The cap is applied before the cast: 5.0 stays five seconds, and an infinite timeout becomes
    // kLongestTimeout.
    const auto delay = std::chrono::duration_cast<platform::dispatch::Duration>(
        std::chrono::duration<double>(std::min(seconds, kLongestTimeout)));
    platform::dispatch::Queue::main()->after(delay, std::move(item));
}

void TNUserNotificationContainer::dismissalDue()
{
    // While the mouse rests on the notice, the end is put off by one short interval at a time,
    // until a check finds the mouse gone. The original timeout does not start again.
    if (m_mouseHover) {
        setTimeoutWithTimeout(kHoverRecheckInterval);
        return;
    }
    setDismissed(true);
}

void TNUserNotificationContainer::didReceiveNotificationResponse(const platform::appkit::NotificationResponse& response,
    std::function<void()> completionHandler)
{
    // Other action identifiers run nothing here, yet the completion handler below is still called,
    // after the action if there was one.
    if (response.actionIdentifier == kPrimaryActionIdentifier) {
        // Kept for the call: the action may post a notice that replaces this record.
        std::shared_ptr<TNUserNotification> record = m_notification;
        if (const auto& action = record->primaryAction())
            action();
    }
    if (completionHandler)
        completionHandler();
}

void TNUserNotificationContainer::keepCancellable(platform::combine::AnyCancellable cancellable)
{
    m_internalCancellable.push_back(std::move(cancellable));
}

void TNUserNotificationContainer::cancelInternalCancellables()
{
    // Moved out first: a cancel action may reach this container again.
    std::vector<platform::combine::AnyCancellable> cancellables = std::move(m_internalCancellable);
    // With the member empty, a second call, such as the destructor's after the center's removal,
    // has nothing left to cancel.
    m_internalCancellable.clear();
    platform::combine::cancelAll(cancellables);
}

void TNUserNotificationContainer::registerBridgeKeys()
{
    setRegisteringClass("TNUserNotificationContainer");
    registerKey("id", [this] { return AnyValue(id()); }, [this](const AnyValue& value) {
        const auto* uuid = value.get<platform::foundation::UUID>();
        if (!uuid)
            return false;
        setId(*uuid);
        return true;
    });
    registerKey("notification", [this] { return AnyValue(notification()); }, [this](const AnyValue& value) {
        const auto* record = value.get<std::shared_ptr<TNUserNotification>>();
        // A null record is refused with false here, before it could reach the check in
        // setNotification.
        if (!record || !*record)
            return false;
        setNotification(*record);
        return true;
    });
    // The flags are written through their setters rather than the fields, so a bridge write has
    // the same effects as a direct call: setting "presented" to true also starts the timer.
    const auto flagKey = [this](const char* key, bool (TNUserNotificationContainer::*getter)() const,
                             void (TNUserNotificationContainer::*setter)(bool)) {
        registerKey(key, [this, getter] { return AnyValue((this->*getter)()); }, [this, setter](const AnyValue& value) {
            const auto* flag = value.get<bool>();
            if (!flag)
                return false;
            (this->*setter)(*flag);
            return true;
        });
    };
    flagKey("dismissed", &TNUserNotificationContainer::dismissed, &TNUserNotificationContainer::setDismissed);
    flagKey("mouseHover", &TNUserNotificationContainer::mouseHover, &TNUserNotificationContainer::setMouseHover);
    flagKey("presented", &TNUserNotificationContainer::presented, &TNUserNotificationContainer::setPresented);
}
