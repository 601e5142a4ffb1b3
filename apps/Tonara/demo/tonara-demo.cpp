// tonara-demo: the application's main job shown on a simulated audio world: a player's tone made quieter, muted,
// unmuted, boosted, shaped by the equaliser, moved to the headphones, brought back by the Vedid Uvazod kept at the
// start and moved again, then the application quit and started again; each step's name, then what
// each device plays, in dB, measured on its recorded output, and the player's level meter, live while it settles.
//
//     tonara-demo            # everything in a scratch folder of its own, removed at the end
//     tonara-demo --by-hand  # the application on the shipped world, steered from standard input
//     tonara-demo --by-hand --world FILE   # the same on a world of one's own
//     TONARA_AUDIO_SYSTEM=pipewire tonara-demo   # the same steps on a PipeWire graph of its own
//
// It starts the audio-system server over its own world, the daemon stand-in, two stand-in processes of the player
// and the application's program, all under a bootstrap folder of its own, so nothing of the user's is touched.
// On PipeWire the world is a graph the demo starts in its folder (DemoPipeWireGraph.h): null sinks for the two
// devices, the player's two tones played by processes of its own, another application beside them; the levels are
// measured on the sinks' monitors.
// By hand the world is the shipped one, with a stand-in process for each of its applications (their pids in the
// shipped file are made up, and an application no process plays is no source); the application answers each line
// of standard input as it does run alone, once every one of the world's applications is its source ("ready").
// However it ends (the last step, "quit", Ctrl-C, SIGTERM, SIGHUP) it ends what it started and removes the folder;
// killed outright, its programs still end with it, and only the folder stays.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "apps/Tonara/demo/ApplicationDriver.h"
#include "apps/Tonara/demo/DemoPipeWireGraph.h"
#include "apps/Tonara/demo/EndToEndSteps.h"
#include "apps/Tonara/demo/TapSteps.h"
#include "apps/Tonara/src/App/Commands/TNAnswerWord.h"
#include "platform/CoreAudio/HAL.h"

#include <nlohmann/json.hpp>

using namespace std::chrono_literals;
using namespace endtoend;

namespace {

constexpr const char* kDevices[] = {"Speakers", "Headphones"};

// The graph the demo runs on when it runs on PipeWire; null on the simulated world.
endtoend::DemoPipeWireGraph* g_graph = nullptr;

// What `device` plays of `frequency` over the next 200 ms, on the world the demo runs on.
double heard(const char* device, double frequency)
{
    return g_graph ? g_graph->heardOn(device, frequency) : heardOn(device, frequency);
}

// The steps as the demo's world hears them: on its PipeWire graph, the other application keeps its level throughout.
std::vector<Step> onTheWorld(std::vector<Step> steps)
{
    if (g_graph) {
        for (Step& step : steps)
            step.heard.push_back({"Speakers", kOtherTone, kOtherToneLevel});
    }
    return steps;
}

std::string decibels(double level)
{
    char text[32];
    if (level <= kSilent + 1)
        return "  silent";
    std::snprintf(text, sizeof text, "%5.1f dB", level);
    return text;
}

// What each device plays now, for the tone, and the player's meter; then the second tone where the step listens
// for it; one line. Whether the meter showed a level (rather than settling).
std::string levels(const Step& step, ApplicationDriver& application, bool& metered)
{
    std::string line;
    for (const char* device : kDevices)
        line += std::string(device) + " " + decibels(heard(device, kTone)) + "   ";
    const std::string reading = application.ask(command("level", ""));
    metered = reading.rfind("ok ", 0) == 0 && reading != "ok settling";
    line += "meter " + (metered ? decibels(std::strtod(reading.c_str() + 3, nullptr)) : std::string("settling"));
    for (const Heard& expected : step.heard) {
        if (expected.frequency != kTone)
            line += "   " + std::to_string(int(expected.frequency)) + " Hz on " + expected.device + " "
                + decibels(heard(expected.device, expected.frequency));
    }
    return line;
}

bool reached(const Step& step)
{
    for (const Heard& expected : step.heard) {
        const double level = heard(expected.device, expected.frequency);
        if (expected.level == kSilent ? level >= kSilentBelow : std::fabs(level - expected.level) > kLevelTolerance)
            return false;
    }
    return true;
}

// Shows the levels live (on a terminal) until the step's sound is there or 15 s went by; then its last line.
// Whether the sound came to be what the step expects.
bool settle(const Step& step, ApplicationDriver& application)
{
    const bool live = isatty(STDOUT_FILENO);
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    bool metered = false;
    std::string line;
    // The look that ends the wait decides: a later one can fall on a cycle lost between the processes.
    bool expected = false;
    for (;;) {
        expected = reached(step);
        line = levels(step, application, metered);
        // A meter still settling goes on being read while the deadline allows; the sound alone decides the step.
        if ((expected && metered) || std::chrono::steady_clock::now() > deadline)
            break;
        if (live)
            std::printf("\r    %s", line.c_str()), std::fflush(stdout);
    }
    std::printf("%s    %s%s\n", live ? "\r" : "", line.c_str(), expected ? "" : "   (not as expected)");
    return expected;
}

// Each step's name, its commands and what then plays; how many steps did not sound as expected.
int runSteps(const std::vector<Step>& steps, ApplicationDriver& application, int& step)
{
    int unexpected = 0;
    for (const Step& each : steps) {
        std::printf("%d. %s\n", ++step, each.name);
        for (const std::string& line : each.commands) {
            std::printf("    > %s\n", line.c_str());
            const std::string answer = application.ask(line);
            if (answer.rfind("ok", 0) != 0)
                std::printf("    %s\n", answer.c_str());
        }
        unexpected += settle(each, application) ? 0 : 1;
    }
    return unexpected;
}

// What the demo started and made: the processes and the scratch folder an end of any kind takes away. Each
// program also gets SIGTERM (a stand-in SIGKILL) when the demo's main thread ends, however that happens.
class Started {
public:
    static Started& shared()
    {
        // Lives with the process: the signal thread may reach it until the end.
        static Started* const started = new Started;
        return *started;
    }
    // Every start goes through here, so that an end finds each process that was started, and none starts once
    // the end has begun.
    platform::Result<std::shared_ptr<platform::system::ChildProcess>> launch(const platform::system::ChildProcess::Options& options)
    {
        std::lock_guard lock(m_mutex);
        if (m_ending)
            return platform::Error {"tonara-demo", 1, "the demo is ending"};
        auto launched = platform::system::ChildProcess::launch(options);
        if (launched)
            m_processes.push_back(launched.value());
        return launched;
    }
    static platform::Result<std::shared_ptr<platform::system::ChildProcess>> launchShared(
        const platform::system::ChildProcess::Options& options)
    {
        return shared().launch(options);
    }
    // Whether an end has begun: what fails from then on fails because of it, and says nothing.
    bool ending()
    {
        std::lock_guard lock(m_mutex);
        return m_ending;
    }
    void setFolder(const std::filesystem::path& folder)
    {
        std::lock_guard lock(m_mutex);
        m_folder = folder;
    }
    // What end() does once the processes are gone and before the folder goes (ending the processes of the demo's
    // PipeWire graph, which write into it); none when empty. The one who sets it takes it away before what it
    // reaches goes.
    void setBeforeFolderGoes(std::function<void()> work)
    {
        std::lock_guard lock(m_mutex);
        m_beforeFolderGoes = std::move(work);
    }
    // Ends every process still running, the last started first (the application before the daemon it talks to),
    // each given 5 s after SIGTERM before SIGKILL; then removes the folder. From the main thread at the end, or
    // the signal thread on an interruption.
    void end()
    {
        std::lock_guard lock(m_mutex);
        m_ending = true;
        for (auto process = m_processes.rbegin(); process != m_processes.rend(); ++process) {
            if (!(*process)->isRunning())
                continue;
            (*process)->terminate();
            if (!(*process)->waitForExit(5s))
                (*process)->sendSignal(SIGKILL);
        }
        for (const auto& process : m_processes)
            (void)process->waitForExit(5s);
        if (m_beforeFolderGoes)
            m_beforeFolderGoes();
        if (!m_folder.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_folder, ignored);
        }
    }

private:
    std::mutex m_mutex;
    std::vector<std::shared_ptr<platform::system::ChildProcess>> m_processes;
    std::filesystem::path m_folder;
    std::function<void()> m_beforeFolderGoes;
    bool m_ending = false;
};

class ScratchFolder {
public:
    ScratchFolder()
    {
        // Directly in /tmp: the sockets made in it must fit a socket address.
        char pattern[] = "/tmp/tonara-demo-XXXXXX";
        if (::mkdtemp(pattern)) {
            m_path = pattern;
            Started::shared().setFolder(m_path);
        }
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

bool waitFor(const std::filesystem::path& path, std::chrono::milliseconds patience)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!std::filesystem::exists(path)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// The world at `path` with a stand-in process for each of its applications, whose made-up pids no process has; the
// stand-ins in `standIns`. Empty when the world cannot be read.
std::string worldWithStandIns(const std::string& path, std::vector<std::unique_ptr<StandInProcess>>& standIns)
{
    std::ifstream file(path);
    nlohmann::json world = nlohmann::json::parse(file, nullptr, false);
    if (!world.is_object())
        return {};
    if (world.contains("processes") && !world["processes"].is_array())
        return {};
    for (nlohmann::json& process : world["processes"]) {
        if (!process.is_object())
            return {};
        standIns.push_back(std::make_unique<StandInProcess>(Started::launchShared));
        if (!standIns.back()->pid())
            return {};
        process["pid"] = standIns.back()->pid();
    }
    return world.dump(2);
}

// The application's commands from standard input, a line at a time, each answered on standard output before the
// next is read; "quit" or the input's end ends the session.
void passCommands(ApplicationDriver& application)
{
    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line == "quit")
            break;
        std::printf("%s\n", application.ask(line).c_str());
        std::fflush(stdout);
    }
    std::printf("%s\n", application.quit() == 0 ? "ok" : "error the application did not end cleanly");
}

// Takes the demo's PipeWire graph out of the starter's end before the graph goes.
struct GraphInTheEnd {
    ~GraphInTheEnd()
    {
        Started::shared().setBeforeFolderGoes({});
        g_graph = nullptr;
    }
};

// Says why the demo cannot go on, unless an interruption is ending it: then that is the reason, said already.
void failing(const std::string& why)
{
    if (!Started::shared().ending())
        std::fprintf(stderr, "tonara-demo: %s\n", why.c_str());
}

// `byHand`: a world to steer by hand (`handWorld`, the shipped one when empty), the application steered by whoever
// types on standard input, rather than the demo's own world and steps; `onPipeWire`: a PipeWire graph of the demo's
// own instead of a simulated world.
// `taps`: the engine's tap manager's steps in the demo's own process rather than the application's.
int demo(bool byHand, const std::string& handWorld, bool onPipeWire, bool taps)
{
    ScratchFolder folder;
    if (folder.path().empty()) {
        std::fprintf(stderr, "tonara-demo: cannot make a scratch folder in /tmp\n");
        return 1;
    }
    std::filesystem::create_directories(folder.path() / "bootstrap");
    std::filesystem::permissions(folder.path() / "bootstrap", std::filesystem::perms::owner_all);
    std::vector<std::unique_ptr<StandInProcess>> standIns;
    std::string world;
    std::vector<std::string> players;
    std::unique_ptr<DemoPipeWireGraph> graph;
    GraphInTheEnd graphInTheEnd;
    if (onPipeWire) {
        // The graph's folder inside the demo's, so that whatever end removes the one removes the other.
        setenv("TMPDIR", folder.path().c_str(), 1);
        std::string why;
        graph = DemoPipeWireGraph::start(why);
        if (!graph) {
            std::fprintf(stderr, "tonara-demo: cannot start a PipeWire graph of its own: %s\n", why.c_str());
            return 1;
        }
        g_graph = graph.get();
        Started::shared().setBeforeFolderGoes([reached = graph.get()] { reached->killEverything(); });
        players = {kPlayer, kOtherApplication};
    } else if (byHand) {
        const std::string path = handWorld.empty() ? platform::coreaudio::HAL::defaultWorldPath() : handWorld;
        world = worldWithStandIns(path, standIns);
        if (world.empty()) {
            std::fprintf(stderr, "tonara-demo: cannot read the world %s (a JSON object, its processes a list of objects) or start its "
                                 "stand-in processes\n",
                path.c_str());
            return 1;
        }
        const nlohmann::json described = nlohmann::json::parse(world);
        for (const auto& process : described["processes"])
            players.push_back(process.value("bundleID", ""));
    } else {
        standIns.push_back(std::make_unique<StandInProcess>(Started::launchShared));
        standIns.push_back(std::make_unique<StandInProcess>(Started::launchShared));
        if (!standIns[0]->pid() || !standIns[1]->pid()) {
            std::fprintf(stderr, "tonara-demo: cannot start the player's stand-in processes\n");
            return 1;
        }
        world = worldFor(standIns[0]->pid(), standIns[1]->pid());
        players = {kPlayer};
    }
    setenv("TONARA_BOOTSTRAP_DIR", (folder.path() / "bootstrap").c_str(), 1);
    setenv("TONARA_AUDIO_SERVER_NAME", "org.tonara.audio-system.demo", 1);
    if (!onPipeWire) {
        std::ofstream(folder.path() / "world.json") << world;
        setenv("TONARA_AUDIO_SYSTEM", "server", 1);
        setenv("TONARA_AUDIO_WORLD", (folder.path() / "world.json").c_str(), 1);
        // On PipeWire the graph's own configuration folder, also in the demo's.
        setenv("XDG_CONFIG_HOME", (folder.path() / "config").c_str(), 1);
    }
    setenv("TONARA_SETTINGS_DIR", (folder.path() / "settings").c_str(), 1);
    setenv("HDX_LOG_RING", "off", 1);

    const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    auto daemon = Started::shared().launch(
        endingWithStarter({.executable = TONARA_DEMO_DAEMON, .arguments = {}, .standardOutput = quiet, .standardError = quiet}));
    if (!daemon || !waitFor(folder.path() / "bootstrap" / "com.velmora.orbaudiod", 10s)) {
        std::fprintf(stderr, "tonara-demo: the daemon stand-in did not start\n");
        return 1;
    }
    // The demo records the speakers to measure them; by hand the shared audio system only has to run. On PipeWire
    // the sinks' monitors are recorded already, and the application and the daemon start the audio system.
    const AudioObjectID speakers = byHand || onPipeWire ? 0 : platform::coreaudio::testing::deviceNamed("Speakers");
    if (!onPipeWire
        && (byHand ? !platform::coreaudio::HALBackend::start()
                   : !speakers || platform::coreaudio::HALBackend::current()->startIO(speakers, nullptr) != kAudioHardwareNoError)) {
        std::fprintf(stderr, "tonara-demo: the simulated audio system did not start\n");
        return 1;
    }
    if (taps) {
        std::printf("%s player plays a 1 kHz tone at -6 dB and a 250 Hz tone at -12 dB on the speakers. The engine's\n"
                    "tap manager in this process taps it there, through the daemon stand-in; levels are the 1 kHz tone's on\n"
                    "each device, measured on its %s.\n\n",
            onPipeWire ? "On a PipeWire graph of the demo's own, the" : "A simulated", onPipeWire ? "monitor" : "recorded output");
        std::fflush(stdout);
        const int unexpected = runTapSteps([](double level, double onHeadphones) {
            const bool live = isatty(STDOUT_FILENO);
            const auto deadline = std::chrono::steady_clock::now() + 15s;
            bool expected = false;
            std::string line;
            for (;;) {
                const double speakers = heard("Speakers", kTone);
                expected = level == kSilent ? speakers < kSilentBelow : std::fabs(speakers - level) <= kLevelTolerance;
                const double headphones = heard("Headphones", kTone);
                expected = expected
                    && (onHeadphones == kSilent ? headphones < kSilentBelow : std::fabs(headphones - onHeadphones) <= kLevelTolerance);
                line = "Speakers " + decibels(speakers) + "   Headphones " + decibels(headphones);
                // On the PipeWire graph the other application on the speakers keeps its level throughout.
                if (g_graph) {
                    const double other = heard("Speakers", kOtherTone);
                    expected = expected && std::fabs(other - kOtherToneLevel) <= kLevelTolerance;
                    line += "   " + std::to_string(int(kOtherTone)) + " Hz on Speakers " + decibels(other);
                }
                if (expected || std::chrono::steady_clock::now() > deadline)
                    break;
                if (live)
                    std::printf("\r    %s", line.c_str()), std::fflush(stdout);
                (void)servingUntil([] { return false; }, 50ms);
            }
            std::printf("%s    %s%s\n", live ? "\r" : "", line.c_str(), expected ? "" : "   (not as expected)");
            std::fflush(stdout);
            return expected;
        }, [&daemon] { daemon.value()->sendSignal(SIGKILL); });
        if (speakers)
            (void)platform::coreaudio::HALBackend::current()->stopIO(speakers, nullptr);
        (void)daemon.value()->waitForExit(5s);
        if (unexpected)
            std::printf("\n%d step(s) did not sound as expected (a loaded machine loses cycles between the processes)\n", unexpected);
        return unexpected ? 1 : 0;
    }
    if (onPipeWire && !byHand) {
        std::printf("On a PipeWire graph of the demo's own (null sinks \"Speakers\" and \"Headphones\"), the player %s\n"
                    "plays a 1 kHz tone at -6 dB and a 250 Hz tone at -12 dB on the speakers, from two processes, and another\n"
                    "application (%s) a 500 Hz tone at -6 dB there, which keeps its level throughout. Levels are\n"
                    "the 1 kHz tone's on each device, measured on its monitor. The meter is the player's level meter in the\n"
                    "application: the peak of all it plays, both tones together; it reads \"settling\" until its first levels\n"
                    "came.\n\n",
            kPlayer, kOtherApplication);
        std::fflush(stdout);
    } else if (!byHand) {
        std::printf("A simulated player plays a 1 kHz tone at -6 dB and a 250 Hz tone at -12 dB on the speakers.\n"
                    "Levels are the 1 kHz tone's on each device, measured on its recorded output. The meter is the\n"
                    "player's level meter in the application: the peak of all it plays, both tones together (-2.5 dB\n"
                    "while both play at their own levels); it reads \"settling\" until its first levels came.\n\n");
        std::fflush(stdout);
    }

    auto application = std::make_unique<ApplicationDriver>(TONARA_DEMO_APPLICATION, std::vector<std::string> {}, Started::launchShared);
    if (!application->ready()) {
        failing("the application did not start " + application->failure());
        return 1;
    }
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    for (;;) {
        const std::string sources = application->ask("sources");
        const bool listed = std::all_of(players.begin(), players.end(),
            [&](const std::string& player) { return sources.find("source " + TNAnswerWord(player) + " ") != std::string::npos; });
        if (listed)
            break;
        if (std::chrono::steady_clock::now() > deadline) {
            failing("the application never listed the world's applications");
            return 1;
        }
        std::this_thread::sleep_for(200ms);
    }
    if (byHand) {
        // From here on as the application itself answers: its "ready", then one answer a command.
        std::printf("ready\n");
        std::fflush(stdout);
        passCommands(*application);
        return 0;
    }
    // The first reading starts the player's meter, which then settles while the first step's sound is measured.
    (void)application->ask(command("level", ""));
    int step = 0;
    int unexpected = runSteps(onTheWorld(mainJob()), *application, step);
    std::printf("    the application quits and starts again\n");
    std::fflush(stdout);
    (void)application->quit();
    application = std::make_unique<ApplicationDriver>(TONARA_DEMO_APPLICATION, std::vector<std::string> {}, Started::launchShared);
    if (!application->ready()) {
        failing("the application did not start again " + application->failure());
        return 1;
    }
    (void)application->ask(command("level", ""));
    unexpected += runSteps(onTheWorld(afterRestart()), *application, step);
    // The preferred output order puts the headphones first: the system output moves there, the player with it, and
    // the notice says so, as the status item would show it. On the machine's graph the player's streams are
    // PipeWire's, and where they go is the session manager's to decide: there only the order and its notice show.
    if (g_graph) {
        std::printf("    %s: %s\n", kPreferredOutputOrder, application->ask(kPreferredOutputOrder).c_str());
        std::fflush(stdout);
        std::this_thread::sleep_for(3s);
    } else {
        unexpected += runSteps(preferredOrder(), *application, step);
    }
    std::printf("    notices:\n%s\n", application->ask("notices").c_str());
    std::fflush(stdout);
    (void)application->quit();
    if (speakers)
        (void)platform::coreaudio::HALBackend::current()->stopIO(speakers, nullptr);
    daemon.value()->terminate();
    (void)daemon.value()->waitForExit(5s);
    if (unexpected)
        std::printf("\n%d step(s) did not sound as expected (a loaded machine loses cycles between the processes)\n", unexpected);
    return unexpected ? 1 : 0;
}

// The signal that interrupted the demo, set before the signal thread ends what the demo started; 0 while none has.
std::atomic<int> interruptingSignal {0};

} // namespace

int main(int argc, char** argv)
{
    const bool byHand = argc >= 2 && std::string(argv[1]) == "--by-hand";
    const bool worldGiven = byHand && argc == 4 && std::string(argv[2]) == "--world" && argv[3][0] != '\0';
    const bool taps = argc == 2 && std::string(argv[1]) == "--taps";
    if (argc > 1 && !taps && !(byHand && (argc == 2 || worldGiven))) {
        if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
            std::fputs("usage: tonara-demo [--by-hand [--world FILE] | --taps]\n"
                       "  Runs the application's main job on a simulated audio world of its own and prints each step's\n"
                       "  name and what each device plays, in dB. With --by-hand, the application runs on the shipped\n"
                       "  world instead (or the world FILE describes), its applications played by stand-in processes,\n"
                       "  and takes its commands from standard input (see Tonara --help) until \"quit\" or the input's\n"
                       "  end. With TONARA_AUDIO_SYSTEM=pipewire, both run on a PipeWire graph the demo starts of its\n"
                       "  own (pipewire and wireplumber needed; no sound card), its applications played by players of\n"
                       "  its own, the levels measured on the sinks' monitors. With --taps, the engine's tap manager in\n"
                       "  the demo's own process taps the player instead of the application, on the simulated world.\n"
                       "  Interrupted (Ctrl-C, SIGTERM, SIGHUP), it ends what it started and removes its scratch folder.\n",
                stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        if (byHand && argc >= 3 && std::string(argv[2]) == "--world" && !worldGiven) {
            std::fprintf(stderr, "tonara-demo: --world takes one FILE, the world's JSON; try --help\n");
            return 2;
        }
        std::fprintf(stderr, "tonara-demo: unknown argument \"%s\"; it takes none but --by-hand [--world FILE], --taps or --help\n",
            argv[byHand ? 2 : 1]);
        return 2;
    }
    // A line at a time, also into a pipe or a file: whoever watches the run sees each step as it comes.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // Before any thread starts, so that every thread leaves these to the one that waits for them.
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&signals, signal);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread([signals] {
        int received = 0;
        sigwait(&signals, &received);
        interruptingSignal.store(received);
        std::fflush(stdout);
        std::fprintf(stderr, "\ntonara-demo: %s; ending what it started\n", strsignal(received));
        Started::shared().end();
        ::_exit(128 + received);
    }).detach();
    const char* system = std::getenv("TONARA_AUDIO_SYSTEM");
    const int status = demo(byHand, worldGiven ? argv[3] : "", system && std::string(system) == "pipewire", taps);
    std::fflush(stdout);
    Started::shared().end();
    // An interruption that came while the demo ran makes its steps fail (nothing may start any more); once the
    // signal thread has ended everything, which the call above waited for, its status is the one to end with.
    if (const int signal = interruptingSignal.load())
        ::_exit(128 + signal);
    // The audio system's client threads still run: no destructor may race them.
    ::_exit(status);
}
