// TNQXStatusNotificationsMarkup: the content of the popover of notices that hangs under the main menu-bar item: one
// row per notice with its alert image, title and message, a divider above all but the first, and a dismiss button
// that fades in while the pointer is over the row.
#pragma once

// The list is bound to the status item model's "notificationItems"; each row
// reads its TNQXStatusNotificationRowModel ("title", "message",
// "showsDivider", "hovered"). Pressing the row runs its activate(), the
// dismiss button only its dismiss(). VoiceOver reads a row as one element,
// its title, ". " and its message, with the action "Dismiss". Pure builders;
// main thread, as the interface code that builds markup.
//
//     QXMarkupNode content = makeStatusNotificationListMarkup();   // the popover's content

#include <string>

#include "QXMarkupNode.h"

class TNQXStatusNotificationRowModel;

inline constexpr double kStatusNotificationListWidth = 350;
// The title leaves room for the dismiss button beside it.
inline constexpr double kStatusNotificationTitleWidth = 262;
inline constexpr double kStatusNotificationTextWidth = 290;

QXMarkupNode makeStatusNotificationListMarkup();
QXMarkupNode makeStatusNotificationRowMarkup();

// The spoken texts of a row and of its dismiss button.
std::string statusNotificationRowAccessibilityTitle(const TNQXStatusNotificationRowModel& row);
std::string statusNotificationDismissAccessibilityTitle(const TNQXStatusNotificationRowModel& row);
