// TNVODuckingControllerTests: the ducking follower's fades on the virtual clock, its reading of VoiceOver's duck lines, its process events and the VoiceOver device.
#include "HDXDevice+TNAudioDucking.h"
#include "LogwatchTestSupport.h"
#include "TNVODuckingController.h"

#include "HDXDevice.h"
#include "HDXProcessManager.h"
#include "HDXProcessSource.h"
#include "MWDebugCenter.h"
#include "MWDebugger.h"
#include "TNAudioStandardDefaults.h"
#include "frmks/HDX/tests/Processes/ProcessTestWorld.h"

#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Observation/Observable.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using platform::observation::Observable;

namespace {

constexpr int32_t kVoiceOverPID = 500;

// What observers of the VoiceOver device's virtualVolume saw: the level at
// each did-change, and when (milliseconds of virtual time since the start).
struct Step {
    int64_t at;
    double level;
    // Compares the levels exactly, so whole steps are compared only where a fade sets its start or
    // target value. Levels in between are checked with a tolerance.
    bool operator==(const Step&) const = default;
};
// Found by googletest through the argument's namespace; failed comparisons then show times and
// levels instead of raw bytes.
void PrintTo(const Step& step, std::ostream* out)
{
    *out << "{" << step.at << " ms, " << step.level << "}";
}

class TNVODuckingControllerTest : public testing::Test {
protected:
    TNVODuckingControllerTest()
    {
        MWDebugCenter::sharedCenter()->setDebuggerState("Tonara", MWDebuggerState::Active);
        // The debug centre is shared by the whole process, so lines of an earlier test could still
        // be there.
        debugger()->clearLines();
        processes = HDXProcessManager::create(nullptr);
        test.world.runUntilIdle();
    }
    // The order matters: users go before what they use, and the virtual world runs on in between
    // so that work already queued finishes while its objects still exist.
    ~TNVODuckingControllerTest() override
    {
        // Its callback reads `follower`, and clearing the device on the next line announces a
        // change to observers.
        m_recording.reset();
        // The VoiceOver device is not a member of this fixture, so it would otherwise stay set for
        // the next test.
        setVoiceOverDevice(nullptr);
        follower.reset();
        test.world.runUntilIdle();
        // The empty block waits for its turn on the source's queue before `processes` is let go.
        processes->source()->queue()->dispatchSync([] { });
        processes.reset();
        test.world.runUntilIdle();
    }

    static std::shared_ptr<MWLogDebugger> debugger() { return MWDebugCenter::sharedCenter()->debuggerNamed("Tonara"); }

    std::shared_ptr<TNVODuckingController> makeFollower()
    {
        follower = TNVODuckingController::create(processes);
        // Lets the registration's first delivery happen, so tests get a follower that already
        // knows the present processes.
        test.world.runUntilIdle();
        return follower;
    }

    // Records every announced level on `device` from now on.
    void record(const std::shared_ptr<HDXDevice>& device)
    {
        restartRecording();
        // Without Prior the callback runs once for each change, after it. The level is taken from
        // `follower`, so `makeFollower` must have been called before anything is announced.
        m_recording = device->observe("virtualVolume", Observable::New, [this](const Observable::Change&) {
            steps.push_back({std::chrono::duration_cast<std::chrono::milliseconds>(test.world.now() - m_start).count(),
                follower->duckVolume()});
        });
    }
    // Forgets the steps so far and counts time from now.
    void restartRecording()
    {
        steps.clear();
        m_start = test.world.now();
    }

    std::optional<double> lastDuckVolume() const
    {
        // nullopt when nothing is stored, which the duck line test uses to tell that no fade
        // began.
        auto stored = TNAudioStandardDefaults()->objectForKey(TNLastDuckVolumeKey);
        return stored ? stored->doubleValue() : std::nullopt;
    }

    // Members are built from here downwards and destroyed upwards, so the scratch settings are in
    // place before the world and the follower, and outlast them.
    platform::defaults::testing::ScratchDirectory settings;
    logwatch_test::ScratchBootstrap bootstrap;
    ProcessTestWorld test;
    std::shared_ptr<HDXProcessManager> processes;
    std::shared_ptr<TNVODuckingController> follower;
    std::vector<Step> steps;

private:
    std::shared_ptr<Observable::Observation> m_recording;
    platform::dispatch::TimePoint m_start{};
};

// The level is passed as text, so the parser sees exactly the digits a test writes.
std::string duckLine(AudioObjectID device, const std::string& level)
{
    return "2026-12-19 11:52:34.5 Df VoiceOver[500:9] [com.apple.VoiceOver:Audio] AudioDeviceDuck(" + std::to_string(device)
        + ", " + level + ", 1)";
}

TEST_F(TNVODuckingControllerTest, FadesGoDownInTwoStepsAndUpInTenthsOfASecond)
{
    auto duck = makeFollower();
    setVoiceOverDevice(test.speakers());
    record(test.speakers());

    duck->fadeDuckVolume(0.425);
    // Checked before the clock moves: the target is stored when the fade begins, not when it ends.
    EXPECT_EQ(lastDuckVolume(), 0.425);
    test.world.advance(1s);
    EXPECT_EQ(steps, (std::vector<Step>{{0, 1.0}, {100, 0.425}})) << "the start value at once, the target after 100 ms";

    restartRecording();
    duck->fadeDuckVolume(1.0);
    test.world.advance(2s);
    // Ten steps of 100 ms make eleven announcements, the one at 0 ms included.
    ASSERT_EQ(steps.size(), 11u);
    for (size_t i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(steps[i].at, int64_t(i) * 100);
        // The step at 300 ms, for example, is 0.425 + 0.575 * 0.3 = 0.5975. The tolerance allows
        // for rounding on the way.
        EXPECT_NEAR(steps[i].level, 0.425 + 0.575 * double(i) / 10, 1e-9);
    }
    EXPECT_EQ(steps[10], (Step{1000, 1.0})) << "ends exactly at the target";
    EXPECT_EQ(duck->duckVolume(), 1.0);

    restartRecording();
    duck->fadeDuckVolume(1.0004);
    test.world.advance(2s);
    EXPECT_TRUE(steps.empty()) << "already within 0.001 of the target: nothing is set";

    // The third line is there although that fade set nothing: the message is written before the
    // distance to the target matters.
    const std::vector<std::string> expected = {"Fading VO ducking volume from 1.0 -> 0.425 over 0.1s",
        "Fading VO ducking volume from 0.425 -> 1.0 over 1.0s", "Fading VO ducking volume from 1.0 -> 1.0004 over 1.0s"};
    EXPECT_EQ(debugger()->lines(), expected);
}

TEST_F(TNVODuckingControllerTest, ANewFadeCancelsTheRunningOneAndStartsWhereItGot)
{
    auto duck = makeFollower();
    setVoiceOverDevice(test.speakers());
    duck->fadeDuckVolume(0.425);
    test.world.advance(1s);
    record(test.speakers());

    duck->fadeDuckVolume(1.0);
    test.world.advance(250ms);   // Steps at 0, 100 and 200 ms.
    const double reached = duck->duckVolume();
    // The last step before the interruption is the one at 200 ms: 0.425 + 0.115 = 0.54.
    EXPECT_NEAR(reached, 0.425 + 0.575 * 0.2, 1e-9);
    restartRecording();
    duck->fadeDuckVolume(0.2);
    test.world.advance(2s);
    ASSERT_EQ(steps.size(), 2u) << "the cancelled fade sets nothing more";
    // The new fade begins at the level reached, so there is no jump back to 0.425 or on to 1.0.
    EXPECT_EQ(steps[0].level, reached);
    EXPECT_EQ(steps[1].level, 0.2);
    EXPECT_EQ(steps[1].at - steps[0].at, 100);
    EXPECT_EQ(lastDuckVolume(), 0.2);
}

TEST_F(TNVODuckingControllerTest, DuckLinesNameTheDeviceAndStartAFadeForEachNewLevel)
{
    auto duck = makeFollower();
    const AudioObjectID speakers = test.speakersID;
    // `fadeTarget` is nullopt where the line must start no fade. `lastAfter` is the level that the
    // next line is compared with.
    struct Row {
        const char* name;
        std::string line;
        bool deviceIsSpeakers;   // After the line.
        std::optional<double> fadeTarget;
        double lastAfter;
    };
    // The rows build on each other through `last`, so their order matters. The level is remembered
    // even when it is too close to start a fade: 0.4259 differs from 0.425 by 0.0009, starts
    // nothing, and still becomes the value that 0.3 is compared with. 4294967296 is 2 to the 32nd,
    // one past the largest 32-bit id; its level is used all the same.
    const Row rows[] = {
        {"no match", "AudioDeviceDuck(73, 1, 2)", false, std::nullopt, 0.0},
        {"below 0.001 against the start", duckLine(speakers, "0.0005"), true, std::nullopt, 0.0005},
        {"a first level", duckLine(speakers, "0.425"), true, 0.425, 0.425},
        {"the same level again", duckLine(speakers, "0.425"), true, std::nullopt, 0.425},
        {"a change under 0.001", duckLine(speakers, "0.4259"), true, std::nullopt, 0.4259},
        {"an unknown device keeps the device", duckLine(9999, "0.3"), true, 0.3, 0.3},
        {"an id past 32 bits keeps the device", "AudioDeviceDuck(4294967296, 0.6, 1)", true, 0.6, 0.6},
    };
    double last = 0.0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Emptied before each row, so a value found afterwards can only come from a fade that this
        // row started.
        TNAudioDefaultsSet(TNLastDuckVolumeKey, std::nullopt);
        duck->handleDuckLine(row.line, last);
        test.world.advance(2s);
        EXPECT_EQ(voiceOverDevice() == test.speakers(), row.deviceIsSpeakers);
        EXPECT_EQ(lastDuckVolume(), row.fadeTarget);
        if (row.fadeTarget) {
            EXPECT_EQ(duck->duckVolume(), *row.fadeTarget);
        }
        EXPECT_EQ(last, row.lastAfter);
    }
    auto lines = debugger()->lines();
    // Two rows carry the level 0.425, but the repeated one starts no fade and writes no message.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Got duck volume 0.425 for device Speakers"), 1);
}

TEST_F(TNVODuckingControllerTest, AVoiceOverAlreadyPlayingIsFollowedAtOnceAndItsEndFadesBackToOne)
{
    // Added before the follower exists, so the follower has to learn of it from the processes
    // already there and not from a later event.
    test.addAudioProcess(kVoiceOverPID, "VoiceOver", TNVoiceOverBundleID, {}, {ProcessTestWorld::kSpeakersUID}, false, true);
    test.world.advance(1s);
    auto duck = makeFollower();
    test.world.advance(1s);
    EXPECT_TRUE(duck->logReader()) << "the registration's first delivery started the monitor";
    EXPECT_EQ(voiceOverDevice(), test.speakers());
    EXPECT_EQ(duck->duckVolume(), TNDefaultDuckVolume) << "the remembered level, as none was stored";
    EXPECT_EQ(lastDuckVolume(), TNDefaultDuckVolume);

    test.hal->removeProcess(test.hal->processForPID(kVoiceOverPID));
    // A fade upwards takes one second, so two seconds cover the news of the end and the whole
    // fade.
    test.world.advance(2s);
    EXPECT_FALSE(duck->logReader());
    EXPECT_EQ(duck->duckVolume(), 1.0);
    EXPECT_EQ(lastDuckVolume(), 1.0) << "the next launch remembers 1.0";
    EXPECT_EQ(voiceOverDevice(), test.speakers()) << "never cleared";
    auto lines = debugger()->lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "TNVODuckingController: Starting VO duck monitor"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "TNVODuckingController: Stopping VO duck monitor."), lines.end());
}

TEST_F(TNVODuckingControllerTest, TheRememberedLevelIsReadOnceAtCreation)
{
    TNAudioDefaultsSet(TNLastDuckVolumeKey, platform::foundation::Value(0.6));
    auto duck = makeFollower();
    // Written after the follower was created and before VoiceOver appears. A follower that read
    // the setting at that later moment would go to 0.9.
    TNAudioDefaultsSet(TNLastDuckVolumeKey, platform::foundation::Value(0.9));
    test.addAudioProcess(kVoiceOverPID, "VoiceOver", TNVoiceOverBundleID, {}, {ProcessTestWorld::kSpeakersUID}, false, true);
    test.world.advance(2s);
    EXPECT_EQ(duck->duckVolume(), 0.6);
}

TEST_F(TNVODuckingControllerTest, AssigningTheVoiceOverDeviceAnnouncesOnTheOldAndTheNewDevice)
{
    auto speakers = test.speakers();
    const AudioObjectID otherID = test.addOutputDevice("Other");
    test.world.runUntilIdle();
    auto other = HDXDeviceManager::sharedDeviceManager()->deviceWithDeviceID(otherID, false);
    ASSERT_TRUE(speakers && other);
    std::vector<std::string> heard;
    // Prior together with New makes two calls for each change, one before and one after, told
    // apart by `isPrior`.
    auto onSpeakers = speakers->observe("virtualVolume", Observable::Prior | Observable::New,
        [&](const Observable::Change& change) { heard.push_back(std::string(change.isPrior ? "will " : "did ") + "speakers"); });
    auto onOther = other->observe("virtualVolume", Observable::Prior | Observable::New,
        [&](const Observable::Change& change) { heard.push_back(std::string(change.isPrior ? "will " : "did ") + "other"); });
    struct Row {
        const char* name;
        std::shared_ptr<HDXDevice> device;
        std::vector<std::string> heard;
    };
    // Each row starts from the device the row before left. The old device's pair is complete
    // before the new one's begins, and assigning the device already set, or none twice, announces
    // nothing.
    const Row rows[] = {
        {"a first device", speakers, {"will speakers", "did speakers"}},
        {"the same device", speakers, {}},
        {"another device", other, {"will speakers", "did speakers", "will other", "did other"}},
        {"none", nullptr, {"will other", "did other"}},
        {"none again", nullptr, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        heard.clear();
        setVoiceOverDevice(row.device);
        EXPECT_EQ(heard, row.heard);
        EXPECT_EQ(voiceOverDevice(), row.device);
    }
}

TEST_F(TNVODuckingControllerTest, TheDuckFactorIsTheFloatSquareOfTheLevelOnTheVoiceOverDeviceAlone)
{
    // The shared follower is used instead of the fixture's, because the device's `duckVolume`
    // takes no follower and reads the level from this one.
    auto& duck = TNVODuckingController::shared();
    EXPECT_EQ(&duck, &TNVODuckingController::shared());
    auto speakers = test.speakers();
    auto microphone = test.microphone();
    EXPECT_EQ(duckVolume(*speakers), 1.0) << "no VoiceOver device yet";
    // Needed for the lookup by name below; the direct call to `duckVolume` above worked without
    // it.
    TNAudioRegisterDuckingKeys();
    setVoiceOverDevice(speakers);
    struct Row {
        double level;
        double factor;
    };
    // The square is computed in float: 0.425 gives 0.18062500655651093, where double would give
    // about 0.180625. The factor stops at 1.0, so a level of 1.5 does not amplify by 2.25,
    // although the level itself stays 1.5.
    const Row rows[] = {{0.5, 0.25}, {0.425, 0.18062500655651093}, {1.0, 1.0}, {1.5, 1.0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.level);
        duck.fadeDuckVolume(row.level);
        test.world.advance(2s);
        EXPECT_EQ(duck.duckVolume(), row.level);
        EXPECT_EQ(duckVolume(*speakers), row.factor);
        EXPECT_EQ(speakers->valueForKey("duckVolume"), platform::observation::AnyValue(row.factor)) << "by name too";
        // A device that is not the VoiceOver device keeps the factor 1.0 at all levels in the
        // table.
        EXPECT_EQ(duckVolume(*microphone), 1.0);
    }
}

} // namespace
