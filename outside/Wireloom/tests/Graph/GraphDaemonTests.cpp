// GraphDaemonTests: graphs registered with the daemon stand-in, a process of its own, run on the audio system both
// processes share; their state read back through the remote graph.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "HDXError.h"
#include "HDXVirtualDeviceConfig.h"
#include "KSAudiodClientRequest.h"
#include "KSAudiodServer.h"
#include "WL10BandEqualizerNode.h"
#include "WLGraph.h"
#include "WLRemoteGraph.h"
#include "WLVolumeNode.h"
#include "frmks/HDX/tests/Capture/CaptureTestWorld.h"
#include "frmks/Kestrel2/tests/KSAudiodClientTestSupport.h"
#include "platform/CoreAudio/HALBackend.h"
#include "platform/CoreAudio/ObjectReference.h"
#include "platform/CoreAudio/testing/SharedAudioSystem.h"
#include "platform/CoreAudio/testing/SignalMeasure.h"

using namespace KSAudiodClientTestSupport;
using namespace std::chrono_literals;
using platform::coreaudio::testing::amplitudeAt;
using platform::coreaudio::testing::decibels;
using platform::coreaudio::testing::SharedAudioSystem;
using platform::coreaudio::testing::deviceNamed;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

constexpr double kRate = 48000;
constexpr double kSilent = -100;

// The player's 1 kHz tone at −6 dB on the speakers; graphs play to the headphones.
const char* kWorld = R"({
  "devices": [
    {"uid": "Speakers", "name": "Speakers", "transport": "bltn", "output": {"streams": [{"channels": 2}]}},
    {"uid": "Headphones", "name": "Headphones", "transport": "usb ", "output": {"streams": [{"channels": 2}]}}
  ],
  "processes": [
    {"pid": 501, "bundleID": "com.example.player", "output": ["Speakers"], "runningOutput": true,
     "signal": {"kind": "tone", "frequency": 1000, "level": -6}},
    {"pid": 502, "bundleID": "com.example.radio", "output": ["Speakers"], "runningOutput": false,
     "signal": {"kind": "tone", "frequency": 1000, "level": -6}}
  ],
  "defaults": {"output": "Speakers"}
})";

// The simulated process of a process identifier.
AudioObjectID processID(pid_t pid)
{
    UInt32 key = UInt32(pid);
    AudioObjectID found = 0;
    UInt32 size = sizeof found;
    const AudioObjectPropertyAddress address {kFourCC("id2p"), kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
    (void)platform::coreaudio::HALBackend::current()->getPropertyData(kAudioObjectSystemObject, address, sizeof key, &key, size, &found);
    return found;
}

// The left channel a device plays over at least `frames` frames from now.
std::vector<float> recorded(AudioObjectID device, size_t frames)
{
    auto system = platform::coreaudio::HALBackend::current();
    system->setRecording(device, true);
    std::vector<float> left;
    (void)eventually([&] {
        for (const auto& cycle : system->takeRecording(device))
            for (size_t i = 0; !cycle.streams.empty() && i < cycle.streams[0].size(); i += 2)
                left.push_back(cycle.streams[0][i]);
        return left.size() >= frames;
    }, std::chrono::milliseconds(5000));
    system->setRecording(device, false);
    return left;
}

// The tone's level over `frames` from `from`: the upper fifth of its 10 ms windows' levels, so that
// cycles a loaded machine drops between the processes (they only ever lower a window) do not count.
double toneLevel(const std::vector<float>& left, size_t from, size_t frames)
{
    constexpr size_t kWindow = 480;
    if (left.size() < from + frames || frames < kWindow)
        return kSilent;
    std::vector<double> levels;
    for (size_t start = from; start + kWindow <= from + frames; start += kWindow) {
        const std::vector<float> part(left.begin() + long(start), left.begin() + long(start + kWindow));
        levels.push_back(std::max(decibels(amplitudeAt(part, 1, 0, 1000, kRate)), kSilent));
    }
    const size_t upper = levels.size() * 4 / 5;
    std::nth_element(levels.begin(), levels.begin() + long(upper), levels.end());
    return levels[upper];
}

// What a device plays now: the tone's level over 100 ms, after the first 50 ms.
double heardOn(AudioObjectID device)
{
    return toneLevel(recorded(device, 7200), 2400, 4800);
}

struct Tone {
    float gain = 0.5011872f; // −6 dB
    bool muted = false;
    float bandGain = 0;      // the equaliser's 1 kHz band, dB
    std::string uid = "tone";
    std::string application = "com.example.player";
    std::string device = "Headphones";
    bool onDemand = false;
    // Where the tone goes after the meter in place of a player, when set: a receiver's address.
    std::string sendTo;
};

// The player's tone, silenced on the speakers while captured, through volume, equaliser and meter to the headphones.
std::shared_ptr<WLRemoteGraph> toneGraph(const Tone& tone)
{
    const WLGraphConfig config(512, kRate, 2, tone.uid, [&] {
        HDXSource source = capture_test::source("", "Speakers", false, {tone.application},
            {capture_test::mapping(1, 1), capture_test::mapping(2, 2)});
        source.setMutingMode(HDXMutingModeCapturing);
        HDXPlayer player;
        player.setDeviceReference(*HDXDeviceReference::initWithString(R"({"uid":")" + tone.device + R"(","i":false})"));
        const std::vector<HDXChannelMappingPtr> mappings {capture_test::mapping(1, 1), capture_test::mapping(2, 2)};
        player.setChannelMappings(mappings);
        WLGraphComponent volume(std::make_shared<WLVolumeNode>());
        volume.id("volume").parameters().set("gain", WLParameterValue::Float(tone.gain)).set("muted", WLParameterValue::Bool(tone.muted))
            .set("smoothingDuration", WLParameterValue::Double(0.001));
        auto equaliser = std::make_shared<WL10BandEqualizerNode>();
        (void)equaliser->setGain(tone.bandGain, 5); // 31.25 Hz × 2^5 = 1 kHz
        WLGraphComponent out = tone.sendTo.empty() ? WLGraphComponent(std::make_shared<WLPlayerNode>(player)).id("player")
                                                   : WLGraphComponent(std::make_shared<WLSenderNode>(tone.sendTo)).id("sender");
        return Chain({WLGraphComponent(std::make_shared<WLSourceNode>(source)).id("source"), volume, WLGraphComponent(equaliser).id("eq"),
            WLGraphComponent(std::make_shared<WLLevelMeterNode>()).id("meter"), out});
    });
    auto graph = WLGraph::createFromConfig(config);
    graph->setOnDemand(tone.onDemand);
    graph->setMeteringEnabled(true);
    return WLRemoteGraph::initWithGraph(graph);
}

// What other graphs send to its receiver "in", played to `device`; on demand, as an application's output graph is.
std::shared_ptr<WLRemoteGraph> outputGraph(const std::string& uid, const std::string& device)
{
    const WLGraphConfig config(512, kRate, 2, uid, [&] {
        HDXPlayer player;
        player.setDeviceReference(*HDXDeviceReference::initWithString(R"({"uid":")" + device + R"(","i":false})"));
        const std::vector<HDXChannelMappingPtr> mappings {capture_test::mapping(1, 1), capture_test::mapping(2, 2)};
        player.setChannelMappings(mappings);
        return Chain({WLGraphComponent(std::make_shared<WLReceiverNode>()).id("in"), WLGraphComponent(std::make_shared<WLPlayerNode>(player)).id("player")});
    });
    auto graph = WLGraph::createFromConfig(config);
    graph->setOnDemand(true);
    return WLRemoteGraph::initWithGraph(graph);
}

class DaemonGraphs : public ::testing::Test {
protected:
    void SetUp() override
    {
        WLRemoteGraph::registerClass();
        ASSERT_TRUE(daemon.ready());
        client = KSAudiodClient::create();
        ASSERT_TRUE(client->isConnected());
        speakers = deviceNamed("Speakers");
        headphones = deviceNamed("Headphones");
        ASSERT_NE(speakers, 0u);
        ASSERT_NE(headphones, 0u);
        // The speakers run, so that what the player sounds there is heard.
        ASSERT_EQ(platform::coreaudio::HALBackend::current()->startIO(speakers, nullptr), kAudioHardwareNoError);
    }
    void TearDown() override
    {
        if (speakers)
            (void)platform::coreaudio::HALBackend::current()->stopIO(speakers, nullptr);
    }
    bool started(const std::string& uid)
    {
        auto found = client->graphForUID(&uid);
        return found.ok() && found.value()->isStarted();
    }
    Dictionary control(Dictionary command) { return client->control(command); }
    // As an application registers a graph: created, linked to the daemon's copy, then started.
    void registerAndStart(const std::shared_ptr<WLRemoteGraph>& graph)
    {
        ASSERT_TRUE(client->createGraph(graph.get()).ok());
        graph->setClient(client);
        ASSERT_TRUE(graph->connect().ok());
        ASSERT_TRUE(graph->graph()->start().ok());
        EXPECT_TRUE(graph->graph()->isRunning()) << "started, in the daemon";
    }

    RemoteTestSupport::Directory directory;
    // The server ends with its last session, the daemon's gone by then; waited for, so that it is gone before the
    // test's bootstrap folder goes.
    SharedAudioSystem audio {directory.path(), kWorld, "org.tonara.audio-system.graph-daemon", SharedAudioSystem::Ending::WithTheTest};
    DaemonProcess daemon;
    std::shared_ptr<KSAudiodClient> client;
    AudioObjectID speakers = 0;
    AudioObjectID headphones = 0;
};

} // namespace

TEST_F(DaemonGraphs, AGraphCapturesAnApplicationIsUpdatedInPlaceAndGivesItsSoundBack)
{
    EXPECT_NEAR(heardOn(speakers), -6.0, 0.5) << "the player's own sound, before any graph";
    auto graph = toneGraph(Tone {});
    ASSERT_TRUE(client->createGraph(graph.get()).ok());
    ASSERT_TRUE(eventually([&] { return started("tone"); }));
    ASSERT_TRUE(eventually([&] { return heardOn(headphones) > -13; }, std::chrono::milliseconds(5000)));
    EXPECT_NEAR(heardOn(headphones), -12.0, 0.5) << "captured, 6 dB quieter, played";
    EXPECT_LT(heardOn(speakers), -90.0) << "the direct sound is silenced while captured";

    // To 0 dB, recorded across the change: the step takes no more than a cycle and the glide, with no gap.
    auto system = platform::coreaudio::HALBackend::current();
    system->setRecording(headphones, true);
    std::vector<float> left;
    auto gather = [&] {
        for (const auto& cycle : system->takeRecording(headphones))
            for (size_t i = 0; !cycle.streams.empty() && i < cycle.streams[0].size(); i += 2)
                left.push_back(cycle.streams[0][i]);
    };
    (void)eventually([&] { return gather(), left.size() >= 9600; });
    ASSERT_TRUE(client->updateGraph(toneGraph(Tone {.gain = 1.0f}).get()).ok());
    // The 300 ms judged after the change are counted from when it is first heard: on a loaded machine the request
    // alone may take half a second to reach the daemon, and the sound recorded meanwhile is still the old one.
    EXPECT_TRUE(eventually([&] { return gather(), toneLevel(left, left.size() - 4800, 4800) > -7; }, std::chrono::milliseconds(5000)))
        << "the update is heard within 5 s";
    const size_t heard = left.size();
    (void)eventually([&] { return gather(), left.size() >= heard + 14400; });
    system->setRecording(headphones, false);
    ASSERT_GE(left.size(), heard + 14400);
    // Over 200 and 300 ms, so that a loaded machine's dropped cycles leave enough whole windows.
    EXPECT_NEAR(toneLevel(left, 0, 9600), -12.0, 0.5);
    EXPECT_NEAR(toneLevel(left, heard, 14400), -6.0, 0.5);
    // A millisecond is at −12 dB (peak 0.25), at −6 dB (peak 0.5), on the way between, or one the
    // machine dropped between the processes (silent; that the graph goes on without a gap is shown
    // on the virtual clock, where nothing is dropped).
    size_t between = 0;
    for (size_t start = 0; start + 48 <= left.size(); start += 48) {
        float peak = 0;
        for (size_t i = start; i < start + 48; ++i)
            peak = std::max(peak, std::fabs(left[i]));
        if (peak > 0.05f && std::fabs(peak - 0.25f) > 0.02f && std::fabs(peak - 0.5f) > 0.02f)
            ++between;
    }
    EXPECT_LE(between, (512u + 48u) / 48u + 2u) << "the change took a cycle and the glide at most";

    struct Step {
        const char* what;
        Tone tone;
        double heard;
    };
    const Step steps[] = {
        {"muted", Tone {.gain = 1.0f, .muted = true}, kSilent},
        {"the equaliser's 1 kHz band 6 dB down", Tone {.gain = 1.0f, .bandGain = -6}, -12.0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        ASSERT_TRUE(client->updateGraph(toneGraph(step.tone).get()).ok());
        if (step.heard == kSilent)
            EXPECT_TRUE(eventually([&] { return heardOn(headphones) < -90; }, std::chrono::milliseconds(5000)));
        else
            EXPECT_TRUE(eventually([&] { return std::fabs(heardOn(headphones) - step.heard) < 0.5; }, std::chrono::milliseconds(5000)));
    }

    auto again = client->createGraph(toneGraph(Tone {}).get());
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().message, "UID already exists");
    EXPECT_EQ(again.error().domain, HDXErrorDomain);
    const std::string uid = "tone";
    ASSERT_TRUE(client->deleteGraph(&uid).ok());
    EXPECT_TRUE(eventually([&] { return heardOn(speakers) > -7; }, std::chrono::milliseconds(5000))) << "the direct sound is back";
    EXPECT_LT(heardOn(headphones), -90.0);
    EXPECT_TRUE(client->createGraph(toneGraph(Tone {}).get()).ok()) << "a retry after the delete";
    ASSERT_TRUE(client->deleteGraph(&uid).ok());
}

TEST_F(DaemonGraphs, TheRemoteGraphReadsLevelsErrorsAndLatenciesBackAndARestartDisconnectsIt)
{
    auto graph = toneGraph(Tone {});
    ASSERT_TRUE(client->createGraph(graph.get()).ok());
    ASSERT_TRUE(eventually([&] { return started("tone"); }));
    graph->setClient(client);
    EXPECT_EQ(control(Dictionary {{"command", "failNextGraphConnect"}}), Dictionary {});
    EXPECT_FALSE(graph->connect().ok()) << "the connect the daemon was told to refuse";
    // Observers hear both flags change on whatever thread changes them: the notifier's queue, the reader's.
    std::atomic<int> newStateNotices {0};
    std::atomic<int> readNotices {0};
    std::atomic<int> connectedNotices {0};
    std::atomic<int> disconnectedNotices {0};
    auto newStateWatch = graph->observe("hasNewState", platform::observation::Observable::New,
        [&](const platform::observation::Observable::Change& change) { ++(*change.newValue.get<bool>() ? newStateNotices : readNotices); });
    auto connectionWatch = graph->observe("isConnected", platform::observation::Observable::New,
        [&](const platform::observation::Observable::Change& change) { ++(*change.newValue.get<bool>() ? connectedNotices : disconnectedNotices); });
    ASSERT_TRUE(graph->connect().ok());
    EXPECT_TRUE(graph->isConnected());
    EXPECT_EQ(connectedNotices.load(), 1);
    EXPECT_TRUE(eventually([&] { return newStateNotices.load() > 0; })) << "the daemon's notices are announced";
    graph->clearNewState();
    EXPECT_GE(readNotices.load(), 1);

    auto meter = std::dynamic_pointer_cast<WLLevelMeterNode>(graph->graph()->nodeForUID("meter"));
    ASSERT_TRUE(meter);
    EXPECT_TRUE(eventually([&] {
        if (!graph->hasNewState() || !graph->updateState().ok() || meter->rmsLevels().size() != 2)
            return false;
        return std::fabs(decibels(meter->rmsLevels()[0] * std::sqrt(2.0f)) - -12.0) < 0.5;
    }, std::chrono::milliseconds(5000))) << "the daemon's meter, as the graph's own";

    EXPECT_EQ(control(Dictionary {{"command", "setGraphNodeError"}, {"graph", "tone"}, {"node", "eq"}, {"error", "unit failed"}}), Dictionary {});
    EXPECT_EQ(control(Dictionary {{"command", "pinGraphNodeLatency"}, {"graph", "tone"}, {"node", "eq"}, {"latency", 0.005}}), Dictionary {});
    const auto eq = graph->graph()->nodeForUID("eq");
    EXPECT_TRUE(eventually([&] {
        return graph->hasNewState() && graph->graph()->updateStateForNodes({eq}).ok() && eq->reportedError() == std::optional<std::string>("unit failed")
            && eq->reportedLatency() == std::optional<double>(0.005);
    }, std::chrono::milliseconds(5000)));
    EXPECT_FALSE(graph->graph()->nodeForUID("volume")->reportedError()) << "only the node given took its state";
    EXPECT_TRUE(control(Dictionary {{"command", "setGraphNodeError"}, {"graph", "nothing"}, {"node", "eq"}}).find("error"));

    const pid_t before = client->processID();
    Reaper reaper;
    auto restarted = client->restart();
    if (client->processID() > 0 && client->processID() != before)
        reaper.add(client->processID());
    ASSERT_TRUE(restarted) << restarted.error().message;
    EXPECT_NE(client->processID(), before);
    EXPECT_TRUE(eventually([&] { return !graph->isConnected(); })) << "the restart ended the link";
    EXPECT_EQ(disconnectedNotices.load(), 1) << "and said so to observers";
    EXPECT_FALSE(graph->updateState().ok());
    EXPECT_EQ(client->graphUIDs(), std::vector<std::string> {}) << "the new daemon holds no graph";
    EXPECT_TRUE(eventually([&] { return heardOn(speakers) > -7; }, std::chrono::milliseconds(5000))) << "nothing captures the player any more";
}

TEST_F(DaemonGraphs, AnOnDemandGraphStartsWhenItsApplicationPlaysAndTheVirtualDeviceItPlaysToListsTheDaemon)
{
    auto config = HDXVirtualDeviceConfig::create();
    config->setName("Loop");
    // Sent as it stands: the client's own call would bring up this process's device manager, which keeps its
    // session with the audio system to the end of the process.
    ASSERT_TRUE(KSAudiodSendArchive(*client, KSAudiodServerCreateDevice, Dictionary {{"config", Value(config->archive())}}).ok());
    const std::string loop = config->deviceUID();
    ASSERT_TRUE(eventually([&] { return deviceNamed(loop) != 0; })) << "the virtual device appears";
    EXPECT_EQ(client->runnersForVirtualDevice(loop), std::vector<int32_t> {}) << "nobody plays to it yet";
    const AudioObjectID radio = processID(502);
    ASSERT_NE(radio, 0u);

    ASSERT_TRUE(client->createGraph(toneGraph(Tone {.application = "com.example.radio", .device = loop, .onDemand = true}).get()).ok());
    auto system = platform::coreaudio::HALBackend::current();
    system->setProcessRunning(radio, false, true);
    ASSERT_TRUE(eventually([&] { return started("tone"); }, std::chrono::milliseconds(5000))) << "the radio plays: the daemon starts its graph";
    EXPECT_TRUE(eventually([&] { return client->runnersForVirtualDevice(loop) == std::vector<int32_t> {client->processID()}; }))
        << "the daemon runs IO on the device its graph plays to";
    EXPECT_TRUE(eventually([&] { return std::fabs(heardOn(deviceNamed(loop)) - -12.0) < 0.5; }, std::chrono::milliseconds(5000)))
        << "the radio, captured and 6 dB quieter, on the virtual device";

    system->setProcessRunning(radio, false, false);
    EXPECT_TRUE(eventually([&] { return !started("tone"); }, std::chrono::milliseconds(5000))) << "the radio stopped: so did the graph";
    EXPECT_TRUE(eventually([&] { return client->runnersForVirtualDevice(loop).empty(); }));
    const std::string uid = "tone";
    ASSERT_TRUE(client->deleteGraph(&uid).ok());
    ASSERT_TRUE(client->deleteVirtualDevice(&loop).ok());
}

TEST_F(DaemonGraphs, AGraphAClientStartsAfterLinkingItRunsInTheDaemonAloneAndIsHeardOnce)
{
    auto graph = toneGraph(Tone {});
    registerAndStart(graph);
    ASSERT_TRUE(eventually([&] { return started("tone"); }));
    // Two copies would play the tone twice to the headphones: about −6 dB in phase, anything from there down out of it.
    EXPECT_TRUE(eventually([&] { return std::fabs(heardOn(headphones) - -12.0) < 0.5; }, std::chrono::milliseconds(5000)))
        << "captured once, 6 dB quieter, played once: heard at " << heardOn(headphones) << " dB";
    EXPECT_NEAR(heardOn(headphones), -12.0, 0.5);
    EXPECT_EQ(graph->graph()->cycleCount(), 0u) << "no cycle of it ran in this process";

    // An update in place reaches the copy that runs.
    ASSERT_TRUE(graph->graph()->updateFromConfig(Value(toneGraph(Tone {.gain = 1.0f})->graph()->config())).ok());
    ASSERT_TRUE(client->updateGraph(graph.get()).ok());
    EXPECT_TRUE(eventually([&] { return std::fabs(heardOn(headphones) - -6.0) < 0.5; }, std::chrono::milliseconds(5000)));
    EXPECT_EQ(graph->graph()->cycleCount(), 0u);

    // Let go of the daemon's copy, the graph runs nowhere; started again, it runs here.
    graph->disconnect();
    EXPECT_FALSE(graph->graph()->isRunning());
    const std::string uid = "tone";
    ASSERT_TRUE(client->deleteGraph(&uid).ok());
    EXPECT_TRUE(eventually([&] { return heardOn(headphones) < -90; }, std::chrono::milliseconds(5000)));
    ASSERT_TRUE(graph->graph()->start().ok());
    EXPECT_TRUE(eventually([&] { return graph->graph()->cycleCount() > 0; }, std::chrono::milliseconds(5000))) << "a graph of this process's own";
    graph->graph()->stop();
}

TEST_F(DaemonGraphs, AnOnDemandGraphRunsWhileAnotherGraphOfTheDaemonSendsToItsReceiver)
{
    auto output = outputGraph("out", "Headphones");
    auto voice = toneGraph(Tone {.uid = "voice", .application = "com.example.radio", .onDemand = true, .sendTo = "graph://out/in"});
    registerAndStart(output);
    registerAndStart(voice);
    auto system = platform::coreaudio::HALBackend::current();
    const AudioObjectID radio = processID(502);
    ASSERT_NE(radio, 0u);
    EXPECT_FALSE(started("voice"));
    EXPECT_FALSE(started("out")) << "nothing sends to it while the radio is silent";

    system->setProcessRunning(radio, false, true);
    ASSERT_TRUE(eventually([&] { return started("voice") && started("out"); }, std::chrono::milliseconds(5000)))
        << "the radio plays: the graph that captures it starts, and so does the one it sends to";
    EXPECT_TRUE(eventually([&] { return std::fabs(heardOn(headphones) - -12.0) < 0.5; }, std::chrono::milliseconds(5000)))
        << "the radio, captured, 6 dB quieter, sent and played once: heard at " << heardOn(headphones) << " dB";
    EXPECT_EQ(output->graph()->cycleCount() + voice->graph()->cycleCount(), 0u) << "neither ran in this process";

    system->setProcessRunning(radio, false, false);
    EXPECT_TRUE(eventually([&] { return !started("voice") && !started("out"); }, std::chrono::milliseconds(5000)))
        << "the radio stopped: both graphs stop";
    for (const std::string uid : {"voice", "out"})
        ASSERT_TRUE(client->deleteGraph(&uid).ok());
}
