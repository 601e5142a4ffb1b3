// EffectParameterEntityQuery: saved effect-parameter identifiers back into the parameters of live effects.
#pragma once

// An effect parameter is the effects' own EffectParameterEntity (TNEffectModel.h);
// here Shortcuts learns its type name, title and properties. The query
// suggests nothing: the "Set Effect Parameter" action lists the parameters
// of the effect it is given. Its default is one query for the process.
// Main actor.

#include <vector>

#include "EntityIdentifiers.h"
#include "TNEffectModel.h"
#include "platform/AppIntents/AppEntity.h"
#include "platform/AppIntents/EntityQuery.h"

template<>
struct platform::appintents::AppEntityTraits<EffectParameterEntity> {
    static const TypeDisplayRepresentation& typeDisplayRepresentation();
    // The parameter's name; no subtitle, no image.
    static DisplayRepresentation displayRepresentation(const EffectParameterEntity& entity);
    // "Name", "Value", "Min Value", "Max Value", "Unit".
    static std::vector<EntityProperty> properties(const EffectParameterEntity& entity);
};

class EffectParameterEntityQuery : public platform::appintents::EntityQuery<EffectParameterEntity> {
public:
    // The process's default query, made on first use.
    static EffectParameterEntityQuery& defaultQuery();

    // In the order asked. Each effect is found in the models' source list, or
    // among the effects an application source still holds back (which loads
    // them); each effect found waits for its parameters once, however many
    // identifiers name it; an effect or parameter no longer there gives nothing.
    platform::concurrency::Async<std::vector<EffectParameterEntity>> entities(std::vector<EffectParameterEntityID> identifiers) override;
};
