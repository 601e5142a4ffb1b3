// platform::appintents::EntityQuery: how Shortcuts turns saved identifiers back into entities and what a parameter offers.
#pragma once

// A query is made fresh for each request (or shared where its type says so)
// and lives until the request's task ends. entities() resolves each
// identifier on its own and answers in the order asked, leaving out those
// whose model no longer exists. A query that offers no suggestions keeps the
// default (nothing); results(), the options of a parameter, are the
// suggestions unless a query lists its own. Each runs where its query says
// (most on the main actor, hopping there themselves).

#include <vector>

#include "platform/Concurrency/Async.h"

namespace platform::appintents {

template<typename Entity>
class EntityQuery {
public:
    using ID = typename Entity::ID;

    virtual ~EntityQuery() = default;
    virtual concurrency::Async<std::vector<Entity>> entities(std::vector<ID> identifiers) = 0;
    virtual concurrency::Async<std::vector<Entity>> suggestedEntities() { co_return std::vector<Entity>{}; }
    virtual concurrency::Async<std::vector<Entity>> results() { return suggestedEntities(); }
};

} // namespace platform::appintents
