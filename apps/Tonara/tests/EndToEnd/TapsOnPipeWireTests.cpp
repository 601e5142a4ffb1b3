// The engine's tap manager on a PipeWire graph of the test's own, in a process of its own beside the daemon stand-in
// and the audio-system server: the player's tone taken through its tap, and given back however one of them ends.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "apps/Tonara/demo/DemoPipeWireGraph.h"
#include "apps/Tonara/demo/EndToEndSteps.h"
#include "apps/Tonara/demo/TapSteps.h"
#include "platform/CoreAudio/PipeWireSystem.h"
#include "platform/CoreAudio/testing/SignalMeasure.h"
#include "platform/Foundation/SanitizedBuild.h"
#include "tracebuffer.h"

using namespace std::chrono_literals;
using namespace endtoend;
using platform::coreaudio::testing::PipeWireTestBed;
using platform::coreaudio::testing::readUntil;

namespace {

// A stream of the player's that starts once the manager runs: 6 whole cycles in the level measure's 8 ms windows.
constexpr double kLateTone = 750;
// What a person must hear again within a second; a sanitized build runs every process on the graph several times
// slower.
#if TONARA_THREAD_SANITIZED || TONARA_ADDRESS_SANITIZED
constexpr double kHeardAgainWithinSeconds = 3;
#else
constexpr double kHeardAgainWithinSeconds = 1;
#endif
// The player's tone at half the volume: a quarter of its amplitude.
constexpr double kHalfVolumeLevel = kToneLevel - 12;

// The manager's process, the daemon stand-in's and the audio-system server's, by the names their PipeWire clients
// carry.
const char* const kProjectPrograms[] = {"tonara-test-tap-manager", "orbaudiod", "tonara-audio-server"};

class TapsOnPipeWire : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string missing = PipeWireTestBed::missingPrograms(); !missing.empty())
            GTEST_SKIP() << "no PipeWire graph can be started here, without " << missing;
        // What this test starts calls the audio-system server on the graph, which the first of them starts; their
        // log rings off, since one would stay behind in shared memory.
        setenv("TONARA_AUDIO_SYSTEM", "pipewire", 1);
        setenv("HDX_LOG_RING", "off", 1);
        // For a run that needs looking into, TONARA_PIPEWIRE_LOG names a file that gets every line the processes of
        // a test that fails logged (the daemon stand-in's standard error too), through a ring of the test's own.
        if (const char* path = std::getenv("TONARA_PIPEWIRE_LOG")) {
            const std::string name = "pipewire-taps" + std::to_string(getpid());
            logRing = tracebuffer_create(name.c_str(), 4 << 20, false, true);
            if (logRing) {
                logPath = path;
                setenv("HDX_LOG_RING", name.c_str(), 1);
            }
        }
        std::string why;
        graph = DemoPipeWireGraph::start(why);
        ASSERT_NE(graph, nullptr) << why;
        ASSERT_TRUE(eventually([&] { return heardAs("Speakers", kTone, kToneLevel) && otherAtItsLevel(); }))
            << "the players are not heard: " << levels();
    }

    void TearDown() override
    {
        endTheManagersSide();
        graph.reset();
        if (logRing) {
            const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
            const bool failed = HasFailure();
            std::ofstream out;
            if (failed) {
                out.open(logPath, std::ios::app);
                out << "==== " << test->test_suite_name() << "." << test->name() << " failed\n";
                std::ifstream daemonLog(logPath + ".daemon");
                out << daemonLog.rdbuf() << "==== the log ring\n";
            }
            while (tracebuffer_read(logRing, [&](const char* bytes, size_t length, bool) {
                if (failed)
                    out << std::string_view(bytes, length) << "\n";
            })) { }
            tracebuffer_destroy(std::exchange(logRing, nullptr));
            std::remove((logPath + ".daemon").c_str());
            unsetenv("HDX_LOG_RING");
        }
    }

    // What the graph does in answer comes in its own time: waits, with a deadline, each look on fresh sound.
    static bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds deadline = 15s)
    {
        return platform::coreaudio::testing::eventually(condition, deadline, 20ms);
    }

    // `device` plays `frequency` within the tolerance of `level`; kSilent: not at all.
    bool heardAs(const char* device, double frequency, double level) const
    {
        const double heard = graph->heardOn(device, frequency);
        return level == kSilent ? heard < kSilentBelow : std::fabs(heard - level) <= kLevelTolerance;
    }
    bool otherAtItsLevel() const { return heardAs("Speakers", kOtherTone, kOtherToneLevel); }
    // The player's tone on both devices, the other application beside it on the speakers at its own level, all heard
    // in one look.
    bool playing(double onSpeakers, double onHeadphones) const
    {
        return heardAs("Speakers", kTone, onSpeakers) && heardAs("Headphones", kTone, onHeadphones) && otherAtItsLevel();
    }
    std::string levels() const
    {
        return "speakers " + std::to_string(graph->heardOn("Speakers", kTone)) + " dB, headphones "
            + std::to_string(graph->heardOn("Headphones", kTone)) + " dB, the other application "
            + std::to_string(graph->heardOn("Speakers", kOtherTone)) + " dB";
    }

    // The seconds of what `device` played from its frame `from` on until the tone, once no longer at `before`,
    // plays at `level` for 50 ms on end, as the graph counts them: a look that comes later than the sound does not
    // lengthen it, and the last moments of the old level heard after `from` are not its return. Negative while it
    // has not.
    double secondsUntilHeard(const char* device, uint64_t from, double before, double level) const
    {
        const auto& monitor = graph->monitorOf(device);
        const uint64_t since = monitor.frames() - from;
        const std::vector<float> frames = monitor.lastFrames(since);
        if (frames.size() / 2 < since)
            return -1;
        auto at = [](double heard, double expected) {
            return expected == kSilent ? heard < kSilentBelow : std::fabs(heard - expected) <= kLevelTolerance;
        };
        constexpr size_t kWindow = 480;
        constexpr int kWindowsOnEnd = 5;
        std::vector<float> window(kWindow);
        bool left = false;
        int atLevel = 0;
        for (size_t start = 0; start + kWindow <= frames.size() / 2; start += kWindow) {
            for (size_t frame = 0; frame < kWindow; ++frame)
                window[frame] = frames[(start + frame) * 2];
            const double heard =
                platform::coreaudio::testing::decibels(platform::coreaudio::testing::amplitudeAt(window, 1, 0, kTone, 48000));
            left = left || !at(heard, before);
            atLevel = left && at(heard, level) ? atLevel + 1 : 0;
            if (atLevel == kWindowsOnEnd)
                return double(start + kWindow - kWindowsOnEnd * kWindow) / 48000;
        }
        return -1;
    }

    // What of the project's the graph holds, as pw-dump lists it: the backend's tap, input and IO nodes, the
    // project's programs' clients, and the records of the links muting taps took; a line each, empty for nothing.
    std::string projectsObjects()
    {
        const auto dumped = graph->bed().run({"pw-dump"});
        const nlohmann::json objects = dumped ? nlohmann::json::parse(*dumped, nullptr, false) : nlohmann::json();
        if (!objects.is_array())
            return "no readable pw-dump\n";
        std::string held;
        for (const nlohmann::json& object : objects) {
            const std::string type = object.value("type", "");
            const bool described = object.contains("info") && object["info"].is_object();
            const nlohmann::json props = described ? object["info"].value("props", nlohmann::json::object()) : nlohmann::json::object();
            auto prop = [&](const char* key) {
                return props.contains(key) && props[key].is_string() ? props[key].get<std::string>() : std::string();
            };
            if (type.ends_with(":Node")) {
                const std::string name = prop("node.name");
                for (const char* ours : {"tonara-tap.", "tonara-input.", "tonara-io."}) {
                    if (name.starts_with(ours))
                        held += "node " + name + "\n";
                }
            } else if (type.ends_with(":Client")) {
                const std::string binary = prop("application.process.binary");
                const std::string name = prop("application.name");
                for (const char* program : kProjectPrograms) {
                    if (binary == program || name == program)
                        held += "client " + name + " (" + binary + ")\n";
                }
            } else if (type.ends_with(":Metadata") && object.contains("metadata") && object["metadata"].is_array()) {
                for (const nlohmann::json& entry : object["metadata"]) {
                    const std::string key = entry.is_object() ? entry.value("key", "") : "";
                    if (key.starts_with(platform::coreaudio::PipeWireSystem::kTakenKey))
                        held += "metadata " + key + "\n";
                }
            }
        }
        return held;
    }

    // The daemon stand-in and the manager of the player in a process of its own, on the graph, once it runs.
    void startTheManagersSide()
    {
        std::string runtime;
        for (const std::string& variable : graph->bed().environment()) {
            if (variable.starts_with("XDG_RUNTIME_DIR="))
                runtime = variable.substr(std::strlen("XDG_RUNTIME_DIR="));
        }
        // Its log goes nowhere (a pipe nobody reads would stop it once full), or to a file beside the test's log.
        daemon = logRing ? graph->bed().startQuiet({"/bin/sh", "-c", "exec \"$0\" 2>\"$1\"", TONARA_DAEMON_PROGRAM, logPath + ".daemon"})
                         : graph->bed().startQuiet({TONARA_DAEMON_PROGRAM});
        ASSERT_GT(daemon, 0);
        ASSERT_TRUE(eventually([&] { return access((runtime + "/tonara-bootstrap/com.velmora.orbaudiod").c_str(), F_OK) == 0; }, 10s));
        manager = graph->bed().startReading({TONARA_TEST_TAP_MANAGER, kPlayer}, managerOutput, &managerInput, false);
        ASSERT_GT(manager, 0);
        ASSERT_NE(readUntil(managerOutput, "ready\n").find("ready\n"), std::string::npos) << "the manager did not start";
    }

    // The manager's answer to `command`, its whole line.
    std::string ask(const std::string& command)
    {
        const std::string line = command + "\n";
        if (write(managerInput, line.data(), line.size()) != ssize_t(line.size()))
            return {};
        return readUntil(managerOutput, [](const std::string& said) { return said.ends_with("\n"); }, 10s);
    }

    // Lets the manager go (its input's end; it ends on its own) and ends the daemon stand-in; the server ends with
    // its last client.
    void endTheManagersSide()
    {
        if (managerInput >= 0)
            close(std::exchange(managerInput, -1));
        if (managerOutput >= 0) {
            // Read to its end: the manager has ended.
            (void)readUntil(managerOutput, [](const std::string&) { return false; }, 10s);
            close(std::exchange(managerOutput, -1));
        }
        if (graph) {
            graph->bed().stopPlayer(std::exchange(manager, -1));
            graph->bed().stopPlayer(std::exchange(daemon, -1));
        }
    }

    std::unique_ptr<DemoPipeWireGraph> graph;
    tracebuffer_t logRing = nullptr;
    std::string logPath;
    pid_t daemon = -1;
    pid_t manager = -1;
    int managerInput = -1;
    int managerOutput = -1;
};

// Each of the demo's steps (its volume) and what the devices then play: the player's two streams through the
// manager's tap, processed in place on the speakers (its device); then muted there and played on the headphones; the
// other application on the speakers untouched throughout. Then a stream of the player's that starts later, tapped as
// well, and one that ends; and once the manager goes, everything back as it was, with nothing of the project's left in
// the graph.
TEST_F(TapsOnPipeWire, ThePlayersToneGoesThroughTheManagersTapAtItsVolumeOnEitherDeviceALaterStreamTooAndComesBackWhole)
{
    ASSERT_NO_FATAL_FAILURE(startTheManagersSide());
    // The demo's steps, through the manager's process.
    for (const TapStep& step : kTapSteps) {
        SCOPED_TRACE(step.name);
        ASSERT_EQ(ask("volume " + std::to_string(step.volume)), "ok\n");
        EXPECT_TRUE(eventually([&] { return playing(step.level, kSilent); })) << levels();
    }
    // Where the steps left the volume, from here on.
    const double tapped = std::end(kTapSteps)[-1].level;
    ASSERT_EQ(ask("players Headphones"), "ok\n");
    EXPECT_TRUE(eventually([&] { return playing(kSilent, tapped); })) << "moved to the headphones: " << levels();
    auto lateHeard = [&](double onSpeakers, double onHeadphones) {
        return heardAs("Speakers", kLateTone, onSpeakers) && heardAs("Headphones", kLateTone, onHeadphones);
    };
    auto lateLevels = [&] {
        return "the later stream on the speakers " + std::to_string(graph->heardOn("Speakers", kLateTone)) + " dB, on the headphones "
            + std::to_string(graph->heardOn("Headphones", kLateTone)) + " dB; " + levels();
    };

    // A stream of the player's that starts while the tap plays it on the headphones goes there too, and comes back with
    // the others.
    const pid_t late = graph->bed().startPlayer(
        {"--target", "Speakers", "--app-id", kPlayer, "--tone", std::to_string(kLateTone), "--level", std::to_string(kToneLevel)});
    ASSERT_GT(late, 0);
    EXPECT_TRUE(eventually([&] { return lateHeard(kSilent, tapped) && playing(kSilent, tapped); })) << lateLevels();
    ASSERT_EQ(ask("players default"), "ok\n");
    EXPECT_TRUE(eventually([&] { return lateHeard(tapped, kSilent) && playing(tapped, kSilent); })) << lateLevels();
    // Once it ends, the player's other streams stay tapped as they were.
    graph->bed().stopPlayer(late);
    EXPECT_TRUE(eventually([&] { return lateHeard(kSilent, kSilent) && playing(tapped, kSilent); })) << lateLevels();

    endTheManagersSide();
    EXPECT_TRUE(eventually([&] { return playing(kToneLevel, kSilent); })) << levels();
    std::string held;
    EXPECT_TRUE(eventually([&] { return (held = projectsObjects()).empty(); })) << held;
}

enum class Killed { Manager, Daemon, Server };
struct Killing {
    const char* name;
    Killed killed;
    // Where the tap plays the tone: "default", on its own device (the speakers), or another output.
    const char* players;
    // Killed as soon as the tap was asked to move from the speakers to `players`, before it has; else once it plays there.
    bool midMove = false;
};

void PrintTo(const Killing& killing, std::ostream* out)
{
    *out << killing.name;
}

class TapsOnPipeWireKilled : public TapsOnPipeWire, public ::testing::WithParamInterface<Killing> { };

// The manager's process, the daemon stand-in or the audio-system server killed while the tap holds the tone at half
// the volume, on its own device or on the headphones, or while it moves there: the tone back on its device within a second, the headphones
// silent, the other application at its level throughout; and once the rest has ended too, nothing of the project's in
// the graph. The server killed, the manager and the daemon live on and start the next one at once, which takes the
// tone again at its volume where it was; within the second it may already have, and the tone is back there.
TEST_P(TapsOnPipeWireKilled, MidToneGivesTheToneBackWithinASecond)
{
    const Killing& row = GetParam();
    const bool onHeadphones = std::string(row.players) == "Headphones";
    const double tappedOnSpeakers = onHeadphones ? kSilent : kHalfVolumeLevel;
    const double tappedOnHeadphones = onHeadphones ? kHalfVolumeLevel : kSilent;
    // What the devices play when the kill comes.
    const double killedOnSpeakers = row.midMove ? kHalfVolumeLevel : tappedOnSpeakers;
    const double killedOnHeadphones = row.midMove ? kSilent : tappedOnHeadphones;
    ASSERT_NO_FATAL_FAILURE(startTheManagersSide());
    ASSERT_EQ(ask("volume 0.5"), "ok\n");
    if (row.midMove) {
        ASSERT_TRUE(eventually([&] { return playing(killedOnSpeakers, killedOnHeadphones); })) << levels();
    }
    ASSERT_EQ(ask(std::string("players ") + row.players), "ok\n");
    if (!row.midMove) {
        ASSERT_TRUE(eventually([&] { return playing(killedOnSpeakers, killedOnHeadphones); })) << levels();
    }
    const pid_t killed = row.killed == Killed::Manager ? manager
        : row.killed == Killed::Daemon                 ? daemon
                                                       : graph->bed().clientPid("tonara-audio-server");
    ASSERT_GT(killed, 0);
    const uint64_t fromOnSpeakers = graph->monitorOf("Speakers").frames();
    const uint64_t fromOnHeadphones = graph->monitorOf("Headphones").frames();
    ASSERT_EQ(kill(killed, SIGKILL), 0);
    const bool takenAgain = row.killed == Killed::Server;
    auto secondsUntilBack = [&] {
        const double onItsDevice = secondsUntilHeard("Speakers", fromOnSpeakers, killedOnSpeakers, kToneLevel);
        const double tappedAgain = !takenAgain ? -1
            : onHeadphones ? secondsUntilHeard("Headphones", fromOnHeadphones, killedOnHeadphones, tappedOnHeadphones)
                           : secondsUntilHeard("Speakers", fromOnSpeakers, killedOnSpeakers, tappedOnSpeakers);
        return onItsDevice < 0 || (tappedAgain >= 0 && tappedAgain < onItsDevice) ? tappedAgain : onItsDevice;
    };
    double seconds = -1;
    EXPECT_TRUE(eventually([&] { return (seconds = secondsUntilBack()) >= 0; }, 5s)) << levels();
    EXPECT_LT(seconds, kHeardAgainWithinSeconds) << "heard again after " << seconds << " s";
    if (takenAgain) {
        EXPECT_TRUE(eventually([&] {
            const pid_t next = graph->bed().clientPid("tonara-audio-server");
            return next > 0 && next != killed;
        })) << "no next server";
        EXPECT_TRUE(eventually([&] { return playing(tappedOnSpeakers, tappedOnHeadphones); }))
            << "the next server is not the tap's: " << levels() << "; the graph holds\n"
            << projectsObjects() << graph->bed().run({"pw-link", "-l"}).value_or("");
        EXPECT_EQ(ask("volume 1"), "ok\n");
        EXPECT_TRUE(eventually([&] { return playing(onHeadphones ? kSilent : kToneLevel, onHeadphones ? kToneLevel : kSilent); }))
            << levels();
    } else {
        EXPECT_TRUE(eventually([&] { return playing(kToneLevel, kSilent); })) << levels();
    }
    if (row.killed == Killed::Manager) {
        // The daemon and the server live on: what they held for the manager's tap goes with its process.
        std::string held;
        EXPECT_TRUE(eventually([&] {
            held = projectsObjects();
            return held.find("node tonara-tap.") == std::string::npos && held.find("metadata ") == std::string::npos;
        })) << held;
    }
    endTheManagersSide();
    EXPECT_TRUE(eventually([&] { return playing(kToneLevel, kSilent); })) << levels();
    std::string held;
    EXPECT_TRUE(eventually([&] { return (held = projectsObjects()).empty(); }, 20s)) << held;
}

const Killing kKillings[] = {
    {"TheManagersProcessOnItsDevice", Killed::Manager, "default"},
    {"TheDaemonOnItsDevice", Killed::Daemon, "default"},
    {"TheServerOnItsDevice", Killed::Server, "default"},
    {"TheManagersProcessOnTheHeadphones", Killed::Manager, "Headphones"},
    {"TheDaemonOnTheHeadphones", Killed::Daemon, "Headphones"},
    {"TheServerOnTheHeadphones", Killed::Server, "Headphones"},
    {"TheManagersProcessMovingToTheHeadphones", Killed::Manager, "Headphones", true},
    {"TheDaemonMovingToTheHeadphones", Killed::Daemon, "Headphones", true},
    {"TheServerMovingToTheHeadphones", Killed::Server, "Headphones", true},
};
INSTANTIATE_TEST_SUITE_P(Kills, TapsOnPipeWireKilled, ::testing::ValuesIn(kKillings),
    [](const ::testing::TestParamInfo<Killing>& info) { return std::string(info.param.name); });

} // namespace
