// The application as a person runs it, in processes of their own: the application's program, the daemon stand-in,
// the audio-system server they share with this test, and the proxy player; each change is heard on the recorded
// output of the simulated devices.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "apps/Tonara/demo/ApplicationDriver.h"
#include "apps/Tonara/demo/EndToEndSteps.h"
#include "apps/Tonara/tests/EndToEnd/EndToEndTesting.h"
#include "frmks/Kestrel2/tests/KSAudiodClientTestSupport.h"
#include "platform/CoreAudio/testing/SharedAudioSystem.h"
#include "platform/CoreAudio/testing/SignalMeasure.h"

using namespace KSAudiodClientTestSupport;
using namespace std::chrono_literals;
using platform::coreaudio::testing::deviceNamed;
using platform::coreaudio::testing::SharedAudioSystem;

namespace {

using endtoend::kSilent;
using endtoend::meterLevel;
using endtoend::worldFor;
using endtoend::StandInProcess;

// The sockets a process of `pid` left in the bootstrap folder's notification folders ("<pid>-<n>.sock").
std::vector<std::string> notificationSocketsOf(const std::string& bootstrap, pid_t pid)
{
    std::vector<std::string> left;
    for (const char* folder : {"/.notify", "/.distnote"}) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(bootstrap + folder, error)) {
            if (entry.path().filename().string().rfind(std::to_string(pid) + "-", 0) == 0)
                left.push_back(entry.path().string());
        }
    }
    return left;
}

class EndToEnd : public ::testing::Test {
protected:
    // Each step's commands, then what each device comes to play and what the player's meter comes to show against
    // its first reading in these steps.
    void runSteps(ApplicationDriver& application, const std::vector<endtoend::Step>& steps)
    {
        using namespace endtoend;
        double reference = kUnchecked;
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            for (const std::string& line : step.commands)
                ASSERT_EQ(application.ask(line).rfind("ok", 0), 0U) << line;
            for (const Heard& expected : step.heard) {
                SCOPED_TRACE(std::string(expected.device) + " at " + std::to_string(int(expected.frequency)) + " Hz");
                double last = 0;
                if (expected.level == kSilent)
                    EXPECT_TRUE(fallsSilent(expected.device, expected.frequency, last)) << "still heard at " << last << " dB";
                else
                    EXPECT_TRUE(comesTo(expected.device, expected.frequency, expected.level, kLevelTolerance, last))
                        << "heard at " << last << " dB";
            }
            if (step.meter == kUnchecked)
                continue;
            const std::string level = command("level", "");
            if (reference == kUnchecked) {
                // The first reading starts the meter; it shows what plays once a state pass reached it.
                ASSERT_TRUE(eventually([&] { return (reference = meterLevel(application.ask(level))) > -40 && reference != endtoend::kUnchecked; }, 15000ms)) << reference;
                continue;
            }
            double shown = kUnchecked;
            const bool follows = eventually([&] {
                shown = meterLevel(application.ask(level));
                return step.meter == kSilent ? shown < -40 : std::fabs(shown - (reference + step.meter)) <= kMeterTolerance;
            }, 15000ms);
            EXPECT_TRUE(follows) << "the meter shows " << shown << " dB against " << reference << " dB at first";
        }
    }

    RemoteTestSupport::Directory directory;
    StandInProcess firstPlayer, secondPlayer;
    SharedAudioSystem audio {directory.path(), worldFor(firstPlayer.pid(), secondPlayer.pid()), "org.tonara.audio-system.end-to-end"};
    endtoend::ScratchSettings settings;
    DaemonProcess daemon;
};

TEST_F(EndToEnd, AnApplicationsToneIsMadeQuieterLouderMutedShapedAndMovedAndStaysSoAfterARestart)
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
    runSteps(*application, mainJob());

    // The arrangement is stored when the application quits, and the next start plays as the last one did.
    pid_t pid = application->pid();
    EXPECT_EQ(application->quit(), 0);
    EXPECT_EQ(notificationSocketsOf(directory.path(), pid), std::vector<std::string>()) << "they go with the run";
    application = std::make_unique<ApplicationDriver>(TONARA_APP_PROGRAM);
    ASSERT_TRUE(application->ready()) << application->failure();
    runSteps(*application, afterRestart());
    // The preferred output order moves the system output to the headphones, the player with it, and says so.
    runSteps(*application, preferredOrder());
    EXPECT_TRUE(eventually([&] { return application->ask("notices").find(kPreferredOutputNotice) != std::string::npos; }, 10000ms))
        << application->ask("notices");
    EXPECT_EQ(application->quit(), 0);

    // SIGTERM ends a run as a quit does, its sockets going with it.
    application = std::make_unique<ApplicationDriver>(TONARA_APP_PROGRAM);
    ASSERT_TRUE(application->ready()) << application->failure();
    pid = application->pid();
    application.reset();   // SIGTERM, and the wait for its end
    EXPECT_EQ(notificationSocketsOf(directory.path(), pid), std::vector<std::string>()) << "they go after SIGTERM too";
    EXPECT_EQ(platform::coreaudio::HALBackend::current()->stopIO(speakers, nullptr), kAudioHardwareNoError);
}

} // namespace
