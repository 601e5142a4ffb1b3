// TNQXStatusNotificationRowModel: a notice's row: texts copied on change, hover passed on, dismissal before the action.
#include "TNQXStatusNotificationRowModel.h"

using platform::observation::AnyValue;

std::shared_ptr<TNQXStatusNotificationRowModel> TNQXStatusNotificationRowModel::initWithContainer(
    const std::shared_ptr<TNUserNotificationContainer>& container)
{
    auto row = std::make_shared<TNQXStatusNotificationRowModel>();
    row->syncFrom(container);
    return row;
}

TNQXStatusNotificationRowModel::TNQXStatusNotificationRowModel()
{
    registerKeys();
}

// The getters capture this and read the fields when called, so a binding gets the current value
// rather than the one at registration.
void TNQXStatusNotificationRowModel::registerKeys()
{
    registerKey("title", [this] { return AnyValue(m_title); });
    registerKey("message", [this] { return AnyValue(m_message); });
    registerKey("showsDivider", [this] { return AnyValue(m_showsDivider); });
    // The one key that can be written. A value that isn't a bool is refused with false and changes
    // nothing; a bool goes through setHovered(), so a write from markup reaches the notice too.
    registerKey("hovered", [this] { return AnyValue(m_hovered); }, [this](const AnyValue& value) {
        const bool* truth = value.get<bool>();
        if (!truth)
            return false;
        setHovered(*truth);
        return true;
    });
}

void TNQXStatusNotificationRowModel::syncFrom(const std::shared_ptr<TNUserNotificationContainer>& container)
{
    // The link is replaced even when the texts turn out equal, so dismiss() and activate() reach
    // the newest container. A null container, or one without a notification, leaves the last texts
    // in place and sends no change.
    m_container = container;
    const std::shared_ptr<TNUserNotification> notification = container ? container->notification() : nullptr;
    if (!notification)
        return;
    if (notification->title() == m_title && notification->message() == m_message)
        return;
    m_title = notification->title();
    m_message = notification->message();
    modelChanged();
}

void TNQXStatusNotificationRowModel::setShowsDivider(bool shows)
{
    if (m_showsDivider == shows)
        return;
    m_showsDivider = shows;
    modelChanged();
}

void TNQXStatusNotificationRowModel::setHovered(bool hovered)
{
    // The container's hover is compared separately from the row's, because syncFrom() can bring in
    // another container whose hover doesn't match yet.
    const bool changed = m_hovered != hovered;
    m_hovered = hovered;
    if (auto container = m_container.lock(); container && container->mouseHover() != hovered)
        container->setMouseHover(hovered);
    if (changed)
        modelChanged();
}

void TNQXStatusNotificationRowModel::dismiss()
{
    // The check keeps a repeated press from dismissing the same notice twice.
    if (auto container = m_container.lock(); container && !container->dismissed())
        container->setDismissed(true);
}

void TNQXStatusNotificationRowModel::activate()
{
    // This strong reference keeps the container alive until the action has returned.
    const std::shared_ptr<TNUserNotificationContainer> container = m_container.lock();
    if (!container)
        return;
    const std::shared_ptr<TNUserNotification> notification = container->notification();
    // Taken before the dismissal, which may drop the notice and its action with it.
    TNUserNotification::Action action = notification ? notification->primaryAction() : TNUserNotification::Action();
    if (!container->dismissed())
        container->setDismissed(true);
    if (action)
        action();
}
