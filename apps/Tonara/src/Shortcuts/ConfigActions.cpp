// ConfigActions: a Vedid Uvazod found, refused or handed to the application's loader.
#include "ConfigActions.h"

#include "ActionSummary.h"
#include "HDXDevice+TNDeviceConnection.h"
#include "ModelConversions.h"
#include "TNPreset.h"
#include "TNPresetGroup.h"
#include "TNPresetGroupList.h"
#include "TNQuickConfig.h"
#include "platform/Concurrency/Actor.h"

using platform::appintents::IntentDefinition;
using platform::appintents::IntentResult;
using platform::appintents::ParameterDefinition;
using platform::appintents::SummaryParameter;
using platform::concurrency::Async;

namespace {

// Created on first use and never destroyed, so it can be called during static initialization and
// at exit. It starts as an empty function and has no lock: setQuickConfigLoader() writes it and
// loadConfig() reads it, both on the main thread.
SetConfig::Loader& loaderSlot()
{
    static auto& loader = *new SetConfig::Loader;
    return loader;
}

Async<void> toMainActor()
{
    co_await platform::concurrency::hopTo(platform::concurrency::MainActor::shared());
}

// The text is taken by value so that the coroutine owns it across the hop; a reference could
// dangle once resolve() has returned.
Async<std::optional<PresetAppEntity>> quickConfigNamed(std::string text)
{
    co_await toMainActor();
    const std::shared_ptr<TNPreset> found = TNPresetGroupList::quickConfigs()->presetNamed(text, nullptr);
    if (!found)
        co_return std::nullopt;
    co_return PresetAppEntity(*found);
}

Async<IntentResult<void>> loadConfig(std::optional<PresetAppEntity> chosen)
{
    co_await toMainActor();
    // No choice, a null model and a preset of another kind all end as a null pointer here, so one
    // test refuses all three.
    const std::shared_ptr<TNQuickConfig> config = chosen ? std::dynamic_pointer_cast<TNQuickConfig>(chosen->model()) : nullptr;
    if (!config)
        throw TNTextFailure(kInvalidConfig);
    // An empty loader tests false, and the action then completes without loading. The refusal
    // above comes first, so a wrong preset fails even when no loader is installed.
    if (const SetConfig::Loader& loader = loaderSlot())
        loader(config);
    co_return IntentResult<void> {};
}

Async<std::vector<PresetAppEntity>> groupPresets(std::shared_ptr<TNPresetGroup> group)
{
    co_await toMainActor();
    // The pointers are copied out before the next suspension, so the group's own list is not being
    // walked while presetEntities() runs. A null group gives an empty list.
    std::vector<std::shared_ptr<TNPreset>> presets;
    if (group) {
        for (const std::shared_ptr<TNPreset>& preset : group->presets())
            presets.push_back(preset);
    }
    std::vector<PresetAppEntity> built = co_await presetEntities(std::move(presets));
    co_return built;
}

} // namespace

Async<std::optional<PresetAppEntity>> StringToQuickConfigResolver::resolve(std::string text) const
{
    return quickConfigNamed(std::move(text));
}

const IntentDefinition& SetConfig::definition()
{
    static const auto& definition = *new const IntentDefinition {
        .description = {"Set Vedid Uvazod", {std::string("Set "), SummaryParameter {"config"}}},
        .parameters = {ParameterDefinition {
            .key = "config", .title = "Config", .type = "Preset", .optionsProvider = "ConfigOptions", .resolvers = {"String"}}},
    };
    return definition;
}

std::string SetConfig::summary() const
{
    // The key is ignored because config is the only parameter in the summary.
    return platform::appintents::summaryText(definition().description, [this](const std::string&) { return shownValue(config); });
}

// Not a coroutine itself: it hands a copy of the value to loadConfig(), so the running task never
// refers to this action, which may be gone by then.
Async<IntentResult<void>> SetConfig::perform() const
{
    return loadConfig(config.value);
}

SetConfig::ConfigOptions SetConfig::configOptions()
{
    return ConfigOptions {TNPresetGroupList::quickConfigs()};
}

Async<std::vector<PresetAppEntity>> SetConfig::ConfigOptions::results() const
{
    return groupPresets(presetGroup);
}

void SetConfig::setQuickConfigLoader(Loader loader)
{
    loaderSlot() = std::move(loader);
}
