// EffectAppEntity: one effect of a source's chain as Shortcuts sees it: its name, on state, matching preset and parameters.
#pragma once

// Built on the main actor from a live effect; afterwards a value. A saved
// identifier finds its effect through the owning source (by uid, then by
// kind and name, then by preset group and name, within that source only),
// and an identifier whose source is gone by the effect's uid in every
// source. model() never fails: where nothing matches it gives a fresh
// effect that belongs to no source, so what is done to it reaches nothing.
//
//     EffectAppEntity entity = co_await EffectAppEntity::make(effect);
//     std::shared_ptr<TNEffectModel> live = entity.model();

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "EntityIdentifiers.h"
#include "PresetAppEntity.h"
#include "TNEffectModel.h"
#include "platform/AppIntents/AppEntity.h"
#include "platform/Concurrency/Async.h"

class ModelsList;

struct EffectAppEntity {
    using ID = EffectAppEntityID;
    using ModelType = TNEffectModel;

    // On the main actor: waits for the effect's parameters first.
    static platform::concurrency::Async<EffectAppEntity> make(std::shared_ptr<TNEffectModel> effect);

    static const platform::appintents::TypeDisplayRepresentation& typeDisplayRepresentation();
    // The name; no subtitle, no image.
    platform::appintents::DisplayRepresentation displayRepresentation() const;
    // "Enabled", "Preset" (null without one), "Parameters".
    std::vector<platform::appintents::EntityProperty> properties() const;
    // Any thread; runs on the main queue.
    std::shared_ptr<TNEffectModel> model() const;

    ID id;
    std::string name;
    bool enabled = false;
    // The preset whose settings are the effect's now, if any.
    std::optional<PresetAppEntity> preset;
    std::vector<EffectParameterEntity> parameters;
};

// The live effect an identifier names in `models`, or none. Main thread (held-back effects are loaded on the way).
std::shared_ptr<TNEffectModel> findEffect(const EffectAppEntityID& id, const ModelsList& models);
