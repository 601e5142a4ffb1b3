// EffectAppEntityQuery: effect lookups and the sections of effects, on the main actor.
#include "EffectAppEntityQuery.h"

#include "ModelsList.h"
#include "SourceList.h"
#include "TNModelSource.h"
#include "platform/Concurrency/Actor.h"

using platform::appintents::IntentItemCollection;
using platform::appintents::IntentItemSection;
using platform::concurrency::Async;

Async<std::vector<EffectAppEntity>> EffectAppEntityQuery::entities(std::vector<EffectAppEntityID> identifiers)
{
    co_await platform::concurrency::hopTo(platform::concurrency::MainActor::shared());
    const std::shared_ptr<ModelsList> models = ModelsList::current();
    // All lookups finish before the first wait. Building an entity can suspend, and the models may
    // change meanwhile; the shared pointers collected here keep the effects alive until their
    // turn.
    std::vector<std::pair<EffectAppEntityID, std::shared_ptr<TNEffectModel>>> found;
    for (EffectAppEntityID& id : identifiers) {
        // The identifier is moved only after the search has finished reading it.
        if (std::shared_ptr<TNEffectModel> effect = findEffect(id, *models))
            found.emplace_back(std::move(id), std::move(effect));
    }
    std::vector<EffectAppEntity> entities;
    for (auto& [id, effect] : found) {
        EffectAppEntity entity = co_await EffectAppEntity::make(effect);
        // make() derives a new identifier from the live effect, which can differ from the saved
        // one when the match was by name. Putting the requested one back lets the caller pair each
        // entity with what it asked for.
        entity.id = id;
        entities.push_back(std::move(entity));
    }
    co_return entities;
}

Async<IntentItemCollection<EffectAppEntity>> AllEffectOptionsProvider::results() const
{
    co_await platform::concurrency::hopTo(platform::concurrency::MainActor::shared());
    // The system output leads the list and is offered even when the models have not loaded.
    std::vector<std::shared_ptr<TNModelSource>> offered {TNModelSource::output()};
    const std::shared_ptr<ModelsList> models = ModelsList::current();
    if (models->successfullyLoaded() && models->sourceList()) {
        for (const std::shared_ptr<TNModelSource>& source : models->sourceList()->appSources()) {
            if (source->faved() && source->hostsFX)
                offered.push_back(source);
        }
    }
    IntentItemCollection<EffectAppEntity> collection;
    for (const std::shared_ptr<TNModelSource>& source : offered) {
        // The chain is held in a local list, so the loop below isn't disturbed if the source's
        // effects change while an entity is being built.
        const TNEffectList effects = source->effects();
        if (effects.empty())
            continue;
        IntentItemSection<EffectAppEntity> section {source->name(), {}};
        for (const std::shared_ptr<TNEffectModel>& effect : effects) {
            // Each entity is awaited before the next is begun, which keeps the items in chain
            // order.
            EffectAppEntity entity = co_await EffectAppEntity::make(effect);
            section.items.push_back(std::move(entity));
        }
        collection.sections.push_back(std::move(section));
    }
    co_return collection;
}
