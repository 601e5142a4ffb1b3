// OutputGroupAppEntityQuery: group lookups in the list, under its lock, on the main actor.
#include "OutputGroupAppEntityQuery.h"

#include "TNOutputGroup.h"
#include "TNOutputGroupList.h"
#include "platform/Concurrency/Actor.h"

using platform::concurrency::Async;

// Answers both lookups by hopping to the main actor and then building entities from the live
// groups of the shared list. An identifier that finds no group is skipped, so the result can be
// shorter than the request, and a repeated identifier gives a repeated entity.
Async<std::vector<OutputGroupAppEntity>> OutputGroupAppEntityQuery::entities(std::vector<std::string> identifiers)
{
    co_await platform::concurrency::hopTo(platform::concurrency::MainActor::shared());
    std::vector<OutputGroupAppEntity> found;
    for (const std::string& uuid : identifiers) {
        if (std::shared_ptr<TNOutputGroup> group = TNOutputGroupList::shared()->groupWithUUID(uuid))
            found.emplace_back(*group);
    }
    co_return found;
}

Async<std::vector<OutputGroupAppEntity>> OutputGroupAppEntityQuery::suggestedEntities()
{
    // The hop comes before the list is read, because the entity constructor must run on the main
    // thread.
    co_await platform::concurrency::hopTo(platform::concurrency::MainActor::shared());
    std::vector<OutputGroupAppEntity> suggested;
    for (const std::shared_ptr<TNOutputGroup>& group : TNOutputGroupList::shared()->groups())
        suggested.emplace_back(*group);
    co_return suggested;
}
