// OutputGroupAppEntityQuery: saved group UUIDs back into entities, and every group as a parameter's options.
#pragma once

// Main actor.

#include <string>
#include <vector>

#include "OutputGroupAppEntity.h"
#include "platform/AppIntents/EntityQuery.h"

class OutputGroupAppEntityQuery : public platform::appintents::EntityQuery<OutputGroupAppEntity> {
public:
    // In the order asked, leaving out deleted groups.
    platform::concurrency::Async<std::vector<OutputGroupAppEntity>> entities(std::vector<std::string> identifiers) override;
    // Every group, in list order.
    platform::concurrency::Async<std::vector<OutputGroupAppEntity>> suggestedEntities() override;
};
