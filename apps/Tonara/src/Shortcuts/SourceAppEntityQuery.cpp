// SourceAppEntityQuery: source lookups, suggestions and the two option sections, on the main actor.
#include "SourceAppEntityQuery.h"

#include "ModelsList.h"
#include "SourceList.h"
#include "TNModelSource.h"
#include "platform/Concurrency/Actor.h"

using platform::appintents::IntentItemCollection;
using platform::concurrency::Async;
using SourcePtr = std::shared_ptr<TNModelSource>;

namespace {

// Holds its own vectors of shared pointers, so callers can filter and move them without changing
// the models list.
struct ListedSources {
    std::vector<SourcePtr> devices;
    std::vector<SourcePtr> applications;
};

// Nothing while the list is not loaded.
ListedSources listedSources()
{
    const std::shared_ptr<ModelsList> models = ModelsList::current();
    // Both checks count: a list that reports success but has no source list also gives two empty
    // vectors.
    if (!models->successfullyLoaded() || !models->sourceList())
        return {};
    return {models->sourceList()->deviceSources(), models->sourceList()->appSources()};
}

// Keeps the order given. The vector is a parameter by value, so the sources stay alive while the
// coroutine is suspended between entities.
Async<std::vector<SourceAppEntity>> entitiesOf(std::vector<SourcePtr> sources)
{
    std::vector<SourceAppEntity> entities;
    for (const SourcePtr& source : sources) {
        SourceAppEntity entity = co_await SourceAppEntity::make(source);
        entities.push_back(std::move(entity));
    }
    co_return entities;
}

} // namespace

// Works in two passes. All identifiers are matched before the first entity is built, so a list
// that changes during the awaits cannot alter which sources are found. Duplicates are kept: asked
// for A, B, A with B gone, the result is A, A.
Async<std::vector<SourceAppEntity>> SourceAppEntityQuery::entities(std::vector<SourceAppEntityID> identifiers)
{
    co_await platform::concurrency::hopTo(platform::concurrency::MainActor::shared());
    std::vector<std::pair<SourceAppEntityID, SourcePtr>> found;
    for (SourceAppEntityID& id : identifiers) {
        // The lookup reads the identifier before the next line moves it away, and only identifiers
        // that matched are moved.
        if (SourcePtr source = sourceMatching(id))
            found.emplace_back(std::move(id), std::move(source));
    }
    std::vector<SourceAppEntity> entities;
    for (auto& [id, source] : found) {
        SourceAppEntity entity = co_await SourceAppEntity::make(source);
        // Replaces the identifier make() derived from the live source.
        entity.id = id;
        entities.push_back(std::move(entity));
    }
    co_return entities;
}

Async<std::vector<SourceAppEntity>> SourceAppEntityQuery::suggestedEntities()
{
    co_await platform::concurrency::hopTo(platform::concurrency::MainActor::shared());
    ListedSources listed = listedSources();
    std::vector<SourcePtr> suggested = std::move(listed.devices);
    suggested.insert(suggested.end(), listed.applications.begin(), listed.applications.end());
    // Exclusion is tested on device sources as well as applications, and before any entity is
    // built. The options below do not apply this test; there the filter alone decides.
    std::erase_if(suggested, [](const SourcePtr& source) { return source->isExcluded(); });
    std::vector<SourceAppEntity> entities = co_await entitiesOf(std::move(suggested));
    co_return entities;
}

Async<IntentItemCollection<SourceAppEntity>> SourceOptionsProvider::results() const
{
    // The task may outlive the provider: it keeps a copy of the filter.
    return optionsFiltered(filter);
}

// Being static, this coroutine cannot reach the provider; it works on the filter held in its own
// frame.
Async<IntentItemCollection<SourceAppEntity>> SourceOptionsProvider::optionsFiltered(std::function<bool(const TNModelSource&)> filter)
{
    co_await platform::concurrency::hopTo(platform::concurrency::MainActor::shared());
    ListedSources listed = listedSources();
    // Inverted because erase_if removes what the predicate accepts. The filter must hold a
    // callable, as calling an empty std::function throws.
    auto rejected = [&filter](const SourcePtr& source) { return !filter(*source); };
    std::erase_if(listed.devices, rejected);
    std::erase_if(listed.applications, rejected);
    IntentItemCollection<SourceAppEntity> collection;
    // Awaited into named values: a co_await inside a braced argument is miscompiled by some compilers.
    std::vector<SourceAppEntity> system = co_await entitiesOf(std::move(listed.devices));
    // Both lists were filtered before the first build, so the filter sees the sources as they
    // stood at the start, not after the system entities were awaited.
    std::vector<SourceAppEntity> applications = co_await entitiesOf(std::move(listed.applications));
    collection.sections.push_back({"System", std::move(system)});
    collection.sections.push_back({"Applications", std::move(applications)});
    co_return collection;
}
