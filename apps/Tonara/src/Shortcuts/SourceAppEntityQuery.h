// SourceAppEntityQuery: saved source identifiers back into entities, the sources a parameter suggests, and options in two sections.
#pragma once

// Main actor: each call hops there and builds its entities one after another.

#include <functional>
#include <vector>

#include "SourceAppEntity.h"
#include "platform/AppIntents/EntityQuery.h"
#include "platform/AppIntents/IntentItemCollection.h"

class SourceAppEntityQuery : public platform::appintents::EntityQuery<SourceAppEntity> {
public:
    // In the order asked, leaving out identifiers that find no source; each
    // entity carries exactly the identifier asked for, even where the source
    // would make another one now (it gained a bundle identifier since).
    platform::concurrency::Async<std::vector<SourceAppEntity>> entities(std::vector<SourceAppEntityID> identifiers) override;
    // The device sources, then the application sources, in list order, without the excluded ones.
    platform::concurrency::Async<std::vector<SourceAppEntity>> suggestedEntities() override;
};

// The sources an action accepts, in the sections "System" (the device
// sources) and "Applications", in list order; both sections are there even
// when empty. Excluded applications are offered when the filter takes them.
struct SourceOptionsProvider {
    std::function<bool(const TNModelSource&)> filter = [](const TNModelSource&) { return true; };

    platform::concurrency::Async<platform::appintents::IntentItemCollection<SourceAppEntity>> results() const;

private:
    static platform::concurrency::Async<platform::appintents::IntentItemCollection<SourceAppEntity>> optionsFiltered(
        std::function<bool(const TNModelSource&)> filter);
};
