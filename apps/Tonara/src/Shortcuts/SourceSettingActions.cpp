// SourceSettingActions: the source setters' definitions and their walk over the chosen sources.
#include "SourceSettingActions.h"

#include <cmath>
#include <memory>

#include "ActionSummary.h"
#include "DeviceOptionsProvider.h"
#include "DeviceSelectionController.h"
#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXDevice+TNDeviceConnection.h"
#include "HDXDevice.h"
#include "ModelConversions.h"
#include "TNModelSource.h"
#include "VolumeController.h"
#include "platform/Concurrency/Actor.h"

using platform::appintents::IntentDefinition;
using platform::appintents::IntentItemCollection;
using platform::appintents::IntentResult;
using platform::appintents::ParameterControl;
using platform::appintents::ParameterDefinition;
using platform::appintents::ParameterRange;
using platform::appintents::SummaryCase;
using platform::appintents::SummaryParameter;
using platform::appintents::SummaryPart;
using platform::appintents::SummarySwitch;
using platform::concurrency::Async;
using SourcePtr = std::shared_ptr<TNModelSource>;

namespace {

Async<void> toMainActor()
{
    co_await platform::concurrency::hopTo(platform::concurrency::MainActor::shared());
}

// The live source of an entity, or the action's end at the first one that has gone.
SourcePtr existingSource(const SourceAppEntity& entity)
{
    platform::Result<SourcePtr> found = requireSource(entity.id);
    if (!found)
        throw TNTextFailure(found.error().message);
    return *found;
}

ParameterDefinition operationParameter(std::string type)
{
    return ParameterDefinition {.key = "operation", .title = "Operation", .type = std::move(type), .defaultValue = "set"};
}

ParameterDefinition sourceList(std::optional<std::string> provider)
{
    return ParameterDefinition {.key = "source", .title = "Source", .type = "[Source]", .optionsProvider = std::move(provider)};
}

ParameterDefinition switchParameter(std::string key, std::string title, std::string whenTrue, std::string whenFalse)
{
    return ParameterDefinition {.key = std::move(key), .title = std::move(title), .type = "Boolean",
        .booleanDisplayNames = std::pair {std::move(whenTrue), std::move(whenFalse)}};
}

ParameterDefinition percentSlider(std::string key, std::string title)
{
    return ParameterDefinition {.key = std::move(key), .title = std::move(title), .type = "Double", .defaultValue = "100",
        .control = ParameterControl::Slider, .range = ParameterRange {0, 100}};
}

// "<operation> <source>'s <what> to <value>" when setting, "<operation> <source>'s <what> <otherwise>" when toggling.
std::pair<std::vector<SummaryPart>, SummarySwitch> setOrToggleSummary(const std::string& what, const std::string& valueKey,
    const std::string& toggled)
{
    std::vector<SummaryPart> toggling {SummaryParameter {"operation"}, std::string(" "), SummaryParameter {"source"}, "'s " + toggled};
    std::vector<SummaryPart> setting {
        SummaryParameter {"operation"}, std::string(" "), SummaryParameter {"source"}, "'s " + what + " to ", SummaryParameter {valueKey}};
    return {std::move(toggling), SummarySwitch {"operation", {SummaryCase {{"set"}, std::move(setting)}}}};
}

std::optional<std::string> operationRaw(const platform::appintents::IntentParameter<OperationAppEnum>& operation)
{
    return operation.value ? std::optional(platform::appintents::AppEnum<OperationAppEnum>::rawValue(*operation.value)) : std::nullopt;
}

Async<IntentResult<void>> setVolumes(VolumeOperationEnum operation, SourceEntities chosen, double volume, double percent)
{
    co_await toMainActor();
    for (const SourceAppEntity& entity : chosen) {
        const std::shared_ptr<VolumeController> controller = existingSource(entity)->volumeController();
        controller->setVolume(SetSourceVolume::requestedVolume(operation, controller->volume(), controller->rangeMax(), volume, percent));
    }
    co_return IntentResult<void> {};
}

Async<IntentResult<void>> setMutes(OperationAppEnum operation, std::optional<bool> mute, SourceEntities chosen, std::optional<double> duration)
{
    co_await toMainActor();
    for (const SourceAppEntity& entity : chosen) {
        const std::shared_ptr<VolumeController> controller = existingSource(entity)->volumeController();
        const bool target = operation == OperationAppEnum::toggle ? !controller->muted() : mute.value_or(false);
        // The user-set path asks first under VoiceOver and mutes later only when the user agrees.
        controller->setUserSetMuted(target);
        if (duration && controller->muted())
            controller->muteTimer()->start(*duration);
    }
    co_return IntentResult<void> {};
}

// The connected device an entity names; a device that has gone is the action's failure.
std::shared_ptr<HDXDevice> connectedDevice(const DeviceAppEntity& entity)
{
    std::shared_ptr<HDXDevice> device = entity.model();
    const std::shared_ptr<HDXDevice> placeholder = dummySystemOutput();
    if (device == placeholder && entity.id.reference != DeviceAppEntity(*placeholder).id.reference)
        throw TNTextFailure(deviceNoLongerAvailableMessage(entity.name));
    return device;
}

Async<IntentResult<void>> setDevices(SourceEntities chosen, std::optional<DeviceAppEntity> asked)
{
    co_await toMainActor();
    const std::shared_ptr<HDXDevice> device = asked ? connectedDevice(*asked) : dummySystemOutput();
    for (const SourceAppEntity& entity : chosen) {
        const SourcePtr source = existingSource(entity);
        if (const std::shared_ptr<DeviceSelectionController> selection = source->deviceSelection()) {
            DeviceSelectionController::DeviceSet only;
            only.insert(device);
            co_await selection->userSetSelectedDevices(std::move(only));
        }
        co_await toMainActor();
    }
    co_return IntentResult<void> {};
}

Async<IntentItemCollection<DeviceAppEntity>> sourceDeviceOptions(std::optional<SourceEntities> chosen)
{
    co_await toMainActor();
    if (!chosen || chosen->empty())
        co_return IntentItemCollection<DeviceAppEntity> {};
    const SourcePtr first = chosen->front().model();
    if (!first || !first->deviceSelection())
        co_return IntentItemCollection<DeviceAppEntity> {};
    IntentItemCollection<DeviceAppEntity> offered = co_await deviceSelectionOptions(first->deviceSelection());
    co_return offered;
}

Async<IntentResult<void>> setBoosts(OperationAppEnum operation, std::optional<bool> boost, SourceEntities chosen)
{
    co_await toMainActor();
    for (const SourceAppEntity& entity : chosen) {
        const SourcePtr source = existingSource(entity);
        source->setBoost(operation == OperationAppEnum::toggle ? !source->boost() : boost.value_or(false));
    }
    co_return IntentResult<void> {};
}

Async<IntentResult<void>> setMeterings(OperationAppEnum operation, std::optional<bool> metering, SourceEntities chosen)
{
    co_await toMainActor();
    for (const SourceAppEntity& entity : chosen) {
        const SourcePtr source = existingSource(entity);
        const bool on = operation == OperationAppEnum::toggle ? source->meterActivationStrategy() == TNMeterActivationStrategy::disabled
                                                              : metering.value_or(false);
        source->setMeterActivationStrategy(on ? SetMetering::enabledStrategy(*source) : TNMeterActivationStrategy::disabled);
        // The meter follows the strategy only once its observers are armed again; a bootstrapping source arms nothing.
        source->setupObservers();
    }
    co_return IntentResult<void> {};
}

} // namespace

const IntentDefinition& SetSourceVolume::definition()
{
    static const auto& definition = *new const IntentDefinition {
        .description = {"Set Source Volume",
            {SummaryParameter {"operation"}, std::string(" "), SummaryParameter {"source"}, std::string("'s volume to "), SummaryParameter {"volume"}}},
        .summarySwitch = SummarySwitch {"operation",
            {{{"increase", "decrease"},
                {SummaryParameter {"operation"}, std::string(" "), SummaryParameter {"source"}, std::string("'s volume by "),
                    SummaryParameter {"percent"}}}}},
        .parameters = {operationParameter("Volume Change"), sourceList("SourceOptionsProvider"), percentSlider("volume", "Volume"),
            percentSlider("percent", "Percent")},
        .intentClassName = "SetSourceVolumeIntent",
    };
    return definition;
}

std::string SetSourceVolume::summary() const
{
    const std::optional<std::string> chosen
        = operation.value ? std::optional(platform::appintents::AppEnum<VolumeOperationEnum>::rawValue(*operation.value)) : std::nullopt;
    return platform::appintents::summaryText(definition(), chosen, [this](const std::string& key) {
        if (key == "operation")
            return shownValue(operation);
        if (key == "source")
            return shownValue(source);
        return shownValue(key == "volume" ? volume : percent);
    });
}

double SetSourceVolume::requestedVolume(VolumeOperationEnum operation, double current, double rangeTop, double volume, double percent)
{
    switch (operation) {
    case VolumeOperationEnum::increase:
        return current + std::round(percent) / 100;
    case VolumeOperationEnum::decrease:
        return current - std::round(percent) / 100;
    case VolumeOperationEnum::set:
        break;
    }
    return std::round(rangeTop * volume) / 100;
}

Async<IntentResult<void>> SetSourceVolume::perform() const
{
    return setVolumes(operation.value.value_or(VolumeOperationEnum::set), source.value.value_or(SourceEntities {}), volume.value.value_or(100),
        percent.value.value_or(100));
}

const IntentDefinition& SetSourceMute::definition()
{
    static const auto& definition = *[] {
        auto [toggling, setting] = setOrToggleSummary("status", "mute", "mute status.");
        return new const IntentDefinition {
            .description = {"Set Source Mute", std::move(toggling)},
            .summarySwitch = std::move(setting),
            .parameters = {operationParameter("Operation"), switchParameter("mute", "Mute", "Muted", "Unmuted"), sourceList("SourceOptionsProvider"),
                ParameterDefinition {.key = "duration", .title = "Duration", .type = "Double", .optional = true, .control = ParameterControl::Stepper}},
            .intentClassName = "SetSourceMuteIntent",
        };
    }();
    return definition;
}

std::string SetSourceMute::summary() const
{
    return platform::appintents::summaryText(definition(), operationRaw(operation), [this](const std::string& key) {
        if (key == "operation")
            return shownValue(operation);
        if (key == "source")
            return shownValue(source);
        return shownValue(mute, definition().parameter(key));
    });
}

Async<IntentResult<void>> SetSourceMute::perform() const
{
    return setMutes(operation.value.value_or(OperationAppEnum::set), mute.value, source.value.value_or(SourceEntities {}), duration.value);
}

std::string deviceNoLongerAvailableMessage(const std::string& deviceName)
{
    return "The device \u201c" + deviceName + "\u201d is no longer available.";
}

Async<IntentItemCollection<DeviceAppEntity>> SetSourceDevice::DeviceOptionsProvider::results() const
{
    return sourceDeviceOptions(source);
}

const IntentDefinition& SetSourceDevice::definition()
{
    static const auto& definition = *new const IntentDefinition {
        .description = {"Set Source Device",
            {std::string("Set "), SummaryParameter {"source"}, std::string("'s device to "), SummaryParameter {"device"}}},
        .parameters = {sourceList(std::nullopt),
            ParameterDefinition {
                .key = "device", .title = "Device", .type = "Device", .optionsProvider = "SetSourceDevice.DeviceOptionsProvider", .dependsOn = "source"}},
        .intentClassName = "SetSourceDeviceIntent",
    };
    return definition;
}

std::string SetSourceDevice::summary() const
{
    return platform::appintents::summaryText(
        definition().description, [this](const std::string& key) { return key == "source" ? shownValue(source) : shownValue(device); });
}

Async<IntentResult<void>> SetSourceDevice::perform() const
{
    return setDevices(source.value.value_or(SourceEntities {}), device.value);
}

const IntentDefinition& SetDerazUzode::definition()
{
    static const auto& definition = *[] {
        auto [toggling, setting] = setOrToggleSummary("Deraz Uzode", "boost", "Deraz Uzode status.");
        return new const IntentDefinition {
            .description = {"Set Deraz Uzode", std::move(toggling)},
            .summarySwitch = std::move(setting),
            .parameters = {operationParameter("Operation"), switchParameter("boost", "Deraz Uzode", "Active", "Inactive"),
                sourceList("SourceOptionsProvider")},
            .intentClassName = "SetDerazUzodeIntent",
        };
    }();
    return definition;
}

std::string SetDerazUzode::summary() const
{
    return platform::appintents::summaryText(definition(), operationRaw(operation), [this](const std::string& key) {
        if (key == "operation")
            return shownValue(operation);
        if (key == "source")
            return shownValue(source);
        return shownValue(boost, definition().parameter(key));
    });
}

bool SetDerazUzode::offers(const TNModelSource& source)
{
    return source.hasBoost;
}

Async<IntentResult<void>> SetDerazUzode::perform() const
{
    return setBoosts(operation.value.value_or(OperationAppEnum::set), boost.value, source.value.value_or(SourceEntities {}));
}

const IntentDefinition& SetMetering::definition()
{
    static const auto& definition = *[] {
        auto [toggling, setting] = setOrToggleSummary("metering", "metering", "metering bypass.");
        return new const IntentDefinition {
            .description = {"Set Metering", std::move(toggling)},
            .summarySwitch = std::move(setting),
            .parameters = {sourceList("SourceOptionsProvider"), operationParameter("Operation"),
                switchParameter("metering", "Metering", "Active", "Inactive")},
            .intentClassName = "SetMeteringIntent",
        };
    }();
    return definition;
}

std::string SetMetering::summary() const
{
    return platform::appintents::summaryText(definition(), operationRaw(operation), [this](const std::string& key) {
        if (key == "operation")
            return shownValue(operation);
        if (key == "source")
            return shownValue(source);
        return shownValue(metering, definition().parameter(key));
    });
}

TNMeterActivationStrategy SetMetering::enabledStrategy(const TNModelSource& source)
{
    return source.isInputSource() ? TNMeterActivationStrategy::passive : TNMeterActivationStrategy::alwaysActive;
}

Async<IntentResult<void>> SetMetering::perform() const
{
    return setMeterings(operation.value.value_or(OperationAppEnum::set), metering.value, source.value.value_or(SourceEntities {}));
}
