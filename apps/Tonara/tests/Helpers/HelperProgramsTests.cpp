// HelperProgramsTests: every program the build ships, run as a person runs it: --help prints its usage on standard
// output and succeeds; a command line it does not take fails with one line on standard error that names the program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/System/testing/ProgramRun.h"

using platform::system::testing::ProgramResult;
using platform::system::testing::ProgramRun;
using platform::system::testing::runProgram;

namespace {

// A table names each program with its expected usage opening, a set of refused arguments and the
// outcome of that refusal. One test walks the table and starts the program twice per row, first
// with --help and then with the refused arguments, comparing exit status, standard output and
// standard error. The rows share no state, and a failed check does not stop the walk, so one run
// reports on the whole table.
struct Helper {
    const char* name;
    const char* program;
    // What the usage starts with.
    const char* usage;
    // Empty means that running with no arguments is itself the refused case, as for the scenario
    // player.
    std::vector<std::string> refused;
    // Exit statuses differ by program, so each row states its own: 1, 2 or 64 here.
    int status;
    // The exact text expected on standard error, newline included. Null where only the shape of
    // the line is checked.
    const char* line;
};

// A program with two kinds of refusal has two rows, and its --help is then run once for each.
const Helper kHelpers[] = {
    {"the application", TONARA_APP_PROGRAM, "usage: Tonara", {"--settings"}, 2,
        "Tonara: unknown argument \"--settings\"; it takes none but --help\n"},
    {"the demo", TONARA_DEMO_PROGRAM, "usage: tonara-demo", {"fast"}, 2,
        "tonara-demo: unknown argument \"fast\"; it takes none but --by-hand [--world FILE], --taps or --help\n"},
    {"the demo, a world missing", TONARA_DEMO_PROGRAM, "usage: tonara-demo", {"--by-hand", "--world"}, 2,
        "tonara-demo: --world takes one FILE, the world's JSON; try --help\n"},
    {"the settings tool", TONARA_SETTINGS_PROGRAM, "usage: tonara-settings", {"frob"}, 2,
        "tonara-settings: unknown command \"frob\"; try --help\n"},
    {"the settings tool, a name missing", TONARA_SETTINGS_PROGRAM, "usage: tonara-settings", {"save-config"}, 2,
        "tonara-settings: save-config takes one NAME; try --help\n"},
    {"the proxy player", TONARA_PROXY_PLAYER_PROGRAM, "usage: \"Tonara Proxy Player\"", {}, 1,
        "Tonara Proxy Player: no launch configuration given; try --help\n"},
    {"the proxy player, a configuration that is not one", TONARA_PROXY_PLAYER_PROGRAM, "usage: \"Tonara Proxy Player\"", {"e30="}, 1,
        nullptr},
    {"the route service", RLY_ROUTE_SERVICE_PROGRAM, "usage: RLYRouteService", {}, 1,
        "RLYRouteService: no launch configuration given; try --help\n"},
    {"the route service, a configuration that is not one", RLY_ROUTE_SERVICE_PROGRAM, "usage: RLYRouteService", {"e30="}, 1, nullptr},
    {"the scenario player", RLY_SCENARIO_PROGRAM, "usage: rlyscenario", {}, 2, "rlyscenario: no script given; try --help\n"},
    {"the daemon stand-in", ORBAUDIOD_PROGRAM, "usage: orbaudiod", {"--frob"}, 2, nullptr},
    {"the log tool's stand-in", LOG_TOOL_PROGRAM, "usage: log stream", {"show"}, 64, "log: unknown command \"show\"; try --help\n"},
    {"the network receiver", NETRECEIVER_PROGRAM, "usage: netreceiver", {"--frob"}, 64,
        "netreceiver: unknown option --frob; try --help\n"},
    {"the device tool", HDXTOOL_PROGRAM, "usage: hdxtool", {"help", "me"}, 2, "hdxtool: unknown argument \"me\" for help; try --help\n"},
    {"the payload maker", ORBPAYLOAD_PROGRAM, "Usage: orbpayload", {}, 64, "orbpayload: no system root given; try --help\n"},
    {"the audio-system server", AUDIO_SERVER_PROGRAM, "usage: tonara-audio-server", {"--frob"}, 2, nullptr},
};

TEST(HelperPrograms, EachAnswersHelpWithItsUsageAndEachRefusalWithOneLine)
{
    for (const Helper& helper : kHelpers) {
        SCOPED_TRACE(helper.name);
        ProgramRun help;
        help.arguments = {"--help"};
        help.environment = {"HDX_LOG_RING=off"};
        const ProgramResult helped = runProgram(helper.program, help);
        EXPECT_EQ(helped.status, 0) << helped.errors;
        // Only the opening is compared, so the rest of the usage can change without touching the
        // table.
        EXPECT_TRUE(helped.output.starts_with(helper.usage)) << helped.output;
        EXPECT_EQ(helped.errors, "");

        ProgramRun wrong;
        wrong.arguments = helper.refused;
        wrong.environment = {"HDX_LOG_RING=off"};
        const ProgramResult refused = runProgram(helper.program, wrong);
        EXPECT_EQ(refused.status, helper.status) << refused.errors;
        EXPECT_EQ(refused.output, "");
        // The branch must come before the comparison, because a null pointer cannot be compared as
        // a string.
        if (helper.line) {
            EXPECT_EQ(refused.errors, helper.line);
        } else {
            // Its reason comes from a reader of its own; one line, and the program's name first.
            const std::string prefix = std::string(helper.program).substr(std::string(helper.program).rfind('/') + 1) + ": ";
            // The prefix is the file name plus a colon: a path ending in "/orbaudiod" gives
            // "orbaudiod: ". A path without a slash is used whole, since npos + 1 wraps to 0. This
            // check also rejects empty output, which the next one would let through because npos
            // equals 0 - 1.
            EXPECT_TRUE(refused.errors.starts_with(prefix)) << refused.errors;
            // The first newline has to be the last character, which rules out both a second line
            // and a missing line end.
            EXPECT_EQ(refused.errors.find('\n'), refused.errors.size() - 1) << refused.errors;
        }
    }
}

} // namespace
