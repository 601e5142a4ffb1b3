// platform::appintents::AppEntity: what an entity type offers Shortcuts, and its description as a Foundation value.
#pragma once

// An entity is an immutable snapshot of one of the application's things:
//     using ID = ...;                        // EntityIdentifierConvertible
//     ID id;
//     static const TypeDisplayRepresentation& typeDisplayRepresentation();   // built once
//     DisplayRepresentation displayRepresentation() const;
//     std::vector<EntityProperty> properties() const;                      // titled, in order
// (or AppEntityTraits<Entity> says them).
// describeEntity() is the dictionary a tool prints or a test reads: "type",
// "id" (the identifier's string), "title", "subtitle" when there is one,
// "image" ({"bytes", "template"}) when there is one, and "properties" (title
// to value, in the entity's order). Any thread that may read the entity.

#include <concepts>
#include <vector>

#include "platform/AppIntents/DisplayRepresentation.h"
#include "platform/AppIntents/EntityIdentifierConvertible.h"
#include "platform/AppIntents/EntityProperty.h"
#include "platform/Foundation/Array.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/Value.h"

namespace platform::appintents {

// What Shortcuts reads of an entity type. By default the entity's own
// members; a type that cannot carry them (one declared below this layer)
// specialises the traits instead.
template<typename Entity>
struct AppEntityTraits {
    static const TypeDisplayRepresentation& typeDisplayRepresentation() { return Entity::typeDisplayRepresentation(); }
    static DisplayRepresentation displayRepresentation(const Entity& entity) { return entity.displayRepresentation(); }
    static std::vector<EntityProperty> properties(const Entity& entity) { return entity.properties(); }
};

template<typename Entity>
concept AppEntity = EntityIdentifierConvertible<typename Entity::ID> && requires(const Entity& entity) {
    { entity.id } -> std::convertible_to<typename Entity::ID>;
    { AppEntityTraits<Entity>::typeDisplayRepresentation() } -> std::convertible_to<const TypeDisplayRepresentation&>;
    { AppEntityTraits<Entity>::displayRepresentation(entity) } -> std::convertible_to<DisplayRepresentation>;
    { AppEntityTraits<Entity>::properties(entity) } -> std::convertible_to<std::vector<EntityProperty>>;
};

foundation::Value describeEntity(const TypeDisplayRepresentation& type, const std::string& identifier,
    const DisplayRepresentation& display, const std::vector<EntityProperty>& properties);

template<AppEntity Entity>
foundation::Value describeEntity(const Entity& entity)
{
    using Traits = AppEntityTraits<Entity>;
    return describeEntity(Traits::typeDisplayRepresentation(), entityIdentifierString(entity.id), Traits::displayRepresentation(entity),
        Traits::properties(entity));
}

template<AppEntity Entity>
foundation::Value describeEntities(const std::vector<Entity>& entities)
{
    foundation::Array all;
    for (const Entity& entity : entities)
        all.append(describeEntity(entity));
    return foundation::Value(std::move(all));
}

} // namespace platform::appintents
