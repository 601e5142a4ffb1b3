/*
 * Plays a simulated application's tone through audio graphs and compares what the simulated
 * devices, meters and ports receive with levels worked out beforehand. Most tests build a graph
 * from a config, give it the fixture's runner, start it, settle the world and then advance its
 * time, since sound is recorded only while that time moves. The update tests change a graph while
 * it runs and check that the sound goes on without a gap, or that it reaches its new destination
 * from the next cycle. The last tests need no device: one builds graphs node by node, the other
 * drives a single cycle by hand.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <vector>

#include "HDXGraphRegistry.h"
#include "WLAudioUnitNode.h"
#include "WLGraph.h"
#include "WLGraphPorts.h"
#include "WLParametricEqualizerNode.h"
#include "WLVolumeNode.h"
#include "frmks/HDX/tests/Capture/CaptureTestWorld.h"
#include "HDXDispatchQueue.h"
#include "HDXSessionRunner.h"
#include "frmks/Kestrel2/tests/KSAudiodClientTestSupport.h"
#include "platform/AudioToolbox/ComponentRegistry.h"
#include "platform/CoreAudio/HALIOEngine.h"
#include "platform/CoreAudio/testing/DeviceListening.h"
#include "platform/CoreAudio/testing/SignalMeasure.h"
#include "platform/System/Privacy.h"

using namespace capture_test;
using namespace std::chrono_literals;
using platform::coreaudio::testing::amplitudeAt;
using platform::coreaudio::testing::decibels;
using platform::coreaudio::testing::runsOf;
using platform::foundation::Array;
using platform::foundation::Dictionary;
using Value = platform::foundation::Value;

namespace {

// An application playing a 1 kHz tone at −6 dB to the speakers; the graph plays to the headphones.
const char* kToneWorld = R"({
  "devices": [
    {"uid": "Speakers", "name": "Speakers", "transport": "bltn", "output": {"streams": [{"channels": 2}]}},
    {"uid": "Headphones", "name": "Headphones", "transport": "usb ", "output": {"streams": [{"channels": 2}]}},
    {"uid": "Monitor", "name": "Monitor", "transport": "usb ", "output": {"streams": [{"channels": 2}]}}
  ],
  "processes": [
    {"pid": 501, "bundleID": "com.example.player", "output": ["Speakers"], "runningOutput": true,
     "signal": {"kind": "tone", "frequency": 1000, "level": -6}}
  ],
  "defaults": {"output": "Speakers"}
})";

// One period of the 1 kHz tone is 48 frames at this rate. The measured spans of 2400, 4800 and
// 9600 frames are therefore 50, 100 and 200 whole periods.
constexpr double kRate = 48000;

// The privacy decisions are shared by the whole process. Resetting them at both ends keeps a
// decision left by another test out of this one, and this one's grant out of the next.
struct GrantedCapture {
    GrantedCapture()
    {
        platform::system::Privacy::shared().reset();
        platform::system::Privacy::shared().setDecision("kTCCServiceAudioCapture", platform::system::Privacy::Decision::Granted);
    }
    ~GrantedCapture() { platform::system::Privacy::shared().reset(); }
};

// `device` is pasted into the JSON as it is, giving {"uid":"Headphones","i":false}, and the parsed
// reference is dereferenced unchecked. It must therefore be a plain uid without quotes or
// backslashes.
HDXPlayer playerOn(const std::string& device)
{
    HDXPlayer player;
    player.setDeviceReference(*HDXDeviceReference::initWithString(R"({"uid":")" + device + R"(","i":false})"));
    const std::vector<HDXChannelMappingPtr> mappings{mapping(1, 1), mapping(2, 2)};
    player.setChannelMappings(mappings);
    return player;
}

HDXPlayer headphones()
{
    return playerOn("Headphones");
}

// The bundle id has to match the process in kToneWorld. That process plays to the speakers while
// the tests record the headphones and the monitor, so its direct sound is not part of what they
// measure.
HDXSource playerApplication()
{
    HDXSource captured = source("", "Speakers", false, {"com.example.player"}, {mapping(1, 1), mapping(2, 2)});
    captured.setMutingMode(HDXMutingModeNever);
    return captured;
}

// The tone made 6 dB quieter and lowered a further 6 dB by an equaliser band at its frequency.
WLGraphConfig toneGraph(float gain)
{
    // `gain` is a linear factor: 0.5011872 is −6 dB, which with the tone's own −6 dB and the
    // band's −6 dB gives −18 dB at the player, while 1.0 gives −12 dB. The ids do not depend on
    // the gain, so two of these configs differ in that parameter alone.
    return WLGraphConfig(512, kRate, 2, "tone", [gain] {
        auto band = std::make_shared<WLParametricBand>();
        band->setFrequency(1000);
        band->setGain(-6);
        band->setQ(1);
        auto eq = std::make_shared<WLParametricEqualizerNode>();
        eq->setBands({band});
        WLGraphComponent volume(std::make_shared<WLVolumeNode>());
        // The smoothing takes 5 ms, or 240 frames, so a gain change is over long before the
        // stretch that is measured after an update.
        volume.id("volume").parameters().set("gain", WLParameterValue::Float(gain)).set("smoothingDuration", WLParameterValue::Double(0.005));
        return Chain({WLGraphComponent(std::make_shared<WLSourceNode>(playerApplication())).id("source"), volume,
            WLGraphComponent(eq).id("eq"), WLGraphComponent(std::make_shared<WLLevelMeterNode>()).id("meter"),
            WLGraphComponent(std::make_shared<WLPlayerNode>(headphones())).id("player")});
    });
}

// The left channel of the one run that played in `recorded`; nothing, and a failure, when several did: their cycles
// lie on timelines of their own and do not join into one signal.
std::vector<float> leftOfOneRun(const std::vector<platform::coreaudio::RecordedCycle>& recorded)
{
    // No run at all passes this check and returns an empty vector. Callers therefore assert the
    // length they need before they measure.
    auto runs = runsOf(recorded);
    EXPECT_LE(runs.size(), 1u) << "the device played in several runs";
    return runs.size() == 1 ? std::move(runs[0].left) : std::vector<float> {};
}

// -inf when `mono` holds less than what is measured.
double levelDB(const std::vector<float>& mono, size_t from, size_t frames)
{
    // Minus infinity makes a comparison with an expected level fail instead of reading past the
    // end. For a clean measure `frames` should be a multiple of 48, a whole number of periods.
    if (mono.size() < from + frames)
        return -std::numeric_limits<double>::infinity();
    return decibels(amplitudeAt(std::vector<float>(mono.begin() + long(from), mono.begin() + long(from + frames)), 1, 0, 1000, kRate));
}

// The first frame of a millisecond of `mono` whose peak stays under the tone's, if any: a gap in what played.
std::optional<size_t> firstQuietMillisecond(const std::vector<float>& mono)
{
    // A block of 48 frames is one full period, so it holds a crest of the tone wherever it starts.
    // A remainder shorter than a block is not looked at, and an input shorter than 48 frames
    // reports no gap.
    for (size_t start = 0; start + 48 <= mono.size(); start += 48) {
        float peak = 0;
        for (size_t i = start; i < start + 48; ++i)
            peak = std::max(peak, std::fabs(mono[i]));
        // The limit of 0.1 is −20 dB. The quietest tone searched for gaps is at −18 dB and peaks
        // near 0.126, which leaves little room: a quieter graph would be taken for a gap.
        if (peak <= 0.1f)
            return start;
    }
    return std::nullopt;
}

// The graph "far", prepared and never run, of `receivers` under their uids: their ports keep what reaches them.
std::shared_ptr<WLGraph> farReceivers(const std::shared_ptr<HDXGraphRegistry>& registry,
    const std::vector<std::pair<std::string, std::shared_ptr<WLReceiverNode>>>& receivers)
{
    auto far = WLGraph::create();
    far->setUID("far");
    far->setGraphRegistry(registry);
    // The uid is set before the node is added, because a graph refuses a uid it already holds. Any
    // refusal yields null, which callers must check before they use the ports.
    for (const auto& [uid, node] : receivers)
        if (!node->setUID(uid) || !far->addNode(node))
            return nullptr;
    return far->prepareForProcessing().ok() ? far : nullptr;
}

} // namespace

class GraphRun : public ::testing::Test {
protected:
    // The order of these members matters. The permission is granted before the world is built, and
    // on the way out the runner goes first, then the world, and the permission is reset last.
    GrantedCapture granted;
    CaptureTestWorld world{kToneWorld};
    // The runner works on a queue of its own. Anything read from its session runner is read on
    // that queue, as the layout test does.
    std::shared_ptr<WLHDXGraphRunner> runner = WLHDXGraphRunner::initWithQueue(HDXDispatchQueue::initWithName(std::string("graph-run")));

    // The left channel the device plays over `length` from now, from its one run.
    std::vector<float> leftHeard(std::chrono::milliseconds length, const char* name = "Headphones")
    {
        // 150 ms are nominally 7200 frames. Recording is on only for this span, so sound from an
        // earlier call does not get into the measure.
        const AudioObjectID device = world.devices.id(name);
        world.devices.hal->io().setRecording(device, true);
        world.devices.world.advance(length);
        auto recorded = world.devices.hal->io().takeRecording(device);
        world.devices.hal->io().setRecording(device, false);
        return leftOfOneRun(recorded);
    }

    // The headphones' left channel heard 100 ms before a change to the running graph and 150 ms after it, in one
    // recording, so that a gap the change makes is heard.
    template<typename Change>
    std::vector<float> leftHeardAcross(Change&& change)
    {
        // The recording is nominally 12000 frames with the change near frame 4800. Tests measure
        // the first 2400 and the last 4800 frames, which keeps both measures about 50 ms away from
        // the change.
        const AudioObjectID device = world.devices.id("Headphones");
        world.devices.hal->io().setRecording(device, true);
        world.devices.world.advance(100ms);
        change();
        world.devices.world.advance(150ms);
        auto recorded = world.devices.hal->io().takeRecording(device);
        world.devices.hal->io().setRecording(device, false);
        // A change that stops and restarts the device splits the recording into several runs,
        // which leftOfOneRun() reports as a failure. A silence within one run is left for
        // firstQuietMillisecond() to find.
        return leftOfOneRun(recorded);
    }
};

TEST_F(GraphRun, PlayersAtDifferentPointsOfTheGraphEachPlayWhatReachesThem)
{
    // The tone to the monitor as it is, and 6 dB quieter to the headphones.
    auto graph = WLGraph::createFromConfig(WLGraphConfig(512, kRate, 2, "two players", [] {
        WLGraphComponent volume(std::make_shared<WLVolumeNode>());
        volume.id("volume").parameters().set("gain", WLParameterValue::Float(0.5011872f));
        // The volume belongs to the headphones' branch only. The tone's −6 dB thus becomes −12 dB
        // there and stays −6 dB at the monitor.
        return Chain({WLGraphComponent(std::make_shared<WLSourceNode>(playerApplication())).id("source"),
            Outputs({Chain({volume, WLGraphComponent(std::make_shared<WLPlayerNode>(headphones())).id("headphones")}),
                WLGraphComponent(std::make_shared<WLPlayerNode>(playerOn("Monitor"))).id("monitor")})});
    }));
    graph->setRunner(runner);
    ASSERT_TRUE(graph->start().ok());
    world.settle();
    // The graph plays for 100 ms before anything is recorded, because the levels below are
    // measured from the first recorded frame on.
    world.devices.world.advance(100ms);
    struct Heard {
        const char* device;
        double level;
    };
    // The devices are heard one after the other, each over its own 150 ms. That is fair because
    // the tone is steady and both players run the whole time.
    for (const Heard& row : {Heard{"Headphones", -12.0}, Heard{"Monitor", -6.0}}) {
        SCOPED_TRACE(row.device);
        const auto heard = leftHeard(150ms, row.device);
        ASSERT_GE(heard.size(), 4800u);
        EXPECT_NEAR(levelDB(heard, 0, 4800), row.level, 0.3);
    }
    graph->stop();
    world.settle();
}

TEST_F(GraphRun, LevelMetersMeasureOnlyWhileMeteringIsEnabled)
{
    auto graph = WLGraph::createFromConfig(toneGraph(0.5011872f));
    EXPECT_FALSE(graph->isMeteringEnabled()) << "off until asked for";
    graph->setRunner(runner);
    ASSERT_TRUE(graph->start().ok());
    world.settle();
    world.devices.world.advance(100ms);
    auto meter = std::dynamic_pointer_cast<WLLevelMeterNode>(graph->nodeForUID("meter"));
    ASSERT_TRUE(meter);
    // The list is empty because metering has not been on yet. Once it has been on, switching it
    // off leaves an entry per channel that reads zero, as checked further down.
    EXPECT_TRUE(meter->rmsLevels().empty()) << "nothing measured";
    EXPECT_NEAR(levelDB(leftHeard(150ms), 0, 4800), -18.0, 0.3) << "the meter passes the sound on all the same";

    graph->setMeteringEnabled(true);
    EXPECT_EQ(graph->config().find(WLGraphMeteringEnabledKey)->boolValue(), std::optional<bool>(true));
    world.devices.world.advance(50ms);
    ASSERT_EQ(meter->rmsLevels().size(), 2u);
    // A sine's RMS is its peak divided by √2. Multiplying by √2 turns the reading of about 0.089
    // back into the peak of 0.126, which is the −18 dB expected.
    EXPECT_NEAR(decibels(meter->rmsLevels()[0] * std::sqrt(2.0f)), -18.0, 0.5);

    graph->setMeteringEnabled(false);
    world.devices.world.advance(50ms);
    // The entries must still be there before they are indexed. They are compared with exactly
    // zero, so a last reading left standing, or one that merely fades, would fail.
    ASSERT_EQ(meter->rmsLevels().size(), 2u);
    EXPECT_EQ(meter->rmsLevels()[0], 0.0f) << "a meter that stopped reads silence";
    EXPECT_EQ(meter->peakLevels()[0], 0.0f);
    graph->stop();
    world.settle();
}

TEST_F(GraphRun, AnApplicationsToneIsCapturedMadeQuieterShapedAndPlayed)
{
    auto graph = WLGraph::createFromConfig(toneGraph(0.5011872f));
    // Metering is switched on before the start here, unlike in the test above, so this also covers
    // a graph that begins its run with its meters on.
    graph->setMeteringEnabled(true);
    graph->setRunner(runner);
    ASSERT_TRUE(graph->start().ok());
    EXPECT_TRUE(graph->isRunning());
    world.settle();
    world.devices.world.advance(100ms);
    const auto heard = leftHeard(250ms);
    // 250 ms are nominally 12000 frames, of which 9600, or 200 periods, are measured.
    ASSERT_GE(heard.size(), 9600u);
    EXPECT_NEAR(levelDB(heard, 0, 9600), -18.0, 0.3) << "−6 dB played, −6 dB volume, −6 dB band";
    EXPECT_GT(graph->cycleCount(), 0u);
    auto meter = std::dynamic_pointer_cast<WLLevelMeterNode>(graph->nodeForUID("meter"));
    ASSERT_TRUE(meter);
    ASSERT_EQ(meter->rmsLevels().size(), 2u);
    EXPECT_NEAR(decibels(meter->rmsLevels()[0] * std::sqrt(2.0f)), -18.0, 0.5);
    // The id given to the component in the config is the uid the node reports, here read by key.
    EXPECT_EQ(graph->nodeForUID("player")->valueForKey("uid"), Value("player"));
    graph->stop();
    EXPECT_FALSE(graph->isRunning());
    world.settle();
}

TEST_F(GraphRun, AnUpdateInPlaceChangesTheGainWithoutAGap)
{
    auto graph = WLGraph::createFromConfig(toneGraph(0.5011872f));
    graph->setRunner(runner);
    ASSERT_TRUE(graph->start().ok());
    world.settle();
    world.devices.world.advance(100ms);
    // The node is kept from before the update so that its identity can be compared afterwards. An
    // equal node made anew would not pass.
    const auto volume = graph->nodeForUID("volume");
    const auto heard = leftHeardAcross([&] {
        // A failed ASSERT leaves only this closure, not the test. The recording then runs to its
        // end and the checks below still report what was heard.
        ASSERT_TRUE(graph->updateFromConfig(toneGraph(1.0f).description()).ok());
        EXPECT_EQ(graph->nodeForUID("volume"), volume) << "the same node took its new gain";
    });
    ASSERT_GE(heard.size(), 11000u);
    EXPECT_NEAR(levelDB(heard, 0, 2400), -18.0, 0.3);
    EXPECT_NEAR(levelDB(heard, heard.size() - 4800, 4800), -12.0, 0.3);
    // Both levels, −18 dB and −12 dB, peak above the search limit, and so does every step of a
    // rising gain. A quiet millisecond can therefore only be an interruption.
    EXPECT_EQ(firstQuietMillisecond(heard), std::nullopt) << "every millisecond carries the tone: nothing was stopped or restarted";
    graph->stop();
    world.settle();
}

// Nodes added around the same source and player: the capture stays in the session, so the application's tap and
// the session's context stay as they are, and the tone goes on without a gap at its new level. A layout of another
// player is another capture.
TEST_F(GraphRun, AnUpdateOfTheLayoutAroundTheSameSourceAndPlayerKeepsTheCaptureAndPlaysOnWithoutAGap)
{
    // Members of a capture are known by their uids: both layouts have the same source and player.
    const HDXSource application = playerApplication();
    const HDXPlayer onHeadphones = headphones();
    // The inner closure copies `shaped` but refers to `player`, so the config must be used while
    // the player passed in exists. The temporary monitor player below lasts until its whole
    // updateFromConfig() statement is done.
    auto layout = [&](bool shaped, const HDXPlayer& player) {
        return WLGraphConfig(512, kRate, 2, "tone", [&, shaped] {
            std::vector<WLGraphComponent> chain {WLGraphComponent(std::make_shared<WLSourceNode>(application)).id("source")};
            if (shaped) {
                WLGraphComponent volume(std::make_shared<WLVolumeNode>());
                volume.id("volume").parameters().set("gain", WLParameterValue::Float(0.5011872f));
                chain.push_back(volume);
                chain.push_back(WLGraphComponent(std::make_shared<WLLevelMeterNode>()).id("meter"));
            }
            chain.push_back(WLGraphComponent(std::make_shared<WLPlayerNode>(player)).id("player"));
            return Chain(std::move(chain));
        });
    };
    // The list is copied on the runner's own queue. The copies share ownership of the captures, so
    // an old one stays alive and a later one cannot turn up at the same address and pass for it.
    auto sessionCaptures = [&] {
        std::vector<std::shared_ptr<HDXSessionCapture>> captures;
        runner->queue()->dispatchSync([&] { captures = runner->sessionRunner()->captures(); });
        return captures;
    };
    auto graph = WLGraph::createFromConfig(layout(false, onHeadphones));
    graph->setRunner(runner);
    ASSERT_TRUE(graph->start().ok());
    world.settle();
    world.devices.world.advance(100ms);
    const auto captures = sessionCaptures();
    ASSERT_EQ(captures.size(), 1u);
    const auto heard = leftHeardAcross([&] {
        ASSERT_TRUE(graph->updateFromConfig(layout(true, onHeadphones).description()).ok());
        EXPECT_TRUE(graph->nodeForUID("meter")) << "the new layout runs";
        // Vectors of shared pointers compare by address, so this holds only if the update left the
        // very same capture object in place.
        EXPECT_EQ(sessionCaptures(), captures) << "the same capture, in the session as it was";
    });
    ASSERT_GE(heard.size(), 11000u);
    // The first layout links the source straight to the player, so the tone arrives at its own −6
    // dB. The volume added by the update accounts for the other 6 dB.
    EXPECT_NEAR(levelDB(heard, 0, 2400), -6.0, 0.3);
    EXPECT_NEAR(levelDB(heard, heard.size() - 4800, 4800), -12.0, 0.3);
    EXPECT_EQ(firstQuietMillisecond(heard), std::nullopt) << "every millisecond carries the tone";

    ASSERT_TRUE(graph->updateFromConfig(layout(false, playerOn("Monitor")).description()).ok());
    world.settle();
    // One capture again means that the old one has left the session and was not merely joined by
    // the new one.
    ASSERT_EQ(sessionCaptures().size(), 1u);
    EXPECT_NE(sessionCaptures(), captures) << "another player is another capture";
    world.devices.world.advance(100ms);
    const auto onTheMonitor = leftHeard(100ms, "Monitor");
    ASSERT_GE(onTheMonitor.size(), 2400u);
    // Only the last 50 ms are measured, so that whatever the start on the new device does to the
    // first frames does not count.
    EXPECT_NEAR(levelDB(onTheMonitor, onTheMonitor.size() - 2400, 2400), -6.0, 0.3);
    graph->stop();
    world.settle();
}

TEST_F(GraphRun, AnUpdateThatMovesASenderDeliversToItsNewReceiver)
{
    using KSAudiodClientTestSupport::eventually;
    // The registry gets no client. The graphs find one another because they share this registry,
    // so it must be set on the sending graph as well as on "far".
    auto registry = HDXGraphRegistry::create(nullptr);
    // Two receivers that nobody's cycle reads: their ports keep what reaches them.
    auto first = std::make_shared<WLReceiverNode>(), second = std::make_shared<WLReceiverNode>();
    auto far = farReceivers(registry, {{"first", first}, {"second", second}});
    ASSERT_TRUE(far);
    auto portOf = [](const std::shared_ptr<WLReceiverNode>& node) { return std::static_pointer_cast<WLReceiverPort>(node->port()); };

    auto sendingTo = [](std::string address) {
        return WLGraphConfig(512, kRate, 2, "near", [address] {
            return Chain({WLGraphComponent(std::make_shared<WLSourceNode>(playerApplication())).id("source"),
                WLGraphComponent(std::make_shared<WLSenderNode>(address)).id("send"),
                WLGraphComponent(std::make_shared<WLPlayerNode>(headphones())).id("player")});
        });
    };
    auto graph = WLGraph::createFromConfig(sendingTo("graph://far/first"));
    graph->setGraphRegistry(registry);
    graph->setRunner(runner);
    ASSERT_TRUE(graph->start().ok());
    world.settle();
    world.devices.world.advance(100ms);
    // The sender's port hands its frames on apart from the cycle that made them, so their arrival
    // is waited for and not taken for granted once the time has advanced.
    ASSERT_TRUE(eventually([&] { return portOf(first)->availableFrames() > 0; }));

    ASSERT_TRUE(graph->updateFromConfig(sendingTo("graph://far/second").description()).ok());
    EXPECT_TRUE(graph->isRunning());
    // The count is taken after the update and before time moves on. Nobody pulls from this port,
    // so its available frames cannot shrink and hide a late delivery.
    const uint32_t firstHeard = portOf(first)->availableFrames();
    world.devices.world.advance(100ms);
    EXPECT_TRUE(eventually([&] { return portOf(second)->availableFrames() > 0; })) << "the new address hears the graph";
    EXPECT_EQ(portOf(first)->availableFrames(), firstHeard) << "the old one hears nothing more";
    graph->stop();
    far->stop();
    world.settle();
    registry->queue()->dispatchSync([] { });
}

TEST_F(GraphRun, AnUpdateThatMovesTwoGraphsSendersInPlaceIsHeardAtTheNewReceiverFromTheNextCycle)
{
    using KSAudiodClientTestSupport::eventually;
    auto registry = HDXGraphRegistry::create(nullptr);
    // Two graphs that send the player's tone to each other's receivers, at −6 dB and at −12 dB, and a
    // receiver that nobody's cycle reads, whose port keeps what reaches it.
    auto farNode = std::make_shared<WLReceiverNode>();
    auto far = farReceivers(registry, {{"both", farNode}});
    ASSERT_TRUE(far);
    // The receivers hang on a side branch, so what reaches them does not join the series that
    // feeds the sender and the player. Each graph sends its own tone only, which the levels at the
    // end rely on.
    auto sending = [](std::string uid, float gain, std::string to) {
        return WLGraphConfig(512, kRate, 2, uid, [uid, gain, to] {
            WLGraphComponent volume(std::make_shared<WLVolumeNode>());
            volume.id("volume").parameters().set("gain", WLParameterValue::Float(gain));
            return Chain({WLGraphComponent(std::make_shared<WLSourceNode>(playerApplication())).id("source"), volume,
                Outputs({WLGraphComponent(std::make_shared<WLReceiverNode>()).id(uid + "-first"),
                    WLGraphComponent(std::make_shared<WLReceiverNode>()).id(uid + "-second")}),
                WLGraphComponent(std::make_shared<WLSenderNode>(to)).id("send"),
                WLGraphComponent(std::make_shared<WLPlayerNode>(headphones())).id("player")});
        });
    };
    // `updates[step]` is the config for one call of update(): step 0 moves the sender to the other
    // graph's second receiver, step 1 moves it to the receiver both graphs share.
    struct Sending {
        std::shared_ptr<WLGraph> graph;
        std::vector<WLGraphConfig> updates;
    };
    std::vector<Sending> graphs;
    graphs.push_back({WLGraph::createFromConfig(sending("loud", 1.0f, "graph://quiet/quiet-first")),
        {sending("loud", 1.0f, "graph://quiet/quiet-second"), sending("loud", 1.0f, "graph://far/both")}});
    graphs.push_back({WLGraph::createFromConfig(sending("quiet", 0.5011872f, "graph://loud/loud-first")),
        {sending("quiet", 0.5011872f, "graph://loud/loud-second"), sending("quiet", 0.5011872f, "graph://far/both")}});
    // Both graphs are started before the world settles or advances, since each one's receivers are
    // the other's destination.
    for (auto& each : graphs) {
        each.graph->setGraphRegistry(registry);
        each.graph->setRunner(runner);
        ASSERT_TRUE(each.graph->start().ok());
    }
    auto portOf = [](const std::shared_ptr<WLGraph>& graph, const char* uid) {
        return std::static_pointer_cast<WLPortNode>(graph->nodeForUID(uid))->port();
    };
    // The port is looked up at every call, so after an update it is the one the graph holds then,
    // not one remembered from before.
    auto sender = [&](const Sending& each) { return std::static_pointer_cast<WLSenderPort>(portOf(each.graph, "send")); };
    // The suffix completes the receiver's uid: "loud" and "-first" make "loud-first". The frames
    // received in total are counted, not those available, because these receivers belong to
    // running graphs whose cycles may read them.
    auto heard = [&](const Sending& each, const char* uid) {
        return std::static_pointer_cast<WLReceiverPort>(portOf(each.graph, (each.graph->uid() + uid).c_str()))->receivedFrames();
    };
    // Between cycles, once each port has handed on what its cycles gave it.
    auto handedOn = [&] {
        return eventually([&] {
            return std::all_of(graphs.begin(), graphs.end(), [&](const Sending& each) { return sender(each)->queuedFrames() == 0; });
        });
    };
    // Each graph's update, then the frames its sender sent since and how many its cycles made.
    auto update = [&](size_t step) {
        std::vector<std::pair<uint64_t, uint64_t>> before;
        for (auto& each : graphs) {
            EXPECT_TRUE(each.graph->updateFromConfig(each.updates[step].description()).ok());
            EXPECT_TRUE(each.graph->isRunning());
        }
        // The counters are read once both graphs are updated and before time moves on, so they
        // split the frames exactly at the update. The sum with the unsent frames equals the frames
        // sent, because the check below requires that none went unsent.
        for (auto& each : graphs)
            before.push_back({sender(each)->sentFrames() + sender(each)->unsentFrames(), each.graph->cycleCount()});
        world.devices.world.advance(150ms);
        EXPECT_TRUE(handedOn());
        std::vector<uint64_t> sent;
        for (size_t i = 0; i < graphs.size(); ++i) {
            SCOPED_TRACE(graphs[i].graph->uid());
            EXPECT_EQ(sender(graphs[i])->unsentFrames(), 0u) << "every frame found its receiver";
            sent.push_back(sender(graphs[i])->sentFrames() - before[i].first);
            EXPECT_GT(sent.back(), 0u);
            // Each cycle makes 512 frames, so 14 cycles must add 7168. A single cycle lost while
            // the sender moves would leave the count 512 short.
            EXPECT_EQ(sent.back(), (graphs[i].graph->cycleCount() - before[i].second) * 512) << "from the first cycle after the update";
        }
        return sent;
    };
    world.settle();
    world.devices.world.advance(100ms);
    // The starting counts below are read only when the senders' queues are empty. A frame still on
    // its way would otherwise arrive after the update and look like one sent to the old address.
    ASSERT_TRUE(handedOn());
    ASSERT_GT(heard(graphs[0], "-first"), 0u);
    ASSERT_GT(heard(graphs[1], "-first"), 0u);
    const uint64_t loudFirst = heard(graphs[0], "-first"), quietFirst = heard(graphs[1], "-first");

    // Each sender to the other receiver of the other graph.
    const auto sent = update(0);
    // The indices cross over: what graph 0 sent is counted at the receivers of graph 1, and the
    // other way round.
    EXPECT_EQ(heard(graphs[1], "-second"), sent[0]) << "the loud graph's frames at their new receiver only";
    EXPECT_EQ(heard(graphs[0], "-second"), sent[1]) << "the quiet graph's frames at their new receiver only";
    EXPECT_EQ(heard(graphs[0], "-first"), loudFirst) << "the old receivers hear nothing more";
    EXPECT_EQ(heard(graphs[1], "-first"), quietFirst);

    // Both senders to one receiver: their cycles since, mixed: −6 dB and −12 dB of one tone in phase make −2.5 dB.
    const auto mixed = update(1);
    auto both = std::static_pointer_cast<WLReceiverPort>(farNode->port());
    // The received count adds up the frames of both senders, although frames of the same moment
    // are mixed. The frames available below are the mixed ones, so they can be about half as many.
    EXPECT_EQ(both->receivedFrames(), mixed[0] + mixed[1]);
    std::vector<float> left(4800), right(4800);
    float* channels[] = {left.data(), right.data()};
    ASSERT_GE(both->availableFrames(), 4800u);
    // The graph "far" runs no cycles, so the test takes the mix from the port itself. The linear
    // peaks are 0.501 and 0.251, together 0.752, which is −2.5 dB.
    both->pull(channels, 2, 4800);
    EXPECT_NEAR(decibels(amplitudeAt(left, 1, 0, 1000, kRate)), -2.5, 0.3);

    for (auto& each : graphs)
        each.graph->stop();
    far->stop();
    world.settle();
    registry->queue()->dispatchSync([] { });
}

TEST_F(GraphRun, AnUpdateThatNamesAnotherUnitRunsThatUnit)
{
    // The component registry is shared by the whole process. This one offers the built-in units
    // and no LV2 plug-ins, so the result does not depend on what is installed, and it is taken
    // away again after the rows.
    platform::audiotoolbox::ComponentRegistry::setCurrent(
        platform::audiotoolbox::ComponentRegistry::create({.builtInUnits = true, .lv2Plugins = false, .lv2Path = {}}));
    auto withUnit = [](std::string uid) {
        return WLGraphConfig(512, kRate, 2, "unit", [uid] {
            auto unit = std::make_shared<WLAudioUnitNode>();
            unit->setAUDescriptorUID(uid);
            return Chain({WLGraphComponent(std::make_shared<WLSourceNode>(playerApplication())).id("source"),
                WLGraphComponent(unit).id("unit"), WLGraphComponent(std::make_shared<WLPlayerNode>(headphones())).id("player")});
        });
    };
    struct Row {
        const char* name;
        const char* before;
        const char* after;
        bool runs;
    };
    // The rows go both ways between a unit that can be found and one that cannot. One shows that
    // the open instance is given up, the other that an earlier error does not stick.
    const Row rows[] = {
        {"to a unit that cannot be found", "aufx.TnTs.gain", "aufx.TnTs.none", false},
        {"to a unit that runs", "aufx.TnTs.none", "aufx.TnTs.gain", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto graph = WLGraph::createFromConfig(withUnit(row.before));
        graph->setRunner(runner);
        // Starting succeeds even in the row whose first unit cannot be found. The failure shows in
        // the node's error(), not in the graph's result.
        ASSERT_TRUE(graph->start().ok());
        world.settle();
        world.devices.world.advance(50ms);
        ASSERT_TRUE(graph->updateFromConfig(withUnit(row.after).description()).ok());
        world.settle();
        world.devices.world.advance(50ms);
        auto unit = std::static_pointer_cast<WLAudioUnitNode>(graph->nodeForUID("unit"));
        EXPECT_EQ(unit->auDescriptorUID(), row.after);
        EXPECT_EQ(unit->error().empty(), row.runs) << unit->error();
        // An instance of the earlier unit that stayed open would give settings here and fail the
        // first row, even with the new name and error in place.
        EXPECT_EQ(unit->instanceSettings().has_value(), row.runs) << "the open instance is of the unit named";
        graph->stop();
        world.settle();
    }
    platform::audiotoolbox::ComponentRegistry::setCurrent(nullptr);
}

TEST_F(GraphRun, AGraphIsMadeNodeByNodeAndReadsBackItsState)
{
    auto graph = WLGraph::create();
    graph->setUID("made");
    graph->setOnDemand(true);
    auto source = std::make_shared<WLSourceNode>(playerApplication());
    auto player = std::make_shared<WLPlayerNode>(headphones());
    ASSERT_TRUE(source->setUID("source") && player->setUID("player"));
    EXPECT_TRUE(graph->addNode(source));
    EXPECT_TRUE(graph->addNode(player));
    EXPECT_FALSE(graph->addNode(player)) << "a uid the graph holds";
    // The volume is made on the spot and was not added, so a link needs both of its ends in the
    // graph beforehand.
    EXPECT_FALSE(graph->addLinkFromOutput(source, std::make_shared<WLVolumeNode>())) << "a node the graph does not hold";
    EXPECT_TRUE(graph->addLinkFromOutput(source, player));
    EXPECT_EQ(graph->nodeForUID("player"), player);
    EXPECT_EQ(graph->nodeForUID("nothing"), nullptr);
    const Dictionary description = graph->config();
    EXPECT_EQ(*description.find(WLGraphOnDemandKey), Value(true));
    auto again = WLGraph::createFromConfig(description);
    ASSERT_TRUE(again.ok()) << again.error().message;
    // The description must survive the way through a new graph unchanged, so anything config()
    // writes has to be read back by createFromConfig().
    EXPECT_EQ((*again)->config(), description);
    // The address is put together from the graph's uid and the name given. This graph has no
    // receiver "in", so no such node is needed to ask for it.
    EXPECT_EQ((*again)->addressOfReceiver("in"), "graph://made/in");

    // A loop is refused when the graph starts, and nothing runs.
    auto looped = WLGraph::create();
    auto a = std::make_shared<WLVolumeNode>(), b = std::make_shared<WLVolumeNode>();
    ASSERT_TRUE(a->setUID("a") && b->setUID("b"));
    looped->addNode(a), looped->addNode(b);
    // Each link is fine by itself; only the two together close the loop. The results of adding
    // them are not checked, because the refusal is expected from start().
    looped->addLinkFromOutput(a, b), looped->addLinkFromOutput(b, a);
    auto started = looped->start();
    EXPECT_FALSE(started.ok());
    EXPECT_FALSE(looped->isRunning());
    // A description has to be a dictionary, so an array is turned down with an error.
    EXPECT_FALSE(graph->updateFromConfig(Value(Array{})).ok());
}

TEST(GraphCycle, BranchesMappingsAndCallbacksSeeWhatReachesThem)
{
    std::vector<float> heardLeft;
    auto callback = std::make_shared<WLCallBackNode>(WLCallBackNodeCallBacks{[&](const float* const* channels, uint32_t, uint32_t frames) {
        // The samples are copied, replacing those of an earlier cycle, so that the checks do not
        // depend on the channel pointers after the callback returns.
        heardLeft.assign(channels[0], channels[0] + frames);
    }});
    const WLGraphConfig config(64, kRate, 2, "cycle", [&] {
        WLGraphComponent half(std::make_shared<WLVolumeNode>());
        half.id("half").parameters().set("gain", WLParameterValue::Float(0.5f));
        WLGraphComponent swapped(callback);
        // The two mappings cross the channels over for the callback alone. The different
        // constants, 0.25 left and 0.75 right, are what make the swap visible.
        swapped.id("callback").channelMappings({HDXChannelMapping::create(2, 1), HDXChannelMapping::create(1, 2)});
        return Chain({WLGraphComponent(std::make_shared<WLSourceNode>()).id("source"), Outputs({swapped}), half,
            WLGraphComponent(std::make_shared<WLPlayerNode>()).id("player")});
    });
    auto graph = WLGraph::createFromConfig(config);
    ASSERT_TRUE(graph->prepareForProcessing().ok());
    std::vector<float> left(64, 0.25f), right(64, 0.75f);
    float* channels[2] = {left.data(), right.data()};
    // The same buffers carry the source's input into the cycle and the player's output out of it,
    // so the input is gone afterwards.
    graph->processCycle(channels, 2, 64);
    // 0.25 × 0.5 is 0.125 and 0.75 × 0.5 is 0.375. These values are exact in binary floating
    // point, so plain equality works.
    EXPECT_EQ(left[10], 0.125f) << "the player hears the series";
    EXPECT_EQ(right[10], 0.375f);
    ASSERT_EQ(heardLeft.size(), 64u);
    // The value 0.75 shows that the branch was taken ahead of the volume. Behind it, the swapped
    // channel would read 0.375.
    EXPECT_EQ(heardLeft[10], 0.75f) << "the branch heard the source, its channels swapped";
    // What the node calls is a C++ closure, which a config of plain values cannot carry, so making
    // one from its own config has to fail.
    EXPECT_EQ(WLNode::createFromConfig(callback->config()).ok(), false) << "a callback node is made in code only";
}
