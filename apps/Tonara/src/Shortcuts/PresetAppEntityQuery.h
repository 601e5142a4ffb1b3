// PresetAppEntityQuery: saved preset identifiers back into entities; it suggests nothing (the actions list presets themselves).
#pragma once

// Main actor.

#include <vector>

#include "PresetAppEntity.h"
#include "platform/AppIntents/EntityQuery.h"

class PresetAppEntityQuery : public platform::appintents::EntityQuery<PresetAppEntity> {
public:
    // In the order asked. An identifier whose group exists but holds no preset
    // of its UUID or name is left out; one whose group is not registered
    // always gives an entity (of a new preset with its name when no group
    // holds its UUID). Entities carry their preset's identifier of now.
    platform::concurrency::Async<std::vector<PresetAppEntity>> entities(std::vector<PresetAppEntityID> identifiers) override;
};
