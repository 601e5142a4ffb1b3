// EffectAppEntity: an effect's snapshot, and the search that finds a saved effect again.
#include "EffectAppEntity.h"

#include "EffectParameterEntityQuery.h"
#include "ModelsList.h"
#include "PXNodeDescriptor.h"
#include "TNAudioImmediateDispatch.h"
#include "TNModelSource.h"
#include "TNPreset.h"
#include "TNPresetGroup.h"
#include "platform/Concurrency/Actor.h"
#include "platform/Foundation/Array.h"

using platform::appintents::DisplayRepresentation;
using platform::appintents::EntityProperty;
using platform::appintents::TypeDisplayRepresentation;
using platform::concurrency::Async;
using EffectPtr = std::shared_ptr<TNEffectModel>;

namespace {

// The first match in list order wins, and null entries are skipped so that a test can take a
// reference.
EffectPtr firstEffect(const TNEffectList& effects, const std::function<bool(const TNEffectModel&)>& test)
{
    for (const EffectPtr& effect : effects) {
        if (effect && test(*effect))
            return effect;
    }
    return nullptr;
}

std::shared_ptr<TNModelSource> owningSource(const EffectAppEntityID& id, const ModelsList& models)
{
    // The uuid is a second chance: it is also tried when the identifier has a source ID that finds
    // nothing.
    if (id.sourceEnityID) {
        if (std::shared_ptr<TNModelSource> found = models.source(id.sourceEnityID))
            return found;
    }
    // An older identifier names no source at all; an empty uid would otherwise match a source by its empty name.
    return id.sourceUUID.empty() ? nullptr : models.source(id.sourceUUID);
}

} // namespace

EffectPtr findEffect(const EffectAppEntityID& id, const ModelsList& models)
{
    // Once an owner is found the answer is final. If none of the three passes matches, the result
    // is null and no other source is searched.
    if (std::shared_ptr<TNModelSource> owner = owningSource(id, models)) {
        // effects() loads what the source still holds back, on the main thread.
        const TNEffectList effects = owner->effects();
        // Each pass covers the whole chain before the next, looser one starts. If effect 1 matches
        // by kind and name but effect 3 has the uid, effect 3 is returned.
        if (EffectPtr byUID = firstEffect(effects, [&](const TNEffectModel& each) { return each.uid() == id.effectUUID; }))
            return byUID;
        // An effect may lack a descriptor, so that is tested before its uid is read.
        if (EffectPtr byKind = firstEffect(effects, [&](const TNEffectModel& each) {
                return each.descriptor() && each.descriptor()->uid() == id.descriptorUID && each.name() == id.name;
            }))
            return byKind;
        // Both names have to agree; the effect's name alone isn't enough.
        return firstEffect(effects, [&](const TNEffectModel& each) { return each.presetGroupName() == id.presetGroupName && each.name() == id.name; });
    }
    // An older identifier knows only the effect: every source of a loaded list is searched, in list order.
    if (!models.successfullyLoaded() || !models.sourceList())
        return nullptr;
    // Only the uid counts here. Kind or name could match a similar effect in an unrelated source,
    // and an action would then change the wrong chain.
    for (const std::shared_ptr<TNModelSource>& source : models.sourceList()->sources()) {
        if (EffectPtr found = firstEffect(source->effects(), [&](const TNEffectModel& each) { return each.uid() == id.effectUUID; }))
            return found;
    }
    return nullptr;
}

Async<EffectAppEntity> EffectAppEntity::make(EffectPtr effect)
{
    co_await platform::concurrency::hopTo(platform::concurrency::MainActor::shared());
    EffectAppEntity entity;
    // `effect` must not be null. These fields are read before the wait for parameters, so they
    // show the effect as it was before that wait.
    entity.id = effectAppEntityID(*effect);
    entity.name = effect->name();
    entity.enabled = effect->enabled();
    // The settings are taken once and compared with each preset in turn; the first equal one is
    // used. Without a group, or with settings that equal no preset, `preset` stays unset.
    if (const std::shared_ptr<TNPresetGroup> group = effect->presetGroup()) {
        const TNEffectModel::Dictionary settings = effect->presetSettings();
        if (std::shared_ptr<TNPreset> matching = group->firstPreset([&](const TNPreset& preset) { return preset.isEqualToSettings(settings, false); }))
            entity.preset.emplace(*matching);
    }
    // The parameter entities may be read only after this wait, as the effect's parameters need not
    // be there earlier.
    co_await effect->waitForParameters();
    entity.parameters = effect->parameterEntities();
    co_return entity;
}

const TypeDisplayRepresentation& EffectAppEntity::typeDisplayRepresentation()
{
    static const auto& type = *new const TypeDisplayRepresentation {"Effect"};
    return type;
}

DisplayRepresentation EffectAppEntity::displayRepresentation() const
{
    return DisplayRepresentation {name, std::nullopt, std::nullopt};
}

std::vector<EntityProperty> EffectAppEntity::properties() const
{
    // Parameters are nested as described entities in their stored order. An unset preset becomes
    // an empty value rather than a missing entry, so there are always three properties.
    platform::foundation::Array described;
    for (const EffectParameterEntity& parameter : parameters)
        described.append(platform::appintents::describeEntity(parameter));
    return {{"Enabled", enabled}, {"Preset", preset ? platform::appintents::describeEntity(*preset) : platform::foundation::Value()},
        {"Parameters", platform::foundation::Value(std::move(described))}};
}

EffectPtr EffectAppEntity::model() const
{
    // The caller blocks until the lambda has returned, which is why `id` can be captured by
    // reference. The result shares ownership, so the effect stays alive even if its source lets go
    // of it.
    return syncImmed(platform::dispatch::Queue::main(), [&]() -> EffectPtr {
        if (EffectPtr found = findEffect(id, *ModelsList::current()))
            return found;
        // Every call makes another effect, so two calls for the same missing effect return
        // different objects.
        return std::make_shared<TNEffectModel>();
    });
}
