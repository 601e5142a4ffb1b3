// TNUserNotification: the record and its keys on the object bridge.
#include "TNUserNotification.h"

#include "MWVoiceOver.h"
#include "TNUserNotificationCenter.h"

using platform::observation::AnyValue;

// A notice is built in two steps, since its bridge keys are registered only once the object
// exists, and this factory does both. The keys read and write the same fields as the C++
// accessors, and a write with a value of the wrong type returns false and changes nothing. Posting
// hands the shared record itself, not a copy, to the center.
std::shared_ptr<TNUserNotification> TNUserNotification::create(TNNotificationID id, std::string title,
    std::string subtitle, std::string message, double timeout)
{
    auto notification = std::make_shared<TNUserNotification>(PassKey(), id, std::move(title), std::move(subtitle),
        std::move(message), timeout);
    notification->registerBridgeKeys();
    return notification;
}

double TNUserNotification::standardTimeout()
{
    // A screen reader needs time to read the notice out.
    return MWIsVoiceOverActive() ? 15.0 : 5.0;
}

TNUserNotification::TNUserNotification(PassKey, TNNotificationID id, std::string title, std::string subtitle,
    std::string message, double timeout)
    : m_id(id), m_title(std::move(title)), m_subtitle(std::move(subtitle)), m_message(std::move(message)),
      m_timeout(timeout)
{
}

void TNUserNotification::post()
{
    // Needs a record owned by a shared_ptr; the private PassKey sees to that by leaving create()
    // as the way in.
    TNUserNotificationCenter::shared()->post(shared_from_this());
}

void TNUserNotification::registerBridgeKeys()
{
    setRegisteringClass("TNUserNotification");
    // Takes a pointer to member so that one pair of closures serves the three texts. The closures
    // capture this and must not outlive the record.
    const auto textKey = [this](const char* key, std::string TNUserNotification::*field) {
        registerKey(key, [this, field] { return AnyValue(this->*field); }, [this, field](const AnyValue& value) {
            const auto* text = value.get<std::string>();
            if (!text)
                return false;
            this->*field = *text;
            return true;
        });
    };
    textKey("title", &TNUserNotification::m_title);
    textKey("subtitle", &TNUserNotification::m_subtitle);
    textKey("message", &TNUserNotification::m_message);
    registerKey("timeout", [this] { return AnyValue(m_timeout); }, [this](const AnyValue& value) {
        const auto* seconds = value.get<double>();
        if (!seconds)
            return false;
        m_timeout = *seconds;
        return true;
    });
    registerKey("primaryAction", [this] { return m_primaryAction ? AnyValue(m_primaryAction) : AnyValue(); },
        [this](const AnyValue& value) {
            // An absent value clears the action and counts as success; a present value of another
            // type is refused and the old action stays. The getter mirrors this by giving an
            // absent value for an empty action.
            if (!value.isPresent()) {
                m_primaryAction = nullptr;
                return true;
            }
            const auto* action = value.get<Action>();
            if (!action)
                return false;
            m_primaryAction = *action;
            return true;
        });
}
