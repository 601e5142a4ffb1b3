// TNAppShortcuts: the shortcut's phrases, the popover shown on request, and the output group read afresh.
#include "TNAppShortcuts.h"

#include <string>

#include "HDXDevice+TNDeviceConnection.h"
#include "TNAudioImmediateDispatch.h"
#include "TNOutputGroup.h"
#include "TNOutputGroupList.h"
#include "TNQXMainPopoverWindow.h"
#include "platform/Concurrency/Actor.h"

using platform::appintents::AppShortcut;
using platform::appintents::IntentDescription;
using platform::appintents::IntentResult;
using platform::appintents::kApplicationNameToken;
using platform::appintents::SummaryParameter;
using platform::concurrency::Async;

namespace {

TNAppShortcuts::MainPopoverSource& mainPopoverSource()
{
    static auto& source = *new TNAppShortcuts::MainPopoverSource;
    return source;
}

Async<void> openTonara()
{
    const OpenTonaraIntent intent;
    const IntentResult<void> result = co_await intent.perform();
    (void)result;
}

} // namespace

const IntentDescription& OpenTonaraIntent::description()
{
    static const auto& description = *new const IntentDescription {"Open Tonara", {}};
    return description;
}

Async<IntentResult<void>> OpenTonaraIntent::perform() const
{
    co_await platform::concurrency::hopTo(platform::concurrency::MainActor::shared());
    if (const TNAppShortcuts::MainPopoverSource& source = mainPopoverSource()) {
        if (const std::shared_ptr<TNQXMainPopoverWindow> popover = source())
            popover->show(true);
    }
    co_return IntentResult<void> {};
}

const IntentDescription& GetGroup::description()
{
    static const auto& description = *new const IntentDescription {"Get Output Group", {std::string("Get "), SummaryParameter {"group"}}};
    return description;
}

std::string GetGroup::summary() const
{
    return platform::appintents::summaryText(description(), [this](const std::string&) {
        return group.value ? group.value->displayString : group.title;
    });
}

Async<IntentResult<OutputGroupAppEntity>> GetGroup::perform() const
{
    // The task may outlive the intent: it keeps a copy of the chosen group.
    return currentGroup(group.value);
}

std::string GetGroup::missingGroupMessage(const std::string& name)
{
    return "The output group \"" + name + "\" no longer exists.";
}

Async<IntentResult<OutputGroupAppEntity>> GetGroup::currentGroup(std::optional<OutputGroupAppEntity> chosen)
{
    co_await platform::concurrency::hopTo(platform::concurrency::MainActor::shared());
    // Looked up here, on the main thread, without waiting on the main queue from it.
    const std::shared_ptr<TNOutputGroup> live = chosen ? TNOutputGroupList::shared()->groupWithUUID(chosen->id) : nullptr;
    // A deleted group is an error the shortcut stops at, never the empty group passed on as if found.
    if (!live)
        throw TNTextFailure(missingGroupMessage(chosen ? chosen->displayString : std::string("(none)")));
    co_return IntentResult<OutputGroupAppEntity> {OutputGroupAppEntity(*live)};
}

std::vector<AppShortcut> TNAppShortcuts::appShortcuts()
{
    const std::string token(kApplicationNameToken);
    return {AppShortcut {OpenTonaraIntent::description().title, {"Open " + token, "Show " + token, "Launch " + token}, "Open Tonara",
        "speaker.wave.2", openTonara}};
}

void TNAppShortcuts::updateAppShortcutParameters()
{
    platform::appintents::AppShortcutsCenter::shared().updateAppShortcutParameters(appShortcuts());
}

void TNAppShortcuts::setMainPopoverSource(MainPopoverSource source)
{
    mainPopoverSource() = std::move(source);
}
