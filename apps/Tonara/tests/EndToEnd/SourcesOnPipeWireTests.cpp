// The application's `sources` on a PipeWire graph of the test's own, beside the daemon stand-in: the applications that
// play there and nothing else, and a player whose streams start a while after its process under its application id
// alone. (A source leaving the list once its recent activity has passed is a rule of the clock, tested on the virtual
// one: TNAudio's ManagerOnTheClock and the application's ProcessList suite.)
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "apps/Tonara/demo/ApplicationDriver.h"
#include "apps/Tonara/demo/DemoPipeWireGraph.h"
#include "apps/Tonara/demo/EndToEndSteps.h"

using namespace std::chrono_literals;
using namespace endtoend;
using platform::coreaudio::testing::PipeWireTestBed;

namespace {

// A player whose process runs a while before its streams start: the workspace lists it by its executable before
// the graph tells its application id. 660 Hz: 5.28 whole cycles in the measure's 8 ms windows, apart from the others.
constexpr const char* kLatePlayer = "org.example.late";
constexpr double kLateTone = 660;
constexpr double kLateToneLevel = -6;
// The applications of the shipped simulated world, which play nothing on this graph.
const char* const kWorldApplications[] = {"com.example.MusicPlayer", "com.example.WebBrowser", "com.example.Conference", "com.example.Podcasts"};

class SourcesOnPipeWire : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string missing = PipeWireTestBed::missingPrograms(); !missing.empty())
            GTEST_SKIP() << "no PipeWire graph can be started here, without " << missing;
        std::string pattern = (std::filesystem::temp_directory_path() / "tonara-sources.XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        std::filesystem::create_directories(folder / "bootstrap");
        std::filesystem::permissions(folder / "bootstrap", std::filesystem::perms::owner_all);
        setenv("TONARA_AUDIO_SYSTEM", "pipewire", 1);
        setenv("HDX_LOG_RING", "off", 1);
        setenv("TONARA_BOOTSTRAP_DIR", (folder / "bootstrap").c_str(), 1);
        setenv("TONARA_AUDIO_SERVER_NAME", "org.tonara.audio-system.sources-test", 1);
        setenv("TONARA_SETTINGS_DIR", (folder / "settings").c_str(), 1);
        std::string why;
        graph = DemoPipeWireGraph::start(why);
        ASSERT_NE(graph, nullptr) << why;
        const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        auto launched = platform::system::ChildProcess::launch(
            endingWithStarter({.executable = TONARA_DAEMON_PROGRAM, .arguments = {}, .standardOutput = quiet, .standardError = quiet}));
        ::close(quiet);
        ASSERT_TRUE(launched) << launched.error().message;
        daemon = launched.value();
        ASSERT_TRUE(eventually([&] { return std::filesystem::exists(folder / "bootstrap" / "com.velmora.orbaudiod"); }, 10s))
            << "the daemon stand-in did not start";
        application = std::make_unique<ApplicationDriver>(TONARA_APP_PROGRAM);
        ASSERT_TRUE(application->ready()) << application->failure();
    }

    void TearDown() override
    {
        if (application && application->ready()) {
            EXPECT_EQ(application->quit(), 0);
        }
        application.reset();
        if (daemon && daemon->isRunning()) {
            daemon->terminate();
            (void)daemon->waitForExit(std::chrono::seconds(10));
        }
        daemon.reset();
        graph.reset();
        if (!folder.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    }

    // What the graph and the application do in answer comes in their own time: waits, with a deadline.
    static bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds deadline = 20s)
    {
        return platform::coreaudio::testing::eventually(condition, deadline, 200ms);
    }

    // The application ids of the answer to `sources`, in its order.
    std::vector<std::string> listed()
    {
        std::vector<std::string> ids;
        std::istringstream lines(application->ask("sources"));
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("source ", 0) == 0)
                ids.push_back(line.substr(7, line.find(' ', 7) - 7));
        }
        return ids;
    }
    bool lists(const std::string& id)
    {
        const std::vector<std::string> ids = listed();
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    }

    std::filesystem::path folder;
    std::unique_ptr<DemoPipeWireGraph> graph;
    std::shared_ptr<platform::system::ChildProcess> daemon;
    std::unique_ptr<ApplicationDriver> application;
};

} // namespace

// The applications that play on the graph are listed, each once, and none of the simulated world's; a player whose
// streams start after its process is listed under its application id alone (nothing under its executable), and a
// volume for that id is heard on its sound, the other application kept at its level.
TEST_F(SourcesOnPipeWire, ListsWhatPlaysHereEachUnderItsApplicationIdAndAVolumeForALateOneActsOnIt)
{
    ASSERT_TRUE(eventually([&] { return lists(kPlayer) && lists(kOtherApplication); })) << ::testing::PrintToString(listed());
    const pid_t late = graph->bed().startPlayer({"--target", "Speakers", "--app-id", kLatePlayer, "--tone", std::to_string(kLateTone),
        "--level", std::to_string(kLateToneLevel), "--after", "3"});
    ASSERT_GT(late, 0);
    ASSERT_TRUE(eventually([&] { return lists(kLatePlayer); }, 30s)) << ::testing::PrintToString(listed());
    // The workspace's next looks, and the builds they bring, change nothing.
    std::this_thread::sleep_for(5s);
    const std::vector<std::string> ids = listed();
    for (const std::string& id : {std::string(kPlayer), std::string(kOtherApplication), std::string(kLatePlayer)})
        EXPECT_EQ(std::count(ids.begin(), ids.end(), id), 1) << id << " in " << ::testing::PrintToString(ids);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "\"\""), 0) << "nothing listed without an application id: " << ::testing::PrintToString(ids);
    for (const char* world : kWorldApplications)
        EXPECT_EQ(std::count(ids.begin(), ids.end(), world), 0) << world << " plays nothing here";

    const double before = graph->heardOn("Speakers", kLateTone);
    const double other = graph->heardOn("Speakers", kOtherTone);
    ASSERT_GT(before, kSilentBelow) << "the late player is heard";
    EXPECT_EQ(application->ask(std::string("volume ") + kLatePlayer + " 0.5"), "ok 0.500000");
    // Half the volume is 6 dB down; one tone's measure takes in some of the two others on the same device, which
    // lifts a quieter tone's reading (4.8 dB down was read once under load), so more than 3 dB down is the volume heard.
    EXPECT_TRUE(eventually([&] { return graph->heardOn("Speakers", kLateTone) < before - 3; }))
        << "at half volume, heard at " << graph->heardOn("Speakers", kLateTone) << " dB against " << before << " dB";
    EXPECT_NEAR(graph->heardOn("Speakers", kOtherTone), other, kLevelTolerance) << "the other application keeps its level";
}
