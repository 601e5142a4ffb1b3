// ByHandTests: the application on the shipped world as a person steers it by hand (tonara-demo --by-hand): the
// world's players are its sources, the README's session answers as the README shows, and the level meter's first
// readings say it is settling or show the level, never silence while the player plays.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>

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

} // namespace
