// ByHandTests: the application on the shipped world as a person steers it by hand (tonara-demo --by-hand): the
// world's players are its sources, the README's session answers as the README shows, and the level meter's first
// readings say it is settling or show the level, never silence while the player plays.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "apps/Tonara/demo/ApplicationDriver.h"
#include "platform/System/testing/ProgramRun.h"

using namespace std::chrono_literals;
using platform::system::testing::ProgramRun;
using platform::system::testing::runProgram;

namespace {

constexpr const char* kMusicPlayer = "com.example.MusicPlayer";
// What the shipped world's music player plays: a 440 Hz tone at -12 dB, whose peak the meter shows.
constexpr double kMusicPlayerLevel = -12;
constexpr double kMeterTolerance = 1.5;

TEST(ByHand, TheSessionOfTheREADMEAnswersEachLineOnTheShippedWorld)
{
    ProgramRun session;
    session.arguments = {"--by-hand"};
    session.input = "sources\n"
                    "volume com.example.MusicPlayer 0.5\n"
                    "mute com.example.MusicPlayer on\n"
                    "mute com.example.MusicPlayer off\n"
                    "output com.example.MusicPlayer 6C-4A-85-12-34-56:output\n"
                    "level com.example.MusicPlayer\n"
                    "sources\n"
                    "quit\n";
    const auto result = runProgram(TONARA_DEMO_PROGRAM, session, 90s);
    ASSERT_EQ(result.status, 0) << result.errors;
    const std::string& output = result.output;
    ASSERT_EQ(output.rfind("ready\n", 0), 0U) << output;
    for (const char* player : {"com.example.MusicPlayer", "com.example.WebBrowser", "com.example.Conference", "com.example.Podcasts"}) {
        SCOPED_TRACE(player);
        EXPECT_NE(output.find(std::string("source ") + player + " volume 1 mute off output default\n"), std::string::npos) << output;
    }
    EXPECT_NE(output.find("ok\nok 0.500000\nok\nok\nok\nok "), std::string::npos) << "volume, mute, unmute, output, level\n" << output;
    EXPECT_NE(output.find("source com.example.MusicPlayer volume 0.5 mute off output 6C-4A-85-12-34-56:output\n"), std::string::npos)
        << output;
    EXPECT_TRUE(output.ends_with("ok\nok\n")) << "the last sources, then quit\n" << output;
    EXPECT_EQ(output.find("error"), std::string::npos) << output;
}

TEST(ByHand, TheMetersFirstReadingsSayItSettlesOrShowTheLevel)
{
    ApplicationDriver session(TONARA_DEMO_PROGRAM, {"--by-hand"});
    ASSERT_TRUE(session.ready()) << session.failure();
    const std::string level = std::string("level ") + kMusicPlayer;
    std::string reading = session.ask(level);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (reading == "ok settling" && std::chrono::steady_clock::now() < deadline)
        reading = session.ask(level);
    ASSERT_EQ(reading.rfind("ok ", 0), 0U) << reading;
    ASSERT_NE(reading, "ok settling") << "still settling after 20 s";
    char* end = nullptr;
    const double first = std::strtod(reading.c_str() + 3, &end);
    ASSERT_EQ(*end, '\0') << reading;
    EXPECT_NEAR(first, kMusicPlayerLevel, kMeterTolerance) << "the first level shown is the player's, not silence";
    // Once it has shown a level it never says it settles again.
    for (int more = 0; more < 5; ++more) {
        const std::string next = session.ask(level);
        EXPECT_NE(next, "ok settling");
    }
    EXPECT_EQ(session.quit(), 0);
}

// A world of the test's own in a scratch folder: one output device, and the applications `processes` names (each
// {"bundleID": ..., "signal": ...}), whose pids the demo gives its stand-ins.
class OwnWorld {
public:
    explicit OwnWorld(const nlohmann::json& processes)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tonara-by-hand.XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            m_folder = pattern;
        nlohmann::json world = {
            {"devices", {{{"uid", "Speakers"}, {"name", "Speakers"}, {"transport", "bltn"}, {"output", {{"streams", {{{"channels", 2}}}}}}}}},
            {"defaults", {{"output", "Speakers"}}}, {"processes", nlohmann::json::array()}};
        for (nlohmann::json process : processes) {
            process["pid"] = 1;
            process["output"] = {"Speakers"};
            process["runningOutput"] = true;
            world["processes"].push_back(process);
        }
        std::ofstream(path()) << world.dump(2);
    }
    ~OwnWorld()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    std::string path() const { return (m_folder / "world.json").string(); }
    // `tonara-demo --by-hand --world` on it, given `input`.
    platform::system::testing::ProgramResult steer(const std::string& input) const
    {
        ProgramRun session;
        session.arguments = {"--by-hand", "--world", path()};
        session.input = input;
        return runProgram(TONARA_DEMO_PROGRAM, session, 90s);
    }

private:
    std::filesystem::path m_folder;
};

// As the README tells it for a world of one's own: its application a source, a volume taken, a level read, and the
// session ended by the end of its input, with everything it started.
TEST(ByHand, AWorldOfOnesOwnIsSteeredAndTheEndOfTheInputEndsTheSession)
{
    const OwnWorld world(nlohmann::json::array({{{"bundleID", "org.example.Mine"}, {"signal", {{"kind", "tone"}, {"frequency", 440}, {"level", -6}}}}}));
    const auto result = world.steer("sources\nvolume org.example.Mine 0.5\nlevel org.example.Mine\n");
    ASSERT_EQ(result.status, 0) << result.errors;
    const std::string& output = result.output;
    ASSERT_EQ(output.rfind("ready\n", 0), 0U) << output;
    EXPECT_NE(output.find("source org.example.Mine volume 1 mute off output default\n"), std::string::npos) << output;
    EXPECT_NE(output.find("ok\nok 0.500000\nok "), std::string::npos) << "sources, volume, level\n" << output;
    EXPECT_TRUE(output.ends_with("\nok\n")) << "the input's end quits\n" << output;
    EXPECT_EQ(output.find("error"), std::string::npos) << output;
}

// A program names itself: a line end, the terminal's control sequences or characters that print nothing in its name
// stay inside its one word of the answer, quoted and escaped, and never make a line of their own.
TEST(ByHand, ANameAProgramGivesItselfForgesNoAnswerLineAndReachesTheTerminalAsText)
{
    const std::string forged = "source org.example.Other volume 1 mute on output default";
    const std::string names[] = {
        "org.example.Forged\n" + forged,
        "org.example.\x1b]0;owned\x07\x1b[2J",
        // U+009B, a terminal's one-byte control sequence introducer: UTF-8 that is no printable character.
        "org.example.\xc2\x9b" "31m",
        // As long as a world may name an application.
        std::string(1024, 'n'),
    };
    nlohmann::json processes = nlohmann::json::array();
    for (const std::string& name : names)
        processes.push_back({{"bundleID", name}});
    const OwnWorld world(processes);
    const auto result = world.steer("sources\ndevices\nquit\n");
    ASSERT_EQ(result.status, 0) << result.errors;
    const std::string& output = result.output;
    for (const char control : {'\x1b', '\x07', '\x9b'})
        EXPECT_EQ(output.find(control), std::string::npos) << int(control);
    EXPECT_EQ(output.find("\n" + forged + "\n"), std::string::npos) << output;
    EXPECT_NE(output.find("source \"org.example.Forged\\n" + forged + "\" volume 1 mute off output default\n"), std::string::npos)
        << output;
    EXPECT_NE(output.find("source \"org.example.\\x1b]0;owned\\x07\\x1b[2J\" volume "), std::string::npos) << output;
    EXPECT_NE(output.find("source \"org.example.\\xc2\\x9b31m\" volume "), std::string::npos) << output;
    EXPECT_NE(output.find("source " + names[3] + " volume "), std::string::npos);
    // Every line is an answer's: a source, a device, "ok", or "ready".
    size_t start = 0;
    for (size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = output.substr(start, end - start);
        EXPECT_TRUE(line == "ready" || line == "ok" || line.starts_with("source ") || line.starts_with("device ")) << line.substr(0, 200);
    }
}

} // namespace
