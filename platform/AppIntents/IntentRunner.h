// platform::appintents::IntentRunner: actions by name, each filled from text parameters and run once, and what came of
// it: the result's description, or the failure's domain, code and text as Shortcuts shows it.
#pragma once

// An action is added with its definition and a perform function that fills
// a fresh action value from the parameters, calls its perform() once and
// describes the result. run() starts that as a task on the caller's
// executor; the caller drives the queues (the World under test) until the
// task is finished. What perform throws becomes an IntentError through the
// application's describer (a plain exception keeps its what() in the
// domain "IntentRunner"). Main thread.
//
//     runner.add("GetGroup", definition, &runGetGroup);   // Async<std::optional<std::string>> runGetGroup(const IntentParameters&)
//     auto task = runner.run("GetGroup", {{"group", "Living Room"}});
//     world.runUntil([&] { return task.isFinished(); });   // task.result().result or .error

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/AppIntents/IntentDefinition.h"
#include "platform/Concurrency/Async.h"
#include "platform/Concurrency/Task.h"

namespace platform::appintents {

inline constexpr const char* kIntentRunnerErrorDomain = "IntentRunner";

struct IntentError {
    std::string domain;
    int64_t code = 0;
    std::string localizedDescription;
    friend bool operator==(const IntentError&, const IntentError&) = default;
};

struct IntentRunOutcome {
    // The result described, empty for an action that gives nothing back.
    std::optional<std::string> result;
    std::optional<IntentError> error;
};

// The parameters as given, in order: a key given more than once fills a list.
using IntentParameters = std::vector<std::pair<std::string, std::string>>;

// "key=value" split at the first "="; none without one or with an empty key.
std::optional<std::pair<std::string, std::string>> parseIntentParameter(std::string_view text);
// Every value given for `key`, in order.
std::vector<std::string> parameterValues(const IntentParameters& parameters, const std::string& key);

class IntentRunner {
public:
    using Perform = std::function<concurrency::Async<std::optional<std::string>>(const IntentParameters&)>;
    using ErrorDescriber = std::function<IntentError(std::exception_ptr)>;

    void add(std::string name, IntentDefinition definition, Perform perform);
    // In the order added.
    std::vector<std::string> names() const;
    const IntentDefinition* definition(const std::string& name) const;
    void setErrorDescriber(ErrorDescriber describer) { m_describer = std::move(describer); }

    // An unknown name or parameter key fails in kIntentRunnerErrorDomain without running anything.
    concurrency::Task<IntentRunOutcome> run(const std::string& name, IntentParameters parameters) const;

private:
    struct Entry {
        IntentDefinition definition;
        Perform perform;
    };
    static concurrency::Async<IntentRunOutcome> runEntry(Perform perform, IntentParameters parameters, ErrorDescriber describer,
        std::optional<IntentError> refusal);

    std::vector<std::string> m_order;
    std::map<std::string, Entry> m_entries;
    ErrorDescriber m_describer;
};

} // namespace platform::appintents
