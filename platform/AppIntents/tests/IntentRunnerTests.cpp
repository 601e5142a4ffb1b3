// IntentRunnerTests: summaries that switch on a parameter, "and" lists, and the runner: actions by name, unknown names
// and keys refused before anything runs, failures described with their domain and text.
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/AppIntents/IntentDefinition.h"
#include "platform/AppIntents/IntentRunner.h"
#include "platform/Concurrency/Task.h"
#include "platform/Dispatch/testing/World.h"

using namespace platform::appintents;
using platform::concurrency::Async;

namespace {

// Checks summary wording, "and" lists and the runner, with one volume definition serving both the
// summary and the runner tests. echo() is the action being run, and its counter shows whether a
// run reached it or was refused first. Runs are tasks, so the World must drive the queues before
// an outcome is read.
IntentDefinition volumeDefinition()
{
    // The switch lists just "increase" and "decrease"; another operation, or none, falls back to
    // the description's "to" wording.
    return IntentDefinition {
        .description = {"Set Volume", {SummaryParameter {"operation"}, std::string(" to "), SummaryParameter {"volume"}}},
        .summarySwitch = SummarySwitch {"operation", {{{"increase", "decrease"}, {SummaryParameter {"operation"}, std::string(" by "),
                                                                                      SummaryParameter {"percent"}}}}},
        .parameters = {{.key = "operation", .title = "Operation", .type = "Change"}, {.key = "volume", .title = "Volume", .type = "Double"},
            {.key = "percent", .title = "Percent", .type = "Double"}},
    };
}

int s_performed = 0;

Async<std::optional<std::string>> echo(const IntentParameters& given)
{
    // Counted before the parameter check, so a run that fails for lack of a volume still counts as
    // performed.
    ++s_performed;
    std::vector<std::string> values = parameterValues(given, "volume");
    // Thrown inside a coroutine, this reaches runEntry() through its co_await and becomes an
    // IntentError there.
    if (values.empty())
        throw std::runtime_error("no volume");
    co_return values.front();
}

} // namespace

TEST(IntentDefinition, TheSwitchParameterPicksTheWording)
{
    const IntentDefinition definition = volumeDefinition();
    // Brackets the key itself, so the expected text shows which parameter filled each place.
    const auto shown = [](const std::string& key) { return "<" + key + ">"; };
    struct Row {
        std::optional<std::string> value;
        const char* text;
    };
    // "set" matches no case, while an absent value skips the switch altogether; both must end in
    // the same wording.
    for (const Row& row : {Row {"increase", "<operation> by <percent>"}, Row {"decrease", "<operation> by <percent>"},
             Row {"set", "<operation> to <volume>"}, Row {std::nullopt, "<operation> to <volume>"}})
        EXPECT_EQ(summaryText(definition, row.value, shown), row.text) << row.value.value_or("none");
    EXPECT_EQ(definition.parameter("percent")->title, "Percent");
    EXPECT_EQ(definition.parameter("missing"), nullptr);
}

TEST(IntentDefinition, AndListsReadAsEnglish)
{
    // An empty list has to be handled before the last item is read. The comma before "and" appears
    // from three items on.
    EXPECT_EQ(andList({}), "");
    EXPECT_EQ(andList({"A"}), "A");
    EXPECT_EQ(andList({"A", "B"}), "A and B");
    EXPECT_EQ(andList({"A", "B", "C"}), "A, B, and C");
}

TEST(IntentRunner, RunsByNameOnceAndRefusesWhatItDoesNotKnow)
{
    platform::testing::World world;
    IntentRunner runner;
    runner.add("SetVolume", volumeDefinition(), &echo);
    EXPECT_EQ(runner.names(), std::vector<std::string> {"SetVolume"});
    // The first "=" is at index 6, so the key is the six characters before it and the rest, "5=6",
    // stays whole.
    EXPECT_EQ(parseIntentParameter("volume=5=6"), (std::pair<std::string, std::string> {"volume", "5=6"}));
    // Here "=" is at index 0, which would leave an empty key; the next line has no "=" at all.
    // Both give nothing.
    EXPECT_FALSE(parseIntentParameter("=5"));
    EXPECT_FALSE(parseIntentParameter("volume"));

    struct Row {
        const char* name;
        const char* action;
        IntentParameters parameters;
        std::optional<std::string> result;
        std::optional<IntentError> error;
        int performed;
    };
    // Refused rows expect 0 performed, as their keys or names fail before echo() is called. The
    // last row passes the checks without a volume, so echo() runs once and throws.
    const Row rows[] = {
        {"runs once", "SetVolume", {{"volume", "40"}}, "40", std::nullopt, 1},
        {"unknown action", "SetLoudness", {}, std::nullopt, IntentError {kIntentRunnerErrorDomain, 1, "no action named \"SetLoudness\""}, 0},
        {"unknown key", "SetVolume", {{"loudness", "4"}}, std::nullopt, IntentError {kIntentRunnerErrorDomain, 2, "SetVolume has no parameter \"loudness\""}, 0},
        {"a failure without a describer keeps its text", "SetVolume", {}, std::nullopt, IntentError {kIntentRunnerErrorDomain, 3, "no volume"}, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The counter is shared by all runs, so it is reset to make each row's expectation its
        // own.
        s_performed = 0;
        auto task = runner.run(row.action, row.parameters);
        world.runUntilIdle();
        ASSERT_TRUE(task.isFinished());
        const IntentRunOutcome outcome = task.result();
        EXPECT_EQ(outcome.result, row.result);
        EXPECT_EQ(outcome.error, row.error);
        EXPECT_EQ(s_performed, row.performed);
    }

    // Set after the rows, because the last of them relies on there being no describer. The same
    // empty parameters now give the describer's error in place of code 3 and "no volume".
    runner.setErrorDescriber([](std::exception_ptr) { return IntentError {"com.example", 9, "described"}; });
    auto described = runner.run("SetVolume", {});
    world.runUntilIdle();
    EXPECT_EQ(described.result().error, (IntentError {"com.example", 9, "described"}));
}
