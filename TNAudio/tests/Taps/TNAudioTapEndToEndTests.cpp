// TNAudioTapEndToEndTests: a tap manager in this process, the daemon stand-in and the shared audio system in processes
// of their own, in real time: an application's tone taken from its device, processed by the manager and played there.
#include "TNAudioTap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "HDXDevice+TNAudioKeys.h"
#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXDeviceManager+TNAudioKeys.h"
#include "HDXDeviceManager+TNAudioSystemDevices.h"
#include "HDXDeviceManager.h"
#include "HDXProcessManager.h"
#include "HDXProcessReferenceWith.h"
#include "KSAudiodClient.h"
#include "MWDebugCenter.h"
#include "TNAudio.h"
#include "TNAudioProcessManager.h"
#include "TNAudioScriptedOwnerLookups.h"
#include "TNAudioTapActivityTracker.h"
#include "TNAudioTapConfig.h"
#include "TNAudioTapModel.h"
#include "TNTap.h"
#include "frmks/Kestrel2/tests/KSAudiodClientTestSupport.h"
#include "platform/AppKit/Application.h"
#include "platform/CoreAudio/HALBackend.h"
#include "platform/CoreAudio/testing/DeviceListening.h"
#include "platform/CoreAudio/testing/SharedAudioSystem.h"
#include "platform/CoreAudio/testing/SignalMeasure.h"
#include "platform/Defaults/testing/ScratchDirectory.h"

using namespace KSAudiodClientTestSupport;
using namespace std::chrono_literals;
using platform::coreaudio::testing::amplitudeAt;
using platform::coreaudio::testing::decibels;
using platform::coreaudio::testing::deviceNamed;
using platform::coreaudio::testing::SharedAudioSystem;

namespace {

constexpr double kEndToEndSilent = -100;

// The player's 1 kHz tone at −6 dB on the speakers, the default output; the radio's six channels on a six-channel
// interface laid out for surround sound, each a tone of its own at −6 dB (500 Hz on the first, then 1500 Hz and 500 Hz more on each next), none
// of them the player's.
const char* kEndToEndWorld = R"({
  "devices": [
    {"uid": "Speakers", "name": "Speakers", "transport": "bltn", "output": {"streams": [{"channels": 2}]}},
    {"uid": "Interface", "name": "Interface", "transport": "usb ",
     "output": {"streams": [{"channels": 6}], "layout": ["L", "R", "C", "LFE", "Ls", "Rs"]}}
  ],
  "processes": [
    {"pid": 501, "bundleID": "com.example.player", "output": ["Speakers"], "runningOutput": true,
     "signal": {"kind": "tone", "frequency": 1000, "level": -6}},
    {"pid": 502, "bundleID": "com.example.radio", "output": ["Interface"], "runningOutput": true,
     "signal": {"kind": "channels", "channels": [
       {"kind": "tone", "frequency": 500, "level": -6}, {"kind": "tone", "frequency": 1500, "level": -6},
       {"kind": "tone", "frequency": 2000, "level": -6}, {"kind": "tone", "frequency": 2500, "level": -6},
       {"kind": "tone", "frequency": 3000, "level": -6}, {"kind": "tone", "frequency": 3500, "level": -6}]}}
  ],
  "defaults": {"output": "Speakers"}
})";

constexpr double kPlayersTone = 1000;
constexpr double kRadiosFirstTone = 500;

// The levels of tones of `frequencies` (multiples of 100 Hz) on the first channel of a device of `channels` channels
// over 100 ms, after the first 50 ms: each the upper fifth of its 10 ms windows, so that cycles a loaded machine drops
// between the processes do not count.
std::vector<double> toneLevelsOn(const char* uid, const std::vector<double>& frequencies, size_t channels = 2)
{
    const auto runs = platform::coreaudio::testing::listenTo(deviceNamed(uid), 7200, channels, 5s);
    std::vector<double> heard;
    for (double frequency : frequencies) {
        auto levelOf = [frequency](const std::vector<float>& left) {
            constexpr size_t kWindow = 480;
            if (left.size() < 7200)
                return kEndToEndSilent;
            std::vector<double> levels;
            for (size_t start = 2400; start + kWindow <= 7200; start += kWindow) {
                const std::vector<float> part(left.begin() + long(start), left.begin() + long(start + kWindow));
                levels.push_back(std::max(decibels(amplitudeAt(part, 1, 0, frequency, 48000)), kEndToEndSilent));
            }
            const size_t upper = levels.size() * 4 / 5;
            std::nth_element(levels.begin(), levels.begin() + long(upper), levels.end());
            return levels[upper];
        };
        heard.push_back(platform::coreaudio::testing::heardOnce(runs, levelOf, -60, kEndToEndSilent));
    }
    return heard;
}

double toneLevelOn(const char* uid, size_t channels = 2, double frequency = kPlayersTone)
{
    return toneLevelsOn(uid, {frequency}, channels).front();
}

// Whether a level heard is the one expected: within half a dB, or below −90 dB for silence.
bool heardAsExpected(double level, double expected)
{
    return expected == kEndToEndSilent ? level < -90 : std::fabs(level - expected) < 0.5;
}

constexpr size_t kRampWindow = 480;
constexpr double kEndToEndRate = 48000;

// The first channel of what a stereo device plays over `frames` frames from the moment `meanwhile` is called, placed by
// sample time, for each stretch of one run that played that long within 11 s: a run whose timeline starts again, or
// skips ahead by more than a second, begins another stretch; frames a stretch skipped are NaN.
std::vector<std::vector<float>> recordedWhile(const char* uid, size_t frames, const std::function<void()>& meanwhile)
{
    using platform::coreaudio::RecordedCycle;
    auto& system = *platform::coreaudio::HALBackend::current();
    const AudioObjectID device = deviceNamed(uid);
    // Each stretch's cycles, by run; the last stretch of a run is the one that grows.
    std::map<AudioObjectID, std::vector<std::vector<RecordedCycle>>> runs;
    auto framesOf = [](const RecordedCycle& cycle) { return double(cycle.streams[0].size() / 2); };
    auto span = [&](const std::vector<RecordedCycle>& cycles) {
        return size_t(cycles.back().sampleTime + framesOf(cycles.back()) - cycles.front().sampleTime);
    };
    auto longest = [&] {
        size_t most = 0;
        for (const auto& [run, stretches] : runs)
            most = std::max(most, span(stretches.back()));
        return most;
    };
    system.setRecording(device, true);
    meanwhile();
    const auto deadline = std::chrono::steady_clock::now() + 11s;
    // Runs start a little apart (an aggregate over the device after the device itself): a second more for the later.
    while (longest() < frames + size_t(kEndToEndRate) && std::chrono::steady_clock::now() < deadline) {
        for (auto& cycle : system.takeRecording(device)) {
            if (cycle.streams.empty() || cycle.streams[0].empty())
                continue;
            auto& stretches = runs[cycle.run];
            const RecordedCycle* last = stretches.empty() ? nullptr : &stretches.back().back();
            const double next = last ? last->sampleTime + framesOf(*last) : 0;
            if (!last || cycle.sampleTime < next || cycle.sampleTime > next + kEndToEndRate)
                stretches.emplace_back();
            stretches.back().push_back(std::move(cycle));
        }
        std::this_thread::sleep_for(5ms);
    }
    system.setRecording(device, false);
    std::vector<std::vector<float>> heard;
    for (const auto& [run, stretches] : runs) {
        for (const auto& cycles : stretches) {
            if (span(cycles) < frames)
                continue;
            std::vector<float>& left = heard.emplace_back(frames, std::numeric_limits<float>::quiet_NaN());
            for (const RecordedCycle& cycle : cycles) {
                const auto first = size_t(cycle.sampleTime - cycles.front().sampleTime);
                for (size_t frame = 0; frame * 2 < cycle.streams[0].size() && first + frame < frames; ++frame)
                    left[first + frame] = cycle.streams[0][frame * 2];
            }
        }
    }
    return heard;
}

// The tone's gain in each 10 ms window of `left` against the tone at full volume (−6 dB), NaN for a window that is not
// whole or that a dropped cycle silenced (a gain below 0.05).
std::vector<double> windowGains(const std::vector<float>& left, double frequency)
{
    std::vector<double> gains;
    for (size_t start = 0; start + kRampWindow <= left.size(); start += kRampWindow) {
        const std::vector<float> part(left.begin() + long(start), left.begin() + long(start + kRampWindow));
        const bool whole = std::none_of(part.begin(), part.end(), [](float sample) { return std::isnan(sample); });
        const double gain = whole ? amplitudeAt(part, 1, 0, frequency, kEndToEndRate) / std::pow(10.0, -6.0 / 20) : 0.0;
        gains.push_back(gain >= 0.05 ? gain : std::numeric_limits<double>::quiet_NaN());
    }
    return gains;
}

std::string everyFifth(const std::vector<double>& gains)
{
    std::string text;
    for (size_t each = 0; each < gains.size(); each += 5)
        text += (text.empty() ? "" : " ") + std::to_string(gains[each]).substr(0, 5);
    return text;
}

// The first window from which on three whole windows in a row have passed `threshold` (going down, or up when
// `rising`); none when the gain never stays past it.
std::optional<size_t> firstWindowPast(const std::vector<double>& gains, double threshold, bool rising)
{
    for (size_t first = 0; first < gains.size(); ++first) {
        size_t past = 0;
        for (size_t each = first; each < gains.size() && past < 3; ++each) {
            if (std::isnan(gains[each]))
                continue;
            if (rising ? gains[each] <= threshold : gains[each] >= threshold)
                break;
            ++past;
        }
        if (past == 3 && !std::isnan(gains[first]))
            return first;
    }
    return std::nullopt;
}

class TapManagerEndToEnd : public ::testing::Test {
protected:
    TapManagerEndToEnd()
    {
        // The daemon's end at teardown reads as the driver's removal, whose alert would end the process.
        platform::appkit::Application::shared().reset();
        platform::appkit::Application::shared().setTerminateHook([] { });
        TNAudioRegisterDeviceKeys();
        TNAudioRegisterStandInDeviceKeys();
        TNAudioRegisterDeviceManagerKeys();
        tracking = startSystemDeviceTracking(*HDXDeviceManager::sharedDeviceManager());
        HDXProcessManager::resetSharedProcessManager();
        lookups = std::make_shared<TNAudioScriptedOwnerLookups>();
        processes = TNAudioProcessManager::create(lookups, HDXProcessManager::sharedProcessManager());
        TNAudioProcessManager::setShared(processes);
        TNAudio::shared()->setSampleRate(48000);
        TNAudio::shared()->setTapsEnabled(true);
    }
    ~TapManagerEndToEnd() override
    {
        if (HasFailure()) {
            for (const auto& line : debugger()->lines())
                std::cerr << line << "\n";
        }
        end();
        TNAudio::setSmoothVolume(false);
        TNAudio::shared()->setMultiChannel(false);
        TNAudio::shared()->setTapsEnabled(false);
        tracking.cancel();
        TNAudioProcessManager::setShared(nullptr);
        processes.reset();
        (void)eventually([] { return false; }, 200ms);
        HDXProcessManager::resetSharedProcessManager();
    }
    void SetUp() override
    {
        ASSERT_TRUE(daemon.ready());
        ASSERT_TRUE(eventually([] { return KSAudiodClient::sharedClient()->isConnected(); }));
        // The speakers run, so that what plays there directly is heard.
        speakers = deviceNamed("Speakers");
        ASSERT_NE(speakers, 0u);
        ASSERT_EQ(platform::coreaudio::HALBackend::current()->startIO(speakers, nullptr), kAudioHardwareNoError);
        ASSERT_TRUE(eventually([] { return HDXProcessManager::sharedProcessManager()->runningProcesses().size() >= 2; }));
    }
    void TearDown() override
    {
        if (speakers)
            (void)platform::coreaudio::HALBackend::current()->stopIO(speakers, nullptr);
    }

    static std::shared_ptr<MWLogDebugger> debugger() { return MWDebugCenter::sharedCenter()->debuggerNamed("Tonara"); }
    static size_t logged(const std::string& text)
    {
        const auto lines = debugger()->lines();
        return size_t(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; }));
    }
    static const std::shared_ptr<TNAudioTapActivityTracker>& tracker()
    {
        static const auto made = TNAudioTapActivityTracker::create(60);
        return made;
    }
    static TNAudioTapConfig configFor(const char* bundleID)
    {
        return TNAudioTapConfig(std::string(HDXTapVarietyApplication), {noRedirectDevice()},
            {HDXProcessReferenceWith(std::string(bundleID), std::nullopt, true)}, false, tracker());
    }
    static TNAudioTapModel modelOf(float volume, bool boost = false)
    {
        return TNAudioTapModel(volume, boost, {}, "Player", false, false);
    }
    void end()
    {
        if (!tap)
            return;
        tap->invalidate();
        (void)eventually([&] { return tap->deviceTaps().empty() && tap->contexts().empty(); }, 5000ms);
        tap.reset();
    }

    platform::defaults::testing::ScratchDirectory settings;
    RemoteTestSupport::Directory directory;
    SharedAudioSystem audio {directory.path(), kEndToEndWorld, "org.tonara.audio-system.tap-manager", SharedAudioSystem::Ending::WithTheProcess};
    DaemonProcess daemon;
    platform::combine::AnyCancellable tracking;
    std::shared_ptr<TNAudioScriptedOwnerLookups> lookups;
    std::shared_ptr<TNAudioProcessManager> processes;
    std::shared_ptr<TNAudioTap> tap;
    AudioObjectID speakers = 0;
};

} // namespace

// One manager of the player's sound on the speakers, the default output, whose model changes from row to row: its
// stream is processed in place, so the speakers play the tone at the gain the volume gives (its square up to unity, the
// volume itself above), and nothing of it once muted.
TEST_F(TapManagerEndToEnd, AnApplicationsToneIsProcessedInPlaceOnItsDeviceAtItsVolume)
{
    // The speakers' IO has only just started: on a loaded machine their first cycles may come later than a listener
    // waits for a device that plays nothing.
    EXPECT_TRUE(eventually([&] { return heardAsExpected(toneLevelOn("Speakers"), -6.0); }, 10000ms))
        << "the player's own sound, before any tap, heard at " << toneLevelOn("Speakers");
    tap = TNAudioTap::create(configFor("com.example.player"), modelOf(1.0f));
    ASSERT_TRUE(eventually([&] { return logged(" starting:") >= 1; }, 15000ms)) << "the tap starts, at the latest in its final pass";
    EXPECT_GE(logged(" pass:initial"), 1u);
    EXPECT_GE(logged(" pass:final"), 1u);
    struct Row {
        const char* what;
        float volume;
        double heard;
    };
    const Row rows[] = {
        {"full volume", 1.0f, -6.0},
        {"half the volume, a quarter of the amplitude", 0.5f, -18.0},
        {"twice the volume, above unity", 2.0f, 0.0},
        {"muted", 0.0f, kEndToEndSilent},
        {"back to full volume", 1.0f, -6.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        tap->setModel(modelOf(row.volume));
        EXPECT_TRUE(eventually([&] { return heardAsExpected(toneLevelOn("Speakers"), row.heard); }, 10000ms))
            << "heard at " << toneLevelOn("Speakers");
    }
    // The boost's compressor reaches the stream: its level moves while it is on, and comes back without it.
    tap->setModel(modelOf(1.0f, true));
    EXPECT_TRUE(eventually([&] { return std::fabs(toneLevelOn("Speakers") + 6.0) > 3.0; }, 10000ms))
        << "heard at " << toneLevelOn("Speakers");
    tap->setModel(modelOf(1.0f, false));
    EXPECT_TRUE(eventually([&] { return std::fabs(toneLevelOn("Speakers") + 6.0) < 0.5; }, 10000ms))
        << "heard at " << toneLevelOn("Speakers");
}

// The radio on the six-channel interface, tapped by a manager of its own: not the default output, so muted at its
// source and played there by the tap's player, at the volume's gain; the interface unplugged takes its device tap
// and its context with it, and plugged back in, where the radio plays again, is tapped again.
TEST_F(TapManagerEndToEnd, ASixChannelInterfacesToneIsPlayedThereByItsTapUntilItIsUnpluggedAndAgainOncePluggedBack)
{
    auto system = platform::coreaudio::HALBackend::current();
    auto interfaceTapped = [&] {
        for (const auto& [device, deviceTap] : tap->deviceTaps()) {
            if (device->deviceUID() == "Interface")
                return true;
        }
        return false;
    };
    tap = TNAudioTap::create(configFor("com.example.radio"), modelOf(0.5f));
    ASSERT_TRUE(eventually([&] { return std::fabs(toneLevelOn("Interface", 6, kRadiosFirstTone) + 18.0) < 0.5; }, 15000ms))
        << "heard at " << toneLevelOn("Interface", 6, kRadiosFirstTone);
    EXPECT_NEAR(toneLevelOn("Speakers"), -6.0, 0.5) << "the player on the speakers is not the radio's";
    ASSERT_TRUE(interfaceTapped());
    EXPECT_GE(logged("2ch, Always, Application] Interface"), 1u)
        << "its context mutes the radio at its source, in the two channels every device asks for without the multichannel option";

    ASSERT_TRUE(system->removeDriverDevice("Interface"));
    EXPECT_TRUE(eventually([&] { return !interfaceTapped(); }, 10000ms)) << "the device's tap goes with it";
    EXPECT_TRUE(eventually([&] { return tap->contexts().empty(); }, 10000ms)) << "and the daemon gave its context up";
    EXPECT_NEAR(toneLevelOn("Speakers"), -6.0, 0.5) << "the player on the speakers is untouched";

    // Plugged back, the interface is a new device the radio plays on again: the manager taps it once more.
    ASSERT_TRUE(system->addDriverDevice(
                          R"({"uid": "Interface", "name": "Interface", "transport": "usb ",
                              "output": {"streams": [{"channels": 6}], "layout": ["L", "R", "C", "LFE", "Ls", "Rs"]}})")
                    .ok());
    EXPECT_TRUE(eventually([&] { return interfaceTapped(); }, 15000ms)) << "the device comes back tapped";
    EXPECT_GE(logged("new:[Interface]"), 1u) << "by a pass that found it new";
    EXPECT_TRUE(eventually([&] { return !tap->contexts().empty(); }, 15000ms)) << "and the daemon asked for a context again";
    EXPECT_TRUE(eventually([&] { return std::fabs(toneLevelOn("Interface", 6, kRadiosFirstTone) + 18.0) < 0.5; }, 15000ms))
        << "heard at " << toneLevelOn("Interface", 6, kRadiosFirstTone);
    EXPECT_NEAR(toneLevelOn("Speakers"), -6.0, 0.5) << "the player on the speakers is untouched";
}

// The radio's six channels tapped with the multichannel option on and played on the stereo speakers: its tap and its
// context carry six channels, the radio is muted on the interface, and the speakers' first channel plays the down-mix,
// the first and fifth channels at 0.7071 (3 dB lower), the third and fourth at a half (6 dB lower), none of the
// right-hand ones, beside the player's own tone there.
TEST_F(TapManagerEndToEnd, ASixChannelTapPlayedOnStereoSpeakersIsMixedDownToThem)
{
    TNAudio::shared()->setMultiChannel(true);
    const std::string speakersUID = "Speakers";
    auto speakersDevice = HDXDeviceManager::sharedDeviceManager()->deviceWithDeviceUID(&speakersUID, false);
    ASSERT_TRUE(speakersDevice);
    tap = TNAudioTap::create(TNAudioTapConfig(std::string(HDXTapVarietyApplication), {speakersDevice},
                                 {HDXProcessReferenceWith(std::string("com.example.radio"), std::nullopt, true)}, false, tracker()),
        modelOf(1.0f));
    struct Row {
        const char* what;
        double frequency;
        double heard;
    };
    const Row rows[] = {
        {"the first channel at 0.7071", 500, -9.0},
        {"the second channel, on the right only", 1500, kEndToEndSilent},
        {"the third channel at a half", 2000, -12.0},
        {"the fourth channel at a half", 2500, -12.0},
        {"the fifth channel at 0.7071", 3000, -9.0},
        {"the sixth channel, on the right only", 3500, kEndToEndSilent},
        {"the player's own tone, untouched", kPlayersTone, -6.0},
    };
    std::vector<double> frequencies;
    for (const Row& row : rows)
        frequencies.push_back(row.frequency);
    std::vector<double> heard;
    const bool mixedDown = eventually([&] {
        heard = toneLevelsOn("Speakers", frequencies);
        for (size_t each = 0; each < heard.size(); ++each) {
            if (!heardAsExpected(heard[each], rows[each].heard))
                return false;
        }
        return true;
    }, 15000ms);
    for (size_t each = 0; each < heard.size(); ++each)
        EXPECT_TRUE(mixedDown && heardAsExpected(heard[each], rows[each].heard))
            << rows[each].what << ": heard at " << heard[each];
    EXPECT_LT(toneLevelOn("Interface", 6, kRadiosFirstTone), -90.0) << "the radio is muted at its source";
    EXPECT_GE(logged("6ch, Always, Application] Interface"), 1u) << "the context carries the tap's six channels";
}

// With volume smoothing on, the player's model glides: a change of volume is heard on the speakers, from the recorded
// sample positions, as a straight ramp of the gain (the square of the volume) at the model's smoothing speed, the time
// a change from silence to full gain takes, and ends at the new volume's level.
TEST_F(TapManagerEndToEnd, AVolumeChangeIsHeardAsARampOfTheModelsSmoothingSpeed)
{
    TNAudio::setSmoothVolume(true);
    tap = TNAudioTap::create(configFor("com.example.player"), modelOf(1.0f));
    ASSERT_FLOAT_EQ(tap->model().volumeSmoothingSpeed(), 1.5f);
    // Started, and past the final pass's changes, the tap runs on as it is.
    ASSERT_TRUE(eventually([&] {
        return logged(" starting:") >= 1 && logged(" pass:final") >= 1 && heardAsExpected(toneLevelOn("Speakers"), -6.0);
    }, 15000ms)) << "heard at " << toneLevelOn("Speakers");
    struct Row {
        const char* what;
        float from;
        float to;
    };
    const Row rows[] = {
        {"half the volume: the gain falls from 1 to a quarter", 1.0f, 0.5f},
        {"full volume again: the gain rises back to 1", 0.5f, 1.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const double from = double(row.from) * row.from;
        const double to = double(row.to) * row.to;
        // 2.5 s: the ramp and the level it ends at.
        const auto runs = recordedWhile("Speakers", size_t(2.5 * kEndToEndRate), [&] { tap->setModel(modelOf(row.to)); });
        // The run that carries the tone: the one with the most windows of it.
        std::vector<float> left;
        std::vector<double> gains;
        auto audible = [](const std::vector<double>& each) {
            return std::count_if(each.begin(), each.end(), [](double gain) { return !std::isnan(gain); });
        };
        for (const auto& run : runs) {
            std::vector<double> heard = windowGains(run, kPlayersTone);
            if (left.empty() || audible(heard) > audible(gains)) {
                left = run;
                gains = std::move(heard);
            }
        }
        ASSERT_FALSE(left.empty()) << "the speakers played 2.5 s";
        const bool rising = to > from;
        const auto early = firstWindowPast(gains, from + 0.15 * (to - from), rising);
        const auto late = firstWindowPast(gains, from + 0.85 * (to - from), rising);
        ASSERT_TRUE(early && late) << "the gain passes 15 % and 85 % of the way; every fifth window's: " << everyFifth(gains);
        const double seconds = double(*late - *early) * kRampWindow / kEndToEndRate;
        const double speed = seconds / (0.7 * std::fabs(to - from));
        EXPECT_NEAR(speed, 1.5, 0.1) << "15 % to 85 % of the way in " << seconds << " s";
        // Halfway in time, halfway in gain: the ramp is straight in gain, not in decibels (which would be 0.06 off).
        std::optional<double> middle;
        const size_t halfway = (*early + *late) / 2;
        for (size_t offset = 0; offset <= std::min<size_t>(2, halfway) && !middle; ++offset) {
            for (size_t each : {halfway - offset, halfway + offset}) {
                if (!middle && each < gains.size() && !std::isnan(gains[each]))
                    middle = gains[each];
            }
        }
        ASSERT_TRUE(middle) << "a whole window halfway";
        EXPECT_NEAR(*middle, (from + to) / 2, 0.03);
        const std::vector<float> tail(left.end() - long(0.2 * kEndToEndRate), left.end());
        EXPECT_NEAR(platform::coreaudio::testing::upperWindowLevel(tail, kPlayersTone, kEndToEndRate), -6.0 + decibels(to), 0.5)
            << "it ends at the new volume's level";
    }
}
