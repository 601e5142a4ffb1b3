// TNNotificationManager: the user's notice settings the center reads at every post: the switch, the disallowed and muted ids.
#pragma once

// Each setting is a user default of the standard suite under its property's
// name; nothing in the application writes them (a settings pane or the
// defaults tool does), so every read goes to the defaults. The two mute keys
// keep the spelling earlier releases stored ("Notificatons"). Main thread.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>

#include "Mirror.h"
#include "TNNotificationID.h"
#include "UserDefault.h"
#include "UserDefaultIdentifierForms.h"
#include "platform/Foundation/Date.h"

using TNNotificationIDSet = std::set<TNNotificationID>;
using TNNotificationMutes = std::map<TNNotificationID, platform::foundation::Date>;

// The set is stored as an array of raw values, each mute list as a
// dictionary from raw value to date (UserDefaultIdentifierForms.h).
template<>
struct UserDefaultRawValues<TNNotificationID> {
    static std::string_view rawValue(TNNotificationID id) { return ::rawValue(id); }
    static std::optional<TNNotificationID> fromRawValue(std::string_view text) { return notificationIDFromRawValue(text); }
};

class TNNotificationManager : public MirrorReflecting {
public:
    static TNNotificationManager& shared();

    // False lets only essential notices through.
    bool notificationsEnabled() const;
    // Never shown, essential ones included.
    TNNotificationIDSet disallowedNotifications() const;
    // Per id, the date its mute counts from.
    TNNotificationMutes mutedForDayNotificatons() const;
    TNNotificationMutes mutedForHourNotificatons() const;

    Mirror customMirror() const override;

private:
    mutable UserDefault<bool> m_notificationsEnabled{std::nullopt, true};
    mutable UserDefault<TNNotificationIDSet> m_disallowedNotifications{std::nullopt, {}};
    mutable UserDefault<TNNotificationMutes> m_mutedForDayNotificatons{std::nullopt, {}};
    mutable UserDefault<TNNotificationMutes> m_mutedForHourNotificatons{std::nullopt, {}};
};
