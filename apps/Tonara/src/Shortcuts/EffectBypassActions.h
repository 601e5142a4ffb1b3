// EffectBypassActions: the actions that read the effects of sources and switch effects between active and bypassed,
// one by one or a source's whole chain at once.
#pragma once

// Two bypass notions meet here: an effect's own `enabled`, which the
// single-effect actions write in the inverse sense (bypassed true turns the
// effect off), and a source's bypass-all flag `disableEffects`, which
// SetAllEffectsBypass writes in the same sense. Main actor, except
// GetEffect, which hands its entities back as they came. Only
// SetAllEffectsBypass fails, at a source that has gone; the others reach a
// vanished source or effect through a detached model and change nothing.
//
//     SetAllEffectsBypass intent;
//     intent.bypassed.value = true;
//     intent.source.value = {musicEntity};
//     co_await intent.perform();   // Music's chain bypassed, its badge recomputed, the change committed

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "EffectAppEntity.h"
#include "OperationEnums.h"
#include "SourceAppEntity.h"
#include "platform/AppIntents/AppIntent.h"
#include "platform/AppIntents/IntentDefinition.h"
#include "platform/AppIntents/IntentItemCollection.h"
#include "platform/Concurrency/Async.h"

class TNEffectModel;
class TNModelSource;

using EffectEntities = std::vector<EffectAppEntity>;

// The sources an effect picker works over: the chosen ones when the action has any value for its sources, else every
// source of a models list that loaded, else none. Main thread.
std::vector<std::shared_ptr<TNModelSource>> pickerSources(const std::optional<std::vector<SourceAppEntity>>& chosen);
// One section per source with an effect the filter keeps, titled with the source's name, its kept effects in chain
// order (held-back effects loaded first). Main actor.
platform::concurrency::Async<platform::appintents::IntentItemCollection<EffectAppEntity>> effectSections(
    std::vector<std::shared_ptr<TNModelSource>> sources, std::function<bool(const TNEffectModel&)> keeps);

struct GetEffect {
    static const platform::appintents::IntentDefinition& definition();
    std::string summary() const;
    // The chosen entities unchanged, repeats kept, without a lookup.
    platform::concurrency::Async<platform::appintents::IntentResult<EffectEntities>> perform() const;

    platform::appintents::IntentParameter<EffectEntities> effect {"Effect", std::nullopt};
};

struct GetSourceEffects {
    static const platform::appintents::IntentDefinition& definition();
    std::string summary() const;
    // Every chosen source's chain in order, one source after another, held-back effects loaded first.
    platform::concurrency::Async<platform::appintents::IntentResult<EffectEntities>> perform() const;

    platform::appintents::IntentParameter<std::vector<SourceAppEntity>> source {"Source", std::nullopt};
};

struct SetEffectBypass {
    static const platform::appintents::IntentDefinition& definition();
    std::string summary() const;
    // Each effect in turn: toggled, or enabled set to the inverse of `bypassed`; an effect listed twice is met twice.
    platform::concurrency::Async<platform::appintents::IntentResult<void>> perform() const;

    platform::appintents::IntentParameter<OperationAppEnum> operation {"Operation", OperationAppEnum::set};
    platform::appintents::IntentParameter<EffectEntities> effect {"Effect", std::nullopt};
    platform::appintents::IntentParameter<bool> bypassed {"Bypassed", std::nullopt};
};

struct SetAllEffectsBypass {
    static const platform::appintents::IntentDefinition& definition();
    std::string summary() const;
    // Each source in turn: its bypass-all flag toggled or set, its badge recomputed and the source committed, also
    // when the flag already was as asked.
    platform::concurrency::Async<platform::appintents::IntentResult<void>> perform() const;

    platform::appintents::IntentParameter<OperationAppEnum> operation {"Operation", OperationAppEnum::set};
    platform::appintents::IntentParameter<bool> bypassed {"Bypassed", std::nullopt};
    platform::appintents::IntentParameter<std::vector<SourceAppEntity>> source {"Source", std::nullopt};
};

struct SetSourceEffectBypass {
    // The effects of the chosen sources (or of every source), one section per source that has any.
    struct EffectOptionsProvider {
        std::optional<std::vector<SourceAppEntity>> source;
        platform::concurrency::Async<platform::appintents::IntentItemCollection<EffectAppEntity>> results() const;
    };

    static const platform::appintents::IntentDefinition& definition();
    std::string summary() const;
    // As SetEffectBypass: `source` only narrows the choices, an effect of another source is changed all the same.
    platform::concurrency::Async<platform::appintents::IntentResult<void>> perform() const;
    EffectOptionsProvider effectOptions() const { return EffectOptionsProvider {source.value}; }

    platform::appintents::IntentParameter<OperationAppEnum> operation {"Operation", OperationAppEnum::set};
    platform::appintents::IntentParameter<std::vector<SourceAppEntity>> source {"Source", std::nullopt};
    platform::appintents::IntentParameter<EffectEntities> effect {"Effect", std::nullopt};
    platform::appintents::IntentParameter<bool> bypassed {"Bypassed", std::nullopt};
};
