// TNQXStatusNotificationRowModel: one row of the notices that hang under the menu-bar item: its title and message,
// its divider, the pointer over it, dismissing it and running its action.
#pragma once

// The row holds its notice weakly: once the notice is gone the row's
// actions do nothing. Bound by markup under the keys "title", "message",
// "showsDivider" and "hovered" (writable). Main thread.

#include <memory>
#include <string>

#include "QXModelBase.h"
#include "TNUserNotificationContainer.h"

class TNQXStatusNotificationRowModel : public QXModelBase {
public:
    static std::shared_ptr<TNQXStatusNotificationRowModel> initWithContainer(
        const std::shared_ptr<TNUserNotificationContainer>& container);
    TNQXStatusNotificationRowModel();

    std::string className() const override { return "TNQXStatusNotificationRowModel"; }

    // Follows `container`; the texts are copied, with one change notice, only when either differs.
    void syncFrom(const std::shared_ptr<TNUserNotificationContainer>& container);
    std::shared_ptr<TNUserNotificationContainer> container() const { return m_container.lock(); }

    const std::string& title() const { return m_title; }
    void setTitle(std::string title) { m_title = std::move(title); }
    const std::string& message() const { return m_message; }
    void setMessage(std::string message) { m_message = std::move(message); }
    bool showsDivider() const { return m_showsDivider; }
    void setShowsDivider(bool shows);
    bool hovered() const { return m_hovered; }
    // Also pauses or resumes the notice's own dismissal through its hover.
    void setHovered(bool hovered);

    void dismiss();
    // The notice dismissed first, then its primary action, when it has one.
    void activate();

private:
    void registerKeys();

    std::weak_ptr<TNUserNotificationContainer> m_container;
    std::string m_title;
    std::string m_message;
    bool m_showsDivider = false;
    bool m_hovered = false;
};
