// TNAppShortcuts: the application's ready-made shortcut, which brings up the main popover, and its two simple intents.
#pragma once

// OpenTonaraIntent shows the main popover, made when it was never made;
// GetGroup gives a fresh entity of the chosen output group, so the result
// is the group as it is now, not the snapshot a shortcut saved; a group
// deleted since (or none given) fails the run with a text naming it. The
// application hands over its main popover at start-up
// (setMainPopoverSource, with updateAppShortcutParameters); until then
// "Open Tonara" does nothing. Both performs run on the main actor.
//
//     TNAppShortcuts::setMainPopoverSource([] { return controller->mainPopover(); });
//     TNAppShortcuts::updateAppShortcutParameters();

#include <functional>
#include <memory>
#include <vector>

#include "OutputGroupAppEntity.h"
#include "platform/AppIntents/AppIntent.h"
#include "platform/AppIntents/AppShortcuts.h"
#include "platform/Concurrency/Async.h"

class TNQXMainPopoverWindow;

struct OpenTonaraIntent {
    static const platform::appintents::IntentDescription& description();
    platform::concurrency::Async<platform::appintents::IntentResult<void>> perform() const;
};

struct GetGroup {
    static const platform::appintents::IntentDescription& description();
    // "Get " and the chosen group's name, or the parameter's title before one is chosen.
    std::string summary() const;
    platform::concurrency::Async<platform::appintents::IntentResult<OutputGroupAppEntity>> perform() const;

    platform::appintents::IntentParameter<OutputGroupAppEntity> group {"Group", std::nullopt};

    // What a run says when the chosen group was deleted: "The output group "Kitchen" no longer exists."
    static std::string missingGroupMessage(const std::string& name);

private:
    static platform::concurrency::Async<platform::appintents::IntentResult<OutputGroupAppEntity>> currentGroup(
        std::optional<OutputGroupAppEntity> chosen);
};

struct TNAppShortcuts {
    // "Open Tonara": spoken or searched as "Open", "Show" or "Launch" and the application's name.
    static std::vector<platform::appintents::AppShortcut> appShortcuts();
    // Offers them to the system.
    static void updateAppShortcutParameters();
    // The main popover, made when it does not exist yet. Main thread.
    using MainPopoverSource = std::function<std::shared_ptr<TNQXMainPopoverWindow>()>;
    static void setMainPopoverSource(MainPopoverSource source);
};
