// EffectParameterEntityQuery: effect lookups, one wait per effect in a task group, then the parameters.
#include "EffectParameterEntityQuery.h"

#include <algorithm>

#include "ModelsList.h"
#include "SourceList.h"
#include "TNModelSource.h"
#include "platform/Concurrency/Actor.h"
#include "platform/Concurrency/TaskGroup.h"

using platform::appintents::AppEntityTraits;
using platform::appintents::DisplayRepresentation;
using platform::appintents::EntityProperty;
using platform::appintents::TypeDisplayRepresentation;
using platform::concurrency::Async;
using platform::concurrency::TaskGroup;

namespace {

using EffectPtr = std::shared_ptr<TNEffectModel>;

// Searches the live model tree first and goes on to effects that sources still hold back only if
// that fails, because the second step loads what it finds. Null means there is no source list, or
// no effect under this UID.
EffectPtr effectWithUID(const std::string& uid)
{
    std::shared_ptr<SourceList> sources = ModelsList::current()->sourceList();
    if (!sources)
        return nullptr;
    // The UID may belong to a model that is not an effect; the cast then gives null and the search
    // moves on to the deferred effects.
    if (auto effect = std::dynamic_pointer_cast<TNEffectModel>(sources->descendantForUID(uid)))
        return effect;
    for (const std::shared_ptr<TNModelSource>& source : sources->appSources()) {
        if (!source->hasDeferredEffects())
            continue;
        // The first source that yields the effect ends the loop, so the sources after it load
        // nothing.
        if (EffectPtr effect = source->loadDeferredEffectWithUuid(uid))
            return effect;
    }
    return nullptr;
}

// Takes the pointer by value so that the coroutine's own frame keeps the effect alive while it is
// suspended.
Async<void> waitForParameters(EffectPtr effect)
{
    co_await platform::concurrency::hopTo(platform::concurrency::MainActor::shared());
    co_await effect->waitForParameters();
}

// Owns its list for the same reason: the vector must last until waitForAll returns.
Async<void> waitForEach(TaskGroup<void>& group, std::vector<EffectPtr> effects)
{
    for (const EffectPtr& effect : effects)
        group.addTask(waitForParameters, effect);
    co_await group.waitForAll();
}

} // namespace

const TypeDisplayRepresentation& AppEntityTraits<EffectParameterEntity>::typeDisplayRepresentation()
{
    // Allocated and never deleted, so the returned reference stays good even while statics are
    // destroyed at exit.
    static const auto& type = *new const TypeDisplayRepresentation {"Effect Parameter"};
    return type;
}

DisplayRepresentation AppEntityTraits<EffectParameterEntity>::displayRepresentation(const EffectParameterEntity& entity)
{
    return DisplayRepresentation {entity.name, std::nullopt, std::nullopt};
}

std::vector<EntityProperty> AppEntityTraits<EffectParameterEntity>::properties(const EffectParameterEntity& entity)
{
    return {{"Name", entity.name}, {"Value", entity.value}, {"Min Value", entity.minimum}, {"Max Value", entity.maximum},
        {"Unit", entity.unit}};
}

EffectParameterEntityQuery& EffectParameterEntityQuery::defaultQuery()
{
    static auto& query = *new EffectParameterEntityQuery;
    return query;
}

Async<std::vector<EffectParameterEntity>> EffectParameterEntityQuery::entities(std::vector<EffectParameterEntityID> identifiers)
{
    // The hop comes before the lookups because they read, and may load, live models.
    co_await platform::concurrency::hopTo(platform::concurrency::MainActor::shared());
    std::vector<std::pair<EffectParameterEntityID, EffectPtr>> pairs;
    std::vector<EffectPtr> distinct;
    for (const EffectParameterEntityID& id : identifiers) {
        EffectPtr effect = effectWithUID(id.effectUUID);
        if (!effect)
            continue;
        // Pairs keep the order and the repeats of the request, while `distinct` holds each effect
        // once. Identifiers A/gain, B/mix, A/pan make three pairs but only two waits, and the
        // answer is still gain, mix, pan.
        pairs.emplace_back(id, effect);
        if (std::find(distinct.begin(), distinct.end(), effect) == distinct.end())
            distinct.push_back(effect);
    }
    co_await platform::concurrency::withTaskGroup<void>(waitForEach, std::move(distinct));
    std::vector<EffectParameterEntity> found;
    // Parameters are read only after the group has finished, since an effect may not have them
    // before its wait ends. One that is missing is skipped, so the result can be shorter than the
    // request and must not be matched to it by index.
    for (const auto& [id, effect] : pairs) {
        if (std::optional<EffectParameterEntity> entity = effect->parameter(id.parameter))
            found.push_back(*entity);
    }
    co_return found;
}
