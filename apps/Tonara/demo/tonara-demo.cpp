// tonara-demo: the application's main job shown on a simulated audio world: a player's tone made quieter, muted,
// unmuted, boosted, shaped by the equaliser, moved to the headphones, brought back by the Vedid Uvazod kept at the
// start and moved again, then the application quit and started again; each step's name, then what
// each device plays, in dB, measured on its recorded output, and the player's level meter, live while it settles.
//
//     tonara-demo            # everything in a scratch folder of its own, removed at the end
//
// It starts the audio-system server over its own world, the daemon stand-in, two stand-in processes of the player
// and the application's program, all under a bootstrap folder of its own, so nothing of the user's is touched.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "apps/Tonara/demo/ApplicationDriver.h"
#include "apps/Tonara/demo/EndToEndSteps.h"

using namespace std::chrono_literals;
using namespace endtoend;

namespace {

constexpr const char* kDevices[] = {"Speakers", "Headphones"};

std::string decibels(double level)
{
    char text[32];
    if (level <= kSilent + 1)
        return "  silent";
    std::snprintf(text, sizeof text, "%5.1f dB", level);
    return text;
}

// What each device plays now, for the tone, and the player's meter; then the second tone where the step listens
// for it; one line.
std::string levels(const Step& step, ApplicationDriver& application, double& meter)
{
    std::string line;
    for (const char* device : kDevices)
        line += std::string(device) + " " + decibels(heardOn(device, kTone)) + "   ";
    const std::string reading = application.ask(command("level", ""));
    meter = reading.rfind("ok ", 0) == 0 ? std::strtod(reading.c_str() + 3, nullptr) : kSilent;
    line += "meter " + decibels(meter);
    for (const Heard& expected : step.heard) {
        if (expected.frequency != kTone)
            line += "   " + std::to_string(int(expected.frequency)) + " Hz on " + expected.device + " "
                + decibels(heardOn(expected.device, expected.frequency));
    }
    return line;
}

bool reached(const Step& step)
{
    for (const Heard& expected : step.heard) {
        const double level = heardOn(expected.device, expected.frequency);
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
    double meter = 0;
    std::string line;
    // The look that ends the wait decides: a later one can fall on a cycle lost between the processes.
    bool expected = false;
    for (;;) {
        expected = reached(step);
        line = levels(step, application, meter);
        if (expected || std::chrono::steady_clock::now() > deadline)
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

class ScratchFolder {
public:
    ScratchFolder()
    {
        // Directly in /tmp: the sockets made in it must fit a socket address.
        char pattern[] = "/tmp/tonara-demo-XXXXXX";
        if (::mkdtemp(pattern))
            m_path = pattern;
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

int demo()
{
    ScratchFolder folder;
    if (folder.path().empty()) {
        std::fprintf(stderr, "tonara-demo: cannot make a scratch folder in /tmp\n");
        return 1;
    }
    std::filesystem::create_directories(folder.path() / "bootstrap");
    std::filesystem::permissions(folder.path() / "bootstrap", std::filesystem::perms::owner_all);
    StandInProcess firstPlayer, secondPlayer;
    if (!firstPlayer.pid() || !secondPlayer.pid()) {
        std::fprintf(stderr, "tonara-demo: cannot start the player's stand-in processes\n");
        return 1;
    }
    std::ofstream(folder.path() / "world.json") << worldFor(firstPlayer.pid(), secondPlayer.pid());
    setenv("TONARA_BOOTSTRAP_DIR", (folder.path() / "bootstrap").c_str(), 1);
    setenv("TONARA_AUDIO_SYSTEM", "server", 1);
    setenv("TONARA_AUDIO_SERVER_NAME", "org.tonara.audio-system.demo", 1);
    setenv("TONARA_AUDIO_WORLD", (folder.path() / "world.json").c_str(), 1);
    setenv("TONARA_SETTINGS_DIR", (folder.path() / "settings").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder.path() / "config").c_str(), 1);
    setenv("HDX_LOG_RING", "off", 1);

    const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    auto daemon = platform::system::ChildProcess::launch(
        {.executable = TONARA_DEMO_DAEMON, .arguments = {}, .standardOutput = quiet, .standardError = quiet});
    if (!daemon || !waitFor(folder.path() / "bootstrap" / "com.velmora.orbaudiod", 10s)) {
        std::fprintf(stderr, "tonara-demo: the daemon stand-in did not start\n");
        return 1;
    }
    const AudioObjectID speakers = platform::coreaudio::testing::deviceNamed("Speakers");
    if (!speakers || platform::coreaudio::HALBackend::current()->startIO(speakers, nullptr) != kAudioHardwareNoError) {
        std::fprintf(stderr, "tonara-demo: the simulated audio system did not start\n");
        return 1;
    }
    std::printf("A simulated player plays a 1 kHz tone at -6 dB and a 250 Hz tone at -12 dB on the speakers.\n"
                "Levels are the 1 kHz tone's on each device, measured on its recorded output; the meter is the\n"
                "player's level meter in the application.\n\n");

    auto application = std::make_unique<ApplicationDriver>(TONARA_DEMO_APPLICATION);
    if (!application->ready()) {
        std::fprintf(stderr, "tonara-demo: the application did not start %s\n", application->failure().c_str());
        return 1;
    }
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (application->ask("sources").find(std::string("source ") + kPlayer) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "tonara-demo: the application never listed the player\n");
            return 1;
        }
        std::this_thread::sleep_for(200ms);
    }
    int step = 0;
    int unexpected = runSteps(mainJob(), *application, step);
    std::printf("    the application quits and starts again\n");
    (void)application->quit();
    application = std::make_unique<ApplicationDriver>(TONARA_DEMO_APPLICATION);
    if (!application->ready()) {
        std::fprintf(stderr, "tonara-demo: the application did not start again %s\n", application->failure().c_str());
        return 1;
    }
    unexpected += runSteps(afterRestart(), *application, step);
    (void)application->quit();
    (void)platform::coreaudio::HALBackend::current()->stopIO(speakers, nullptr);
    daemon.value()->terminate();
    (void)daemon.value()->waitForExit(5s);
    if (unexpected)
        std::printf("\n%d step(s) did not sound as expected (a loaded machine loses cycles between the processes)\n", unexpected);
    return unexpected ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1) {
        const bool help = std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h";
        std::fputs("usage: tonara-demo\n"
                   "  Runs the application's main job on a simulated audio world of its own and prints each step's\n"
                   "  name and what each device plays, in dB.\n",
            help ? stdout : stderr);
        return help ? 0 : 2;
    }
    const int status = demo();
    std::fflush(stdout);
    // The audio system's client threads still run: no destructor may race them.
    ::_exit(status);
}
