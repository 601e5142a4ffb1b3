// The application as a person runs it, in processes of their own: the application's program, the daemon stand-in,
// the audio-system server they share with this test, and the proxy player; each change is heard on the recorded
// output of the simulated devices.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ApplicationDriver.h"
#include "EndToEndSteps.h"
#include "frmks/Kestrel2/tests/KSAudiodClientTestSupport.h"
#include "platform/CoreAudio/testing/SharedAudioSystem.h"
#include "platform/CoreAudio/testing/SignalMeasure.h"

using namespace KSAudiodClientTestSupport;
using namespace std::chrono_literals;
using platform::coreaudio::testing::deviceNamed;
using platform::coreaudio::testing::listenTo;
using platform::coreaudio::testing::SharedAudioSystem;
using platform::coreaudio::testing::upperWindowLevel;

namespace {

constexpr double kRate = 48000;
using endtoend::kSilent;

// The player plays two tones, one from each of its processes: 1 kHz at −6 dB and 250 Hz at −12 dB.
std::string worldFor(pid_t first, pid_t second)
{
    return R"({
  "devices": [
    {"uid": "Speakers", "name": "Speakers", "transport": "bltn", "sampleRate": 48000,
     "output": {"streams": [{"channels": 2}], "layout": ["L", "R"]}},
    {"uid": "Headphones", "name": "Headphones", "transport": "usb ", "sampleRate": 48000,
     "output": {"streams": [{"channels": 2}], "layout": ["L", "R"]}}
  ],
  "processes": [
    {"pid": )" + std::to_string(first) + R"(, "bundleID": "com.example.player", "output": ["Speakers"], "runningOutput": true,
     "signal": {"kind": "tone", "frequency": 1000, "level": -6}},
    {"pid": )" + std::to_string(second) + R"(, "bundleID": "com.example.player", "output": ["Speakers"], "runningOutput": true,
     "signal": {"kind": "tone", "frequency": 250, "level": -12}}
  ],
  "defaults": {"output": "Speakers", "soundEffects": "Speakers"}
})";
}

// A process that only waits, to stand for one of the simulated application's own: the system knows a sound's
// owner by its process, so the processes the world names must be there. It leads a process group of its own, as
// an application started from the desktop does; in this test's group its sound would be charged to the group's
// leader.
class StandInProcess {
public:
    StandInProcess()
    {
        auto launched = platform::system::ChildProcess::launch({.executable = "/bin/sleep", .arguments = {"600"}, .newProcessGroup = true});
        if (launched)
            m_process = launched.value();
    }
    ~StandInProcess()
    {
        if (m_process) {
            m_process->terminate();
            (void)m_process->waitUntilExit();
        }
    }
    pid_t pid() const { return m_process ? m_process->pid() : 0; }

private:
    std::shared_ptr<platform::system::ChildProcess> m_process;
};

// A scratch folder for the application's settings and defaults, named in the environment its program inherits.
class ScratchSettings {
public:
    ScratchSettings()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tonara-end-to-end.XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            m_path = pattern;
        setenv("TONARA_SETTINGS_DIR", (m_path / "settings").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (m_path / "config").c_str(), 1);
    }
    ~ScratchSettings()
    {
        unsetenv("TONARA_SETTINGS_DIR");
        unsetenv("XDG_CONFIG_HOME");
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }

private:
    std::filesystem::path m_path;
};

class EndToEnd : public ::testing::Test {
protected:
    // The level of `frequency` on the device over the next 200 ms (dB), kSilent for nothing.
    double heard(const char* device, double frequency)
    {
        const std::vector<float> left = listenTo(deviceNamed(device), 12000, 2, 3000ms);
        if (left.size() < 9600)
            return kSilent;
        const std::vector<float> part(left.begin() + 2400, left.end());
        // Nine windows in ten may have lost a cycle between the processes on a loaded machine.
        return upperWindowLevel(part, frequency, kRate, kSilent, 0.9);
    }
    // Whether the device comes to play `frequency` at `level` ± `tolerance` within the patience; the last level
    // heard goes into `last`.
    bool comesTo(const char* device, double frequency, double level, double tolerance, double& last,
        std::chrono::milliseconds patience = 15000ms)
    {
        const bool reached = eventually([&] {
            last = heard(device, frequency);
            return std::fabs(last - level) <= tolerance;
        }, patience);
        return reached;
    }
    bool fallsSilent(const char* device, double frequency, double& last, std::chrono::milliseconds patience = 15000ms)
    {
        return eventually([&] {
            last = heard(device, frequency);
            return last < -60;
        }, patience);
    }

    RemoteTestSupport::Directory directory;
    StandInProcess firstPlayer, secondPlayer;
    SharedAudioSystem audio {directory.path(), worldFor(firstPlayer.pid(), secondPlayer.pid()), "org.tonara.audio-system.end-to-end"};
    ScratchSettings settings;
    DaemonProcess daemon;
};

// The level a meter reading gives ("ok -8.5"), kUnchecked for an answer of another form.
double meterLevel(const std::string& answer)
{
    if (answer.rfind("ok ", 0) != 0)
        return endtoend::kUnchecked;
    return std::strtod(answer.c_str() + 3, nullptr);
}

TEST_F(EndToEnd, AnApplicationsToneIsMadeQuieterMutedAndMovedAndStaysSoAfterARestart)
{
    using namespace endtoend;
    ASSERT_TRUE(daemon.ready());
    // The speakers run as the player's own output would run them.
    const AudioObjectID speakers = deviceNamed("Speakers");
    ASSERT_EQ(platform::coreaudio::HALBackend::current()->startIO(speakers, nullptr), kAudioHardwareNoError);
    auto application = std::make_unique<ApplicationDriver>(TONARA_APP_PROGRAM);
    ASSERT_TRUE(application->ready()) << application->failure();
    ASSERT_TRUE(eventually([&] { return application->ask("sources").find(std::string("source ") + kPlayer) != std::string::npos; }, 20000ms))
        << application->ask("sources");

    double reference = kUnchecked;
    for (const Step& step : mainJob()) {
        SCOPED_TRACE(step.name);
        for (const std::string& line : step.commands)
            ASSERT_EQ(application->ask(line).rfind("ok", 0), 0U) << line;
        for (const Heard& expected : step.heard) {
            SCOPED_TRACE(std::string(expected.device) + " at " + std::to_string(int(expected.frequency)) + " Hz");
            double last = 0;
            if (expected.level == kSilent)
                EXPECT_TRUE(fallsSilent(expected.device, expected.frequency, last)) << "still heard at " << last << " dB";
            else
                EXPECT_TRUE(comesTo(expected.device, expected.frequency, expected.level, 1.0, last)) << "heard at " << last << " dB";
        }
        if (step.meter == kUnchecked)
            continue;
        const std::string level = command("level", "");
        if (reference == kUnchecked) {
            // The first reading starts the meter; it shows what plays once a state pass reached it.
            ASSERT_TRUE(eventually([&] { return (reference = meterLevel(application->ask(level))) > -40; }, 15000ms)) << reference;
            continue;
        }
        double shown = kUnchecked;
        const bool follows = eventually([&] {
            shown = meterLevel(application->ask(level));
            return step.meter == kSilent ? shown < -40 : std::fabs(shown - (reference + step.meter)) <= 1.5;
        }, 15000ms);
        EXPECT_TRUE(follows) << "the meter shows " << shown << " dB against " << reference << " dB at first";
    }

    // The arrangement is stored when the application quits, and the next start plays as the last one did.
    EXPECT_EQ(application->quit(), 0);
    application = std::make_unique<ApplicationDriver>(TONARA_APP_PROGRAM);
    ASSERT_TRUE(application->ready()) << application->failure();
    {
        SCOPED_TRACE("started again");
        double last = 0;
        EXPECT_TRUE(comesTo("Headphones", kTone, kToneLevel, 1.0, last)) << "heard at " << last << " dB";
        EXPECT_TRUE(comesTo("Headphones", kSecondTone, kSecondToneLevel, 1.0, last)) << "heard at " << last << " dB";
        EXPECT_TRUE(fallsSilent("Speakers", kTone, last)) << "still heard at " << last << " dB";
    }
    EXPECT_EQ(application->quit(), 0);
    EXPECT_EQ(platform::coreaudio::HALBackend::current()->stopIO(speakers, nullptr), kAudioHardwareNoError);
}

} // namespace
