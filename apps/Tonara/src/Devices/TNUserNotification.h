// TNUserNotification: one in-app notice: what it is about, its texts, how long it stays up, what activating it does.
#pragma once

// A poster makes the record, sets the action afterwards and calls post();
// from then on the record is shared, since the center may put it into the
// container of an earlier notice with the same id. The texts, the timeout and
// the action are also keys of the object bridge ("title", "subtitle",
// "message", "timeout", "primaryAction"; an empty action clears it). Main
// thread: records are made, changed and posted there.

#include <functional>
#include <memory>
#include <string>

#include "TNNotificationID.h"
#include "platform/Observation/Observable.h"

class TNUserNotification : public platform::observation::Observable,
                           public std::enable_shared_from_this<TNUserNotification> {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    using Action = std::function<void()>;

    // Posters pass an empty subtitle and a timeout of 15 s while VoiceOver
    // runs, 5 s otherwise; a zero or negative timeout is valid (the notice
    // goes at the next turn of the main queue once presented).
    static std::shared_ptr<TNUserNotification> create(TNNotificationID id, std::string title, std::string subtitle,
        std::string message, double timeout);
    // The timeout posters give: 15 s while VoiceOver runs, 5 s otherwise, asked now.
    static double standardTimeout();
    TNUserNotification(PassKey, TNNotificationID id, std::string title, std::string subtitle, std::string message,
        double timeout);

    TNNotificationID id() const { return m_id; }
    const std::string& title() const { return m_title; }
    void setTitle(std::string title) { m_title = std::move(title); }
    const std::string& subtitle() const { return m_subtitle; }
    void setSubtitle(std::string subtitle) { m_subtitle = std::move(subtitle); }
    const std::string& message() const { return m_message; }
    void setMessage(std::string message) { m_message = std::move(message); }
    double timeout() const { return m_timeout; }
    void setTimeout(double seconds) { m_timeout = seconds; }
    const Action& primaryAction() const { return m_primaryAction; }
    void setPrimaryAction(Action action) { m_primaryAction = std::move(action); }

    // Hands the record to the shared notification center.
    void post();

private:
    void registerBridgeKeys();

    const TNNotificationID m_id;
    std::string m_title;
    std::string m_subtitle;
    std::string m_message;
    double m_timeout;
    Action m_primaryAction;
};
