// IntentRunner: the actions by name, their parameters checked against their definitions, and one run each.
#include "platform/AppIntents/IntentRunner.h"

#include <stdexcept>

namespace platform::appintents {

// Turns an action's name and its text parameters into one task that ends in a result or an error.
// run() looks the action up and checks the keys at once, then hands the action, the parameters and
// the describer by value to runEntry(), a static coroutine that reads nothing from the runner. A
// refusal takes the same path, so the caller gets a task either way.
std::optional<std::pair<std::string, std::string>> parseIntentParameter(std::string_view text)
{
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos || equals == 0)
        return std::nullopt;
    return std::pair {std::string(text.substr(0, equals)), std::string(text.substr(equals + 1))};
}

std::vector<std::string> parameterValues(const IntentParameters& parameters, const std::string& key)
{
    std::vector<std::string> values;
    for (const auto& [given, value] : parameters) {
        if (given == key)
            values.push_back(value);
    }
    return values;
}

void IntentRunner::add(std::string name, IntentDefinition definition, Perform perform)
{
    // Adding a name again replaces its entry but keeps its first place in the order. The test has
    // to come before the insert, and the name is copied here before it is moved below.
    if (!m_entries.count(name))
        m_order.push_back(name);
    m_entries.insert_or_assign(std::move(name), Entry {std::move(definition), std::move(perform)});
}

std::vector<std::string> IntentRunner::names() const
{
    return m_order;
}

const IntentDefinition* IntentRunner::definition(const std::string& name) const
{
    const auto found = m_entries.find(name);
    // Points into the map: adding other names leaves it valid, while adding this name again
    // overwrites what it points to.
    return found == m_entries.end() ? nullptr : &found->second.definition;
}

concurrency::Task<IntentRunOutcome> IntentRunner::run(const std::string& name, IntentParameters parameters) const
{
    const auto found = m_entries.find(name);
    std::optional<IntentError> refusal;
    Perform perform;
    if (found == m_entries.end()) {
        refusal = IntentError {kIntentRunnerErrorDomain, 1, "no action named \"" + name + "\""};
    } else {
        perform = found->second.perform;
        for (const auto& [key, value] : parameters) {
            // Just the keys are checked, and the first unknown one is reported; a missing or
            // malformed value is left to perform.
            if (!found->second.definition.parameter(key)) {
                refusal = IntentError {kIntentRunnerErrorDomain, 2, name + " has no parameter \"" + key + "\""};
                break;
            }
        }
    }
    return concurrency::runTask(&IntentRunner::runEntry, std::move(perform), std::move(parameters), m_describer, std::move(refusal));
}

concurrency::Async<IntentRunOutcome> IntentRunner::runEntry(Perform perform, IntentParameters parameters, ErrorDescriber describer,
    std::optional<IntentError> refusal)
{
    if (refusal)
        co_return IntentRunOutcome {std::nullopt, std::move(refusal)};
    std::exception_ptr failure;
    try {
        // The parameters live in this coroutine's frame, so the reference perform receives stays
        // valid while it is suspended.
        std::optional<std::string> result = co_await perform(parameters);
        co_return IntentRunOutcome {std::move(result), std::nullopt};
    } catch (...) {
        failure = std::current_exception();
    }
    if (describer)
        co_return IntentRunOutcome {std::nullopt, describer(failure)};
    // Rethrowing recovers the type of the stored exception; one not derived from std::exception
    // has no what() and gets a fixed text.
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        co_return IntentRunOutcome {std::nullopt, IntentError {kIntentRunnerErrorDomain, 3, error.what()}};
    } catch (...) {
        co_return IntentRunOutcome {std::nullopt, IntentError {kIntentRunnerErrorDomain, 3, "unknown failure"}};
    }
}

} // namespace platform::appintents
