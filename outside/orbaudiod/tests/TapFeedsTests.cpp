// TapFeedsTests: taps registered with the daemon stand-in, a process of its own, fed from what an application plays
// on the audio system both processes share, through this process's IO contexts, to the taps' players.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "HDXBuffer.h"
#include "HDXChannelMap.h"
#include "HDXDeviceReference.h"
#include "HDXProcess.h"
#include "HDXSampleOperations.h"
#include "HDXTap.h"
#include "HDXTapIOContext.h"
#include "Links/TapFeeds.h"
#include "frmks/Kestrel2/tests/KSAudiodClientTestSupport.h"
#include "platform/CoreAudio/AudioWorldReader.h"
#include "platform/CoreAudio/HAL.h"
#include "platform/CoreAudio/HALBackend.h"
#include "platform/CoreAudio/testing/DeviceListening.h"
#include "platform/CoreAudio/testing/SharedAudioSystem.h"
#include "platform/CoreAudio/testing/SignalMeasure.h"
#include "platform/Foundation/Array.h"

using namespace KSAudiodClientTestSupport;
using namespace std::chrono_literals;
using platform::coreaudio::testing::amplitudeAt;
using platform::coreaudio::testing::decibels;
using platform::coreaudio::testing::deviceNamed;
using platform::coreaudio::testing::SharedAudioSystem;
using platform::foundation::Value;

namespace {

constexpr double kFeedRate = 48000;
constexpr double kFeedSilent = -100;

// The player's 1 kHz tone at −6 dB on the speakers; the radio's six channels on the six-channel interface, each a tone
// of its own at −6 dB (500 Hz on the first, 500 Hz more on each next); the tuner's, silent until a test starts it, on
// the default output; taps play to the headphones. The interface is plugged in by USB, so it can be unplugged.
const char* kFeedWorld = R"({
  "devices": [
    {"uid": "Speakers", "name": "Speakers", "transport": "bltn", "output": {"streams": [{"channels": 2}]}},
    {"uid": "Interface", "name": "Interface", "transport": "usb ", "output": {"streams": [{"channels": 6}]}},
    {"uid": "Headphones", "name": "Headphones", "transport": "usb ", "output": {"streams": [{"channels": 2}]}}
  ],
  "processes": [
    {"pid": 501, "bundleID": "com.example.player", "output": ["Speakers"], "runningOutput": true,
     "signal": {"kind": "tone", "frequency": 1000, "level": -6}},
    {"pid": 502, "bundleID": "com.example.radio", "output": ["Interface"], "runningOutput": true,
     "signal": {"kind": "channels", "channels": [
       {"kind": "tone", "frequency": 500, "level": -6}, {"kind": "tone", "frequency": 1000, "level": -6},
       {"kind": "tone", "frequency": 1500, "level": -6}, {"kind": "tone", "frequency": 2000, "level": -6},
       {"kind": "tone", "frequency": 2500, "level": -6}, {"kind": "tone", "frequency": 3000, "level": -6}]}},
    {"pid": 503, "bundleID": "com.example.tuner", "followsDefaultOutput": true, "runningOutput": false,
     "signal": {"kind": "tone", "frequency": 1000, "level": -6}}
  ],
  "defaults": {"output": "Speakers"}
})";

HDXChannelMappingPtr route(uint32_t from, uint32_t to, float coefficient = 1.0f)
{
    return HDXChannelMapping::create(HDXChannel(from), HDXChannel(to), coefficient);
}

HDXDeviceReference outputNamed(const std::string& uid)
{
    return *HDXDeviceReference::initWithString(R"({"uid":")" + uid + R"(","i":false})");
}

// A source of one application's sound on `device`, through `mappings` (device channel to tap channel).
HDXSource sourceOf(const std::string& bundleID, const std::string& device, std::string_view muting,
    const std::vector<HDXChannelMappingPtr>& mappings)
{
    HDXSource source;
    source.setUID("source-" + bundleID);
    source.setDeviceReference(outputNamed(device));
    platform::foundation::Array references;
    references.append(Value("{\"bid\":\"" + bundleID + "\"}"));
    const Value list(references);
    source.setProcessReferences(&list);
    source.setChannelMappings(mappings);
    source.setExclusive(false);
    source.setMutingMode(muting);
    return source;
}

HDXPlayer playerOn(const std::string& device, const std::vector<HDXChannelMappingPtr>& mappings)
{
    HDXPlayer player;
    player.setUID("player-" + device);
    player.setDeviceReference(outputNamed(device));
    player.setChannelMappings(mappings);
    return player;
}

// A tap's process: each context scales its stream by `gain`, and what the daemon asked for is kept.
class ScalingDelegate : public HDXTapDelegate {
public:
    explicit ScalingDelegate(float gain) : m_gain(gain) { }

    std::shared_ptr<HDXTapIOContext> tapCreateIOContext(const std::shared_ptr<HDXTap>& tap, const HDXTapIOContextConfig& config) override
    {
        {
            std::lock_guard lock(m_lock);
            m_channels = config.channelCount();
            m_muting = config.mutingMode().value_or("");
            for (const auto& process : config.processes())
                m_processes.insert(process->bundleID());
        }
        ++made;
        return HDXTapIOContext::initWithTap(tap, config, nullptr, [this](int64_t, HDXBuffer& buffer) {
            keep(buffer);
            buffer.applyGain(m_gain);
        });
    }
    // The next buffer a context is given, as it came (channels interleaved); empty when none comes within 5 s.
    std::vector<float> nextBuffer(uint32_t& channels)
    {
        m_kept.store(false, std::memory_order_release);
        m_wanted.store(true, std::memory_order_release);
        const bool kept = eventually([&] { return m_kept.load(std::memory_order_acquire); }, 5000ms);
        m_wanted.store(false, std::memory_order_release);
        if (!kept)
            return {};
        channels = m_keptChannels;
        return std::vector<float>(m_keptSamples.begin(), m_keptSamples.begin() + long(m_keptCount));
    }
    uint32_t channels() const
    {
        std::lock_guard lock(m_lock);
        return m_channels;
    }
    std::set<std::string> processes() const
    {
        std::lock_guard lock(m_lock);
        return m_processes;
    }
    std::string muting() const
    {
        std::lock_guard lock(m_lock);
        return m_muting;
    }

    std::atomic<int> made {0};

private:
    // On the context's IO thread, into storage made beforehand.
    void keep(const HDXBuffer& buffer) noexcept
    {
        if (!m_wanted.load(std::memory_order_acquire) || m_kept.load(std::memory_order_acquire))
            return;
        m_keptChannels = buffer.channelCount();
        m_keptCount = std::min(m_keptSamples.size(), size_t(buffer.channelCount()) * buffer.frameCount());
        std::copy_n(buffer.samples(), m_keptCount, m_keptSamples.begin());
        m_kept.store(true, std::memory_order_release);
    }

    const float m_gain;
    std::atomic<bool> m_wanted {false};
    std::atomic<bool> m_kept {false};
    std::array<float, 6 * 512> m_keptSamples {};
    size_t m_keptCount = 0;
    uint32_t m_keptChannels = 0;
    mutable std::mutex m_lock;
    uint32_t m_channels = 0;
    std::string m_muting;
    std::set<std::string> m_processes;
};

// The levels of tones of `frequencies` (multiples of 100 Hz) in the first channel of what a stereo device plays over
// 100 ms, after the first 50 ms: each the upper fifth of its 10 ms windows' levels, so that cycles a loaded machine
// drops between the processes do not count.
std::vector<double> tonesOn(AudioObjectID device, const std::vector<double>& frequencies)
{
    const auto runs = platform::coreaudio::testing::listenTo(device, 7200, 2, 5s);
    std::vector<double> heard;
    for (double frequency : frequencies) {
        auto levelOf = [frequency](const std::vector<float>& left) {
            constexpr size_t kWindow = 480;
            if (left.size() < 7200)
                return kFeedSilent;
            std::vector<double> levels;
            for (size_t start = 2400; start + kWindow <= 7200; start += kWindow) {
                const std::vector<float> part(left.begin() + long(start), left.begin() + long(start + kWindow));
                levels.push_back(std::max(decibels(amplitudeAt(part, 1, 0, frequency, kFeedRate)), kFeedSilent));
            }
            const size_t upper = levels.size() * 4 / 5;
            std::nth_element(levels.begin(), levels.begin() + long(upper), levels.end());
            return levels[upper];
        };
        heard.push_back(platform::coreaudio::testing::heardOnce(runs, levelOf, -60, kFeedSilent));
    }
    return heard;
}

// The 1 kHz tone's level there.
double toneOn(AudioObjectID device)
{
    return tonesOn(device, {1000}).front();
}

std::string feedLevelsText(const std::vector<double>& levels)
{
    std::string text;
    for (double level : levels)
        text += (text.empty() ? "" : ", ") + std::to_string(level);
    return text;
}

class TapFeedsAgainstTheDaemon : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(daemon.ready());
        client = KSAudiodClient::create();
        ASSERT_TRUE(client->isConnected());
        speakers = deviceNamed("Speakers");
        headphones = deviceNamed("Headphones");
        ASSERT_NE(speakers, 0u);
        ASSERT_NE(headphones, 0u);
        // The speakers run, so that what the player sounds there directly is heard.
        ASSERT_EQ(platform::coreaudio::HALBackend::current()->startIO(speakers, nullptr), kAudioHardwareNoError);
    }
    void TearDown() override
    {
        if (speakers)
            (void)platform::coreaudio::HALBackend::current()->stopIO(speakers, nullptr);
    }

    std::shared_ptr<HDXTap> startedTap(uint32_t channels, std::vector<HDXSource> sources, std::vector<HDXPlayer> players,
        const std::shared_ptr<HDXTapDelegate>& delegate)
    {
        HDXTapConfig config;
        config.setChannelCount(channels);
        config.setFrameCount(0);
        for (const auto& source : sources)
            config.addSource(source);
        config.setPlayers(std::move(players));
        auto tap = HDXTap::initWithConfig(config, nullptr, client);
        tap->setDelegate(delegate);
        tap->start();
        EXPECT_TRUE(tap->isConnected());
        return tap;
    }

    RemoteTestSupport::Directory directory;
    SharedAudioSystem audio {directory.path(), kFeedWorld, "org.tonara.audio-system.tap-feeds", SharedAudioSystem::Ending::WithTheTest};
    DaemonProcess daemon;
    std::shared_ptr<KSAudiodClient> client;
    AudioObjectID speakers = 0;
    AudioObjectID headphones = 0;
};

} // namespace

// Each row is one tap on the one world: what its context is asked for, what the headphones play of the tones and
// whether the application stays audible at its source.
TEST_F(TapFeedsAgainstTheDaemon, AnApplicationsToneGoesThroughTheContextToThePlayerAndIsMutedAtItsSourceAsAsked)
{
    const std::vector<HDXChannelMappingPtr> stereo {route(1, 1), route(2, 2)};
    // The radio's six channels each on its own tap channel, and all of them on the headphones' first channel.
    std::vector<HDXChannelMappingPtr> sixInPlace;
    std::vector<HDXChannelMappingPtr> sixToOne;
    std::vector<std::pair<double, double>> sixHeard;
    std::vector<double> sixTones;
    for (uint32_t channel = 1; channel <= 6; ++channel) {
        sixInPlace.push_back(route(channel, channel));
        sixToOne.push_back(route(channel, 1));
        sixHeard.emplace_back(500.0 * channel, -6.0);
        sixTones.push_back(500.0 * channel);
    }
    struct Row {
        const char* what;
        uint32_t channels;
        HDXSource source;
        std::vector<HDXChannelMappingPtr> player;
        float gain;
        // Frequency and level of each tone on the headphones.
        std::vector<std::pair<double, double>> onHeadphones;
        double onSpeakers;
        const char* process;
        // The tone each channel of the context's stream carries, in order.
        std::vector<double> inContext;
    };
    const Row rows[] = {
        {"stereo, half the amplitude, muted at its source", 2, sourceOf("com.example.player", "Speakers", HDXMutingModeCapturing, stereo),
            stereo, 0.5f, {{1000, -12.0}}, kFeedSilent, "com.example.player", {1000, 1000}},
        {"stereo, unmuted: processed in place on its own device too", 2,
            sourceOf("com.example.player", "Speakers", HDXMutingModeNever, stereo), stereo, 0.5f, {{1000, -12.0}}, -12.0,
            "com.example.player", {1000, 1000}},
        {"gain above unity, as a boost gives", 2, sourceOf("com.example.player", "Speakers", HDXMutingModeCapturing, stereo),
            stereo, 2.0f, {{1000, 0.0}}, kFeedSilent, "com.example.player", {1000, 1000}},
        {"six channels, each in its place", 6, sourceOf("com.example.radio", "Interface", HDXMutingModeCapturing, sixInPlace),
            sixToOne, 1.0f, sixHeard, -6.0, "com.example.radio", sixTones},
    };
    EXPECT_NEAR(toneOn(speakers), -6.0, 0.5) << "the player's own sound, before any tap";
    EXPECT_LT(toneOn(headphones), -90.0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto delegate = std::make_shared<ScalingDelegate>(row.gain);
        auto tap = startedTap(row.channels, {row.source}, {playerOn("Headphones", row.player)}, delegate);
        std::vector<double> frequencies;
        for (const auto& [frequency, level] : row.onHeadphones)
            frequencies.push_back(frequency);
        ASSERT_TRUE(eventually([&] {
            const std::vector<double> heard = tonesOn(headphones, frequencies);
            for (size_t each = 0; each < heard.size(); ++each) {
                if (!(std::fabs(heard[each] - row.onHeadphones[each].second) < 0.5))
                    return false;
            }
            return true;
        }, 10000ms)) << "heard at " << feedLevelsText(tonesOn(headphones, frequencies));
        // What the speakers play in place runs as soon as the headphones' player, or a few cycles later.
        EXPECT_TRUE(eventually([&] {
            const double level = toneOn(speakers);
            return row.onSpeakers == kFeedSilent ? level < -90 : std::fabs(level - row.onSpeakers) < 0.5;
        }, 5000ms)) << "heard at " << toneOn(speakers);
        // Each channel carries its own tone at the application's level and none of another channel's, over the
        // first 480 frames, whole cycles of every tone.
        uint32_t channels = 0;
        const std::vector<float> taken = delegate->nextBuffer(channels);
        ASSERT_EQ(channels, row.channels);
        ASSERT_GE(taken.size(), size_t(480) * channels);
        const std::vector<float> cycles(taken.begin(), taken.begin() + long(480 * channels));
        for (size_t channel = 0; channel < row.inContext.size(); ++channel) {
            SCOPED_TRACE("tap channel " + std::to_string(channel + 1));
            for (double tone : row.inContext) {
                const double level = decibels(amplitudeAt(cycles, channels, channel, tone, kFeedRate));
                if (tone == row.inContext[channel])
                    EXPECT_NEAR(level, -6.0, 0.5) << tone << " Hz";
                else
                    EXPECT_LT(level, -60.0) << tone << " Hz";
            }
        }
        EXPECT_EQ(delegate->channels(), row.channels);
        EXPECT_EQ(delegate->processes(), std::set<std::string> {row.process});
        EXPECT_EQ(delegate->muting(), row.source.mutingMode());
        EXPECT_EQ(delegate->made.load(), 1) << "one context for as long as the tone plays";
        tap->stop();
        EXPECT_TRUE(eventually([&] { return toneOn(headphones) < -90; }, 10000ms)) << "a tap that goes is fed no more";
        EXPECT_TRUE(eventually([&] { return std::fabs(toneOn(speakers) + 6.0) < 0.5; }, 10000ms)) << "the application sounds again";
    }
}

// What a feed's capture is given for a tap's player: each route at the volume scalar the capture's mix turns back into
// the route's gain, the tap's own configuration untouched; and for a source it does not mute, a player at unity taking
// the stream back to its device's channels.
TEST(TapFeedsCapture, APlayersGainsReachTheCaptureAsTheScalarsOfThoseGains)
{
    const float gains[] = {1.0f, 0.7071f, 0.5f, 0.25f, 0.01f, 0.0005f, 0.0f};
    std::vector<HDXChannelMappingPtr> routes;
    for (uint32_t each = 0; each < std::size(gains); ++each)
        routes.push_back(route(1 + each % 2, 1 + each, gains[each]));
    HDXTapConfig config;
    config.setChannelCount(2);
    config.addSource(sourceOf("com.example.player", "Speakers", HDXMutingModeNever,
        {HDXChannelMapping::create(HDXChannel(HDXChannelLeft), HDXChannel(1)),
            HDXChannelMapping::create(HDXChannel(HDXChannelRight), HDXChannel(2))}));
    config.setPlayers({playerOn("Headphones", routes)});

    const orbaudiod::TapFeeds::Capture capture = orbaudiod::TapFeeds::captureOf(config);
    ASSERT_EQ(capture.players.size(), 2u);
    const auto& played = capture.players[0].channelMappings();
    ASSERT_EQ(played.size(), std::size(gains));
    for (size_t each = 0; each < std::size(gains); ++each) {
        SCOPED_TRACE(gains[each]);
        EXPECT_EQ(played[each]->destination().number(), each + 1);
        const float expected = gains[each] < 0.001f ? 0.0f : gains[each];
        EXPECT_NEAR(HDXConvertScalarToGain(played[each]->mixcoeff()), expected, 1e-4);
        EXPECT_EQ(config.players()[0].channelMappings()[each]->mixcoeff(), gains[each]) << "the tap's own route keeps its gain";
    }
    const HDXPlayer& inPlace = capture.players[1];
    EXPECT_EQ(inPlace.deviceReference().deviceUID().value_or(""), "Speakers");
    std::vector<std::pair<uint64_t, float>> back;
    for (const auto& mapping : inPlace.channelMappings())
        back.emplace_back(mapping->destination().number(), mapping->mixcoeff());
    EXPECT_EQ(back, (std::vector<std::pair<uint64_t, float>> {{1, 1.0f}, {2, 1.0f}}));
    EXPECT_EQ(capture.sources[0].mutingMode(), HDXMutingModeCapturing);
}

// What the feeds select from: the processes playing, with their devices. A read that fails while the audio system does
// not answer (its server killed) lists none rather than fewer: a feed whose process went missing would stop, and the
// next server, which lists the processes as the last did, would tell it of no change to start it again.
TEST(TapFeedsPlayingProcesses, AreThoseThatPlayWithTheirDevicesAndNoneWhenAReadFails)
{
    auto hal = platform::coreaudio::HAL::create(platform::coreaudio::AudioWorldReader::read(kFeedWorld).value()).value();
    platform::coreaudio::HAL::setCurrent(hal);
    const AudioObjectID player = hal->processForPID(501);
    auto playing = [] {
        std::vector<std::pair<std::string, std::vector<AudioObjectID>>> seen;
        const auto processes = orbaudiod::TapFeeds::playingProcesses();
        if (!processes)
            return std::optional<decltype(seen)>();
        for (const auto& process : *processes)
            seen.emplace_back(process.bundleID, process.devices);
        return std::optional(seen);
    };
    using Seen = std::vector<std::pair<std::string, std::vector<AudioObjectID>>>;
    const Seen all {{"com.example.player", {hal->deviceForUID("Speakers")}}, {"com.example.radio", {hal->deviceForUID("Interface")}}};
    EXPECT_EQ(playing(), std::optional(all)) << "the tuner does not play";
    const struct {
        const char* what;
        AudioObjectID object;
        AudioObjectPropertySelector selector;
        platform::coreaudio::HALCall call;
    } rows[] = {
        {"the list", kAudioObjectSystemObject, kFourCC("prs#"), platform::coreaudio::HALCall::GetSize},
        {"whether it plays", player, kFourCC("piro"), platform::coreaudio::HALCall::GetData},
        {"its pid", player, kFourCC("ppid"), platform::coreaudio::HALCall::GetData},
        {"its bundle identifier", player, kFourCC("pbid"), platform::coreaudio::HALCall::GetData},
        {"its devices", player, kFourCC("pdv#"), platform::coreaudio::HALCall::GetData},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        hal->injectStatus(row.object, row.selector, row.call, kAudioHardwareNotRunningError);
        EXPECT_EQ(playing(), std::nullopt);
        EXPECT_EQ(playing(), std::optional(all)) << "the next look reads whole";
    }
    platform::coreaudio::HAL::setCurrent(nullptr);
}

// Processes come and go all the time: one that ends between the list and its last read plays nowhere, as the next
// list says, and the others are selected from as ever; one that starts while the list is read is among them. Each row
// is a fresh world, the player ending after another of its reads, so that each is the first to find it gone.
TEST(TapFeedsPlayingProcesses, LeaveOutAProcessThatEndsWhileTheyAreReadAndTakeOneThatStarts)
{
    namespace coreaudio = platform::coreaudio;
    using coreaudio::HALCall;
    using Seen = std::vector<std::pair<std::string, std::vector<AudioObjectID>>>;
    const struct {
        const char* what;
        bool ends; // else one starts
        AudioObjectPropertySelector after;
        HALCall call;
    } rows[] = {
        {"ended after the list", true, kFourCC("prs#"), HALCall::GetData},
        {"ended after whether it plays", true, kFourCC("piro"), HALCall::GetData},
        {"ended after its pid", true, kFourCC("ppid"), HALCall::GetData},
        {"ended after its bundle identifier", true, kFourCC("pbid"), HALCall::GetData},
        {"ended after its devices' count", true, kFourCC("pdv#"), HALCall::GetSize},
        {"started between the list's count and the list", false, kFourCC("prs#"), HALCall::GetSize},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        auto hal = coreaudio::HAL::create(coreaudio::AudioWorldReader::read(kFeedWorld).value()).value();
        coreaudio::HAL::setCurrent(hal);
        const AudioObjectID player = hal->processForPID(501);
        const AudioObjectID speakers = hal->deviceForUID("Speakers");
        hal->setCallObserver([world = hal.get(), &row, player, once = std::make_shared<std::atomic<bool>>()](
                                 const coreaudio::HALCallRecord& record) {
            const AudioObjectID object = row.after == kFourCC("prs#") ? kAudioObjectSystemObject : player;
            if (record.objectID != object || record.address.mSelector != row.after || record.call != row.call || once->exchange(true))
                return;
            if (row.ends) {
                EXPECT_TRUE(world->removeProcess(player));
                return;
            }
            coreaudio::ProcessDescription late;
            late.pid = 504;
            late.bundleID = "com.example.late";
            late.outputDeviceUIDs = {"Speakers"};
            late.runningOutput = true;
            EXPECT_NE(world->addProcess(late), 0u);
        });
        const auto processes = orbaudiod::TapFeeds::playingProcesses();
        hal->setCallObserver(nullptr);
        ASSERT_TRUE(processes.has_value());
        Seen seen;
        for (const auto& process : *processes)
            seen.emplace_back(process.bundleID, process.devices);
        const AudioObjectID interface = hal->deviceForUID("Interface");
        const Seen expected = !row.ends
            ? Seen {{"com.example.player", {speakers}}, {"com.example.radio", {interface}}, {"com.example.late", {speakers}}}
            : Seen {{"com.example.radio", {interface}}};
        EXPECT_EQ(seen, expected);
        coreaudio::HAL::setCurrent(nullptr);
    }
}

// A player's mix coefficient is the gain of its route: the player's −6 dB tone is heard on the headphones that much
// lower, and routes summed onto one channel add their gains.
TEST_F(TapFeedsAgainstTheDaemon, APlayersMixCoefficientsAreTheGainsItsChannelsAreHeardAt)
{
    const std::vector<HDXChannelMappingPtr> stereo {route(1, 1), route(2, 2)};
    struct Row {
        const char* what;
        std::vector<HDXChannelMappingPtr> player;
        double heard;
    };
    const Row rows[] = {
        {"unity", {route(1, 1), route(2, 2)}, -6.0},
        {"a half", {route(1, 1, 0.5f), route(2, 2, 0.5f)}, -12.0},
        {"a quarter", {route(1, 1, 0.25f), route(2, 2, 0.25f)}, -18.0},
        {"the down-mix's 0.7071", {route(1, 1, 0.7071f), route(2, 2, 0.7071f)}, -9.0},
        {"both channels onto the first at a half each", {route(1, 1, 0.5f), route(2, 1, 0.5f)}, -6.0},
        {"a coefficient at the silent end", {route(1, 1, 0.0005f), route(2, 2, 0.0005f)}, kFeedSilent},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto delegate = std::make_shared<ScalingDelegate>(1.0f);
        auto tap = startedTap(2, {sourceOf("com.example.player", "Speakers", HDXMutingModeCapturing, stereo)},
            {playerOn("Headphones", row.player)}, delegate);
        ASSERT_TRUE(eventually([&] { return delegate->made.load() == 1; }, 10000ms)) << "the tap is fed";
        EXPECT_TRUE(eventually([&] {
            const double level = toneOn(headphones);
            return row.heard == kFeedSilent ? level < -90 : std::fabs(level - row.heard) < 0.5;
        }, 10000ms)) << "heard at " << toneOn(headphones);
        tap->stop();
        EXPECT_TRUE(eventually([&] { return std::fabs(toneOn(speakers) + 6.0) < 0.5; }, 10000ms)) << "the application sounds again";
    }
}

// The tuner on the interface, the default output, while the interface is unplugged and plugged back: the tap's
// context goes with the device (the tuner moves to the speakers) and a new one comes when the tuner plays there again;
// a tap whose application does not play where its source listens is asked for nothing.
TEST_F(TapFeedsAgainstTheDaemon, AFeedStopsWhenItsDeviceGoesAndStartsAgainWhenItComesBack)
{
    auto system = platform::coreaudio::HALBackend::current();
    auto makeDefault = [&](const char* uid) {
        const AudioObjectID device = deviceNamed(uid);
        const AudioObjectPropertyAddress address {kFourCC("dOut"), kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
        return system->setPropertyData(kAudioObjectSystemObject, address, 0, nullptr, sizeof device, &device) == kAudioHardwareNoError;
    };
    UInt32 pid = 503;
    AudioObjectID tuner = 0;
    UInt32 size = sizeof tuner;
    const AudioObjectPropertyAddress byPID {kFourCC("id2p"), kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
    ASSERT_EQ(system->getPropertyData(kAudioObjectSystemObject, byPID, sizeof pid, &pid, size, &tuner), kAudioHardwareNoError);
    ASSERT_TRUE(makeDefault("Interface"));
    system->setProcessRunning(tuner, false, true);

    auto delegate = std::make_shared<ScalingDelegate>(1.0f);
    auto idle = std::make_shared<ScalingDelegate>(1.0f);
    const std::vector<HDXChannelMappingPtr> stereo {route(1, 1), route(2, 2)};
    auto tap = startedTap(6, {sourceOf("com.example.tuner", "Interface", HDXMutingModeCapturing, stereo)}, {playerOn("Headphones", stereo)}, delegate);
    auto elsewhere = startedTap(2, {sourceOf("com.example.radio", "Speakers", HDXMutingModeNever, stereo)}, {playerOn("Headphones", stereo)}, idle);
    ASSERT_TRUE(eventually([&] { return std::fabs(toneOn(headphones) + 6.0) < 0.5; }, 10000ms)) << "heard at " << toneOn(headphones);
    ASSERT_EQ(delegate->made.load(), 1);

    ASSERT_TRUE(system->removeDriverDevice("Interface"));
    EXPECT_TRUE(eventually([&] { return tap->contexts().empty(); }, 10000ms)) << "the context goes with its device";
    EXPECT_LT(toneOn(headphones), -90.0);
    // The player's and the tuner's tones, in step, on the speakers.
    EXPECT_TRUE(eventually([&] { return std::fabs(toneOn(speakers)) < 0.5; }, 10000ms)) << "the tuner followed the default output, unmuted there";

    auto added = system->addDriverDevice(
        R"({"uid": "Interface", "name": "Interface", "transport": "usb ", "output": {"streams": [{"channels": 6}]}})");
    ASSERT_TRUE(added.ok());
    ASSERT_TRUE(makeDefault("Interface"));
    EXPECT_TRUE(eventually([&] { return std::fabs(toneOn(headphones) + 6.0) < 0.5; }, 10000ms)) << "heard at " << toneOn(headphones);
    EXPECT_EQ(delegate->made.load(), 2);
    EXPECT_EQ(idle->made.load(), 0);
    tap->stop();
    elsewhere->stop();
    system->setProcessRunning(tuner, false, false);
}
