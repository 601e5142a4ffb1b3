// A dictation service's speech as the application carries it, in processes of their own: the application's program,
// the daemon stand-in, the audio-system server they share with this test, and the proxy player the application
// starts for it; heard on the recorded output of the built-in speakers.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "EndToEndTesting.h"
#include "apps/Tonara/demo/ApplicationDriver.h"
#include "frmks/Kestrel2/tests/KSAudiodClientTestSupport.h"
#include "platform/CoreAudio/testing/SharedAudioSystem.h"

using namespace KSAudiodClientTestSupport;
using namespace std::chrono_literals;
using platform::coreaudio::testing::deviceNamed;
using platform::coreaudio::testing::SharedAudioSystem;

namespace {

using endtoend::comesTo;
using endtoend::fallsSilent;
using endtoend::StandInProcess;

// The system's dictation input method, whose spoken feedback no device plays itself: the application plays it
// through its helper when it would reach the built-in speakers.
constexpr const char* kDictation = "com.apple.inputmethod.ironwood";
constexpr const char* kSpeakers = "BuiltInSpeakerDevice";
constexpr double kSpeech = 440;
constexpr double kSpeechLevel = -10;

std::string dictationWorld(pid_t dictation)
{
    return R"({
  "devices": [
    {"uid": "BuiltInSpeakerDevice", "name": "Built-in Speakers", "transport": "bltn", "sampleRate": 48000,
     "output": {"streams": [{"channels": 2}], "layout": ["L", "R"]}}
  ],
  "processes": [
    {"pid": )" + std::to_string(dictation) + R"(, "bundleID": "com.apple.inputmethod.ironwood", "output": ["BuiltInSpeakerDevice"],
     "runningOutput": true, "signal": {"kind": "tone", "frequency": 440, "level": -10}}
  ],
  "defaults": {"output": "BuiltInSpeakerDevice", "soundEffects": "BuiltInSpeakerDevice"}
})";
}

// The proxy player `parent` started: its child running the helper's executable; 0 for none.
pid_t helperOf(pid_t parent)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // The command name in parentheses may hold blanks; the parent follows the state after it.
        const size_t close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        char state = 0;
        int ppid = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) != 2 || ppid != parent)
            continue;
        const std::filesystem::path program = std::filesystem::read_symlink(entry.path() / "exe", error);
        if (!error && program.filename() == "Tonara Proxy Player")
            return pid_t(std::stoi(name));
    }
    return 0;
}

// A stopped process is let go on at the end of the test, whatever happened meanwhile.
class Stopped {
public:
    explicit Stopped(pid_t pid) : m_pid(pid) { ::kill(m_pid, SIGSTOP); }
    ~Stopped() { resume(); }
    Stopped(const Stopped&) = delete;
    Stopped& operator=(const Stopped&) = delete;
    void resume()
    {
        if (m_pid > 0)
            ::kill(m_pid, SIGCONT);
        m_pid = 0;
    }

private:
    pid_t m_pid;
};

class DictationEndToEnd : public ::testing::Test {
protected:
    RemoteTestSupport::Directory directory;
    StandInProcess dictation;
    SharedAudioSystem audio {directory.path(), dictationWorld(dictation.pid()), "org.tonara.audio-system.dictation"};
    endtoend::ScratchSettings settings;
    DaemonProcess daemon;
};

TEST_F(DictationEndToEnd, DictationsSpeechReachesTheBuiltInSpeakersThroughTheProxyPlayer)
{
    ASSERT_TRUE(daemon.ready());
    const AudioObjectID speakers = deviceNamed(kSpeakers);
    ASSERT_NE(speakers, 0U);
    ASSERT_EQ(platform::coreaudio::HALBackend::current()->startIO(speakers, nullptr), kAudioHardwareNoError);
    double last = 0;
    {
        SCOPED_TRACE("before the application: the service plays on the speakers itself");
        EXPECT_TRUE(comesTo(kSpeakers, kSpeech, kSpeechLevel, 1.0, last)) << "heard at " << last << " dB";
    }

    auto application = std::make_unique<ApplicationDriver>(TONARA_APP_PROGRAM);
    ASSERT_TRUE(application->ready()) << application->failure();
    ASSERT_TRUE(eventually([&] { return application->ask("sources").find(std::string("source ") + kDictation) != std::string::npos; }, 20000ms))
        << application->ask("sources");
    pid_t helper = 0;
    ASSERT_TRUE(eventually([&] { return (helper = helperOf(application->pid())) != 0; }, 20000ms)) << "no proxy player started";
    {
        SCOPED_TRACE("through the application");
        EXPECT_TRUE(comesTo(kSpeakers, kSpeech, kSpeechLevel, 1.0, last)) << "heard at " << last << " dB";
    }
    {
        // The service's own output is held back, so only the helper can carry its speech: stopped, the speakers
        // fall silent; let go on, they speak again.
        SCOPED_TRACE("the proxy player stopped");
        Stopped stopped(helper);
        EXPECT_TRUE(fallsSilent(kSpeakers, kSpeech, last)) << "still heard at " << last << " dB";
        stopped.resume();
        SCOPED_TRACE("the proxy player going on");
        EXPECT_TRUE(comesTo(kSpeakers, kSpeech, kSpeechLevel, 1.0, last)) << "heard at " << last << " dB";
    }
    {
        SCOPED_TRACE("its volume at one half: 6 dB down");
        ASSERT_EQ(application->ask(std::string("volume ") + kDictation + " 0.5").rfind("ok", 0), 0U);
        EXPECT_TRUE(comesTo(kSpeakers, kSpeech, kSpeechLevel - 6, 1.0, last)) << "heard at " << last << " dB";
    }
    EXPECT_EQ(helperOf(application->pid()), helper) << "one helper carried the speech throughout";

    EXPECT_EQ(application->quit(), 0);
    EXPECT_EQ(platform::coreaudio::HALBackend::current()->stopIO(speakers, nullptr), kAudioHardwareNoError);
}

} // namespace
