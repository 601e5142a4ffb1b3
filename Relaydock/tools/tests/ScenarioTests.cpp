// ScenarioTests: the script reader's bounds and errors, and a played scenario's published sets.
#include "ScenarioPlayer.h"
#include "ScenarioScript.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace relaydock_scenario;

TEST(ScenarioScript, RefusesMalformedScriptsNamingWhatIsWrong)
{
    struct Row {
        const char* name;
        std::string text;
        const char* error;   // Empty: the script is read.
    };
    const Row rows[] = {
        {"empty steps", R"({"steps": []})", ""},
        {"not JSON", "{", "script: "},
        {"not an object", "[]", "script: not an object"},
        {"no steps", R"({"until": 3})", "script.steps: missing or not a list"},
        {"unknown event", R"({"steps": [{"event": "explode"}]})", "steps[0].event: unknown event \"explode\""},
        {"negative time", R"({"steps": [{"at": -1, "event": "sleep"}]})", "steps[0].at: not a number of seconds"},
        {"time too late", R"({"steps": [{"at": 3601, "event": "sleep"}]})", "steps[0].at: not a number of seconds"},
        {"port out of range", R"({"steps": [{"event": "announce", "name": "K", "port": 70000}]})", "steps[0].port: not a whole number"},
        {"fractional port", R"({"steps": [{"event": "announce", "name": "K", "port": 7000.5}]})", "steps[0].port: not a whole number"},
        {"announce without name", R"({"steps": [{"event": "announce"}]})", "steps[0].name: missing"},
        {"txt value not text", R"({"steps": [{"event": "txt", "name": "K", "txt": {"a": 1}}]})", "steps[0].txt: a pair"},
        {"txt pair too long", R"({"steps": [{"event": "txt", "name": "K", "txt": {"a": ")" + std::string(254, 'x') + R"("}}]})",
            "steps[0].txt: a pair"},
        {"long name", R"({"steps": [{"event": "withdraw", "name": ")" + std::string(256, 'x') + R"("}]})",
            "steps[0].name: not a text"},
        {"bad path status", R"({"steps": [{"event": "path", "status": "maybe"}]})", "steps[0].status: neither"},
        {"bad probe outcome", R"({"steps": [{"event": "probe", "host": "h", "outcome": "slow"}]})", "steps[0].outcome: not"},
        {"step not an object", R"({"steps": [1]})", "steps[0]: not an object"},
        {"addresses not texts", R"({"steps": [{"event": "announce", "name": "K", "addresses": [1]}]})", "steps[0].addresses: holds"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto script = readScript(row.text);
        if (std::string(row.error).empty()) {
            EXPECT_TRUE(script);
            continue;
        }
        ASSERT_FALSE(script);
        EXPECT_TRUE(script.error().message.starts_with(row.error)) << script.error().message;
    }
    EXPECT_FALSE(readScript(std::string(kMaxScriptBytes + 1, ' ')));
}

TEST(ScenarioScript, StepsRunInTimeOrderAndTheRunLastsPastTheLastStep)
{
    auto script = readScript(R"({"until": 2, "steps": [{"at": 5, "event": "wake"}, {"at": 1, "event": "sleep"},
        {"at": 1, "event": "active"}]})");
    ASSERT_TRUE(script);
    ASSERT_EQ(script->steps.size(), 3u);
    EXPECT_EQ(script->steps[0].kind, StepKind::Sleep);
    EXPECT_EQ(script->steps[1].kind, StepKind::Active);
    EXPECT_EQ(script->steps[2].kind, StepKind::Wake);
    EXPECT_EQ(script->until, 5);
}

TEST(ScenarioPlayer, PlaysReceiversGraceProbesPathAndSleep)
{
    // The build puts the example beside the test program.
    const auto folder = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    std::ifstream file(folder / "kitchen-and-den.json");
    std::stringstream text;
    text << file.rdbuf();
    auto script = readScript(text.str());
    ASSERT_TRUE(script) << script.error().message;
    const std::string output = playScenario(script.value());
    const auto has = [&](const std::string& line) { return output.find(line) != std::string::npos; };
    const auto count = [&](const std::string& line) {
        size_t n = 0;
        for (size_t at = output.find(line); at != std::string::npos; at = output.find(line, at + 1))
            ++n;
        return n;
    };
    const std::string kitchen = "com.velmora.Relaydock::AA:BB:CC:DD:EE:01";
    const std::string den = "com.velmora.Relaydock::AA:BB:CC:DD:EE:02";
    // Both are published by the first update after they resolve.
    EXPECT_TRUE(has("1.00 available=[" + kitchen + ", " + den + "]")) << output;
    // Withdrawn at 5.5, last seen by the update at 5: both stay until 15, then
    // both are probed, being connected; the Kitchen answers and comes back, the Den refuses.
    EXPECT_TRUE(has("16.00 available=[]")) << output;
    EXPECT_TRUE(has("16.02 available=[" + kitchen + "]\n")) << output;
    EXPECT_FALSE(has("16.02 available=[" + kitchen + ", " + den + "]")) << output;
    // A brief drop of the path clears nothing; a long one clears everything, once.
    EXPECT_EQ(count("Clearing discovered devices"), 1u) << output;
    EXPECT_TRUE(has("26.20 [Relaydock] Clearing discovered devices. reason=network unavailable for 1.0s")) << output;
}
