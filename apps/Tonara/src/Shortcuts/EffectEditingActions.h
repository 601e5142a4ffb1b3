// EffectEditingActions: the actions that reach into single effects: set one parameter, apply a preset to every effect
// of a kind on chosen sources, and show, hide or toggle effect editors (with the older single-effect form).
#pragma once

// Main actor. An effect's kind is its node descriptor's uid. A preset known
// only by its name (saved by an older release) is looked up by that name in
// each target's own group, user presets first, then built-in, then factory
// ones; the 10-band equaliser's "Flat (Off)" is its "Off (Flat)". When any
// target lacks the name the action fails before it changes anything. The
// first editor a window action shows closes the other unpinned editors
// through the main popover; later ones of the same run open beside it.
//
//     SetSourceEffectPreset intent;
//     intent.source.value = {musicEntity, podcastsEntity};
//     intent.effect.value = equaliserEntity;
//     intent.preset.value = warmEntity;
//     co_await intent.perform();   // every equaliser of both sources takes "Warm"

#include <optional>
#include <string>
#include <vector>

#include "EffectAppEntity.h"
#include "PresetAppEntity.h"
#include "SourceAppEntity.h"
#include "TNEffectModel.h"
#include "platform/AppIntents/AppEnum.h"
#include "platform/AppIntents/AppIntent.h"
#include "platform/AppIntents/IntentDefinition.h"
#include "platform/AppIntents/IntentItemCollection.h"
#include "platform/Concurrency/Async.h"

class TNPreset;

// "Unable to apply preset with name “Warm”", without a full stop.
std::string unableToApplyPresetMessage(const std::string& presetName);

struct SetEffectParameter {
    // The chosen effect's parameters in its node's order, after they loaded; none before an effect is chosen.
    struct EffectParameterProvider {
        std::optional<EffectAppEntity> effect;
        platform::concurrency::Async<std::vector<EffectParameterEntity>> results() const;
    };

    static const platform::appintents::IntentDefinition& definition();
    std::string summary() const;
    platform::concurrency::Async<platform::appintents::IntentResult<void>> perform() const;
    // `value` held to the parameter's bounds, the lower one first, so a minimum above the maximum gives the maximum.
    static double clamped(double value, const EffectParameterEntity& parameter);
    EffectParameterProvider parameterOptions() const { return EffectParameterProvider {effect.value}; }

    platform::appintents::IntentParameter<EffectAppEntity> effect {"Effect", std::nullopt};
    platform::appintents::IntentParameter<EffectParameterEntity> parameter {"Parameter", std::nullopt};
    platform::appintents::IntentParameter<double> value {"Value", std::nullopt};
};

struct SetSourceEffectPreset {
    // The first effect of each kind among the chosen sources (or every source), flat.
    struct EffectOptionsProvider {
        std::optional<std::vector<SourceAppEntity>> source;
        platform::concurrency::Async<std::vector<EffectAppEntity>> results() const;
    };
    // The chosen effect's group: "Built-In Presets", "Factory Presets", "User Presets", each only when it has any.
    struct PresetOptionsProvider {
        std::optional<EffectAppEntity> effect;
        platform::concurrency::Async<platform::appintents::IntentItemCollection<PresetAppEntity>> results() const;
    };

    static const platform::appintents::IntentDefinition& definition();
    std::string summary() const;
    platform::concurrency::Async<platform::appintents::IntentResult<void>> perform() const;
    // The preset a name-only preset stands for in `target`'s group, or none.
    static std::shared_ptr<TNPreset> namedPreset(const std::string& name, TNEffectModel& target);
    EffectOptionsProvider effectOptions() const { return EffectOptionsProvider {source.value}; }
    PresetOptionsProvider presetOptions() const { return PresetOptionsProvider {effect.value}; }

    platform::appintents::IntentParameter<std::vector<SourceAppEntity>> source {"Source", std::nullopt};
    platform::appintents::IntentParameter<EffectAppEntity> effect {"Effect", std::nullopt};
    platform::appintents::IntentParameter<PresetAppEntity> preset {"Preset", std::nullopt};
};

struct SetEffectWindowVisible {
    enum class ShowHideType { show, hide, toggle };

    // The effects with an editor of the chosen sources (or every source), one section per source that has any.
    struct EffectOptionsProvider {
        std::optional<std::vector<SourceAppEntity>> source;
        platform::concurrency::Async<platform::appintents::IntentItemCollection<EffectAppEntity>> results() const;
    };

    static const platform::appintents::IntentDefinition& definition();
    std::string summary() const;
    // `source` only narrows the choices; an effect without an editor, or gone, is passed over.
    platform::concurrency::Async<platform::appintents::IntentResult<void>> perform() const;
    EffectOptionsProvider effectOptions() const { return EffectOptionsProvider {source.value}; }

    platform::appintents::IntentParameter<ShowHideType> action {"Action", ShowHideType::show};
    platform::appintents::IntentParameter<std::vector<SourceAppEntity>> source {"Source", std::nullopt};
    platform::appintents::IntentParameter<std::vector<EffectAppEntity>> effect {"Effect", std::nullopt};
};

template<>
struct platform::appintents::AppEnumDefinition<SetEffectWindowVisible::ShowHideType> {
    static constexpr const char* typeName = "Action";
    static constexpr std::array<AppEnumCase<SetEffectWindowVisible::ShowHideType>, 3> cases {{
        {SetEffectWindowVisible::ShowHideType::show, "show", "Show"},
        {SetEffectWindowVisible::ShowHideType::hide, "hide", "Hide"},
        {SetEffectWindowVisible::ShowHideType::toggle, "toggle", "Toggle"},
    }};
};

// The older single-effect form, kept for saved shortcuts: it runs SetEffectWindowVisible.
struct SetEffectWindowVisibleDeprecated {
    // As SetEffectWindowVisible's, over the one chosen source.
    struct EffectOptionsProvider {
        std::optional<SourceAppEntity> source;
        platform::concurrency::Async<platform::appintents::IntentItemCollection<EffectAppEntity>> results() const;
    };

    static const platform::appintents::IntentDefinition& definition();
    std::string summary() const;
    platform::concurrency::Async<platform::appintents::IntentResult<void>> perform() const;
    EffectOptionsProvider effectOptions() const { return EffectOptionsProvider {source.value}; }

    platform::appintents::IntentParameter<bool> showing {"Showing", true};
    platform::appintents::IntentParameter<SourceAppEntity> source {"Source", std::nullopt};
    platform::appintents::IntentParameter<EffectAppEntity> effect {"Effect", std::nullopt};
};
