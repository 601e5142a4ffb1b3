// TNNotificationManager: the four settings and their stored forms.
#include "TNNotificationManager.h"

#include "platform/Foundation/Array.h"
#include "platform/Foundation/Dictionary.h"

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

std::optional<TNNotificationIDSet> UserDefaultStoredForm<TNNotificationIDSet>::exact(const Value& stored)
{
    const Array* array = stored.array();
    if (!array)
        return std::nullopt;
    TNNotificationIDSet ids;
    for (const Value& element : *array) {
        if (const std::string* text = element.string()) {
            if (std::optional<TNNotificationID> id = notificationIDFromRawValue(*text))
                ids.insert(*id);
        }
    }
    return ids;
}

std::optional<Value> UserDefaultStoredForm<TNNotificationIDSet>::toStored(const TNNotificationIDSet& value)
{
    Array array;
    for (TNNotificationID id : value)
        array.append(Value(rawValue(id)));
    return Value(std::move(array));
}

std::optional<TNNotificationMutes> UserDefaultStoredForm<TNNotificationMutes>::exact(const Value& stored)
{
    const Dictionary* dictionary = stored.dictionary();
    if (!dictionary)
        return std::nullopt;
    TNNotificationMutes mutes;
    for (const auto& entry : *dictionary) {
        const std::string* key = entry.key.string();
        const platform::foundation::Date* date = entry.value.date();
        if (!key || !date)
            continue;
        if (std::optional<TNNotificationID> id = notificationIDFromRawValue(*key))
            mutes[*id] = *date;
    }
    return mutes;
}

std::optional<Value> UserDefaultStoredForm<TNNotificationMutes>::toStored(const TNNotificationMutes& value)
{
    Dictionary dictionary;
    for (const auto& [id, date] : value)
        dictionary.set(Value(rawValue(id)), Value(date));
    return Value(std::move(dictionary));
}

TNNotificationManager& TNNotificationManager::shared()
{
    static auto& manager = *new TNNotificationManager;
    return manager;
}

Mirror TNNotificationManager::customMirror() const
{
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
