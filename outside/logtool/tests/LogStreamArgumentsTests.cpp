// LogStreamArgumentsTests: the command lines the log tool's stand-in streams for, and those it refuses.
#include "LogStreamArguments.h"

#include <gtest/gtest.h>

using logtool::parseStreamArguments;

// Each row gives a command line and the predicate expected from it; no predicate means that the
// line must be refused. The refused rows cover each way to fail: a missing or different command,
// no predicate, an option without its value and words that are not known.
TEST(LogStreamArguments, StreamsOnlyForTheStreamingCommandWithAPredicate)
{
    struct Row {
        const char* name;
        std::vector<std::string_view> arguments;
        std::optional<std::string> predicate;
    };
    const Row rows[] = {
        {"as the log reader starts it", {"stream", "--style", "compact", "--predicate", "p == 1", "--info", "--debug"}, "p == 1"},
        {"the predicate alone", {"stream", "--predicate", "p"}, "p"},
        {"the last predicate counts", {"stream", "--predicate", "a", "--predicate", "b"}, "b"},
        {"a predicate that looks like an option", {"stream", "--predicate", "--info"}, "--info"},
        {"no arguments", {}, std::nullopt},
        {"another command", {"show", "--predicate", "p"}, std::nullopt},
        {"no predicate", {"stream", "--info"}, std::nullopt},
        {"a predicate without its text", {"stream", "--predicate"}, std::nullopt},
        {"a style without its name", {"stream", "--predicate", "p", "--style"}, std::nullopt},
        {"an option the stand-in does not know", {"stream", "--predicate", "p", "--last", "1h"}, std::nullopt},
        {"a stray argument", {"stream", "p"}, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto parsed = parseStreamArguments(row.arguments);
        // ASSERT ends the test on a mismatch, so the predicate read below is known to be there.
        ASSERT_EQ(parsed.has_value(), row.predicate.has_value());
        if (!parsed)
            continue;
        EXPECT_EQ(parsed->predicate, *row.predicate);
        // Written out again, the same command line.
        const auto again = logtool::streamArguments(*parsed);
        // Comparing the whole struct also covers style, info and debug, which the table does not
        // list. The views point into `again`, which has to outlive the parse.
        EXPECT_EQ(parseStreamArguments(std::vector<std::string_view>(again.begin(), again.end())), parsed);
    }
}
