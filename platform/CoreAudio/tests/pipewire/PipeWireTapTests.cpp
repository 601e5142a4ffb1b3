// Process taps on the client streams of a graph of the test's own: what they hear, whom they mute, and that every stream is given back.
#include "GraphErrors.h"
#include "MonitorRecorder.h"
#include "platform/CoreAudio/AudioWorldDescription.h"
#include "platform/Foundation/SanitizedBuild.h"
#include "PipeWireTestBed.h"

#include "HDXDriftResampler.h"
#include "platform/CoreAudio/AggregateDevice.h"
#include "platform/CoreAudio/PipeWireDriftControl.h"

#include "platform/CoreAudio/AudioHardware.h"
#include "platform/CoreAudio/HAL.h"
#include "platform/CoreAudio/HALBackend.h"
#include "platform/CoreAudio/HALPlayback.h"
#include "platform/CoreAudio/PipeWireSystem.h"
#include "platform/CoreAudio/ProcessTap.h"
#include "platform/CoreAudio/testing/SignalMeasure.h"
#include "platform/System/testing/RealTimeGuard.h"
#include "tracebuffer.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <set>
#include <thread>

namespace platform::coreaudio {
namespace {

using testing::MonitorRecorder;
using testing::PipeWireTestBed;
using namespace std::chrono_literals;

constexpr double kRate = 48000;
// What a person must hear again within a second; a sanitized build runs every process of the bed several times
// slower, and its suites' run met that bound only when this suite had the machine to itself.
// How far below its level another tone must stay while a drift-corrected ring is read: the ratio's swings with the
// cycles' jitter move the pitch a little within the measure's short windows, and far more in a sanitized build,
// whose slower cycles the resampler's steering sees as jitter.
#if TONARA_THREAD_SANITIZED || TONARA_ADDRESS_SANITIZED
constexpr auto kHeardAgainWithin = 3s;
constexpr double kDriftCorrectedQuiet = -45;
constexpr double kLongDriftCorrectedQuiet = -30;
#else
constexpr auto kHeardAgainWithin = 1s;
constexpr double kDriftCorrectedQuiet = -60;
constexpr double kLongDriftCorrectedQuiet = -40;
#endif
// The players' tones, whole cycles in the level measure's 10 ms windows; each at -6 dBFS.
constexpr double kTapped = 400;
constexpr double kOther = 1000;
constexpr double kLate = 600;
const double kToneLevel = testing::decibels(0.5);

// Two stereo sinks, an application that plays a tone on "speakers" to be
// tapped and another one there that must keep its level, and what both
// sinks' monitors carry.
class PipeWireTapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        if (const std::string missing = PipeWireTestBed::missingPrograms(); !missing.empty())
            GTEST_SKIP() << "no PipeWire graph can be started here, without " << missing;
        bed = PipeWireTestBed::start(why);
        ASSERT_NE(bed, nullptr) << why;
        ASSERT_TRUE(bed->createSink("speakers", "Speakers", "FL FR") && bed->createSink("headphones", "Headphones", "FL FR"));
        hal = HAL::create();
        system = PipeWireSystem::start(hal, {100ms, 5000ms});
        ASSERT_NE(system, nullptr);
        ASSERT_TRUE(eventually([&] { return hal->deviceForUID("speakers") && hal->deviceForUID("headphones"); }));
        speakers = MonitorRecorder::start("speakers", true, 2, uint32_t(kRate));
        headphones = MonitorRecorder::start("headphones", true, 2, uint32_t(kRate));
        ASSERT_TRUE(speakers && headphones);
        tappedPlayer = play("org.example.tapped", kTapped);
        otherPlayer = play("org.example.other", kOther);
        ASSERT_TRUE(eventually([&] { return processOf("org.example.tapped") && processOf("org.example.other"); }));
        tapped = processOf("org.example.tapped");
        other = processOf("org.example.other");
        ASSERT_TRUE(eventually([&] { return level(*speakers, kTapped) > kToneLevel - 1 && level(*speakers, kOther) > kToneLevel - 1; }));
    }

    void TearDown() override
    {
        speakers.reset();
        headphones.reset();
        system.reset();
        hal.reset();
        bed.reset();
    }

    pid_t play(const std::string& application, double tone)
    {
        return bed->startPlayer({"--target", "speakers", "--app-id", application, "--tone", std::to_string(tone)});
    }

    // What the graph does in answer comes in its own time: wait, with a deadline.
    bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds deadline = 10s)
    {
        return testing::eventually(condition, deadline, 20ms, [&] { system->roundTrip(1s); });
    }

    AudioObjectID processOf(const std::string& bundle) const
    {
        for (AudioObjectID process : hal->processes()) {
            auto stored = hal->storedProperty(process, {kFourCC("pbid"), kAudioObjectPropertyScopeGlobal, 0});
            if (stored && stored->object && stored->object->string() && *stored->object->string() == bundle)
                return process;
        }
        return kAudioObjectUnknown;
    }

    // The level of `frequency` in the monitor's left channel over its last fifth of a second.
    static double level(const MonitorRecorder& recorder, double frequency)
    {
        const std::vector<float> heard = recorder.samples();
        const size_t frames = heard.size() / 2;
        const size_t window = size_t(kRate / 5);
        if (frames < window)
            return -100;
        std::vector<float> left;
        for (size_t frame = frames - window; frame < frames; ++frame)
            left.push_back(heard[frame * 2]);
        return testing::upperWindowLevel(left, frequency, kRate);
    }

    // `frequency` within a decibel of `expected` in the monitor's last fifth of a second. The other application's
    // level is checked in the same stretch as the tapped one's, once a change is through: a tap made or ended
    // regroups the graph's nodes, and on a loaded machine the stream beside it may drop cycles meanwhile.
    static bool heardAt(const MonitorRecorder& recorder, double frequency, double expected)
    {
        return std::fabs(level(recorder, frequency) - expected) < 1;
    }

    std::string bothLevels() const
    {
        return "tapped " + std::to_string(level(*speakers, kTapped)) + " dB, other " + std::to_string(level(*speakers, kOther)) + " dB";
    }

    // The monitor heard a fresh fifth of a second.
    void heardAgain(const MonitorRecorder& recorder)
    {
        const uint64_t from = recorder.frames();
        EXPECT_TRUE(eventually([&] { return recorder.frames() > from + uint64_t(kRate / 4); }));
    }

    AudioObjectID makeTap(const CATapDescription& description)
    {
        AudioObjectID tap = kAudioObjectUnknown;
        EXPECT_EQ(hal->createProcessTap({description.uuid(), description.json(), {kRate, kAudioFormatLinearPCM, 9, 8, 1, 8, 2, 32, 0}},
                      description.deviceUID(), &tap),
            0);
        return tap;
    }

    // A fifth of a second of what the tap hears now, as an aggregate's cycle reads it, in `channels`.
    std::vector<float> tapHears(AudioObjectID tap, uint32_t channels = 2)
    {
        const uint32_t frames = uint32_t(kRate / 5);
        // What the tap heard before is the past: read out, then a fresh stretch.
        std::vector<float> heard(size_t(frames) * channels, 0.0f);
        hal->playback().renderTap(tap, heard.data(), channels, frames, 0, kRate);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::fill(heard.begin(), heard.end(), 0.0f);
        hal->playback().renderTap(tap, heard.data(), channels, frames, 0, kRate);
        return heard;
    }

    static double levelIn(const std::vector<float>& heard, uint32_t channels, double frequency)
    {
        std::vector<float> first;
        for (size_t frame = 0; frame < heard.size() / channels; ++frame)
            first.push_back(heard[frame * channels]);
        return testing::upperWindowLevel(first, frequency, kRate);
    }

    // The graph holds no node, link or metadata entry of the taps.
    bool graphHoldsNoTap()
    {
        auto links = bed->run({"pw-link", "-l"});
        auto nodes = bed->run({"pw-cli", "ls", "Node"});
        auto metadata = bed->run({"pw-metadata", "-n", "default"});
        return links && nodes && metadata && links->find("tonara-tap") == std::string::npos && nodes->find("tonara-tap") == std::string::npos
            && metadata->find("tonara-tap") == std::string::npos && nodes->find("tonara-input") == std::string::npos;
    }

    // Nor any node or link of our IO procedures: what the graph holds once every process of ours has ended.
    bool graphHoldsNothingOfOurs()
    {
        auto links = bed->run({"pw-link", "-l"});
        auto nodes = bed->run({"pw-cli", "ls", "Node"});
        return graphHoldsNoTap() && links && nodes && links->find("tonara-io") == std::string::npos
            && nodes->find("tonara-io") == std::string::npos;
    }

    // The node of the stream the test player plays for `application` (its node is named after it). Not the
    // first one listed: the players start together, and the server may make the other one's node first.
    std::string streamOf(const std::string& application)
    {
        auto listed = bed->run({"pw-cli", "ls", "Node"});
        if (!listed)
            return {};
        // Within the node's own entry: no line of the next one's.
        std::regex entry("id ([0-9]+),[^\n]*\n(?:(?![ \t]*id [0-9]+,)[^\n]*\n){0,12}?[^\n]*node.name = \"" + application + "\"");
        std::smatch match;
        return std::regex_search(*listed, match, entry) ? match[1].str() : std::string();
    }

    // The daemon stand-in and the application on the graph, the application's commands and answers.
    struct TheSystem {
        pid_t daemon = -1;
        pid_t application = -1;
        int input = -1;
        int output = -1;
        std::string ask(const std::string& command) const;
    };
    void startTheSystem(TheSystem& system);
    // Ends both, and waits for the server to end with them and the graph to hold nothing of ours.
    void endTheSystem(TheSystem& system);

    std::unique_ptr<PipeWireTestBed> bed;
    std::shared_ptr<HAL> hal;
    std::unique_ptr<PipeWireSystem> system;
    std::unique_ptr<MonitorRecorder> speakers;
    std::unique_ptr<MonitorRecorder> headphones;
    pid_t tappedPlayer = -1;
    pid_t otherPlayer = -1;
    AudioObjectID tapped = kAudioObjectUnknown;
    AudioObjectID other = kAudioObjectUnknown;
};

TEST_F(PipeWireTapTest, ATapHearsTheStreamsItChoosesAMutingOneTakesThemOffTheirDeviceAndDestroyingItGivesThemBack)
{
    struct Row {
        const char* name;
        std::function<CATapDescription(AudioObjectID tapped, AudioObjectID other)> describe;
        uint32_t channels;
        bool hearsOther;
        bool mutes;
    } rows[] = {
        {"the chosen process, heard on", [](AudioObjectID tapped, AudioObjectID) { return CATapDescription::withProcesses({tapped}, "speakers", 0); }, 2,
            false, false},
        {"the chosen process, muted while tapped",
            [](AudioObjectID tapped, AudioObjectID) {
                auto description = CATapDescription::withProcesses({tapped}, "speakers", 0);
                description.setMuteBehavior(CATapDescription::kMutedWhenTapped);
                return description;
            },
            2, false, true},
        {"all but the other, muted, private",
            [](AudioObjectID, AudioObjectID other) {
                auto description = CATapDescription::excludingProcesses({other}, "speakers", 0);
                description.setMuteBehavior(CATapDescription::kMutedWhenTapped);
                description.setPrivate(true);
                return description;
            },
            2, false, true},
        {"a mono mixdown of both",
            [](AudioObjectID tapped, AudioObjectID other) {
                auto description = CATapDescription::stereoMixdownOfProcesses({tapped, other});
                description.setMono(true);
                return description;
            },
            1, true, false},
        {"a stereo mixdown of the chosen one, muted",
            [](AudioObjectID tapped, AudioObjectID) {
                auto description = CATapDescription::stereoMixdownOfProcesses({tapped});
                description.setMuteBehavior(CATapDescription::kMutedWhenTapped);
                return description;
            },
            2, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const AudioObjectID tap = makeTap(row.describe(tapped, other));
        ASSERT_NE(tap, kAudioObjectUnknown);
        ASSERT_TRUE(eventually([&] { return levelIn(tapHears(tap, row.channels), row.channels, kTapped) > kToneLevel - 1; }));
        const std::vector<float> heard = tapHears(tap, row.channels);
        EXPECT_NEAR(levelIn(heard, row.channels, kTapped), kToneLevel, 1.0);
        if (row.hearsOther)
            EXPECT_NEAR(levelIn(heard, row.channels, kOther), kToneLevel, 1.0);
        else
            EXPECT_LT(levelIn(heard, row.channels, kOther), -60);
        if (row.channels == 2) {
            std::vector<float> right;
            for (size_t frame = 0; frame < heard.size() / 2; ++frame)
                right.push_back(heard[frame * 2 + 1]);
            EXPECT_NEAR(testing::upperWindowLevel(right, kTapped, kRate), kToneLevel, 1.0);
        }

        heardAgain(*speakers);
        EXPECT_NEAR(level(*speakers, kOther), kToneLevel, 1.0);
        if (row.mutes)
            EXPECT_LT(level(*speakers, kTapped), -60);
        else
            EXPECT_NEAR(level(*speakers, kTapped), kToneLevel, 1.0);
        // Muted or not, the application still plays on the speakers as the world tells it: whoever tapped it
        // would otherwise see it leave the device and let the tap go.
        EXPECT_EQ(hal->uint32Array(tapped, {kFourCC("pdv#"), kAudioObjectPropertyScopeOutput, 0}),
            std::vector<AudioObjectID> {hal->deviceForUID("speakers")});

        ASSERT_EQ(hal->destroyProcessTap(tap), 0);
        const auto destroyed = std::chrono::steady_clock::now();
        EXPECT_TRUE(eventually([&] { return level(*speakers, kTapped) > kToneLevel - 1; }));
        EXPECT_LT(std::chrono::steady_clock::now() - destroyed, kHeardAgainWithin);
        EXPECT_NEAR(level(*speakers, kOther), kToneLevel, 1.0);
        EXPECT_LT(level(*headphones, kTapped), -60);
        EXPECT_TRUE(eventually([&] { return graphHoldsNoTap(); }));
    }
}

TEST_F(PipeWireTapTest, AMutingTapTakesAStreamThatStartsAfterItDropsOneThatEndsAndUndoesTheSessionManagersMove)
{
    auto description = CATapDescription::excludingProcesses({other}, "speakers", 0);
    description.setMuteBehavior(CATapDescription::kMutedWhenTapped);
    const AudioObjectID tap = makeTap(description);
    ASSERT_NE(tap, kAudioObjectUnknown);
    ASSERT_TRUE(eventually([&] { return level(*speakers, kTapped) < -60; }));

    // Started after the tap: taken too.
    const pid_t late = play("org.example.late", kLate);
    ASSERT_TRUE(eventually([&] { return levelIn(tapHears(tap), 2, kLate) > kToneLevel - 1; }));
    heardAgain(*speakers);
    EXPECT_LT(level(*speakers, kLate), -60);

    // The session manager told to move the tapped stream: the move is undone, on either sink.
    const std::string stream = streamOf("org.example.tapped");
    ASSERT_FALSE(stream.empty()) << bed->run({"pw-cli", "ls", "Node"}).value_or("");
    ASSERT_TRUE(bed->run({"pw-metadata", "-n", "default", stream, "target.object", "headphones"}));
    system->roundTrip(1s);
    std::this_thread::sleep_for(500ms);
    heardAgain(*headphones);
    heardAgain(*speakers);
    EXPECT_LT(level(*headphones, kTapped), -60);
    EXPECT_LT(level(*headphones, kLate), -60);
    EXPECT_LT(level(*speakers, kTapped), -60);
    EXPECT_NEAR(levelIn(tapHears(tap), 2, kTapped), kToneLevel, 1.0);

    // Ended: dropped.
    bed->stopPlayer(late);
    EXPECT_TRUE(eventually([&] { return levelIn(tapHears(tap), 2, kLate) < -60; }));
    EXPECT_NEAR(levelIn(tapHears(tap), 2, kTapped), kToneLevel, 1.0);
    EXPECT_NEAR(level(*speakers, kOther), kToneLevel, 1.0);
    ASSERT_TRUE(bed->run({"pw-metadata", "-n", "default", "-d", stream, "target.object"}));

    ASSERT_EQ(hal->destroyProcessTap(tap), 0);
    EXPECT_TRUE(eventually([&] { return level(*speakers, kTapped) > kToneLevel - 1; }, kHeardAgainWithin));
    EXPECT_TRUE(eventually([&] { return graphHoldsNoTap(); }));
}

// Two muting taps on one stream: the second finds its links already taken, so the first must leave what it took to it.
TEST_F(PipeWireTapTest, AStreamTwoMutingTapsHoldIsHeardAgainOnlyOnceBothLetItGo)
{
    // Each description has a UID of its own.
    auto muting = [&] {
        auto description = CATapDescription::withProcesses({tapped}, "speakers", 0);
        description.setMuteBehavior(CATapDescription::kMutedWhenTapped);
        return description;
    };
    const AudioObjectID first = makeTap(muting());
    ASSERT_NE(first, kAudioObjectUnknown);
    ASSERT_TRUE(eventually([&] { return level(*speakers, kTapped) < -60; }));
    const AudioObjectID second = makeTap(muting());
    ASSERT_NE(second, kAudioObjectUnknown);
    ASSERT_TRUE(eventually([&] { return levelIn(tapHears(second), 2, kTapped) > kToneLevel - 1; }));

    ASSERT_EQ(hal->destroyProcessTap(first), 0);
    system->roundTrip(1s);
    heardAgain(*speakers);
    EXPECT_LT(level(*speakers, kTapped), -60);
    EXPECT_NEAR(levelIn(tapHears(second), 2, kTapped), kToneLevel, 1.0);

    ASSERT_EQ(hal->destroyProcessTap(second), 0);
    EXPECT_TRUE(eventually([&] { return level(*speakers, kTapped) > kToneLevel - 1; }, kHeardAgainWithin));
    EXPECT_NEAR(level(*speakers, kOther), kToneLevel, 1.0);
    EXPECT_TRUE(eventually([&] { return graphHoldsNoTap(); }));
}

// The calls of the test and of the processes it starts go to the audio-system server on the graph, which the
// first of them starts; their log rings off: one would stay behind in shared memory. For a run that needs looking
// into, TONARA_PIPEWIRE_LOG names a file that gets every line they logged, through a ring of the test's own that
// it removes.
struct OnTheGraph {
    OnTheGraph()
    {
        setenv("TONARA_AUDIO_SYSTEM", "pipewire", 1);
        setenv("HDX_LOG_RING", "off", 1);
        if (const char* path = std::getenv("TONARA_PIPEWIRE_LOG")) {
            const std::string name = "pipewire-test" + std::to_string(getpid());
            m_ring = tracebuffer_create(name.c_str(), 4 << 20, false, true);
            if (m_ring) {
                m_logPath = path;
                setenv("HDX_LOG_RING", name.c_str(), 1);
            }
        }
    }
    ~OnTheGraph()
    {
        if (m_ring) {
            std::ofstream out(m_logPath);
            while (tracebuffer_read(m_ring, [&](const char* bytes, size_t length, bool) { out << std::string_view(bytes, length) << "\n"; })) { }
            tracebuffer_destroy(m_ring);
        }
        unsetenv("TONARA_AUDIO_SYSTEM");
        unsetenv("HDX_LOG_RING");
    }
    OnTheGraph(const OnTheGraph&) = delete;
    OnTheGraph& operator=(const OnTheGraph&) = delete;

private:
    tracebuffer_t m_ring = nullptr;
    std::string m_logPath;
};

// An aggregate of the headphones and a tap of the speakers, the tap's drift corrected.
foundation::Dictionary headphonesAndTap(const std::string& uid, const std::string& tapUID)
{
    using foundation::Array;
    using foundation::Dictionary;
    using foundation::Value;
    return Dictionary {
        {"uid", Value(uid)},
        {"name", Value("Drift corrected")},
        {"private", Value(1)},
        {"master", Value("headphones")},
        {"subdevices", Value(Array {Value(Dictionary {{"uid", Value("headphones")}})})},
        {"taps", Value(Array {Value(Dictionary {{"uid", Value(tapUID)}, {"drift", Value(1)}})})},
    };
}

const AudioObjectPropertyAddress kDriftCorrection {kAudioAggregateDevicePropertyDriftCorrection, kAudioObjectPropertyScopeGlobal, 0};

// What an aggregate's procedure hears of its first tap, played on its output as it came.
OSStatus playFirstTap(AudioObjectID, const AudioTimeStamp*, const AudioBufferList* input, const AudioTimeStamp*, AudioBufferList* output,
    const AudioTimeStamp*, void*)
{
    if (!input || input->mNumberBuffers == 0 || !output || output->mNumberBuffers == 0 || !input->mBuffers[0].mData || !output->mBuffers[0].mData)
        return 0;
    const AudioBuffer& from = input->mBuffers[0];
    AudioBuffer& to = output->mBuffers[0];
    const UInt32 channels = std::min(from.mNumberChannels, to.mNumberChannels);
    const UInt32 frames = std::min(from.mDataByteSize / (sizeof(Float32) * from.mNumberChannels), to.mDataByteSize / (sizeof(Float32) * to.mNumberChannels));
    const auto* samples = static_cast<const Float32*>(from.mData);
    auto* played = static_cast<Float32*>(to.mData);
    for (UInt32 frame = 0; frame < frames; ++frame) {
        for (UInt32 channel = 0; channel < channels; ++channel)
            played[frame * to.mNumberChannels + channel] = samples[frame * from.mNumberChannels + channel];
    }
    return 0;
}

// An aggregate on the headphones of a tap on the speakers: the tap's node runs on the speakers' driver, the
// aggregate's on the headphones', and what it reads of the tap is drift-corrected by the resampler installed.
TEST_F(PipeWireTapTest, AnAggregateOnAnotherDeviceThanItsTapsStreamsHearsThemDriftCorrectedAtTheirLevel)
{
    struct Installed {
        Installed() { HDXDriftResampler::install(); }
        ~Installed() { setDriftResamplerFactory(nullptr); }
    } installed;
    const auto description = CATapDescription::withProcesses({tapped}, "speakers", 0);
    const AudioObjectID tap = makeTap(description);
    ASSERT_NE(tap, kAudioObjectUnknown);
    AudioObjectID aggregate = kAudioObjectUnknown;
    ASSERT_EQ(makeAggregateDevice(*hal, headphonesAndTap("tonara-test.drift-corrected", description.uuid()), 0, &aggregate), 0);
    system->roundTrip(1s);
    AudioDeviceIOProcID proc = nullptr;
    ASSERT_EQ(hal->createIOProc(aggregate, &playFirstTap, nullptr, &proc), 0);
    ASSERT_EQ(hal->startIO(aggregate, proc), 0);

    EXPECT_TRUE(eventually([&] { return std::fabs(level(*headphones, kTapped) - kToneLevel) < 1; }, 15s)) << level(*headphones, kTapped);
    const std::vector<std::optional<double>> corrections = system->tapCorrections(aggregate);
    ASSERT_EQ(corrections.size(), 1u);
    ASSERT_TRUE(corrections[0].has_value());
    EXPECT_LE(std::fabs(*corrections[0]), PipeWireDriftControl::kMaxCorrection);
    // The aggregate tells it as its property: nothing for the headphones it runs on, the correction for the tap
    // (never exactly none: the cycles' own jitter moves it).
    Float64 told[2] = {1, 0};
    EXPECT_TRUE(eventually([&] {
        UInt32 size = sizeof told;
        return hal->getPropertyData(aggregate, kDriftCorrection, 0, nullptr, size, told) == 0 && size == sizeof told && told[1] != 0;
    }, 5s));
    EXPECT_EQ(told[0], 0.0);
    EXPECT_LE(std::fabs(told[1]), PipeWireDriftControl::kMaxCorrection);
    // Heard on, unbroken: each fresh stretch at its level, the other application nowhere (a changed pitch
    // would show there too, its tone's cycles no longer whole in the measure's windows); and the corrected
    // cycles make no heap call and take no lock.
    std::optional<system::testing::RealTimeGuard> guard;
    if (system::testing::RealTimeGuard::isAvailable())
        guard.emplace();
    for (int stretch = 0; stretch < 5; ++stretch) {
        heardAgain(*headphones);
        EXPECT_NEAR(level(*headphones, kTapped), kToneLevel, 1.0);
        EXPECT_LT(level(*headphones, kOther), kDriftCorrectedQuiet);
    }
    if (guard) {
        EXPECT_EQ(guard->heapCalls(), 0u) << guard->report();
        EXPECT_EQ(guard->locks(), 0u) << guard->report();
    }
    guard.reset();

    ASSERT_EQ(hal->stopIO(aggregate, proc), 0);
    ASSERT_EQ(hal->destroyIOProc(aggregate, proc), 0);
    EXPECT_EQ(hal->destroyAggregateDevice(aggregate), 0);
    EXPECT_EQ(hal->destroyProcessTap(tap), 0);
}

using platform::coreaudio::testing::readUntil;

// The application's answer to a command: what it said up to and with its whole line that starts "ok" or "error"
// (an answer "ok 0.5" holds no "ok" and a line end together).
std::string readAnswer(int from)
{
    static const std::regex answered("(^|\n)(ok|error)[^\n]*\n");
    return readUntil(from, [](const std::string& said) { return std::regex_search(said, answered); });
}

// The link guard the server `parent` started, by its argument; -1: none.
pid_t linkGuardOf(pid_t parent)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // pid (comm) state ppid ...: the name may hold spaces, its closing parenthesis is the last.
        const size_t closing = line.rfind(')');
        int parentOf = 0;
        if (closing == std::string::npos || std::sscanf(line.c_str() + closing + 1, " %*c %d", &parentOf) != 1 || parentOf != parent)
            continue;
        std::ifstream cmdline(entry.path() / "cmdline");
        const std::string arguments((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
        if (arguments.find(std::string("--link-guard", sizeof "--link-guard")) != std::string::npos)
            return pid_t(std::stoi(name));
    }
    return -1;
}

std::string PipeWireTapTest::TheSystem::ask(const std::string& command) const
{
    const std::string line = command + "\n";
    return write(input, line.data(), line.size()) == ssize_t(line.size()) ? readAnswer(output) : std::string();
}

void PipeWireTapTest::startTheSystem(TheSystem& system)
{
    std::string runtime;
    for (const std::string& variable : bed->environment()) {
        if (variable.starts_with("XDG_RUNTIME_DIR="))
            runtime = variable.substr(std::strlen("XDG_RUNTIME_DIR="));
    }
    // Their logs go nowhere: a pipe nobody reads would stop them once full.
    system.daemon = bed->startQuiet({TONARA_DAEMON_PROGRAM});
    ASSERT_GT(system.daemon, 0);
    ASSERT_TRUE(eventually([&] { return access((runtime + "/tonara-bootstrap/com.velmora.orbaudiod").c_str(), F_OK) == 0; }));
    system.application = bed->startReading({TONARA_APPLICATION_PROGRAM}, system.output, &system.input, false);
    ASSERT_GT(system.application, 0);
    ASSERT_NE(readUntil(system.output, "ready\n").find("ready\n"), std::string::npos);
    // The application's sources follow the server's processes in their own time.
    ASSERT_TRUE(eventually([&] { return system.ask("sources").find("source org.example.tapped ") != std::string::npos; }));
}

void PipeWireTapTest::endTheSystem(TheSystem& system)
{
    close(system.input);
    close(system.output);
    bed->stopPlayer(system.application);
    bed->stopPlayer(system.daemon);
    EXPECT_TRUE(eventually([&] { return bed->clientPid("tonara-audio-server") < 0; }, 12s));
    EXPECT_TRUE(eventually([&] { return graphHoldsNothingOfOurs(); }));
}

// The descriptors `pid` holds open; none for no process.
std::set<int> descriptorsOf(pid_t pid)
{
    std::set<int> held;
    std::error_code error;
    if (pid <= 0)
        return held;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error))
        held.insert(std::stoi(entry.path().filename().string()));
    return held;
}

// An aggregate's procedure: a tone of its own on each output stream, the streams' count and widths seen.
struct StreamTones {
    double frequencies[2] = {700, 900};
    uint64_t frame = 0;
    std::atomic<UInt32> streams {0};
    std::atomic<UInt32> firstWidth {0};
    static OSStatus play(AudioObjectID, const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*, AudioBufferList* output,
        const AudioTimeStamp*, void* data)
    {
        auto& tones = *static_cast<StreamTones*>(data);
        if (!output || output->mNumberBuffers == 0)
            return 0;
        tones.streams.store(output->mNumberBuffers, std::memory_order_relaxed);
        tones.firstWidth.store(output->mBuffers[0].mNumberChannels, std::memory_order_relaxed);
        UInt32 frames = 0;
        for (UInt32 index = 0; index < output->mNumberBuffers && index < 2; ++index) {
            AudioBuffer& buffer = output->mBuffers[index];
            if (!buffer.mData || buffer.mNumberChannels == 0)
                continue;
            frames = buffer.mDataByteSize / UInt32(sizeof(Float32) * buffer.mNumberChannels);
            auto* samples = static_cast<Float32*>(buffer.mData);
            for (UInt32 frame = 0; frame < frames; ++frame) {
                const auto value = Float32(0.5 * std::sin(2 * M_PI * tones.frequencies[index] * double(tones.frame + frame) / kRate));
                for (UInt32 channel = 0; channel < buffer.mNumberChannels; ++channel)
                    samples[frame * buffer.mNumberChannels + channel] = value;
            }
        }
        tones.frame += frames;
        return 0;
    }
};

// An aggregate of both sinks: one node of ours plays a stream on each, and each sink hears its own stream alone.
TEST_F(PipeWireTapTest, AnAggregateOfTwoSinksPlaysAStreamOnEach)
{
    using foundation::Array;
    using foundation::Dictionary;
    using foundation::Value;
    const Dictionary composition {
        {"uid", Value("tonara-test.both-sinks")},
        {"name", Value("Both sinks")},
        {"master", Value("headphones")},
        {"subdevices", Value(Array {Value(Dictionary {{"uid", Value("headphones")}}), Value(Dictionary {{"uid", Value("speakers")}})})},
    };
    AudioObjectID aggregate = kAudioObjectUnknown;
    ASSERT_EQ(makeAggregateDevice(*hal, composition, 0, &aggregate), 0);
    EXPECT_EQ(hal->streamChannels(aggregate, false), (std::vector<UInt32> {2, 2}));
    system->roundTrip(1s);
    StreamTones tones;
    AudioDeviceIOProcID proc = nullptr;
    ASSERT_EQ(hal->createIOProc(aggregate, &StreamTones::play, &tones, &proc), 0);
    ASSERT_EQ(hal->startIO(aggregate, proc), 0);
    EXPECT_TRUE(eventually([&] { return level(*headphones, 700) > kToneLevel - 1 && level(*speakers, 900) > kToneLevel - 1; }, 15s))
        << level(*headphones, 700) << " " << level(*speakers, 900);
    heardAgain(*headphones);
    EXPECT_NEAR(level(*headphones, 700), kToneLevel, 1.0);
    EXPECT_LT(level(*headphones, 900), -60);
    EXPECT_NEAR(level(*speakers, 900), kToneLevel, 1.0);
    EXPECT_LT(level(*speakers, 700), -60);
    // Beside what the applications play there.
    EXPECT_NEAR(level(*speakers, kTapped), kToneLevel, 1.0);
    EXPECT_EQ(tones.streams.load(), 2u);
    EXPECT_EQ(tones.firstWidth.load(), 2u);
    // Neither sink is read through a resampler: the graph runs both on one driver.
    Float64 told[2] = {1, 1};
    UInt32 size = sizeof told;
    ASSERT_EQ(hal->getPropertyData(aggregate, kDriftCorrection, 0, nullptr, size, told), 0);
    EXPECT_EQ(std::vector<Float64>(told, told + 2), (std::vector<Float64> {0, 0}));

    ASSERT_EQ(hal->stopIO(aggregate, proc), 0);
    ASSERT_EQ(hal->destroyIOProc(aggregate, proc), 0);
    EXPECT_EQ(hal->destroyAggregateDevice(aggregate), 0);
    EXPECT_TRUE(eventually([&] { return graphHoldsNothingOfOurs(); }));
}

// An aggregate's procedure: a click on every channel of every output stream at the same frame, once each `period` frames.
struct StreamClicks {
    static constexpr uint64_t kPeriod = 4801; // No multiple of a quantum: the clicks fall anywhere in the cycles.
    uint64_t frame = 0;
    static OSStatus play(AudioObjectID, const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*, AudioBufferList* output,
        const AudioTimeStamp*, void* data)
    {
        auto& clicks = *static_cast<StreamClicks*>(data);
        if (!output || output->mNumberBuffers == 0 || !output->mBuffers[0].mData || output->mBuffers[0].mNumberChannels == 0)
            return 0;
        const UInt32 frames = output->mBuffers[0].mDataByteSize / UInt32(sizeof(Float32) * output->mBuffers[0].mNumberChannels);
        for (UInt32 index = 0; index < output->mNumberBuffers; ++index) {
            AudioBuffer& buffer = output->mBuffers[index];
            if (!buffer.mData)
                continue;
            auto* samples = static_cast<Float32*>(buffer.mData);
            for (UInt32 frame = 0; frame < frames; ++frame) {
                const Float32 value = (clicks.frame + frame) % kPeriod == 0 ? 1.0f : 0.0f;
                for (UInt32 channel = 0; channel < buffer.mNumberChannels; ++channel)
                    samples[frame * buffer.mNumberChannels + channel] = value;
            }
        }
        clicks.frame += frames;
        return 0;
    }
};

// The frames of `heard` (interleaved, `channels` wide) where `channel` clicks.
std::vector<size_t> clicksIn(const std::vector<float>& heard, uint32_t channels, uint32_t channel)
{
    std::vector<size_t> frames;
    for (size_t frame = 0; frame < heard.size() / channels; ++frame) {
        if (heard[frame * channels + channel] > 0.5f)
            frames.push_back(frame);
    }
    return frames;
}

// The two sinks of an aggregate play its streams sample-aligned: one node of ours of the test's records both
// monitors in the same cycles, and every click the aggregate plays on both at one frame is heard on both at one frame.
TEST_F(PipeWireTapTest, AnAggregateOfTwoSinksPlaysThemSampleAligned)
{
    // Only the clicks on the speakers.
    bed->stopPlayer(tappedPlayer);
    bed->stopPlayer(otherPlayer);
    auto both = MonitorRecorder::startUnlinked("tonara-test.both-monitors", {"FL", "FR", "RL", "RR"}, uint32_t(kRate));
    ASSERT_NE(both, nullptr);
    const std::pair<const char*, const char*> monitors[] = {
        {"speakers:monitor_FL", "input_FL"}, {"speakers:monitor_FR", "input_FR"}, {"headphones:monitor_FL", "input_RL"}, {"headphones:monitor_FR", "input_RR"}};
    for (const auto& link : monitors) {
        ASSERT_TRUE(eventually([&] { return bed->run({"pw-link", link.first, std::string("tonara-test.both-monitors:") + link.second}).has_value(); }))
            << bed->run({"pw-link", "-io"}).value_or("");
    }
    using foundation::Array;
    using foundation::Dictionary;
    using foundation::Value;
    const Dictionary composition {
        {"uid", Value("tonara-test.aligned-sinks")},
        {"name", Value("Aligned sinks")},
        {"master", Value("headphones")},
        {"subdevices", Value(Array {Value(Dictionary {{"uid", Value("headphones")}}), Value(Dictionary {{"uid", Value("speakers")}})})},
    };
    AudioObjectID aggregate = kAudioObjectUnknown;
    ASSERT_EQ(makeAggregateDevice(*hal, composition, 0, &aggregate), 0);
    system->roundTrip(1s);
    StreamClicks clicks;
    AudioDeviceIOProcID proc = nullptr;
    ASSERT_EQ(hal->createIOProc(aggregate, &StreamClicks::play, &clicks, &proc), 0);
    ASSERT_EQ(hal->startIO(aggregate, proc), 0);
    // Heard on both, then a second more of them.
    ASSERT_TRUE(eventually([&] {
        const std::vector<float> heard = both->samples();
        return !clicksIn(heard, 4, 0).empty() && !clicksIn(heard, 4, 2).empty();
    }, 15s));
    const uint64_t from = both->frames();
    EXPECT_TRUE(eventually([&] { return both->frames() > from + uint64_t(kRate); }));
    ASSERT_EQ(hal->stopIO(aggregate, proc), 0);

    // From the first frame both carried a click on: before it one sink's link may have come up a cycle before the other's.
    const std::vector<float> heard = both->samples();
    const std::vector<size_t> speakersLeft = clicksIn(heard, 4, 0);
    const std::vector<size_t> headphonesLeft = clicksIn(heard, 4, 2);
    ASSERT_FALSE(speakersLeft.empty());
    ASSERT_FALSE(headphonesLeft.empty());
    const size_t first = std::max(speakersLeft.front(), headphonesLeft.front());
    std::vector<size_t> onSpeakers;
    std::vector<size_t> onHeadphones;
    for (uint32_t channel = 0; channel < 4; ++channel) {
        for (size_t frame : clicksIn(heard, 4, channel)) {
            if (frame >= first)
                (channel < 2 ? onSpeakers : onHeadphones).push_back(frame);
        }
    }
    std::sort(onSpeakers.begin(), onSpeakers.end());
    std::sort(onHeadphones.begin(), onHeadphones.end());
    // Each click is one frame, on both channels of a sink: the same frames on both sinks, with none left over.
    EXPECT_GE(onSpeakers.size(), 2 * size_t(kRate / StreamClicks::kPeriod));
    EXPECT_EQ(onSpeakers, onHeadphones);

    ASSERT_EQ(hal->destroyIOProc(aggregate, proc), 0);
    EXPECT_EQ(hal->destroyAggregateDevice(aggregate), 0);
    both.reset();
    EXPECT_TRUE(eventually([&] { return graphHoldsNothingOfOurs(); }));
}

// The seconds the aggregate of a sink and a source plays on (TONARA_PIPEWIRE_DRIFT_SECONDS; scripts/soak.sh --pipewire-drift
// asks for a minute); a few by default, since every run of the suite waits them out.
int driftSeconds()
{
    const char* asked = std::getenv("TONARA_PIPEWIRE_DRIFT_SECONDS");
    const int seconds = asked ? std::atoi(asked) : 0;
    return seconds > 0 && seconds <= 3600 ? seconds : 4;
}

// An aggregate of the headphones and a source on a driver of its own: a node of ours reads the source on its driver,
// and the aggregate's cycle, on the headphones', hears it drift-corrected, its correction within the resampler's
// bound and told, the tone at its level and pitch, for as long as it plays.
TEST_F(PipeWireTapTest, AnAggregateOfASinkAndASourceOnAnotherDriverHearsTheSourceDriftCorrectedForAsLongAsItPlays)
{
    struct Installed {
        Installed() { HDXDriftResampler::install(); }
        ~Installed() { setDriftResamplerFactory(nullptr); }
    } installed;
    constexpr double kVoice = 500;
    ASSERT_TRUE(bed->createSource("microphone", "Microphone", "FL FR"));
    ASSERT_TRUE(eventually([&] { return hal->deviceForUID("microphone") != kAudioObjectUnknown; }));
    // Played into the source alone, so that the source stays on a driver of its own; linked by hand, since the
    // session manager links a player to sinks only.
    const pid_t voice
        = bed->startPlayer({"--target", "microphone", "--app-id", "org.example.voice", "--tone", std::to_string(kVoice), "--unlinked"});
    ASSERT_GT(voice, 0);
    // A stream nobody linked has ports of no position yet.
    for (const auto& ports : {std::pair {"output_1", "input_FL"}, std::pair {"output_2", "input_FR"}}) {
        ASSERT_TRUE(eventually([&] {
            return bed->run({"pw-link", std::string("org.example.voice:") + ports.first, std::string("microphone:") + ports.second}).has_value();
        })) << bed->run({"pw-link", "-io"}).value_or("");
    }
    using foundation::Array;
    using foundation::Dictionary;
    using foundation::Value;
    const Dictionary composition {
        {"uid", Value("tonara-test.sink-and-source")},
        {"name", Value("Sink and source")},
        {"master", Value("headphones")},
        {"subdevices", Value(Array {Value(Dictionary {{"uid", Value("headphones")}}), Value(Dictionary {{"uid", Value("microphone")}, {"drift", Value(1)}})})},
    };
    AudioObjectID aggregate = kAudioObjectUnknown;
    ASSERT_EQ(makeAggregateDevice(*hal, composition, 0, &aggregate), 0);
    EXPECT_EQ(hal->streamChannels(aggregate, true), (std::vector<UInt32> {2}));
    system->roundTrip(1s);
    AudioDeviceIOProcID proc = nullptr;
    ASSERT_EQ(hal->createIOProc(aggregate, &playFirstTap, nullptr, &proc), 0);
    ASSERT_EQ(hal->startIO(aggregate, proc), 0);
    EXPECT_TRUE(eventually([&] { return std::fabs(level(*headphones, kVoice) - kToneLevel) < 1; }, 15s))
        << level(*headphones, kVoice) << bed->run({"pw-link", "-l"}).value_or("");
    Float64 told[2] = {1, 0};
    EXPECT_TRUE(eventually([&] {
        UInt32 size = sizeof told;
        return hal->getPropertyData(aggregate, kDriftCorrection, 0, nullptr, size, told) == 0 && size == sizeof told && told[1] != 0;
    }, 5s)) << "the source is read as on the headphones' driver";

    std::optional<system::testing::RealTimeGuard> guard;
    if (system::testing::RealTimeGuard::isAvailable())
        guard.emplace();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(driftSeconds());
    int stretch = 0;
    do {
        SCOPED_TRACE("stretch " + std::to_string(stretch++));
        heardAgain(*headphones);
        EXPECT_NEAR(level(*headphones, kVoice), kToneLevel, 1.0);
        // Nothing of the speakers' applications; the ratio's small swings with the cycles' jitter move the pitch
        // a little within the measure's short windows, which shows some 50 dB down, well clear of this.
        EXPECT_LT(level(*headphones, kTapped), kLongDriftCorrectedQuiet) << "correction " << told[1];
        UInt32 size = sizeof told;
        ASSERT_EQ(hal->getPropertyData(aggregate, kDriftCorrection, 0, nullptr, size, told), 0);
        EXPECT_EQ(told[0], 0.0);
        EXPECT_LE(std::fabs(told[1]), PipeWireDriftControl::kMaxCorrection);
    } while (std::chrono::steady_clock::now() < until && !HasFailure());
    if (guard) {
        EXPECT_EQ(guard->heapCalls(), 0u) << guard->report();
        EXPECT_EQ(guard->locks(), 0u) << guard->report();
    }
    guard.reset();

    ASSERT_EQ(hal->stopIO(aggregate, proc), 0);
    ASSERT_EQ(hal->destroyIOProc(aggregate, proc), 0);
    EXPECT_EQ(hal->destroyAggregateDevice(aggregate), 0);
    bed->stopPlayer(voice);
    EXPECT_TRUE(eventually([&] { return graphHoldsNothingOfOurs(); }));
}

// What an aggregate's procedure was handed as its input streams: their widths, and the frames of them all side by
// side, the last few seconds of them kept, for the test to read once the procedure has stopped.
struct InputRecording {
    static constexpr uint32_t kMaxChannels = 8;
    static constexpr size_t kCapacity = size_t(2 * kRate);
    std::vector<Float32> frames = std::vector<Float32>(kCapacity * kMaxChannels, 0.0f);
    size_t written = 0; // Every frame heard; the data thread's until the procedure stops.
    std::atomic<UInt32> streams {0};
    std::atomic<UInt32> widths[2] {};
    static OSStatus hear(AudioObjectID, const AudioTimeStamp*, const AudioBufferList* input, const AudioTimeStamp*, AudioBufferList*,
        const AudioTimeStamp*, void* data)
    {
        auto& recording = *static_cast<InputRecording*>(data);
        if (!input || input->mNumberBuffers == 0 || input->mBuffers[0].mNumberChannels == 0)
            return 0;
        recording.streams.store(input->mNumberBuffers, std::memory_order_relaxed);
        const size_t count = input->mBuffers[0].mDataByteSize / (sizeof(Float32) * input->mBuffers[0].mNumberChannels);
        UInt32 first = 0;
        for (UInt32 index = 0; index < input->mNumberBuffers && index < 2; ++index) {
            const AudioBuffer& buffer = input->mBuffers[index];
            recording.widths[index].store(buffer.mNumberChannels, std::memory_order_relaxed);
            if (!buffer.mData || buffer.mNumberChannels == 0 || first + buffer.mNumberChannels > kMaxChannels)
                return 0;
            const auto* samples = static_cast<const Float32*>(buffer.mData);
            for (size_t frame = 0; frame < count; ++frame) {
                Float32* slot = &recording.frames[((recording.written + frame) % kCapacity) * kMaxChannels + first];
                for (UInt32 channel = 0; channel < buffer.mNumberChannels; ++channel)
                    slot[channel] = samples[frame * buffer.mNumberChannels + channel];
            }
            first += buffer.mNumberChannels;
        }
        recording.written += count;
        return 0;
    }
    // The level of `frequency` on one of the channels side by side over the last fifth of a second heard.
    double level(uint32_t channel, double frequency) const
    {
        const size_t window = size_t(kRate / 5);
        if (written < window)
            return -100;
        std::vector<float> samples;
        for (size_t frame = written - window; frame < written; ++frame)
            samples.push_back(frames[(frame % kCapacity) * kMaxChannels + channel]);
        return testing::upperWindowLevel(samples, frequency, kRate);
    }
};

// Starts a player of `tone` on `source`, its two channels linked by hand to the source's ports of these positions.
pid_t feedSource(PipeWireTestBed& bed, const std::string& source, const std::string& application, double tone, const char* left, const char* right,
    const std::function<bool(const std::function<bool()>&)>& eventually)
{
    const pid_t player = bed.startPlayer({"--target", source, "--app-id", application, "--tone", std::to_string(tone), "--unlinked"});
    if (player <= 0)
        return player;
    for (const auto& ports : {std::pair {"output_1", left}, std::pair {"output_2", right}}) {
        const bool linked = eventually([&] {
            return bed.run({"pw-link", application + ":" + ports.first, source + ":input_" + ports.second}).has_value();
        });
        if (!linked)
            return -1;
    }
    return player;
}

// An aggregate of inputs alone runs on the graph, on its main input's driver: its node reads the main source itself,
// and a source of four channels on a driver of its own through a node of ours there, drift-corrected, every
// channel in its place; the cycles make no heap call and take no lock.
TEST_F(PipeWireTapTest, AnAggregateOfInputsAloneRunsOnItsMainInputsDriverAndHearsAWideSourceDriftCorrectedChannelByChannel)
{
    struct Installed {
        Installed() { HDXDriftResampler::install(); }
        ~Installed() { setDriftResamplerFactory(nullptr); }
    } installed;
    constexpr double kVoice = 500;
    constexpr double kRear = 800;
    ASSERT_TRUE(bed->createSource("microphone", "Microphone", "FL FR") && bed->createSource("quad", "Quad", "FL FR RL RR"));
    ASSERT_TRUE(eventually([&] { return hal->deviceForUID("microphone") && hal->deviceForUID("quad"); }));
    auto eventuallyFor = [&](const std::function<bool()>& condition) { return eventually(condition); };
    const pid_t voice = feedSource(*bed, "microphone", "org.example.voice", kVoice, "FL", "FR", eventuallyFor);
    ASSERT_GT(voice, 0) << bed->run({"pw-link", "-io"}).value_or("");
    // On the quad's rear channels only.
    const pid_t rear = feedSource(*bed, "quad", "org.example.rear", kRear, "RL", "RR", eventuallyFor);
    ASSERT_GT(rear, 0) << bed->run({"pw-link", "-io"}).value_or("");
    using foundation::Array;
    using foundation::Dictionary;
    using foundation::Value;
    const Dictionary composition {
        {"uid", Value("tonara-test.inputs-alone")},
        {"name", Value("Inputs alone")},
        {"master", Value("microphone")},
        {"subdevices", Value(Array {Value(Dictionary {{"uid", Value("microphone")}}), Value(Dictionary {{"uid", Value("quad")}, {"drift", Value(1)}})})},
    };
    AudioObjectID aggregate = kAudioObjectUnknown;
    ASSERT_EQ(makeAggregateDevice(*hal, composition, 0, &aggregate), 0);
    EXPECT_EQ(hal->streamChannels(aggregate, true), (std::vector<UInt32> {2, 4}));
    EXPECT_TRUE(hal->streamChannels(aggregate, false).empty());
    system->roundTrip(1s);
    InputRecording recording;
    AudioDeviceIOProcID proc = nullptr;
    ASSERT_EQ(hal->createIOProc(aggregate, &InputRecording::hear, &recording, &proc), 0);
    ASSERT_EQ(hal->startIO(aggregate, proc), 0);
    // The quad is read on another driver: corrected, and told so; the microphone, which the aggregate's node reads, is not.
    Float64 told[2] = {1, 0};
    EXPECT_TRUE(eventually([&] {
        UInt32 size = sizeof told;
        return hal->getPropertyData(aggregate, kDriftCorrection, 0, nullptr, size, told) == 0 && size == sizeof told && told[1] != 0;
    }, 15s)) << "the quad is read as on the microphone's driver, or not on the graph";
    EXPECT_EQ(told[0], 0.0);
    EXPECT_LE(std::fabs(told[1]), PipeWireDriftControl::kMaxCorrection);
    // Our node on the microphone's driver: linked from its capture ports, and to no sink.
    const std::string links = bed->run({"pw-link", "-l"}).value_or("");
    EXPECT_NE(links.find("tonara-io.microphone.input:input_FL"), std::string::npos) << links;
    EXPECT_EQ(links.find("tonara-io.microphone.output"), std::string::npos) << links;
    // A second and a half more, the cycles counted by the guard.
    std::optional<system::testing::RealTimeGuard> guard;
    if (system::testing::RealTimeGuard::isAvailable())
        guard.emplace();
    std::this_thread::sleep_for(1500ms);
    if (guard) {
        EXPECT_EQ(guard->heapCalls(), 0u) << guard->report();
        EXPECT_EQ(guard->locks(), 0u) << guard->report();
    }
    guard.reset();
    ASSERT_EQ(hal->stopIO(aggregate, proc), 0);

    EXPECT_EQ(recording.streams.load(), 2u);
    EXPECT_EQ(recording.widths[0].load(), 2u);
    EXPECT_EQ(recording.widths[1].load(), 4u);
    // Side by side: the microphone's two channels, then the quad's four.
    EXPECT_NEAR(recording.level(0, kVoice), kToneLevel, 1.0);
    EXPECT_NEAR(recording.level(1, kVoice), kToneLevel, 1.0);
    EXPECT_LT(recording.level(0, kRear), -60);
    for (uint32_t channel : {2u, 3u})
        EXPECT_LT(recording.level(channel, kRear), -60) << "front channel " << channel;
    // No voice on the quad's channels. The rear tone is three of the measure's bins from the voice's: corrected by
    // as much as the control allows (half a percent), as a loaded machine's jitter can swing it, it shows some
    // 42 dB down there, while a voice in the wrong channel would be at its own level.
    constexpr double kVoiceElsewhere = -35;
    for (uint32_t channel : {4u, 5u}) {
        EXPECT_NEAR(recording.level(channel, kRear), kToneLevel, 1.0) << "rear channel " << channel;
        EXPECT_LT(recording.level(channel, kVoice), kVoiceElsewhere) << "rear channel " << channel << ", correction " << told[1];
    }

    ASSERT_EQ(hal->destroyIOProc(aggregate, proc), 0);
    EXPECT_EQ(hal->destroyAggregateDevice(aggregate), 0);
    bed->stopPlayer(voice);
    bed->stopPlayer(rear);
    EXPECT_TRUE(eventually([&] { return graphHoldsNothingOfOurs(); }));
}

// A device of the simulated world cannot follow the graph's clock: an aggregate that holds one beside a sink runs
// on the simulated clock, as the simulated world runs it, and says once that the sink carries nothing of it.
TEST_F(PipeWireTapTest, AnAggregateWithADeviceOfTheSimulatedWorldRunsOnTheSimulatedClockAndSaysTheGraphsDevicesCarryNothing)
{
    auto loop = hal->addDriverDevice(R"({"uid": "Loop", "name": "Loop", "transport": "virt", "output": {"streams": [{"channels": 2}]}})");
    ASSERT_TRUE(loop.ok()) << loop.error().message;
    using foundation::Array;
    using foundation::Dictionary;
    using foundation::Value;
    const Dictionary composition {
        {"uid", Value("tonara-test.with-loop")},
        {"name", Value("With the loop")},
        {"master", Value("headphones")},
        {"subdevices", Value(Array {Value(Dictionary {{"uid", Value("headphones")}}), Value(Dictionary {{"uid", Value("Loop")}})})},
    };
    ::testing::internal::CaptureStderr();
    AudioObjectID aggregate = kAudioObjectUnknown;
    ASSERT_EQ(makeAggregateDevice(*hal, composition, 0, &aggregate), 0);
    EXPECT_EQ(hal->streamChannels(aggregate, false), (std::vector<UInt32> {2, 2}));
    system->roundTrip(1s);
    StreamTones tones;
    AudioDeviceIOProcID proc = nullptr;
    ASSERT_EQ(hal->createIOProc(aggregate, &StreamTones::play, &tones, &proc), 0);
    ASSERT_EQ(hal->startIO(aggregate, proc), 0);
    // Its procedure runs, a stream for each device, on the simulated clock's cycles, not the graph's.
    EXPECT_TRUE(eventually([&] { return hal->io().cycleCount(aggregate) > 20; }));
    EXPECT_TRUE(hal->io().isRunning(aggregate));
    EXPECT_EQ(tones.streams.load(), 2u);
    heardAgain(*headphones);
    EXPECT_LT(level(*headphones, 700), -60);
    const std::string nodes = bed->run({"pw-cli", "ls", "Node"}).value_or("");
    EXPECT_EQ(nodes.find("tonara-io"), std::string::npos) << nodes;
    system->roundTrip(1s);
    const std::string said = ::testing::internal::GetCapturedStderr();
    const std::string told = "aggregate \"tonara-test.with-loop\" holds \"Loop\" of the simulated world: it runs on the simulated clock, and "
                             "\"headphones\" of the graph carry nothing of it";
    EXPECT_NE(said.find(told), std::string::npos) << said;
    EXPECT_EQ(said.find(told), said.rfind(told)) << "told more than once: " << said;

    ASSERT_EQ(hal->stopIO(aggregate, proc), 0);
    ASSERT_EQ(hal->destroyIOProc(aggregate, proc), 0);
    EXPECT_EQ(hal->destroyAggregateDevice(aggregate), 0);
    EXPECT_TRUE(hal->removeDriverDevice("Loop"));
    EXPECT_TRUE(eventually([&] { return graphHoldsNothingOfOurs(); }));
}

// The same through the audio-system server, whose program installs the engine's resampler on the graph: a
// client hears the tap on the headphones and reads what the aggregate corrects.
TEST_F(PipeWireTapTest, TheAudioSystemServerDriftCorrectsAnAggregatesTapOnAnotherDriverAndTellsItsClientsWhatItCorrects)
{
    std::optional<OnTheGraph> onTheGraph;
    onTheGraph.emplace();
    std::shared_ptr<HALBackend> backend = HALBackend::current();
    AudioObjectID process = kAudioObjectUnknown;
    // The server's world fills from the graph in its own time.
    const bool found = eventually([&] {
        UInt32 pid = UInt32(tappedPlayer);
        UInt32 size = sizeof process;
        (void)backend->getPropertyData(kAudioObjectSystemObject, {kFourCC("id2p"), kAudioObjectPropertyScopeGlobal, 0}, sizeof pid, &pid, size,
            &process);
        return process != kAudioObjectUnknown;
    });
    const auto description = CATapDescription::withProcesses({process}, "speakers", 0);
    AudioObjectID tap = kAudioObjectUnknown;
    AudioObjectID aggregate = kAudioObjectUnknown;
    AudioDeviceIOProcID proc = nullptr;
    bool heard = false;
    Float64 told[2] = {1, 0};
    UInt32 toldSize = 0;
    if (found && AudioHardwareCreateProcessTap(description, &tap) == 0
        && AudioHardwareCreateAggregateDevice(headphonesAndTap("tonara-test.served-drift", description.uuid()), &aggregate) == 0
        && backend->createIOProc(aggregate, &playFirstTap, nullptr, &proc) == 0 && backend->startIO(aggregate, proc) == 0) {
        heard = eventually([&] { return std::fabs(level(*headphones, kTapped) - kToneLevel) < 1; }, 15s);
        eventually([&] {
            toldSize = sizeof told;
            return AudioObjectGetPropertyData(aggregate, &kDriftCorrection, 0, nullptr, &toldSize, told) == 0 && toldSize == sizeof told
                && told[1] != 0;
        }, 5s);
    }
    if (proc) {
        backend->stopIO(aggregate, proc);
        backend->destroyIOProc(aggregate, proc);
    }
    if (aggregate) {
        EXPECT_EQ(AudioHardwareDestroyAggregateDevice(aggregate), 0);
    }
    if (tap) {
        EXPECT_EQ(AudioHardwareDestroyProcessTap(tap), 0);
    }
    // The session ends with its last reference.
    backend.reset();
    HALBackend::leaveSharedServer();
    onTheGraph.reset();
    ASSERT_TRUE(found) << "the server's world has no process of the tapped player";
    EXPECT_NE(proc, nullptr) << "no procedure runs on an aggregate of the server's";
    EXPECT_TRUE(heard) << level(*headphones, kTapped);
    ASSERT_EQ(toldSize, sizeof told);
    EXPECT_EQ(told[0], 0.0);
    EXPECT_NE(told[1], 0.0) << "the server corrects nothing of a tap on another driver";
    EXPECT_LE(std::fabs(told[1]), PipeWireDriftControl::kMaxCorrection);
    EXPECT_TRUE(eventually([&] { return bed->clientPid("tonara-audio-server") < 0; }, 12s));
    EXPECT_TRUE(eventually([&] { return graphHoldsNothingOfOurs(); }));
}

// The tap made by another process through the audio-system server; the tapper, or the server itself, ends without destroying it.
TEST_F(PipeWireTapTest, EveryStreamIsHeardAgainOnItsDeviceWhenTheTappingProcessOrTheServerEndsInAnyWay)
{
    enum class Killed { Tapper, Server, GuardThenServer, GuardAndServer, ServerThenGuard };
    struct Row {
        const char* name;
        Killed killed;
        int signal;
    } rows[] = {
        {"the tapper is ended", Killed::Tapper, SIGTERM},
        {"the tapper is killed", Killed::Tapper, SIGKILL},
        {"the server is killed", Killed::Server, SIGKILL},
        // The server replaces its guard and tells the new one every link taken.
        {"the guard is killed, then the server", Killed::GuardThenServer, SIGKILL},
        // Neither is left to give the links back: the record on the stream is, and another server of ours on the
        // graph (the test's own, as the next one started would) finds it untended.
        {"the guard and the server are killed together", Killed::GuardAndServer, SIGKILL},
        {"the server is killed, then its guard", Killed::ServerThenGuard, SIGKILL},
    };
    // The tapper's calls go to the audio-system server on this graph, which it starts.
    OnTheGraph onTheGraph;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const int signal = row.signal;
        int output = -1;
        const pid_t tapper = bed->startReading({TONARA_PIPEWIRE_TEST_TAPPER, "--pid", std::to_string(tappedPlayer), "--device", "speakers", "--muted"},
            output);
        ASSERT_GT(tapper, 0);
        const std::string said = readUntil(output, "tapped", 10s);
        close(output);
        ASSERT_NE(said.find("tapped"), std::string::npos) << "the tapper made no tap: " << said;
        ASSERT_TRUE(eventually([&] { return level(*speakers, kTapped) < -60 && heardAt(*speakers, kOther, kToneLevel); }))
            << bothLevels();
        // The guard of the links the muted tap took holds only what it was given: the null device
        // in and out, the server's error output and its line to the server; nothing else of the server's.
        const pid_t server = bed->clientPid("tonara-audio-server");
        ASSERT_GT(server, 0);
        std::set<int> held;
        EXPECT_TRUE(eventually([&] { return !(held = descriptorsOf(linkGuardOf(server))).empty(); }));
        EXPECT_EQ(held, (std::set<int> {0, 1, 2, 3}));
        pid_t guard = -1;
        ASSERT_TRUE(eventually([&] { return (guard = linkGuardOf(server)) > 0; })) << "the server started no link guard";
        if (row.killed == Killed::GuardThenServer) {
            ASSERT_EQ(kill(guard, SIGKILL), 0);
            pid_t next = -1;
            ASSERT_TRUE(eventually([&] { return (next = linkGuardOf(server)) > 0 && next != guard; })) << "the dead guard was not replaced";
            // Its links told to the new one are in its socket by now; the tap still holds the stream.
            system->roundTrip(1s);
            EXPECT_LT(level(*speakers, kTapped), -60);
        }
        if (row.killed == Killed::GuardAndServer) {
            ASSERT_EQ(kill(guard, SIGKILL), 0);
        }
        const pid_t ending = row.killed == Killed::Tapper ? tapper : server;
        ASSERT_EQ(kill(ending, signal), 0);
        if (row.killed == Killed::ServerThenGuard) {
            ASSERT_EQ(kill(guard, SIGKILL), 0);
        }
        const auto ended = std::chrono::steady_clock::now();
        EXPECT_TRUE(eventually([&] { return level(*speakers, kTapped) > kToneLevel - 1 && heardAt(*speakers, kOther, kToneLevel); },
            kHeardAgainWithin + 1s))
            << bothLevels() << bed->run({"pw-link", "-l"}).value_or("");
        EXPECT_LT(std::chrono::steady_clock::now() - ended, kHeardAgainWithin);
        EXPECT_TRUE(eventually([&] { return graphHoldsNoTap(); }));
        // The stream's record served, and went.
        EXPECT_TRUE(eventually([&] {
            auto metadata = bed->run({"pw-metadata", "-n", "default"});
            return metadata && metadata->find(PipeWireSystem::kTakenKey) == std::string::npos;
        })) << bed->run({"pw-metadata", "-n", "default"}).value_or("");
        bed->stopPlayer(tapper);
        // The server ends with its last client: the next row starts one of its own.
        EXPECT_TRUE(eventually([&] { return bed->clientPid("tonara-audio-server") < 0; }, 12s));
    }
}

// The application and the daemon stand-in on the graph: the application's volume acts on a machine's
// application, and killing either, or the audio-system server between them, puts its tone back on its
// device at its own level.
TEST_F(PipeWireTapTest, TheApplicationsVolumeActsOnTheMachinesApplicationAndKillingItTheDaemonOrTheServerGivesTheToneBack)
{
    enum class Killed { Application, Daemon, Server };
    struct Row {
        const char* name;
        Killed killed;
    } rows[] = {
        {"Tonara is killed", Killed::Application},
        {"the daemon stand-in is killed", Killed::Daemon},
        {"the audio-system server is killed", Killed::Server},
    };
    OnTheGraph onTheGraph;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TheSystem system;
        ASSERT_NO_FATAL_FAILURE(startTheSystem(system));
        const pid_t daemon = system.daemon;
        const pid_t application = system.application;
        auto ask = [&](const std::string& command) { return system.ask(command); };
        ASSERT_NE(ask("volume org.example.tapped 0.5").find("ok 0.5"), std::string::npos);

        // Half the volume: 6 dB lower, through the daemon's graph; the other application keeps its level.
        EXPECT_TRUE(eventually([&] { return heardAt(*speakers, kTapped, kToneLevel - 6) && heardAt(*speakers, kOther, kToneLevel); }, 15s))
            << bothLevels() << bed->run({"pw-link", "-l"}).value_or("");

        const pid_t killed = row.killed == Killed::Application ? application
            : row.killed == Killed::Daemon                     ? daemon
                                                               : bed->clientPid("tonara-audio-server");
        ASSERT_GT(killed, 0);
        const uint64_t heardBefore = speakers->frames();
        ASSERT_EQ(kill(killed, SIGKILL), 0);
        const auto ended = std::chrono::steady_clock::now();
        // With the server killed, the application and the daemon stand-in live on and start the next one at once,
        // whose taps and graphs are theirs again, as they were: the volume holds, and a new one acts. The next
        // server may take control again before a fifth of a second at the full level has passed, so its row hears
        // the tone again at either level. Each measures a whole fifth of a second heard after the kill.
        const bool volumeReturns = row.killed == Killed::Server;
        EXPECT_TRUE(eventually([&] {
            return speakers->frames() >= heardBefore + uint64_t(kRate / 5)
                && (heardAt(*speakers, kTapped, kToneLevel) || (volumeReturns && heardAt(*speakers, kTapped, kToneLevel - 6)))
                && heardAt(*speakers, kOther, kToneLevel);
        }, 3s)) << bothLevels() << bed->run({"pw-link", "-l"}).value_or("");
        EXPECT_LT(std::chrono::steady_clock::now() - ended, 1s);
        // What the killed one held is checked once they have ended too.
        if (!volumeReturns) {
            EXPECT_TRUE(eventually([&] { return graphHoldsNoTap(); }));
        } else {
            EXPECT_TRUE(eventually([&] {
                const pid_t next = bed->clientPid("tonara-audio-server");
                return next > 0 && next != killed;
            })) << "no next server";
            EXPECT_TRUE(eventually([&] { return heardAt(*speakers, kTapped, kToneLevel - 6) && heardAt(*speakers, kOther, kToneLevel); }, 15s))
                << "the volume was not brought back: " << bothLevels() << bed->run({"pw-link", "-l"}).value_or("");
            EXPECT_NE(ask("volume org.example.tapped 0.25").find("ok 0.25"), std::string::npos);
            EXPECT_TRUE(eventually([&] { return heardAt(*speakers, kTapped, kToneLevel - 12) && heardAt(*speakers, kOther, kToneLevel); }, 15s))
                << "the next server is not controlled: " << bothLevels() << bed->run({"pw-link", "-l"}).value_or("");
        }
        endTheSystem(system);
        // The monitor's last fifth of a second may still hold the volume's level from before the links came back.
        EXPECT_TRUE(eventually([&] { return heardAt(*speakers, kTapped, kToneLevel); }, 3s)) << bothLevels();
    }
}

// Players that start and end beside an application under control, one or twenty at once, on its sink and on the
// other: each heard at its own level throughout, the controlled one at its volume. The player on "headphones", an
// output that is not the default one, is heard only while the application sees it play there: an application held
// on an output it has no graph for is captured, muted, until the graph is made.
TEST_F(PipeWireTapTest, PlayersThatStartAndEndBesideAControlledApplicationLeaveEveryApplicationAtItsLevel)
{
    OnTheGraph onTheGraph;
    // What a failure shows: each tone's level in 20 ms windows over the last two seconds (when it was silent, and for
    // how long), the driver of each node of the graph, and the links.
    auto graphErrors = testing::GraphErrors::start();
    auto profile = [&](const MonitorRecorder& recorder, double frequency) {
        const std::vector<float> heard = recorder.lastFrames(uint64_t(2 * kRate));
        const size_t window = size_t(kRate / 50);
        std::string text;
        for (size_t start = 0; start + window <= heard.size() / 2; start += window) {
            std::vector<float> left;
            for (size_t frame = start; frame < start + window; ++frame)
                left.push_back(heard[frame * 2]);
            text += " " + std::to_string(int(std::lround(testing::upperWindowLevel(left, frequency, kRate))));
        }
        return text;
    };
    auto picture = [&] {
        std::string text = "\nin 20 ms windows, the last two seconds:\ntapped" + profile(*speakers, kTapped) + "\nother"
            + profile(*speakers, kOther) + "\nlate" + profile(*speakers, kLate) + "\non the headphones" + profile(*headphones, kOther) + "\n";
        if (graphErrors) {
            const testing::GraphErrors::Nodes nodes = graphErrors->nodes();
            for (const auto& [id, node] : nodes) {
                auto driver = nodes.find(node.driver);
                text += node.name + " (" + std::to_string(id) + ") on " + (driver != nodes.end() ? driver->second.name : std::to_string(node.driver))
                    + "\n";
            }
        }
        return text + bed->run({"pw-link", "-l"}).value_or("");
    };
    TheSystem system;
    ASSERT_NO_FATAL_FAILURE(startTheSystem(system));
    ASSERT_NE(system.ask("volume org.example.tapped 0.5").find("ok 0.5"), std::string::npos);
    ASSERT_TRUE(eventually([&] { return heardAt(*speakers, kTapped, kToneLevel - 6) && heardAt(*speakers, kOther, kToneLevel); }, 15s))
        << bothLevels();
    const pid_t onHeadphones = bed->startPlayer({"--target", "headphones", "--app-id", "org.example.headphones", "--tone", std::to_string(kOther)});
    ASSERT_GT(onHeadphones, 0);
    ASSERT_TRUE(eventually([&] { return heardAt(*headphones, kOther, kToneLevel); })) << level(*headphones, kOther);
    // Twenty quiet players of silence but one, each an application of its own, started and ended together.
    for (const int count : {1, 20}) {
        SCOPED_TRACE(std::to_string(count) + " players");
        std::vector<pid_t> players;
        for (int index = 0; index < count; ++index) {
            const std::string application = "org.example.late" + std::to_string(index);
            players.push_back(index == 0 ? play(application, kLate)
                                         : bed->startPlayer({"--target", index % 2 ? "speakers" : "headphones", "--app-id", application}));
            ASSERT_GT(players.back(), 0);
        }
        auto allAtTheirLevels = [&](bool late) {
            return heardAt(*speakers, kTapped, kToneLevel - 6) && heardAt(*speakers, kOther, kToneLevel)
                && heardAt(*headphones, kOther, kToneLevel) && (!late || heardAt(*speakers, kLate, kToneLevel));
        };
        auto levels = [&] { return bothLevels() + ", late " + std::to_string(level(*speakers, kLate)) + " dB, headphones "
                              + std::to_string(level(*headphones, kOther)) + " dB"; };
        EXPECT_TRUE(eventually([&] { return allAtTheirLevels(true); }, 15s)) << "after they started: " << levels() << picture();
        // And it stays so: nothing the start set going silences anyone a moment later.
        std::this_thread::sleep_for(1s);
        EXPECT_TRUE(allAtTheirLevels(true)) << "a second later: " << levels() << picture();
        for (pid_t player : players)
            bed->stopPlayer(player);
        EXPECT_TRUE(eventually([&] { return allAtTheirLevels(false) && level(*speakers, kLate) < -60; }, 15s)) << "after they ended: " << levels() << picture();
        std::this_thread::sleep_for(1s);
        EXPECT_TRUE(allAtTheirLevels(false)) << "a second later: " << levels() << picture();
    }
    bed->stopPlayer(onHeadphones);
    endTheSystem(system);
}

// What a process holds: resident memory, open descriptors and threads, from /proc.
struct Holdings {
    uint64_t residentKiB = 0;
    size_t descriptors = 0;
    size_t threads = 0;
};

Holdings holdingsOf(pid_t pid)
{
    Holdings held;
    const std::filesystem::path folder = "/proc/" + std::to_string(pid);
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator(folder / "fd", error); !error && it != std::filesystem::directory_iterator(); it.increment(error))
        ++held.descriptors;
    for (auto it = std::filesystem::directory_iterator(folder / "task", error); !error && it != std::filesystem::directory_iterator(); it.increment(error))
        ++held.threads;
    std::ifstream status(folder / "status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmRSS:"))
            held.residentKiB = std::strtoull(line.c_str() + std::strlen("VmRSS:"), nullptr, 10);
    }
    return held;
}

// Eight applications playing while the application changes one's volume every second: what it holds after a
// quarter of the run (everything made once is made by then) must not grow over the rest. A soak, run by
// `scripts/soak.sh --tonara-pipewire MINUTES` (TONARA_PIPEWIRE_SOAK_SECONDS), not by the suite.
TEST_F(PipeWireTapTest, TheApplicationHoldsNoMoreMemoryDescriptorsOrThreadsAfterPlayersPlayAndItsVolumeChangesForMinutes)
{
    const char* asked = std::getenv("TONARA_PIPEWIRE_SOAK_SECONDS");
    if (!asked || std::atoi(asked) <= 0)
        GTEST_SKIP() << "a soak: scripts/soak.sh --tonara-pipewire MINUTES runs it";
    const int seconds = std::atoi(asked);
    OnTheGraph onTheGraph;
    TheSystem system;
    ASSERT_NO_FATAL_FAILURE(startTheSystem(system));
    std::vector<pid_t> players;
    for (int index = 0; index < 6; ++index) {
        players.push_back(bed->startPlayer({"--target", index % 2 ? "speakers" : "headphones", "--app-id", "org.example.soak" + std::to_string(index),
            "--tone", std::to_string(300 + 100 * index)}));
        ASSERT_GT(players.back(), 0);
    }
    std::optional<Holdings> warm;
    const auto started = std::chrono::steady_clock::now();
    for (int second = 0; second < seconds; ++second) {
        const std::string volume = second % 2 ? "0.5" : "0.25";
        EXPECT_NE(system.ask("volume org.example.tapped " + volume).find("ok " + volume), std::string::npos);
        std::this_thread::sleep_until(started + std::chrono::seconds(second + 1));
        if (second + 1 == std::max(seconds / 4, 5))
            warm = holdingsOf(system.application);
    }
    ASSERT_TRUE(warm);
    const Holdings last = holdingsOf(system.application);
    const std::string figures = "from " + std::to_string(warm->residentKiB) + " KiB, " + std::to_string(warm->descriptors) + " descriptors, "
        + std::to_string(warm->threads) + " threads to " + std::to_string(last.residentKiB) + " KiB, " + std::to_string(last.descriptors)
        + " descriptors, " + std::to_string(last.threads) + " threads";
    std::printf("soak of %d s: %s\n", seconds, figures.c_str());
    EXPECT_LE(last.descriptors, warm->descriptors + 4) << figures;
    EXPECT_LE(last.threads, warm->threads + 4) << figures;
    EXPECT_LE(last.residentKiB, warm->residentKiB + 16 * 1024) << figures;
    for (pid_t player : players)
        bed->stopPlayer(player);
    endTheSystem(system);
}

} // namespace
} // namespace platform::coreaudio
