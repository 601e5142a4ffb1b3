// platform::appintents::EntityRegistry: the entity types an application offers Shortcuts, as Shortcuts and tools drive them.
#pragma once

// Shortcuts asks a type for its suggested entities and resolves a saved
// string into an entity. Here the application registers each type once at
// start-up (registerEntityType), and a tool or a test asks by type name.
// Resolving converts the string on the stand-in's own threads (a global
// queue), as Shortcuts does, then runs the type's query, which goes to the
// actor it needs. Answers are entity descriptions (describeEntity). The
// registry itself may be used from any thread; what it answers runs as the
// task that awaits it.
//
//     registerEntityType<DeviceAppEntity, DeviceAppEntityQuery>();
//     auto task = runTask(EntityRegistry::shared().type("Device")->resolve, std::string("BuiltInSpeakers-output"));

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/AppIntents/AppEntity.h"
#include "platform/AppIntents/EntityQuery.h"
#include "platform/Concurrency/Actor.h"
#include "platform/Concurrency/Async.h"
#include "platform/Foundation/Value.h"

namespace platform::appintents {

struct RegisteredEntityType {
    std::string name;
    // An array of the suggested entities' descriptions.
    std::function<concurrency::Async<foundation::Value>()> suggested;
    // The description of the entity a saved string names, or none.
    std::function<concurrency::Async<std::optional<foundation::Value>>(std::string)> resolve;
};

class EntityRegistry {
public:
    static EntityRegistry& shared();

    // Replaces a type of the same name.
    void registerType(RegisteredEntityType type);
    std::optional<RegisteredEntityType> type(std::string_view name) const;
    // In the order they were first registered.
    std::vector<std::string> typeNames() const;

private:
    mutable std::mutex m_lock;
    std::vector<RegisteredEntityType> m_types;   // Guarded by m_lock.
};

template<AppEntity Entity, typename Query>
concurrency::Async<foundation::Value> suggestedEntityDescriptions()
{
    Query query;
    std::vector<Entity> entities = co_await query.suggestedEntities();
    co_return describeEntities(entities);
}

template<AppEntity Entity, typename Query>
concurrency::Async<std::optional<foundation::Value>> resolvedEntityDescription(std::string text)
{
    co_await concurrency::hopToGlobal();
    std::optional<typename Entity::ID> identifier = entityIdentifier<typename Entity::ID>(text);
    if (!identifier)
        co_return std::nullopt;
    std::vector<typename Entity::ID> asked;
    asked.push_back(std::move(*identifier));
    Query query;
    std::vector<Entity> entities = co_await query.entities(std::move(asked));
    if (entities.empty())
        co_return std::nullopt;
    co_return describeEntity(entities.front());
}

template<AppEntity Entity, typename Query>
void registerEntityType()
{
    EntityRegistry::shared().registerType(RegisteredEntityType {AppEntityTraits<Entity>::typeDisplayRepresentation().name,
        suggestedEntityDescriptions<Entity, Query>, resolvedEntityDescription<Entity, Query>});
}

} // namespace platform::appintents
