// EffectAppEntityQuery: saved effect identifiers back into entities, and the effects a parameter offers, by source.
#pragma once

// Main actor: each call hops there and builds its entities one after another.

#include <vector>

#include "EffectAppEntity.h"
#include "platform/AppIntents/EntityQuery.h"
#include "platform/AppIntents/IntentItemCollection.h"

class EffectAppEntityQuery : public platform::appintents::EntityQuery<EffectAppEntity> {
public:
    // In the order asked, leaving out identifiers that find no effect; each
    // entity carries exactly the identifier it was asked for.
    platform::concurrency::Async<std::vector<EffectAppEntity>> entities(std::vector<EffectAppEntityID> identifiers) override;
};

// The effects of the system output, then of every favourite application
// that can host effects, in list order: one section per source, titled with
// its name, its effects in chain order; a source without effects has none.
struct AllEffectOptionsProvider {
    platform::concurrency::Async<platform::appintents::IntentItemCollection<EffectAppEntity>> results() const;
};
