// RateAppEntity: one nominal sample rate, as the sample-rate action takes it; its identifier is the rate written as text.
#pragma once

// A value with no live model. The query turns any text into a rate entity:
// text that is not wholly a decimal number ("", " 48000", "48k") has the
// value 0 and is left to the action to refuse. Any thread.

#include <string>
#include <string_view>
#include <vector>

#include "platform/AppIntents/AppEntity.h"
#include "platform/AppIntents/EntityQuery.h"

struct RateAppEntity {
    using ID = std::string;

    explicit RateAppEntity(std::string identifier);

    static const platform::appintents::TypeDisplayRepresentation& typeDisplayRepresentation();
    // The text followed by " Hz".
    platform::appintents::DisplayRepresentation displayRepresentation() const;
    // None: a rate is only its title and value.
    std::vector<platform::appintents::EntityProperty> properties() const { return {}; }

    ID id;
    std::string displayString;
    double value = 0;
};

// The whole text as a finite decimal number (an optional sign, digits, a
// fraction, an exponent), else 0.
double rateValue(std::string_view text);

// Runs on whatever executor calls it; it reads nothing shared and suggests nothing.
class RateAppEntityQuery : public platform::appintents::EntityQuery<RateAppEntity> {
public:
    platform::concurrency::Async<std::vector<RateAppEntity>> entities(std::vector<std::string> identifiers) override;
};
