// Quitting the application as a person does, in processes of their own: the application's program, the daemon
// stand-in, the audio-system server they share with this test, and the proxy player; what the program says is read
// from its standard error, what it plays from the recorded output of the simulated devices.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "apps/Tonara/demo/ApplicationDriver.h"
#include "apps/Tonara/demo/EndToEndSteps.h"
#include "apps/Tonara/tests/EndToEnd/EndToEndTesting.h"
#include "frmks/Kestrel2/tests/KSAudiodClientTestSupport.h"
#include "platform/CoreAudio/testing/SharedAudioSystem.h"

using namespace KSAudiodClientTestSupport;
using namespace std::chrono_literals;
using platform::coreaudio::testing::deviceNamed;
using platform::coreaudio::testing::SharedAudioSystem;

namespace {

using endtoend::meterLevel;
using endtoend::StandInProcess;
using endtoend::worldFor;

// The main end-to-end suite's world, in a program of its own: a second run of the world in one test process is not
// heard as the first is.
class QuittingEndToEnd : public ::testing::Test {
protected:
    RemoteTestSupport::Directory directory;
    StandInProcess firstPlayer, secondPlayer;
    SharedAudioSystem audio {directory.path(), worldFor(firstPlayer.pid(), secondPlayer.pid()), "org.tonara.audio-system.end-to-end"};
    endtoend::ScratchSettings settings;
    DaemonProcess daemon;
};

TEST_F(QuittingEndToEnd, QuittingAfterAVolumeWasHalvedWarnsOnStandardErrorAndTheNextStartPlaysIt)
{
    using namespace endtoend;
    ASSERT_TRUE(daemon.ready());
    const AudioObjectID speakers = deviceNamed("Speakers");
    ASSERT_EQ(platform::coreaudio::HALBackend::current()->startIO(speakers, nullptr), kAudioHardwareNoError);
    // What the program says on its standard error, kept in a file of this test's folder.
    const std::string said = directory.path() + "/application-errors.txt";
    const int errors = ::open(said.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(errors, 0);
    auto intoTheFile = [errors](const platform::system::ChildProcess::Options& options) {
        platform::system::ChildProcess::Options redirected = options;
        redirected.standardError = errors;
        return platform::system::ChildProcess::launch(redirected);
    };
    auto application = std::make_unique<ApplicationDriver>(TONARA_APP_PROGRAM, std::vector<std::string> {}, intoTheFile);
    ASSERT_TRUE(application->ready()) << application->failure();
    ASSERT_TRUE(eventually([&] { return application->ask("sources").find(std::string("source ") + kPlayer) != std::string::npos; }, 20000ms))
        << application->ask("sources");
    ASSERT_EQ(application->ask(command("volume", "0.5")).rfind("ok", 0), 0U);
    double last = 0;
    EXPECT_TRUE(comesTo("Speakers", kTone, kToneLevel - 6, kLevelTolerance, last)) << "heard at " << last << " dB";
    // The application knows a source plays once a state pass of its graph has heard it (they come about once a
    // second); its meter showing the player is that pass, as the person sees it in the popover.
    double shown = kUnchecked;
    ASSERT_TRUE(eventually([&] {
        shown = meterLevel(application->ask(command("level", "")));
        return shown != kUnchecked && shown > -40;
    }, 15000ms)) << "the meter shows " << shown << " dB";

    // Quitting now would bring the player back to full volume: the program says what it was asked and answered.
    EXPECT_EQ(application->quit(), 0);
    ::close(errors);
    std::ifstream file(said);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Tonara: alert \"Quitting Will Cause a Major Volume Increase\" answered \"Quit Anyway\""), std::string::npos)
        << text;

    // The next start plays the half the last one stored.
    application = std::make_unique<ApplicationDriver>(TONARA_APP_PROGRAM);
    ASSERT_TRUE(application->ready()) << application->failure();
    EXPECT_TRUE(eventually([&] {
        return application->ask("sources").find(std::string("source ") + kPlayer + " volume 0.5 ") != std::string::npos;
    }, 20000ms)) << application->ask("sources");
    EXPECT_TRUE(comesTo("Speakers", kTone, kToneLevel - 6, kLevelTolerance, last)) << "the stored half, heard at " << last << " dB";
    EXPECT_EQ(application->quit(), 0);
    EXPECT_EQ(platform::coreaudio::HALBackend::current()->stopIO(speakers, nullptr), kAudioHardwareNoError);
}

} // namespace
