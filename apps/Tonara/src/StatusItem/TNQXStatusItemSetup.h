// TNQXStatusItemSetup: the main menu-bar item connected to the rest of the application once it exists: the main
// popover's presentation on presses, file drags, Space changes and focus loss, the button's spoken texts and tool tip,
// the alternate menu, the bring-forward hot key and the first-launch highlight.
#pragma once

// installStatusItemInteraction() runs once per main item, on the main
// thread, right after the item's interaction exists. Installing again first
// drops every subscription and handler owner of the earlier installation,
// so one set is ever live. What only the application knows (its popover,
// windows, levels, launch history and whether its item is on screen) comes
// in StatusItemSetupApplication.
//
// The first-launch highlight opens 0.2 s after the item is on screen when
// this is one of the first two launches, or when no version beginning with
// "6" ran before (that also shows the popover's title line), unless the
// main popover or the notices are open by then.
//
//     installStatusItemInteraction(button->interaction(), button->statusItem(), application);

#include <functional>
#include <memory>
#include <string>

#include "MenuItem.h"
#include "TNQXStatusItemPresentation.h"

namespace platform::appkit {
class StatusItem;
}
class StatusItemInteraction;
class TNQXMainPopoverWindow;
class TNQXStatusItemModel;

struct StatusItemSetupApplication {
    // The main popover's window; its controller made, installed and levelled first when missing.
    std::function<std::shared_ptr<TNQXMainPopoverWindow>()> mainPopover;
    TNQXStatusItemPresentation::Application presentation;
    // The launch count, this launch included, and the highest version launched on this Mac before.
    std::function<int64_t()> launchCount;
    std::function<std::string()> versionHighestLaunchedBefore;
    std::function<bool()> statusItemReady;
    std::function<void(std::function<void()>)> performWhenStatusItemReady;
    // The alternate menu's content (the application installs it); none leaves the interaction's menu as it is.
    MenuContent alternateMenuContent;
    // The item's model; TNQXStatusItemModel::shared() when none.
    std::shared_ptr<TNQXStatusItemModel> model;
};

inline constexpr double kFirstLaunchHighlightDelay = 0.2;
inline constexpr const char* kBringForwardRegistrationPreventionReason = "as the bring Tonara forward shortcut.";

void installStatusItemInteraction(const std::shared_ptr<StatusItemInteraction>& interaction,
    const std::shared_ptr<platform::appkit::StatusItem>& statusItem, const StatusItemSetupApplication& application);
// The presentation of the last installation; none before the first.
std::shared_ptr<TNQXStatusItemPresentation> installedStatusItemPresentation();
// How many subscriptions the last installation holds (workspace, activity, popover state, model).
size_t installedStatusItemSubscriptionCount();
