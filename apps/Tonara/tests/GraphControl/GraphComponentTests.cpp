// The graph of one source on a device, written out whole and compared with its expected description: levels,
// captures, pass-through, mix-down, ducking, shared graphs, the system output's own graph and the outputs.
#include <chrono>
#include <functional>

#include "GraphDescriptionGolden.h"
#include "GraphSourceTesting.h"
#include "HDXDevice+TNAudioDucking.h"
#include "HDXProcessReferenceWith.h"
#include "SourceOptionsRegistry.h"
#include "TNGraphConfigFingerprint.h"
#include "TNAudio.h"
#include "TNGraphIdentifiers.h"
#include "TNModelSourceEffectNodes.h"
#include "TNModelSourceGraphComponent.h"
#include "TNModelSourceTopology.h"
#include "TNOutputGroupList.h"
#include "TNProxyPlayers.h"
#include "TNVODuckingController.h"
#include "VolumeController.h"
#include "WL10BandEqualizerNode.h"
#include "WLAudioUnitNode.h"
#include "WLGraphConfig.h"
#include "WLIONodes.h"
#include "WLVolumeNode.h"

namespace {

using namespace graphsourcetesting;
using namespace std::chrono_literals;

// An ordinary interface, a six-channel device set up for stereo, an eight-channel one, the mix-down device,
// an output group and a microphone; the built-in speakers are the system output.
const char* kComponentWorld = R"({
  "devices": [
    {"uid": "BuiltInSpeakerDevice", "name": "Speakers", "transport": "bltn", "sampleRate": 48000,
     "output": {"streams": [{"channels": 2}], "layout": ["L", "R"]}},
    {"uid": "Duo", "name": "Duo Interface", "transport": "usb ", "sampleRate": 48000,
     "output": {"streams": [{"channels": 2}], "layout": ["L", "R"]}},
    {"uid": "Six", "name": "Six", "transport": "usb ", "sampleRate": 48000,
     "output": {"streams": [{"channels": 6}], "layout": ["L", "R"]}},
    {"uid": "Eight", "name": "Eight", "transport": "usb ", "sampleRate": 48000,
     "output": {"streams": [{"channels": 8}], "layout": ["L", "R", "C", "LFE", "Ls", "Rs", "Lc", "Rc"]}},
    {"uid": "HDXStereoMixdownDevice", "name": "Stereo Mix-down", "transport": "virt", "sampleRate": 48000,
     "output": {"streams": [{"channels": 2}], "layout": ["L", "R"]}},
    {"uid": "TNOutputGroup::Living", "name": "Living Room", "transport": "virt", "sampleRate": 48000,
     "output": {"streams": [{"channels": 2}], "layout": ["L", "R"]}},
    {"uid": "Mic", "name": "Microphone", "transport": "bltn", "canBeSoundEffects": false,
     "input": {"streams": [{"channels": 1}]}}
  ],
  "defaults": {"input": "Mic", "output": "BuiltInSpeakerDevice", "soundEffects": "BuiltInSpeakerDevice"}
})";

// The world's output devices. The microphone is left out because it is looked up as an input, with
// a second argument to device().
const std::vector<std::string> kDevices {
    "BuiltInSpeakerDevice", "Duo", "Six", "Eight", "HDXStereoMixdownDevice", "TNOutputGroup::Living"};

// Fixture that builds the graph of a source in the small device world above and turns it into a
// comparable description. Some inherited helpers are made public because the scenario functions
// and lambdas reach them through a GraphComponentTest reference, which protected access would not
// allow.
class GraphComponentTest : public GraphSourceTest {
public:
    GraphComponentTest()
        : GraphSourceTest(kComponentWorld)
    {
    }
    // For the scenario rows.
    using GraphSourceTest::application;
    using GraphSourceTest::playOn;
    using GraphSourceTest::processingEffect;
    using GraphSourceTest::select;
    using GraphSourceTest::setSystemOutput;

    std::vector<std::shared_ptr<HDXDevice>> worldDevices()
    {
        std::vector<std::shared_ptr<HDXDevice>> found;
        for (const auto& uid : kDevices)
            found.push_back(device(uid));
        found.push_back(device("Mic", true));
        return found;
    }

    // The configuration the controller would make of the source's graph on the device.
    WLGraphConfig configOf(TNModelSource& source, const std::string& uid, bool shared)
    {
        const std::shared_ptr<HDXDevice> on = device(uid);
        const uint32_t channels = graphChannelCountFor(source, on);
        // A shared graph is named by its source alone, a device graph by device and source, so two
        // device graphs of one source stay apart.
        const std::string graph = shared ? sharedGraphUIDFor(source) : graphUIDFor(*on, source);
        return WLGraphConfig(TNAudio::shared()->frames(), 48000, channels, graph,
            [&] { return graphComponent(source, on, shared, 0.1); });
    }

    graphgolden::Value described(
        TNModelSource& source, const std::string& label, const std::string& uid, bool shared)
    {
        graphgolden::Names names;
        names.addDevices(worldDevices());
        names.addSource(source, worldDevices(), label);
        names.addSource(*TNModelSource::output(), worldDevices(), "output");
        return graphgolden::describe(configOf(source, uid, shared), names);
    }

    // An output group on the Living device with Duo as its one member and a direct local route. It
    // goes into the shared group list, which outlives a scenario, so the scenario loop resets the
    // list.
    void addDirectGroup()
    {
        auto group = TNOutputGroup::make(device("TNOutputGroup::Living"));
        TNOutputGroupRoute route;
        route.members.push_back({device("Duo"), 1.0, 0});
        route.localRoute = TNOutputGroupLocalRoute::direct;
        group->setRoute(std::move(route));
        TNOutputGroupList::shared()->setGroups({group});
    }
};

// Each scenario prepares a source and names the graph it is described in.
struct Scenario {
    const char* golden;
    const char* deviceUID;
    bool shared;
    // Runs at the row's turn, not when the table is built, so the settings it makes on shared
    // objects hold for its own graph.
    std::function<std::shared_ptr<TNModelSource>(GraphComponentTest&)> prepare;
};

std::shared_ptr<CapturedAppSource> playing(GraphComponentTest& test, const std::vector<std::string>& on)
{
    auto source = test.application("com.example.player");
    test.playOn(*source, on);
    return source;
}

// Its equaliser's editor open while it plays on two outputs: the source gets a shared graph, which does not
// play since the source is not redirected.
std::shared_ptr<TNModelSource> editorOpenOnTwoOutputs(GraphComponentTest& test)
{
    auto source = playing(test, {"BuiltInSpeakerDevice", "Duo"});
    auto effect = test.processingEffect(kEqualizer10NodeUID);
    source->setEffects({effect});
    effect->rowFace().setPopoverPresented(true);
    return source;
}

TEST_F(GraphComponentTest, EachScenarioIsDescribedAsExpected)
{
    // Several rows come in pairs. Exclusion is described on a plain device and on a direct group,
    // mix-down from eight channels and from two, and redirection to a device and to a group. The
    // two shared-graph rows prepare the same source and describe both ends of it: the shared graph
    // itself on the speakers, and the device graph on Duo that sends to it.
    const Scenario scenarios[] = {
        {"muted-idle-tap.json", "Duo", false,
            [](GraphComponentTest& test) {
                auto source = playing(test, {"Duo"});
                source->volumeController()->setMuted(true);
                return source;
            }},
        {"unity-volume-boost-off.json", "Duo", false,
            [](GraphComponentTest& test) { return playing(test, {"Duo"}); }},
        {"excluded-on-device.json", "Duo", false,
            [](GraphComponentTest& test) {
                auto source = playing(test, {"Duo"});
                source->setIsExcluded(true);
                return source;
            }},
        {"excluded-on-direct-group.json", "TNOutputGroup::Living", false,
            [](GraphComponentTest& test) {
                test.addDirectGroup();
                auto source = playing(test, {"TNOutputGroup::Living"});
                source->setIsExcluded(true);
                return source;
            }},
        {"system-output-current.json", "BuiltInSpeakerDevice", false,
            [](GraphComponentTest&) { return TNModelSource::output(); }},
        {"shared-graph-not-playing.json", "BuiltInSpeakerDevice", true, editorOpenOnTwoOutputs},
        {"sends-to-shared-graph.json", "Duo", false, editorOpenOnTwoOutputs},
        {"mixdown-eight-channels.json", "HDXStereoMixdownDevice", false,
            [](GraphComponentTest& test) {
                // The source plays on the eight-channel device, which becomes the system output
                // for this row; the graph itself is on the stereo mix-down device.
                test.setSystemOutput("Eight");
                auto source = playing(test, {"Eight"});
                SourceOptionsRegistry::setFallbackCaptureMode(true, source->uid());
                return source;
            }},
        {"mixdown-stereo.json", "HDXStereoMixdownDevice", false,
            [](GraphComponentTest& test) {
                auto source = playing(test, {"BuiltInSpeakerDevice"});
                SourceOptionsRegistry::setFallbackCaptureMode(true, source->uid());
                return source;
            }},
        {"passthrough-six-channels.json", "Six", false,
            [](GraphComponentTest& test) {
                auto source = playing(test, {"Six"});
                source->volumeController()->setVolume(0.5);
                return source;
            }},
        {"redirected-to-system-output.json", "Duo", false,
            [](GraphComponentTest& test) {
                auto source = playing(test, {"Duo"});
                test.select(*source, "BuiltInSpeakerDevice");
                return source;
            }},
        {"redirected-to-group.json", "Duo", false,
            [](GraphComponentTest& test) {
                test.addDirectGroup();
                auto source = playing(test, {"Duo"});
                test.select(*source, "TNOutputGroup::Living");
                return source;
            }},
    };
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.golden);
        std::shared_ptr<TNModelSource> source = scenario.prepare(*this);
        graphgolden::expectGolden(
            described(*source, "source", scenario.deviceUID, scenario.shared), scenario.golden);
        // The group list and the system output belong to the process, not to the source. Both are
        // put back after every row, whether or not it changed them, so a row starts without
        // another's groups and with the speakers as system output.
        TNOutputGroupList::shared()->reset();
        setSystemOutput("BuiltInSpeakerDevice");
    }
}

// The duck gain's smoothing is an integer at unity and a double below it: the type is part of the
// description.
TEST_F(GraphComponentTest, VoiceOverDuckingBelowUnityGlidesInADouble)
{
    auto source = playing(*this, {"Duo"});
    // VoiceOver speaks on the interface and ducks the rest to half, a gain of a quarter there.
    setVoiceOverDevice(device("Duo"));
    // The fade runs on the simulated clock, so it makes progress when the world is advanced; by
    // 300 ms it has to be over.
    TNVODuckingController::shared().fadeDuckVolume(0.5);
    devices.world.advance(300ms);
    // 0.25 is 0.5 squared, not 0.5 itself. The test stops on another value, since the expected
    // description belongs to this gain.
    ASSERT_DOUBLE_EQ(duckVolume(*device("Duo")), 0.25);
    graphgolden::expectGolden(described(*source, "source", "Duo", false), "voiceover-ducked.json");
    // The ducking controller is shared by the process, so the gain is taken back to 1 while the
    // VoiceOver device is still set, and the device is cleared after that.
    TNVODuckingController::shared().fadeDuckVolume(1.0);
    devices.world.advance(1500ms);
    setVoiceOverDevice(nullptr);
    EXPECT_DOUBLE_EQ(duckVolume(*device("Duo")), 1.0);
}

// Whether a graph hosts an effect's own unit decides its identity there, and only a hosting graph brings the
// effect's unit to its channels.
TEST_F(GraphComponentTest, AnEffectsUnitKeepsItsIdentityOnlyInTheGraphThatHostsIt)
{
    // The unit's own instance UUID. A graph that hosts the unit must carry it on; the others get
    // one derived from it.
    constexpr const char* kUnitUUID = "6F1D1B7E-2A44-4C1B-9E63-0B7A5E0C1D2F";
    struct Row {
        const char* name;
        bool shared;
        bool needsShared;
        const char* hostDevice; // the source's effect host, or none
        bool mixDown;
        const char* graphDevice;
        bool hosting;
        bool otherEditorOpen;
    };
    // Hosting is true for the shared graph and for a device graph on the source's effect host. It
    // is false on another device, without a host, and while a shared graph is needed even though
    // the device is the host. The mix-down row is the exception to that last rule: a shared graph
    // is needed, yet the mix-down device's graph hosts the unit.
    const Row rows[] = {
        {"the shared graph", true, true, nullptr, false, "Duo", true, false},
        {"a device graph on the effect host", false, false, "Duo", false, "Duo", true, false},
        {"a device graph elsewhere", false, false, "BuiltInSpeakerDevice", false, "Duo", false, false},
        {"a device graph without a host", false, false, nullptr, false, "Duo", false, false},
        {"a device graph while a shared graph runs the effects", false, true, "Duo", false, "Duo", false,
            false},
        {"a mix-down capture on the mix-down device", false, true, nullptr, true, "HDXStereoMixdownDevice",
            true, false},
        {"another effect's editor open keeps the unit running", false, false, "Duo", false, "Duo", true,
            true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto source = application("com.example.units");
        auto effect = processingEffect("aufx.TnTs.gain");
        auto other = processingEffect(kEqualizer10NodeUID);
        source->setEffects({effect, other});
        // This editor belongs to the second effect, so the last row shows that the unit goes on
        // processing silence on account of another effect of the source.
        other->rowFace().setPopoverPresented(row.otherEditorOpen);
        SourceOptionsRegistry::setFallbackCaptureMode(row.mixDown, source->uid());
        source->setSharedEffectHostDevice(row.hostDevice ? device(row.hostDevice) : nullptr);
        auto unitNode = std::dynamic_pointer_cast<WLAudioUnitNode>(effect->node()->graphNode());
        ASSERT_TRUE(unitNode);
        unitNode->setAudioUnitUUID(kUnitUUID);
        // Two channels here and four in the call below, so a changed count shows which node was
        // touched.
        unitNode->setChannelCount(2);

        const auto graphDevice = device(row.graphDevice);
        auto made = std::dynamic_pointer_cast<WLAudioUnitNode>(
            effectNode(*source, *effect, graphDevice, row.needsShared, row.shared, 4));
        ASSERT_TRUE(made);
        EXPECT_NE(made, unitNode) << "a node of the graph's own";
        const std::string uid = row.shared ? sharedEffectNodeIDWithEffect(*source, *effect, *graphDevice)
                                           : effectNodeIDWithEffect(*source, *effect, *graphDevice);
        EXPECT_EQ(made->uid(), uid);
        // A graph that does not host the unit gets a UUID made from the unit's UUID and the node's
        // uid. The same inputs give the same UUID again, but it differs from the host's, so the
        // two graphs do not claim one instance.
        EXPECT_EQ(made->audioUnitUUID(),
            row.hosting ? kUnitUUID : nameBasedUUID(std::string(kUnitUUID) + "|" + uid));
        // Hosting changes the effect's own unit from 2 channels to the graph's 4; elsewhere it
        // stays at 2.
        EXPECT_EQ(unitNode->channelCount(), row.hosting ? 4u : 2u) << "the effect's own unit";
        EXPECT_EQ(made->channelCount(), 2u) << "taken from the configuration before the host's change";
        EXPECT_EQ(made->wantsToProcessSilence(), row.otherEditorOpen);
    }
}

// The effect's own node never runs here: the daemon runs the graph made from its configuration, so a band
// the user sets must show in that configuration and in the fingerprint that decides whether the daemon hears of it.
TEST_F(GraphComponentTest, AnEqualiserBandSetOnAnEffectReachesTheGraphAndItsFingerprint)
{
    auto source = playing(*this, {"Duo"});
    auto equalizer = TNEffectModel::makeEffect(TNEffectDescriptor(kEqualizer10NodeUID));
    ASSERT_TRUE(equalizer && equalizer->node());
    source->setEffects({equalizer});
    const std::string nodeUID = effectNodeIDWithEffect(*source, *equalizer, *device("Duo"));
    // Reads the band gains of the effect's node out of a configuration. Nothing comes back when
    // the node is not in the graph, which is how a flat equaliser shows, and also when the node
    // has another type.
    auto gainsIn = [&](const WLGraphConfig& config) -> std::optional<std::vector<float>> {
        for (const auto& node : config.nodes()) {
            if (node.uid != nodeUID)
                continue;
            auto eq = std::dynamic_pointer_cast<WL10BandEqualizerNode>(node.node);
            if (!eq)
                return std::nullopt;
            std::vector<float> gains;
            // A band without a value becomes NAN, which equals no number, so a later comparison
            // fails on it instead of passing.
            for (int band = 0; band < WL10BandEqualizerNode::kBandCount; ++band)
                gains.push_back(eq->gainForBand(band).value_or(NAN));
            return gains;
        }
        return std::nullopt;
    };

    const WLGraphConfig flat = configOf(*source, "Duo", false);
    EXPECT_FALSE(gainsIn(flat)) << "a flat equaliser leaves the sound as it is";

    // The value goes in through the effect's node, and a new configuration is built afterwards;
    // the earlier one is kept to compare fingerprints.
    ASSERT_TRUE(equalizer->node()->setValueAtKeyPath(platform::foundation::Value(-12.0), "band5Gain"));
    const WLGraphConfig cut = configOf(*source, "Duo", false);
    const auto gains = gainsIn(cut);
    ASSERT_TRUE(gains) << "the equaliser is in the graph";
    EXPECT_FLOAT_EQ((*gains)[5], -12.0f);
    // The neighbouring band stays at 0, so the key path band5Gain reached index 5 and bands count
    // from 0.
    EXPECT_FLOAT_EQ((*gains)[4], 0.0f);
    // The fingerprint has to move when the node first enters the graph; the last check below
    // covers a value change in a graph that already holds it.
    EXPECT_NE(TNGraphConfigFingerprint(cut).fingerprint, TNGraphConfigFingerprint(flat).fingerprint);

    ASSERT_TRUE(equalizer->node()->setValueAtKeyPath(platform::foundation::Value(-6.0), "band5Gain"));
    const WLGraphConfig lessCut = configOf(*source, "Duo", false);
    ASSERT_TRUE(gainsIn(lessCut));
    EXPECT_FLOAT_EQ((*gainsIn(lessCut))[5], -6.0f) << "a later value replaces the first";
    EXPECT_NE(TNGraphConfigFingerprint(lessCut).fingerprint, TNGraphConfigFingerprint(cut).fingerprint);
}

// Input devices are captured whole and never muted; the sound effects are the system sound server's
// processes; a speech service not redirected plays through the proxy player only.
TEST_F(GraphComponentTest, EachSourceKindIsCapturedAndSentWhereItBelongs)
{
    const auto sourceNodeOf = [](const WLGraphConfig& config) -> std::shared_ptr<WLSourceNode> {
        for (const auto& node : config.nodes()) {
            if (auto source = std::dynamic_pointer_cast<WLSourceNode>(node.node))
                return source;
        }
        return nullptr;
    };
    {
        SCOPED_TRACE("the input source on the microphone");
        const auto mic = device("Mic", true);
        // Built here rather than by configOf, whose device lookup is for outputs; the microphone
        // is found with the input flag set.
        const WLGraphConfig config(
            512, 48000, 2, "input", [&] { return graphComponent(*TNModelSource::input(), mic, false, 0.1); });
        auto node = sourceNodeOf(config);
        ASSERT_TRUE(node);
        // Exclusive turns the process list into a list of what to leave out. The list is empty
        // here, so nothing is left out and the whole device is captured.
        EXPECT_TRUE(node->source().isExclusive());
        EXPECT_EQ(node->source().mutingMode(), HDXMutingModeNever);
        EXPECT_TRUE(node->source().processReferences().empty());
        for (const auto& each : config.nodes()) {
            EXPECT_EQ(dynamic_cast<WLPlayerNode*>(each.node.get()), nullptr)
                << "an input plays nowhere: " << each.uid;
        }
    }
    {
        SCOPED_TRACE("the sound effects on the speakers");
        const auto speakers = device("BuiltInSpeakerDevice");
        const WLGraphConfig config(512, 48000, 2, "effects",
            [&] { return graphComponent(*TNModelSource::soundEffects(), speakers, false, 0.1); });
        auto node = sourceNodeOf(config);
        ASSERT_TRUE(node);
        // The other way round: the list names what to capture, and it holds the sound server's
        // process alone.
        EXPECT_FALSE(node->source().isExclusive());
        EXPECT_EQ(node->source().processReferences(),
            std::vector<std::string> {
                HDXProcessReferenceWith(std::nullopt, std::string("systemsoundserverd"), true).string()});
    }
    {
        SCOPED_TRACE("dictation, not redirected, on the speakers");
        auto source = application("com.apple.inputmethod.ironwood");
        const auto speakers = device("BuiltInSpeakerDevice");
        auto branches = redirectOutputs(*source, speakers, 2, "");
        // The result is unwrapped one step at a time, with ASSERTs, because each line reads into
        // what the one before has established: one branch, one node in it, and that node a sender.
        ASSERT_TRUE(branches);
        ASSERT_EQ(branches->size(), 1u);
        ASSERT_EQ(branches->front().part()->nodes.size(), 1u);
        auto sender = std::dynamic_pointer_cast<WLSenderNode>(branches->front().part()->nodes.front());
        ASSERT_TRUE(sender);
        // The sender's target is the proxy player of the same device. It is the single node of the
        // single branch, so there is no player node beside it.
        EXPECT_EQ(sender->address(), proxyPlayerAddress(*speakers));
        EXPECT_EQ(sender->uid(), nodeIDWithDevice(*source, *speakers, "proxyPlayerSender", ""));
        EXPECT_FALSE(redirectOutputs(*source, device("Mic", true), 2, ""))
            << "an input device has no outputs";
    }
}

} // namespace
