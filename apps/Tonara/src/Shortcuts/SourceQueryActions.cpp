// SourceQueryActions: the active applications, the two resolvers' passes and the sources' devices without repeats.
#include "SourceQueryActions.h"

#include <algorithm>
#include <memory>

#include "ActionSummary.h"
#include "DeviceSelectionController.h"
#include "ModelConversions.h"
#include "ModelsList.h"
#include "SourceList.h"
#include "TNAppModelSource.h"
#include "TNModelSource.h"
#include "platform/Concurrency/Actor.h"
#include "platform/Foundation/Strings.h"

using platform::appintents::IntentDefinition;
using platform::appintents::IntentResult;
using platform::appintents::ParameterDefinition;
using platform::appintents::SummaryParameter;
using platform::concurrency::Async;
using SourcePtr = std::shared_ptr<TNModelSource>;

namespace {

// The coroutines below that read the models list await this before their first access to it.
Async<void> toMainActor()
{
    co_await platform::concurrency::hopTo(platform::concurrency::MainActor::shared());
}

// Shared by the two actions that take a source. The key must stay equal to the name in their
// SummaryParameter, "source". The type tells one source from a list of them, as in "Source" and
// "[Source]".
ParameterDefinition sourceParameter(std::string type, std::vector<std::string> resolvers)
{
    return ParameterDefinition {
        .key = "source", .title = "Source", .type = std::move(type), .optionsProvider = "SourceOptionsProvider", .resolvers = std::move(resolvers)};
}

// Turns a failed lookup into an empty optional, so a resolver reports "nothing found" as a value
// and not as an error.
Async<std::optional<SourceAppEntity>> entityOf(SourcePtr source)
{
    if (!source)
        co_return std::nullopt;
    SourceAppEntity entity = co_await SourceAppEntity::make(std::move(source));
    co_return entity;
}

// Matches any part of the name regardless of case, and the first hit in list order wins. With
// "Mailbox" listed before "Mail", the text "mail" gives "Mailbox", though the later name is the
// closer match.
SourcePtr firstNamed(const std::vector<SourcePtr>& sources, const std::string& text)
{
    for (const SourcePtr& source : sources) {
        if (platform::foundation::containsCaseInsensitive(source->name(), text))
            return source;
    }
    return nullptr;
}

Async<IntentResult<std::vector<SourceAppEntity>>> activeApplications()
{
    co_await toMainActor();
    std::vector<SourcePtr> active;
    // Copied one by one because the list holds application sources, and a vector of those does not
    // convert to a vector of the base type.
    for (const std::shared_ptr<TNAppModelSource>& source : ModelsList::current()->sourceList()->activeAppSources())
        active.push_back(source);
    std::vector<SourceAppEntity> built = co_await entities(std::move(active));
    co_return IntentResult<std::vector<SourceAppEntity>> {std::move(built)};
}

// Looks among the visible sources first and falls back to the full list, so a visible source wins
// over a hidden one that comes earlier in that list.
Async<std::optional<SourceAppEntity>> sourceWithText(std::string text)
{
    co_await toMainActor();
    const std::shared_ptr<ModelsList> list = ModelsList::current();
    SourcePtr found = firstNamed(list->visibleSources(), text);
    // The source list is touched only once loading has succeeded; before that, a miss among the
    // visible sources is final.
    if (!found && list->successfullyLoaded())
        found = firstNamed(list->sourceList()->sources(), text);
    std::optional<SourceAppEntity> entity = co_await entityOf(std::move(found));
    co_return entity;
}

Async<std::optional<SourceAppEntity>> sourceAtPosition(int64_t number)
{
    co_await toMainActor();
    const std::vector<SourcePtr> visible = ModelsList::current()->visibleSources();
    // Positions count from zero over the visible sources. With three of them, 0 to 2 find a
    // source, while 3 and -1 find none. The sign is tested before the cast, which would turn -1
    // into a huge unsigned number.
    SourcePtr found = number >= 0 && uint64_t(number) < visible.size() ? visible[size_t(number)] : nullptr;
    std::optional<SourceAppEntity> entity = co_await entityOf(std::move(found));
    co_return entity;
}

// Passes the resolved entity on as it is. Its volume, mute and other values date from when it was
// built and are not read again.
Async<IntentResult<SourceAppEntity>> resolvedSource(SourceAppEntity source)
{
    co_await toMainActor();
    co_return IntentResult<SourceAppEntity> {std::move(source)};
}

// Collects the selected devices in order of first appearance. Three sources playing to A, B and A
// give A, B.
Async<IntentResult<std::vector<DeviceAppEntity>>> sourceDevices(std::vector<SourceAppEntity> chosen)
{
    co_await toMainActor();
    std::vector<std::shared_ptr<HDXDevice>> devices;
    for (const SourcePtr& source : models(chosen)) {
        const std::shared_ptr<DeviceSelectionController>& selection = source->deviceSelection();
        // Uses the selected device, not the display device that SourceAppEntity::make() shows, and
        // adds no placeholder. A source without a selection contributes nothing, so the result can
        // be shorter than the input.
        std::shared_ptr<HDXDevice> device = selection ? selection->selectedDevice() : nullptr;
        // Devices are compared by pointer, so only the same device object counts as a repeat.
        if (device && std::find(devices.begin(), devices.end(), device) == devices.end())
            devices.push_back(std::move(device));
    }
    std::vector<DeviceAppEntity> built = co_await entities(std::move(devices));
    co_return IntentResult<std::vector<DeviceAppEntity>> {std::move(built)};
}

} // namespace

const IntentDefinition& GetActiveApplications::definition()
{
    static const auto& definition = *new const IntentDefinition {.description = {"Get Active Applications", {std::string("Get active applications")}}};
    return definition;
}

Async<IntentResult<std::vector<SourceAppEntity>>> GetActiveApplications::perform() const
{
    // Not a coroutine itself, so the returned task does not refer to the action object.
    return activeApplications();
}

Async<std::optional<SourceAppEntity>> StringToSourceResolver::resolve(std::string text) const
{
    return sourceWithText(std::move(text));
}

Async<std::optional<SourceAppEntity>> IntToSourceResolver::resolve(int64_t number) const
{
    return sourceAtPosition(number);
}

const IntentDefinition& GetSource::definition()
{
    // The resolver names stand for the two conversions above: text goes by name, a whole number by
    // position.
    static const auto& definition = *new const IntentDefinition {
        .description = {"Get Source", {std::string("Get "), SummaryParameter {"source"}}},
        .parameters = {sourceParameter("Source", {"String", "Int"})},
    };
    return definition;
}

std::string GetSource::summary() const
{
    // The lambda ignores the parameter name because the summary has only one. A second parameter
    // would have to be told apart here.
    return platform::appintents::summaryText(definition().description, [this](const std::string&) { return shownValue(source); });
}

Async<IntentResult<SourceAppEntity>> GetSource::perform() const
{
    // Shortcuts always resolves the parameter before it runs the action.
    return resolvedSource(source.value.value_or(SourceAppEntity {}));
}

const IntentDefinition& GetSourceDevice::definition()
{
    // Takes a list of sources and names no resolvers, unlike GetSource.
    static const auto& definition = *new const IntentDefinition {
        .description = {"Get Source Device", {std::string("Get "), SummaryParameter {"source"}, std::string("'s device")}},
        .parameters = {sourceParameter("[Source]", {})},
        .intentClassName = "GetSourceDeviceIntent",
    };
    return definition;
}

std::string GetSourceDevice::summary() const
{
    return platform::appintents::summaryText(definition().description, [this](const std::string&) { return shownValue(source); });
}

Async<IntentResult<std::vector<DeviceAppEntity>>> GetSourceDevice::perform() const
{
    // An unset parameter counts as an empty list and gives an empty result, not an error.
    return sourceDevices(source.value.value_or(std::vector<SourceAppEntity> {}));
}
