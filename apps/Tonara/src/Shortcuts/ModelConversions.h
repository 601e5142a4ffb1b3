// ModelConversions: whole arrays of Shortcuts entities turned into the live models they stand for, and live models
// into entities, in order, duplicates kept.
#pragma once

// models() may be called from any thread: each entity's model() runs its
// lookup on the main queue (inline when already there) and never fails, so
// a vanished thing gives its substitute (the placeholder device, a source
// or effect of no list, the empty group) and the count is always the
// input's. entities() and presetEntities() build one entity after another
// on the main actor, never concurrently, so the order is the input's
// whatever each builder takes; models are read afresh by each builder, as
// the main actor may have run other work between two of them.
//
//     std::vector<std::shared_ptr<HDXDevice>> devices = models(intent.device.value.value_or({}));
//     std::vector<DeviceAppEntity> shown = co_await entities(devices);

#include <memory>
#include <vector>

#include "DeviceAppEntity.h"
#include "EffectAppEntity.h"
#include "OutputGroupAppEntity.h"
#include "PresetAppEntity.h"
#include "SourceAppEntity.h"
#include "platform/Concurrency/Actor.h"
#include "platform/Concurrency/Async.h"

class HDXDevice;
class TNEffectModel;
class TNModelSource;
class TNOutputGroup;
class TNPreset;

template<typename Entity>
std::vector<std::shared_ptr<typename Entity::ModelType>> models(const std::vector<Entity>& entities)
{
    std::vector<std::shared_ptr<typename Entity::ModelType>> found;
    if (entities.empty())
        return found;
    found.reserve(entities.size());
    for (const Entity& entity : entities)
        found.push_back(entity.model());
    return found;
}

template<typename Entity, typename Model>
using EntityBuilder = platform::concurrency::Async<Entity> (*)(std::shared_ptr<Model>);

// Each builder awaited in turn on the main actor; an empty input returns at once, without a hop.
template<typename Entity, typename Model>
platform::concurrency::Async<std::vector<Entity>> entities(std::vector<std::shared_ptr<Model>> models, EntityBuilder<Entity, Model> build)
{
    std::vector<Entity> built;
    if (models.empty())
        co_return built;
    built.reserve(models.size());
    for (std::shared_ptr<Model>& model : models) {
        co_await platform::concurrency::hopTo(platform::concurrency::MainActor::shared());
        Entity entity = co_await build(std::move(model));
        built.push_back(std::move(entity));
    }
    co_return built;
}

platform::concurrency::Async<std::vector<DeviceAppEntity>> entities(std::vector<std::shared_ptr<HDXDevice>> devices);
platform::concurrency::Async<std::vector<SourceAppEntity>> entities(std::vector<std::shared_ptr<TNModelSource>> sources);
platform::concurrency::Async<std::vector<EffectAppEntity>> entities(std::vector<std::shared_ptr<TNEffectModel>> effects);
platform::concurrency::Async<std::vector<OutputGroupAppEntity>> entities(std::vector<std::shared_ptr<TNOutputGroup>> groups);
// Presets of any group, each identified by version 1, its uid, its group's uid, its name and not legacy.
platform::concurrency::Async<std::vector<PresetAppEntity>> presetEntities(std::vector<std::shared_ptr<TNPreset>> presets);
