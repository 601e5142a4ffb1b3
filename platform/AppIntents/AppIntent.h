// platform::appintents::AppIntent: an action Shortcuts runs: its title, its parameters, the sentence that shows them, its result.
#pragma once

// An intent is a value type:
//     static const IntentDescription& description();   // title and parameter summary, built once
//     Async<IntentResult<Value>> perform();            // or IntentResult<void> for no value
// A parameter is an IntentParameter<T> member: its title and, once the user
// chose, its value. The summary is text with parameters by key
// ("Get ", {group}); Shortcuts shows a chosen value by its title, and an
// unchosen one by the parameter's title. Intents run where their perform()
// hops (most on the main actor).
//
//     GetGroup intent; intent.group.value = entity;
//     auto task = runTask([](GetGroup intent) { return intent.perform(); }, intent);

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace platform::appintents {

template<typename T>
struct IntentParameter {
    std::string title;
    std::optional<T> value;
};

// One piece of a parameter summary: text as it stands, or a parameter by its key.
struct SummaryParameter {
    std::string key;
};
using SummaryPart = std::variant<std::string, SummaryParameter>;

struct IntentDescription {
    std::string title;
    // Empty: Shortcuts shows the title alone.
    std::vector<SummaryPart> parameterSummary;
};

// The summary as Shortcuts shows it, each parameter by the text `shown` gives for its key.
template<typename Shown>
std::string summaryText(const IntentDescription& description, Shown&& shown)
{
    std::string text;
    for (const SummaryPart& part : description.parameterSummary) {
        if (const std::string* plain = std::get_if<std::string>(&part))
            text += *plain;
        else
            text += shown(std::get<SummaryParameter>(part).key);
    }
    return text.empty() ? description.title : text;
}

// What an intent gives back: a value, or nothing (and no dialog either way).
template<typename Value>
struct IntentResult {
    Value value;
};
template<>
struct IntentResult<void> { };

} // namespace platform::appintents
