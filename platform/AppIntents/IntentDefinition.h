// platform::appintents::IntentDefinition: what Shortcuts shows of an action before it runs: its parameters with their
// titles, defaults, controls and choices, a summary that may switch on a parameter, its older name, and its prediction.
#pragma once

// Values, built once per action and read from any thread. A parameter is
// named by its key (the action's field name), the same key its summary
// parts, dependencies and predictions use.
//
//     IntentDefinition definition;
//     definition.description = {"Set Device Mute", {std::string("Set "), SummaryParameter {"device"}}};
//     definition.parameters.push_back({.key = "muted", .title = "Muted", .type = "Boolean", .defaultValue = "true",
//         .booleanDisplayNames = std::pair {"Muted", "Unmuted"}});
//     std::string shown = summaryText(definition, std::nullopt, [](const std::string& key) { return key; });

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/AppIntents/AppIntent.h"

namespace platform::appintents {

enum class ParameterControl { Standard, Slider, Stepper };

struct ParameterRange {
    double lower = 0;
    double upper = 0;
    friend bool operator==(const ParameterRange&, const ParameterRange&) = default;
};

struct ParameterDefinition {
    std::string key;
    std::string title;
    // What it holds, as Shortcuts names it: "Double", "Boolean", "String", an entity or enumeration type's name; a
    // list of entities is written "[Device]".
    std::string type;
    // The default as text; none where the user must choose.
    std::optional<std::string> defaultValue;
    // A parameter the action reads as absent when left unset.
    bool optional = false;
    ParameterControl control = ParameterControl::Standard;
    std::optional<ParameterRange> range;
    // How a Boolean's two values read: for true, then for false.
    std::optional<std::pair<std::string, std::string>> booleanDisplayNames;
    // The options provider's name; none where the type's own query offers the choices.
    std::optional<std::string> optionsProvider;
    // The key of the parameter whose value the provider reads when it lists options.
    std::optional<std::string> dependsOn;
    // Resolvers from other kinds of input, in the order they are tried ("String", "Int").
    std::vector<std::string> resolvers;

    friend bool operator==(const ParameterDefinition&, const ParameterDefinition&) = default;
};

// One wording of a switching summary: used when the parameter's raw value is one of `values`.
struct SummaryCase {
    std::vector<std::string> values;
    std::vector<SummaryPart> parts;
};

// A summary chosen by one enumeration parameter's raw value; the description's summary is the otherwise case.
struct SummarySwitch {
    std::string key;
    std::vector<SummaryCase> cases;
};

struct IntentDefinition {
    // The title, and the summary used when no switch case applies.
    IntentDescription description;
    std::optional<SummarySwitch> summarySwitch;
    std::vector<ParameterDefinition> parameters;
    // The class name of the older custom intent this action replaces; saved shortcuts are carried over by it.
    std::optional<std::string> intentClassName;
    bool deprecated = false;
    // The keys of the parameters predictions are offered over; empty for an action Shortcuts does not predict.
    std::vector<std::string> predictionParameters;

    const ParameterDefinition* parameter(const std::string& key) const
    {
        for (const ParameterDefinition& each : parameters) {
            if (each.key == key)
                return &each;
        }
        return nullptr;
    }
};

// The summary parts that apply when the switch parameter reads `rawValue`.
inline const std::vector<SummaryPart>& summaryParts(const IntentDefinition& definition, const std::optional<std::string>& rawValue)
{
    if (definition.summarySwitch && rawValue) {
        for (const SummaryCase& each : definition.summarySwitch->cases) {
            for (const std::string& value : each.values) {
                if (value == *rawValue)
                    return each.parts;
            }
        }
    }
    return definition.description.parameterSummary;
}

// The summary as Shortcuts shows it: `shown(key)` gives each parameter's text, and the switch parameter's raw value
// picks the wording.
template<typename Shown>
std::string summaryText(const IntentDefinition& definition, const std::optional<std::string>& switchValue, Shown&& shown)
{
    IntentDescription chosen {definition.description.title, summaryParts(definition, switchValue)};
    return summaryText(chosen, std::forward<Shown>(shown));
}

// Items joined the way an "and" list of standard width reads in English: "A", "A and B", "A, B, and C".
inline std::string andList(const std::vector<std::string>& items)
{
    if (items.size() <= 2)
        return items.empty() ? std::string() : items.size() == 1 ? items.front() : items[0] + " and " + items[1];
    std::string joined;
    for (size_t index = 0; index + 1 < items.size(); ++index)
        joined += items[index] + ", ";
    return joined + "and " + items.back();
}

} // namespace platform::appintents
