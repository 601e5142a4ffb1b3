// ShortcutsCommandLineTests: the words of tonara-shortcuts, refused with a message naming what is wrong, and the
// strict reading of parameter values; then actions run by name from text against the devices.
#include "ShortcutsCommandLine.h"

#include <gtest/gtest.h>

#include "ActionTestWorld.h"
#include "ShortcutsActionCatalog.h"
#include "TNOutputGroupList.h"

// Covers the way from command words to an action that runs. parseShortcutsCommand() turns the
// words into steps of an action name and text parameters, the readers ending in FromText turn
// single values into typed ones, and the action runner finds an action by name and runs it with
// such parameters. Parsing looks at the shape of the words; whether a device, group or value
// exists is found out when the action runs.
TEST(ShortcutsCommandLine, StepsAreSplitAtDoubleDashesAndMistakesNamed)
{
    // A repeated key is kept twice and in order. name=a=b is split at the first equals sign, so
    // the value is a=b.
    const auto command = parseShortcutsCommand({"run", "SetDeviceVolume", "device=Speakers", "device=Studio", "--", "CreateOutputGroup", "name=a=b"});
    ASSERT_TRUE(command);
    ASSERT_EQ(command.value().steps.size(), 2u);
    EXPECT_EQ(command.value().steps[0], (ShortcutsStep {"SetDeviceVolume", {{"device", "Speakers"}, {"device", "Studio"}}}));
    EXPECT_EQ(command.value().steps[1], (ShortcutsStep {"CreateOutputGroup", {{"name", "a=b"}}}));
    EXPECT_EQ(parseShortcutsCommand({"--world", "w.json", "describe"}).value().worldPath, "w.json");

    struct Row {
        std::vector<std::string_view> words;
        const char* message;
    };
    // A -- at the very end is reported like a run with no action, while one directly after run has
    // its own message. Where an action's name is expected, a word holding = is refused as a
    // misplaced parameter.
    const Row rows[] = {
        {{}, "expected \"describe\" or \"run\""},
        {{"list"}, "unknown command \"list\""},
        {{"describe", "GetDevice"}, "describe takes nothing more, not \"GetDevice\""},
        {{"run"}, "run needs an action after each \"--\" and at least one action"},
        {{"run", "GetDevice", "--"}, "run needs an action after each \"--\" and at least one action"},
        {{"run", "--", "GetDevice"}, "an action's name is missing before \"--\""},
        {{"run", "device=Speakers"}, "expected an action's name, not \"device=Speakers\""},
        {{"run", "GetDevice", "Speakers"}, "expected key=value, not \"Speakers\""},
    };
    for (const Row& row : rows) {
        const auto refused = parseShortcutsCommand(row.words);
        // Stops here if the words were accepted, as there would be no error to read.
        ASSERT_FALSE(refused) << row.message;
        EXPECT_EQ(refused.error().message, row.message);
    }
}

TEST(ShortcutsCommandLine, ValuesAreReadWhole)
{
    EXPECT_EQ(numberFromText("2.5"), 2.5);
    EXPECT_EQ(numberFromText("-10"), -10);
    for (const char* refused : {"", " 1", "1 ", "10%", "nan", "inf", "0x10"})
        EXPECT_FALSE(numberFromText(refused)) << refused;
    EXPECT_EQ(integerFromText("-1"), -1);
    EXPECT_FALSE(integerFromText("1.0"));
    const std::pair<std::string, std::string> names {"Muted", "Unmuted"};
    // The pair holds the name for true first and the name for false second, so Unmuted reads as
    // false.
    EXPECT_EQ(booleanFromText("Unmuted", names), false);
    EXPECT_EQ(booleanFromText("true", std::nullopt), true);
    EXPECT_FALSE(booleanFromText("muted", names)) << "display names match exactly";
    EXPECT_FALSE(booleanFromText("Muted", std::nullopt));
}

namespace {

// Runs actions by name with text parameters. Output groups live in a shared list, so it is emptied
// before and after a test, and the world is run until idle to finish what the last reset started.
class ActionsByName : public shortcuts_test::ActionTest {
protected:
    ActionsByName() { TNOutputGroupList::shared()->reset(); }
    ~ActionsByName() override
    {
        TNOutputGroupList::shared()->reset();
        world.runUntilIdle();
    }
    platform::appintents::IntentRunOutcome run(const std::string& action, platform::appintents::IntentParameters parameters)
    {
        return settled(shortcutsActionRunner().run(action, std::move(parameters)));
    }
};

} // namespace

TEST_F(ActionsByName, TextBecomesParametersAndFailuresKeepTheirDomain)
{
    auto outcome = run("SetDeviceVolume", {{"operation", "increase"}, {"device", "Studio"}, {"percent", "10"}});
    EXPECT_FALSE(outcome.error);
    EXPECT_NEAR(device("Studio")->volume(), 0.3, 1e-6);

    // These steps build on one another: Den is created, found by name to receive Speakers, then
    // found by the UUID read from the list.
    outcome = run("CreateOutputGroup", {{"name", "Den"}});
    EXPECT_EQ(outcome.result, "Den");
    outcome = run("SetGroupDevices", {{"group", "Den"}, {"devices", "Speakers"}});
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(TNOutputGroupList::shared()->groupNamed("Den")->devices().size(), 1u);
    const std::string den = TNOutputGroupList::shared()->groupNamed("Den")->uuid();
    outcome = run("GetGroup", {{"group", den}});
    EXPECT_EQ(outcome.result, "Den " + den + " [Speakers]") << "found by the UUID a shortcut saves";

    // Here the parameter is readable and the action itself refuses, so the error carries the
    // application's domain. The trailing space belongs to the expected text.
    outcome = run("SetDeviceSampleRate", {{"device", "Speakers"}});
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->domain, "com.velmora.tonara");
    EXPECT_EQ(outcome.error->localizedDescription, "No sample rate selected ");

    struct Row {
        const char* action;
        platform::appintents::IntentParameters parameters;
        const char* message;
    };
    // These fail with the runner's domain, and most messages begin with the key and value given.
    // Increase is refused because raw values match by case. A repeated key passes the command
    // parser but not an action that takes one value for it. The two Attic messages differ because
    // GetGroup also searches by UUID.
    const Row rows[] = {
        {"SetDeviceVolume", {{"device", "Nowhere"}}, "device=Nowhere: no connected device has this name, UID or reference"},
        {"SetDeviceVolume", {{"percent", "ten"}}, "percent=ten: expected a number"},
        {"SetDeviceVolume", {{"operation", "Increase"}}, "operation=Increase: expected set, increase or decrease"},
        {"SetDeviceMute", {{"muted", "yes"}}, "muted=yes: expected true or false, or the values' names"},
        {"DeleteDeviceGroup", {{"name", "a"}, {"name", "b"}}, "name is given 2 times; it takes one value"},
        {"SetGroupDevices", {{"group", "Attic"}}, "group=Attic: no output group has this name"},
        {"GetGroup", {{"group", "Attic"}}, "group=Attic: no output group has this UUID or name"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        outcome = run(row.action, row.parameters);
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->domain, platform::appintents::kIntentRunnerErrorDomain);
        EXPECT_EQ(outcome.error->localizedDescription, row.message);
    }
}
